// The operator's screens on the key-word table: the browse KEYWORD_ACD and
// the entry form UPD_KEYWORD, which hand the record to each other through
// the table's record buffer and the request code ACTION.
#ifndef TIDYLIST_MENU_KEYWORD_SCREENS_H_
#define TIDYLIST_MENU_KEYWORD_SCREENS_H_

#include <cstdint>

#include "keywords/keyword_table.h"
#include "screen/screen.h"
#include "screen/stop_box.h"
#include "text/fixed_text.h"

namespace tidylist {

class DosFs;

/// Request codes of the entry form.
inline constexpr std::uint16_t kActionDone = 0;
inline constexpr std::uint16_t kActionAdd = 1;
inline constexpr std::uint16_t kActionChange = 2;
inline constexpr std::uint16_t kActionDelete = 3;

/// What the browse and the form share while the menu is open.
struct KeywordScreens {
  Screen& screen;
  KeywordTable& table;
  StopBox& stop;
  /// `ACTION`: 1 add, 2 change, 3 delete on entry to the form; 0 once the
  /// form has carried the request out (or a failure was acknowledged).
  std::uint16_t ACTION = kActionDone;
  /// `MESSAGE`: the form's message line; kept from one form to the next.
  FixedText<30> MESSAGE;
  /// Where the form looks whether a record's directories are there (a
  /// record naming one that is not is saved only when asked twice); null:
  /// it does not look.
  DosFs* dos = nullptr;
};

/// `UPD_KEYWORD`: the form for the record in the table's buffer. For add
/// the table must have no current record; for change and delete the
/// record must just have been read. Sets ACTION to 0 when the request was
/// done (or its failure acknowledged in the stop box); leaves it unchanged
/// when the operator cancels (Esc back past the priority or on the delete
/// confirmation, Ctrl-Esc).
void UPD_KEYWORD(KeywordScreens& s);

/// `KEYWORD_ACD`: the scrolling list of the table in key order, 17 rows,
/// with the locator, paging and the calls of the form for Ins, grey +,
/// Enter and Del. Opens the form at once on an empty table and closes when
/// that first add is cancelled. ACTION is as it was on entry when it returns.
void KEYWORD_ACD(KeywordScreens& s);

}  // namespace tidylist

#endif  // TIDYLIST_MENU_KEYWORD_SCREENS_H_
