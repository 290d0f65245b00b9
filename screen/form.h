// The fields of a screen and the accept loop that works through them.
//
// A Form belongs to one open Window; its fields are numbered from 1 in the
// order they are added, and positions are window positions. Accept() works
// on the current field until it is completed forwards or an alert key is
// pressed, then returns: Field() tells which field, Screen::LastKey() how.
//
//   Forwards (Enter, Tab, Down in an entry field; any key but Esc and Up in
//   a pause; the completion keys of a list bar; Enter on a menu): the field
//   is completed, its variable updated, and the next field becomes current
//   (after the last one, the first). Accept returns.
//   Backwards (Esc, Up, Shift-Tab; Esc on a menu and a list bar): the
//   previous field that takes keys becomes current and Accept goes on
//   without returning. Going back past the first field returns with the
//   first field completed and Esc as the key code.
//   A field without input (invisible) is completed at once without a key
//   when it is reached forwards; going backwards passes over it.
//   An alert key returns at once; the field stays current, so the next
//   Accept goes on in it.
//   Display fields are only drawn (ShowAll); the focus never rests on them.
//   In an entry field just entered, the first character typed replaces
//   what it shows; an editing key before it keeps the text for changing.
#ifndef TIDYLIST_SCREEN_FORM_H_
#define TIDYLIST_SCREEN_FORM_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/program_exit.h"
#include "screen/screen.h"
#include "screen/stop_box.h"
#include "text/fixed_text.h"

namespace tidylist {

/// How a field reads and writes the program variable it is bound to. The
/// text is what the field shows: for a number, its decimal digits.
struct FieldVariable {
  std::function<std::string()> get;
  std::function<void(std::string_view)> set;
  bool bound() const { return static_cast<bool>(get); }
};

template <std::size_t N>
FieldVariable Bind(FixedText<N>& variable) {
  return {[&variable] { return variable.str(); },
          [&variable](std::string_view text) { variable = text; }};
}
FieldVariable Bind(std::string& variable);
/// Numbers: the field's digits, cut to what the variable can hold (a value
/// above 255 in an 8-bit variable becomes 255).
FieldVariable Bind(std::uint8_t& variable);
FieldVariable Bind(std::uint16_t& variable);
FieldVariable Bind(std::uint32_t& variable);
FieldVariable Bind(int& variable);

struct EntryOptions {
  bool insert = false;        ///< starts in insert mode (Ins toggles)
  bool left_justify = false;  ///< leading blanks removed when left
  bool required = false;      ///< cannot be completed forwards while blank
  /// Characters a text field holds (0: as many as it is wide). A field that
  /// holds more than it is wide scrolls sideways while it is edited, so that
  /// the cursor stays in view, and shows "+" in the column after it while
  /// characters lie beyond the columns shown.
  int length = 0;
  bool upper = false;  ///< letters a to z typed into a text field become capitals
};

struct MenuItem {
  int row;
  int col;
  std::string text;
};

/// Row, column, rows and columns of a field (window positions).
struct FieldBox {
  int row = 0;
  int col = 0;
  int rows = 0;
  int cols = 0;
};

enum class FieldKind {
  kInvisible,
  kText,
  kNumber,
  kMenu,
  kListBar,
  kPause,
  kDisplay,
};

class Form {
 public:
  explicit Form(Window& window);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  Window& window() { return window_; }
  Screen& screen() { return window_.screen(); }

  // ---- Fields (each returns its number) -----------------------------------

  /// A field without input: completed at once when reached forwards.
  int AddInvisible();
  /// An entry field of `width` columns, shown in `attr` and in the reverse
  /// while it is being edited; it holds `options.length` characters when
  /// that is more (the column after it then carries the "+" mark).
  int AddText(int row, int col, int width, Attribute attr, FieldVariable variable,
              EntryOptions options = {});
  /// An entry field for a number of `digits` digits (digits only, shown
  /// right-aligned when not being edited).
  int AddNumber(int row, int col, int digits, Attribute attr, FieldVariable variable,
                EntryOptions options = {});
  /// A menu of items in `attr`; the highlighted item shows in the reverse.
  /// Up/Left and Down/Right move the highlight (round the ends), Home and
  /// End go to the first and last item, the first letter of an item moves
  /// to it, Enter chooses.
  int AddMenu(std::vector<MenuItem> items, Attribute attr);
  /// A selection bar over `rows` repeated rows of `cols` columns from
  /// `row`, `col`. `index` is the row number under the bar (1 = first); the
  /// field reads it when it gets the focus and writes it when it hands the
  /// focus back. Up, Down, Home and End move the bar over non-blank rows
  /// only; it completes on Enter, Backspace, PgUp, PgDn, Ins, Del,
  /// Ctrl-PgUp, Ctrl-PgDn, the grey keys, a character, Up on the top row
  /// and Down on the bottom row; Esc goes back. With no non-blank row it
  /// completes at once without a key.
  int AddListBar(int row, int col, int rows, int cols, int& index);
  /// Waits for one key: Esc and Up go back, any other key completes it.
  /// `text` (may be empty) is shown in `attr`, in the reverse while waiting.
  int AddPause(int row, int col, std::string_view text, Attribute attr);
  /// A display-only field of `width` columns, drawn from its variable by
  /// ShowAll. It keeps the attributes of the cells under it.
  int AddDisplay(int row, int col, int width, FieldVariable variable);

