// Paging of an in-memory table shown page by page under a selection bar.
//
// The caller keeps the whole table and a PageRecord. After each key that
// ended the list field it calls SCROLLIT, which moves the page by the key,
// scrolls the list area by one line where that is enough, blanks the rows
// below a short table, and says which list rows the caller must redraw.
#ifndef TIDYLIST_DIRUTIL_SCROLLIT_H_
#define TIDYLIST_DIRUTIL_SCROLLIT_H_

#include <cstdint>

namespace tidylist {

class Form;

/// The page of a list (rows count from 1, entries count from 1).
struct PageRecord {
  std::uint8_t bar_field = 0;  ///< number of the list's selection-bar field
  std::int32_t top = 1;        ///< table entry shown on list row 1
  std::int32_t locate = 0;     ///< entry to bring onto the page; unused, 0 on return
  std::uint8_t row = 1;        ///< list row under the bar
  std::uint8_t first = 1;      ///< on return: first list row to redraw
  std::uint8_t last = 0;       ///< on return: last list row to redraw; 0 = none
  std::uint8_t rows = 0;       ///< list rows on the page
  std::uint8_t width = 0;      ///< columns of a list row
  std::int32_t entries = 0;    ///< entries in the table
};

/// What SCROLLIT needs of the screen. Positions are those of the window
/// that holds the list.
class ListArea {
 public:
  virtual ~ListArea() = default;
  /// Row and column of the bar field on its current row.
  virtual void BarPosition(int bar_field, int* row, int* col) = 0;
  /// Spaces over an area.
  virtual void BlankArea(int row, int col, int rows, int cols) = 0;
  /// Scrolls an area one line up (`lines` 1) or down (`lines` -1).
  virtual void ScrollArea(int row, int col, int rows, int cols, int lines) = 0;
};

/// A ListArea over a form's window.
class FormListArea : public ListArea {
 public:
  explicit FormListArea(Form& form) : form_(form) {}
  void BarPosition(int bar_field, int* row, int* col) override;
  void BlankArea(int row, int col, int rows, int cols) override;
  void ScrollArea(int row, int col, int rows, int cols, int lines) override;

 private:
  Form& form_;
};

/// Moves `page` by `key` (the key that ended the list field): Down, Up by
/// one entry with a one-line scroll; PgDn, PgUp by a page; Ctrl-PgDn,
/// Ctrl-PgUp to the last and first page; any other key asks for the whole
/// page to be redrawn. On return `first`..`last` are the rows to redraw
/// (last 0 when the page did not move) and `locate` is 0.
void SCROLLIT(PageRecord& page, int key, ListArea& area);

}  // namespace tidylist

#endif  // TIDYLIST_DIRUTIL_SCROLLIT_H_