  int field_count() const { return static_cast<int>(fields_.size()); }
  FieldKind kind(int field) const;

  // ---- Accept loop --------------------------------------------------------

  /// Works on the current field (see the file comment).
  void Accept();
  /// The field that Accept last returned for (0 before the first Accept).
  int Field() const { return field_; }
  /// The field the next Accept starts in.
  int current() const { return current_; }

  /// Makes `field` the next one to work on. Also ends an automatic
  /// completion.
  void Select(int field);
  /// Selects the field Accept last returned for, ending an automatic
  /// completion.
  void SelectCurrent() { Select(field_ != 0 ? field_ : current_); }
  /// Automatic completion: from the current field on, each following
  /// Accept completes one field as if Enter were pressed in it (the last
  /// key code stays as it was) and returns, up to the last field, or until
  /// a Select. An entry field that is required and blank stops it and is
  /// edited normally.
  void SelectAll();
  bool completing() const { return completing_; }

  // ---- Variables ----------------------------------------------------------

  /// Writes every field from its variable.
  void ShowAll();
  /// Copies every entry field into its variable.
  void TakeAll();
  /// The text a field holds (an entry field's characters, a menu's
  /// highlighted item text).
  std::string FieldText(int field) const;
  /// Sets an entry or display field's text and draws it (cut to the
  /// characters the field holds).
  void SetFieldText(int field, std::string_view text);

  /// The item chosen on a menu by the last Accept (1 = first), 0 when the
  /// menu did not complete (an alert key, or Esc).
  int MenuChoice(int field) const;
  /// The highlighted item of a menu (1 = first); kept between accepts.
  int MenuHighlight(int field) const;
  void SetMenuHighlight(int field, int item);

  /// Row, column, rows and columns of a field; for a list bar, of the row
  /// under the bar.
  FieldBox Position(int field) const;

 private:
  struct FieldData {
    FieldKind kind = FieldKind::kInvisible;
    int row = 0, col = 0, rows = 1, cols = 0;
    int length = 0;  // entry fields: characters held (at least cols)
    Attribute attr = 0;
    FieldVariable variable;
    EntryOptions options;
    std::string text;             // entry and display fields: the characters
    std::vector<MenuItem> items;  // menu
    int highlight = 1;            // menu: highlighted item
    int choice = 0;               // menu: item chosen by the last Accept
    int* index = nullptr;         // list bar: the row variable
  };
  enum class Outcome { kForward, kBackward, kAlert };

  FieldData& F(int field) { return fields_[static_cast<std::size_t>(field - 1)]; }
  const FieldData& F(int field) const { return fields_[static_cast<std::size_t>(field - 1)]; }
  int Add(FieldData data);
  bool TakesKeys(int field) const;
  Outcome Work(int field);
  Outcome WorkEntry(FieldData& f);
  Outcome WorkMenu(FieldData& f);
  Outcome WorkListBar(FieldData& f);
  Outcome WorkPause(FieldData& f);
  bool CompleteAutomatically(int field);
  void LeaveEntry(FieldData& f);
  // Characters an entry field holds, and the columns it shows them in.
  static std::size_t Held(const FieldData& f) { return static_cast<std::size_t>(f.length); }
  static std::size_t Shown(const FieldData& f) { return static_cast<std::size_t>(f.cols); }
  void DrawEntry(const FieldData& f, bool focus);
  // The "+" after a field that holds more than it shows: set when `text`
  // has characters beyond the `cols` columns from `left`.
  void DrawMoreMark(const FieldData& f, std::string_view text, std::size_t left);
  void DrawMenu(const FieldData& f, bool focus);
  bool RowBlank(const FieldData& f, int row) const;
  int NextField(int field) const;

  Window& window_;
  std::vector<FieldData> fields_;
  int field_ = 0;
  int current_ = 1;
  bool completing_ = false;
};

/// The stop box on the screen: a framed box with the first 46 characters
/// of the message (LF starts a new line in it). Enter returns; Esc calls
/// `stop`, the end of the program its owner gives it (which puts the
/// terminal back first). Without a terminal it writes the message to
/// standard error and answers as with Enter.
class ScreenStopBox : public StopBox {
 public:
  ScreenStopBox(Screen& screen, ProgramEnd stop);
  void Show(std::string_view message) override;
  bool interactive() const override { return screen_.interactive(); }

 private:
  Screen& screen_;
  ProgramEnd stop_;
};

}  // namespace tidylist

#endif  // TIDYLIST_SCREEN_FORM_H_
