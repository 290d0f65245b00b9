/*
 * Runs an entry form in a window: a call of Accept works the fields until one is completed and
 * then returns, so that the caller can act between two fields. Fields are numbered from 1 in the
 * order they were added. An entry field holds its own text: ShowAll fills it from the bound
 * variable, and LeaveEntry or TakeAll stores it back. current_ is where the next Accept starts and
 * field_ where the last one ended, so Select must come before the Accept it steers. The Work
 * methods read the keys and answer forward, backward or alert, from which Accept finds its next
 * step.
 */
#include "screen/form.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "text/text.h"

namespace tidylist {
namespace {

// The value of the digits in `text` (blanks and other bytes ignored);
// saturates instead of overflowing.
std::uint64_t DigitsValue(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Held at 4294967295, the value times ten plus a digit still fits 64 bits, so a digit string
    // of any length cannot wrap round to a small number.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      value = std::numeric_limits<std::uint32_t>::max();
    }
  }
  return value;
}

// The variable is captured by reference and must outlive the field. Storing clamps to the type's
// largest value: "300" put into an 8-bit variable gives 255 rather than the wrapped 44.
template <typename T>
FieldVariable BindNumber(T& variable) {
  return {[&variable] { return std::to_string(variable); },
          [&variable](std::string_view text) {
            const std::uint64_t v = DigitsValue(text);
            const auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
            variable = static_cast<T>(std::min(v, max));
          }};
}

// A number shown right-aligned in `width` columns (its last digits when it
// does not fit).
std::string NumberText(std::string_view value, int width) {
  // Going through the value drops leading zeros and turns a blank text into 0. In three columns
  // "007" becomes "  7", a blank becomes "  0" and "12345" becomes "345".
  const std::string digits = std::to_string(DigitsValue(value));
  const auto w = static_cast<std::size_t>(width);
  if (digits.size() >= w) return digits.substr(digits.size() - w);
  return std::string(w - digits.size(), ' ') + digits;
}

// Enter, Tab and Down complete an entry field. Menus and list bars test their keys themselves,
// since Down moves within them.
bool IsForwardEntryKey(int key) { return key == kKeyEnter || key == kKeyTab || key == kKeyDown; }

bool IsBackwardEntryKey(int key) { return key == kKeyEsc || key == kKeyUp || key == kKeyShiftTab; }

// Keys that end the wait on a list bar and leave their meaning to the caller. The arrows, Home and
// End are absent because WorkListBar moves the bar with them.
bool CompletesListBar(int key) {
  switch (key) {
    case kKeyEnter:
    case kKeyBackspace:
    case kKeyPgUp:
    case kKeyPgDn:
    case kKeyIns:
    case kKeyDel:
    case kKeyCtrlPgUp:
    case kKeyCtrlPgDn:
    case kKeyGreyStar:
    case kKeyGreyMinus:
    case kKeyGreyPlus:
      return true;
    default:
      return IsCharacterKey(key);
  }
}

}  // namespace

// The variable is referred to, not copied, so it must live as long as the field. Storing makes a
// new string, so the variable does not depend on the text behind the view.
FieldVariable Bind(std::string& variable) {
  return {[&variable] { return variable; },
          [&variable](std::string_view text) { variable = std::string(text); }};
}
FieldVariable Bind(std::uint8_t& variable) { return BindNumber(variable); }
FieldVariable Bind(std::uint16_t& variable) { return BindNumber(variable); }
FieldVariable Bind(std::uint32_t& variable) { return BindNumber(variable); }
FieldVariable Bind(int& variable) { return BindNumber(variable); }

Form::Form(Window& window) : window_(window) {}

int Form::Add(FieldData data) {
  // The size after the append is the new field's number, so the first field is 1.
  fields_.push_back(std::move(data));
  return field_count();
}

FieldKind Form::kind(int field) const { return F(field).kind; }

int Form::AddInvisible() { return Add(FieldData{}); }

int Form::AddText(int row, int col, int width, Attribute attr, FieldVariable variable,
                  EntryOptions options) {
  FieldData f;
  f.kind = FieldKind::kText;
  f.row = row;
  f.col = col;
  f.cols = std::max(width, 1);
  // options.length above the width makes a field that scrolls: width 20 and length 60 show 20
  // columns of a 60-character text. A smaller length is raised to the width.
  f.length = std::max(options.length, f.cols);
  f.attr = attr;
  f.variable = std::move(variable);
  f.options = options;
  // cols, length and options must be set before this, since the size of the held text is taken
  // from the field. An unbound field starts blank.
  f.text = Fit(f.variable.bound() ? f.variable.get() : "", Held(f));
  DrawEntry(f, false);
  return Add(std::move(f));
}

int Form::AddNumber(int row, int col, int digits, Attribute attr, FieldVariable variable,
                    EntryOptions options) {
  FieldData f;
  f.kind = FieldKind::kNumber;
  f.row = row;
  f.col = col;
  // Nine digits at most keep the field's value, up to 999999999, below the limit where DigitsValue
  // saturates.
  f.cols = std::clamp(digits, 1, 9);
  f.length = f.cols;
  f.attr = attr;
  f.variable = std::move(variable);
  f.options = options;
  f.text = NumberText(f.variable.bound() ? f.variable.get() : "0", f.cols);
  DrawEntry(f, false);
  return Add(std::move(f));
}

int Form::AddMenu(std::vector<MenuItem> items, Attribute attr) {
  FieldData f;
  f.kind = FieldKind::kMenu;
  f.attr = attr;
  f.items = std::move(items);
  // The first item stands for the menu's place until an item is highlighted. An empty menu is
  // allowed and is passed without reading a key.
  if (!f.items.empty()) {
    f.row = f.items.front().row;
    f.col = f.items.front().col;
    f.cols = static_cast<int>(f.items.front().text.size());
  }
  DrawMenu(f, false);
  return Add(std::move(f));
}

int Form::AddListBar(int row, int col, int rows, int cols, int& index) {
  FieldData f;
  f.kind = FieldKind::kListBar;
  f.row = row;
  f.col = col;
  f.rows = std::max(rows, 1);
  f.cols = std::max(cols, 1);
  // The caller's index is used in place: WorkListBar reads it as the starting row and writes the
  // bar's row back, counted from 1. It must outlive the field. Nothing is drawn here, as the rows'
  // text is the caller's.
  f.index = &index;
  return Add(std::move(f));
}

int Form::AddPause(int row, int col, std::string_view text, Attribute attr) {
  FieldData f;
  f.kind = FieldKind::kPause;
  f.row = row;
  f.col = col;
  f.cols = static_cast<int>(text.size());
  f.attr = attr;
  f.text = std::string(text);
  window_.Write(row, col, f.text, attr);
  return Add(std::move(f));
}

int Form::AddDisplay(int row, int col, int width, FieldVariable variable) {
  FieldData f;
  f.kind = FieldKind::kDisplay;
  f.row = row;
  f.col = col;
  f.cols = std::max(width, 1);
  f.variable = std::move(variable);
  // Nothing is written to the window yet; the value appears with ShowAll or SetFieldText.
  return Add(std::move(f));
}

// ---- Drawing ------------------------------------------------------------------

void Form::DrawEntry(const FieldData& f, bool focus) {
  window_.Write(f.row, f.col, Fit(f.text, Shown(f)), focus ? Reversed(f.attr) : f.attr);
  DrawMoreMark(f, f.text, 0);
}

// `left` is the index of the first character in view. The mark takes the column just right of the
// field, which the layout must leave free for a scrolling field. With 20 columns and left 0, text
// at index 25 gives "+", while blanks alone from index 20 on give " ".
void Form::DrawMoreMark(const FieldData& f, std::string_view text, std::size_t left) {
  if (f.length <= f.cols) return;
  const std::size_t end = left + Shown(f);
  const bool more = end < text.size() && !IsBlank(text.substr(end));
  window_.Write(f.row, f.col + f.cols, more ? "+" : " ");
}

void Form::DrawMenu(const FieldData& f, bool focus) {
  for (std::size_t i = 0; i < f.items.size(); ++i) {
    const MenuItem& item = f.items[i];
    const bool lit = focus && static_cast<int>(i) + 1 == f.highlight;
    window_.Write(item.row, item.col, item.text, lit ? Reversed(f.attr) : f.attr);
  }
}

// `row` counts from 1 within the list bar. The test reads the characters in the window, so what
// the caller has drawn decides which rows the bar can stop on.
bool Form::RowBlank(const FieldData& f, int row) const {
  for (int c = f.col; c < f.col + f.cols; ++c) {
    if (window_.At(f.row + row - 1, c).ch != ' ') return false;
  }
  return true;
}

// ---- Variables ----------------------------------------------------------------

void Form::ShowAll() {
  // Fields without a variable are redrawn with the text they have. For bound ones the variable
  // wins, so text typed or set but not yet stored is replaced.
  for (FieldData& f : fields_) {
    switch (f.kind) {
      case FieldKind::kText:
        if (f.variable.bound()) f.text = Fit(f.variable.get(), Held(f));
        DrawEntry(f, false);
        break;
      case FieldKind::kNumber:
        if (f.variable.bound()) f.text = NumberText(f.variable.get(), f.cols);
        DrawEntry(f, false);
        break;
      case FieldKind::kDisplay:
        if (f.variable.bound()) f.text = Fit(f.variable.get(), f.cols);
        window_.Write(f.row, f.col, Fit(f.text, f.cols));
        break;
      case FieldKind::kMenu:
        DrawMenu(f, false);
        break;
      case FieldKind::kPause:
        window_.Write(f.row, f.col, f.text, f.attr);
        break;
      default:
        break;
    }
  }
}

// Stores the entry texts as they stand, without the required check or the left-justifying that
// leaving a field applies. Numbers go out as plain digits: "  7" is stored as "7".
void Form::TakeAll() {
  for (FieldData& f : fields_) {
    if ((f.kind == FieldKind::kText || f.kind == FieldKind::kNumber) && f.variable.bound()) {
      f.variable.set(f.kind == FieldKind::kNumber ? std::to_string(DigitsValue(f.text)) : f.text);
    }
  }
}

std::string Form::FieldText(int field) const {
  if (field < 1 || field > field_count()) return {};
  const FieldData& f = F(field);
  // For a menu this is the highlighted item, whether or not Enter has chosen it; MenuChoice tells
  // the two apart.
  if (f.kind == FieldKind::kMenu) {
    if (f.highlight >= 1 && f.highlight <= static_cast<int>(f.items.size())) {
      return f.items[static_cast<std::size_t>(f.highlight - 1)].text;
    }
    return {};
  }
  return f.text;
}

// Changes the field and the window but not the bound variable, which gets the text when the field
// is left or at TakeAll. A ShowAll before that brings the variable's old value back.
void Form::SetFieldText(int field, std::string_view text) {
  if (field < 1 || field > field_count()) return;
  FieldData& f = F(field);
  switch (f.kind) {
    case FieldKind::kText:
      f.text = Fit(f.options.upper ? Upper(text) : std::string(text), Held(f));
      DrawEntry(f, false);
      break;
    case FieldKind::kNumber:
      f.text = NumberText(text, f.cols);
      DrawEntry(f, false);
      break;
    case FieldKind::kDisplay:
      f.text = Fit(text, f.cols);
      window_.Write(f.row, f.col, f.text);
      break;
    default:
      break;
  }
}

int Form::MenuChoice(int field) const {
  if (field < 1 || field > field_count()) return 0;
  // WorkMenu sets this to 0 on entry and to the item's number on Enter, so after Esc or an alert
  // it reads 0.
  return F(field).choice;
}

int Form::MenuHighlight(int field) const {
  if (field < 1 || field > field_count()) return 0;
  return F(field).highlight;
}

void Form::SetMenuHighlight(int field, int item) {
  if (field < 1 || field > field_count()) return;
  FieldData& f = F(field);
  // A number outside the items is ignored. The window is not redrawn here; the new highlight shows
  // when the menu is next worked.
  if (item >= 1 && item <= static_cast<int>(f.items.size())) f.highlight = item;
}

FieldBox Form::Position(int field) const {
  if (field < 1 || field > field_count()) return {};
  const FieldData& f = F(field);
  switch (f.kind) {
    case FieldKind::kListBar: {
      // The box is the bar's single row: a bar starting at row 5 with index 3 is at row 7. The
      // index belongs to the caller and may be out of range, hence the clamp.
      const int index = f.index != nullptr ? std::clamp(*f.index, 1, f.rows) : 1;
      return {f.row + index - 1, f.col, 1, f.cols};
    }
    case FieldKind::kMenu:
      if (f.highlight >= 1 && f.highlight <= static_cast<int>(f.items.size())) {
        const MenuItem& item = f.items[static_cast<std::size_t>(f.highlight - 1)];
        return {item.row, item.col, 1, static_cast<int>(item.text.size())};
      }
      return {f.row, f.col, 1, f.cols};
    default:
      return {f.row, f.col, f.rows, f.cols};
  }
}

// ---- Selection ----------------------------------------------------------------

void Form::Select(int field) {
  // Choosing a field ends a run of automatic completion, even when the number is out of range and
  // current_ stays as it was.
  completing_ = false;
  if (field >= 1 && field <= field_count()) current_ = field;
}

// The next Accepts complete one field per call without reading keys, starting from current_, until
// the last field is reached or a required blank one stops them.
void Form::SelectAll() { completing_ = !fields_.empty(); }

// Used when moving backward, where a field that waits for no key would send the operator straight
// forward again.
bool Form::TakesKeys(int field) const {
  const FieldKind k = F(field).kind;
  return k != FieldKind::kInvisible && k != FieldKind::kDisplay;
}

// Wraps from the last field to the first and skips display fields. Invisible fields are not
// skipped: Accept returns on them, which gives the caller a turn. The step count ends the search
// when the form has only display fields.
int Form::NextField(int field) const {
  for (int step = 0; step < field_count(); ++step) {
    field = field >= field_count() ? 1 : field + 1;
    if (F(field).kind != FieldKind::kDisplay) return field;
  }
  return field;
}

// ---- Accept loop --------------------------------------------------------------

void Form::Accept() {
  if (fields_.empty()) {
    field_ = 0;
    return;
  }
  // current_ may not name a field yet, for example before the first Accept, so it falls back to
  // field 1.
  if (current_ < 1 || current_ > field_count()) current_ = 1;
  int f = current_;
  if (F(f).kind == FieldKind::kDisplay) f = NextField(f);

  if (completing_) {
    if (CompleteAutomatically(f)) {
      field_ = f;
      current_ = NextField(f);
      // The run also ends when only display fields follow: with four fields and a display as the
      // fourth, completing field 3 gives 1 as the next, which is not beyond 3.
      if (f == field_count() || current_ <= f) completing_ = false;
      return;
    }
    completing_ = false;  // a required blank field: the operator must fill it
  }

  for (;;) {
    switch (Work(f)) {
      case Outcome::kForward:
        field_ = f;
        current_ = NextField(f);
        return;
      // The field stays current, so the next Accept resumes it once the caller has dealt with the
      // alert key.
      case Outcome::kAlert:
        field_ = f;
        current_ = f;
        return;
      // Going back stays inside this call; the caller hears nothing until a field is completed, an
      // alert comes or the operator backs out of the first field.
      case Outcome::kBackward: {
        int previous = f - 1;
        while (previous >= 1 && !TakesKeys(previous)) --previous;
        if (previous < 1) {
          field_ = 1;
          current_ = NextField(1);
          // Up and Shift-Tab can also lead here, so Esc is set as the last key to give the caller
          // one sign that the form was left at the top.
          screen().SetLastKey(kKeyEsc);
          return;
        }
        f = previous;
        current_ = f;
        break;
      }
    }
  }
}

bool Form::CompleteAutomatically(int field) {
  FieldData& f = F(field);
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kNumber:
      // A number of 0 counts as blank here and stops the automatic run, although WorkEntry accepts
      // a 0 the operator confirms.
      if (f.options.required &&
          IsBlank(f.kind == FieldKind::kNumber && DigitsValue(f.text) == 0 ? "" : f.text)) {
        return false;
      }
      LeaveEntry(f);
      return true;
    case FieldKind::kMenu:
      f.choice = f.highlight;
      return true;
    // A list bar keeps its index and a pause is passed without waiting.
    default:
      return true;
  }
}

Form::Outcome Form::Work(int field) {
  FieldData& f = F(field);
  switch (f.kind) {
    case FieldKind::kText:
    case FieldKind::kNumber:
      return WorkEntry(f);
    case FieldKind::kMenu:
      return WorkMenu(f);
    case FieldKind::kListBar:
      return WorkListBar(f);
    case FieldKind::kPause:
      return WorkPause(f);
    default:
      return Outcome::kForward;
  }
}

// Shared by typed and automatic completion. A number edited as "15 " is shown as " 15" and stored
// as "15". Redrawing from the start of the text also undoes any scrolling.
void Form::LeaveEntry(FieldData& f) {
  if (f.kind == FieldKind::kNumber) {
    f.text = NumberText(f.text, f.cols);
    if (f.variable.bound()) f.variable.set(std::to_string(DigitsValue(f.text)));
  } else {
    if (f.options.left_justify) f.text = Fit(TrimLeft(f.text), Held(f));
    if (f.variable.bound()) f.variable.set(f.text);
  }
  DrawEntry(f, false);
}

Form::Outcome Form::WorkEntry(FieldData& f) {
  const bool number = f.kind == FieldKind::kNumber;
  const std::size_t width = Held(f);
  const std::size_t shown = Shown(f);
  std::size_t left = 0;  // the first character in view
  // A number is edited left-aligned. In any entry field the first
  // character typed before an editing key replaces what the field shows,
  // so typing "15" over "  0" gives 15 and a new path replaces the old;
  // the editing keys (arrows, Home, End, Backspace, Del, Ins) keep the
  // text for changing it.
  std::string buf = number ? Fit(TrimLeft(f.text), width) : Fit(f.text, width);
  bool fresh = true;
  bool insert = f.options.insert;
  std::size_t pos = 0;
  const CursorState saved_cursor = screen().cursor();
  auto draw = [&] {
    // Scrolls just far enough to keep the cursor in view: with 10 columns shown and left 0, moving
    // to position 10 makes left 1.
    if (pos < left) left = pos;
    if (pos >= left + shown) left = pos + 1 - shown;
    window_.Write(f.row, f.col, std::string_view(buf).substr(left, shown), Reversed(f.attr));
    DrawMoreMark(f, buf, left);
    window_.ShowCursor(f.row, f.col + static_cast<int>(pos - left));
  };
  // The edited text must reach the field first, because LeaveEntry works from it. An alert keeps
  // what was typed but does not store it in the variable; going forward or backward does. The
  // cursor is then put back as it was before the field.
  auto finish = [&](Outcome outcome) {
    f.text = buf;
    if (outcome == Outcome::kAlert) {
      DrawEntry(f, false);
    } else {
      LeaveEntry(f);
    }
    if (saved_cursor.visible) {
      screen().ShowCursor(saved_cursor.row, saved_cursor.col);
    } else {
      screen().HideCursor();
    }
    return outcome;
  };
  for (;;) {
    draw();
    const int key = screen().ReadKey();
    if (screen().IsAlert(key)) return finish(Outcome::kAlert);
    if (IsForwardEntryKey(key)) {
      // A typed 0 satisfies a required number; an emptied field does not. Going backward skips
      // this check, so the operator can leave a required field blank that way.
      const bool blank = number ? DigitsValue(buf) == 0 && IsBlank(buf) : IsBlank(buf);
      if (f.options.required && blank) {
        screen().Beep();
        continue;
      }
      return finish(Outcome::kForward);
    }
    if (IsBackwardEntryKey(key)) return finish(Outcome::kBackward);
    // The keypad's grey keys type their characters into an entry field.
    const int typed = key == kKeyGreyStar    ? '*'
                      : key == kKeyGreyMinus ? '-'
                      : key == kKeyGreyPlus  ? '+'
                                             : key;
    if (IsCharacterKey(typed)) {
      const char c =
          f.options.upper ? UpperChar(static_cast<char>(typed)) : static_cast<char>(typed);
      // Blanks are accepted in a number because DigitsValue skips them. A refused key is turned
      // away before the text is replaced, so it does not clear the field.
      if (number && !(c >= '0' && c <= '9') && c != ' ') {
        screen().Beep();
        continue;
      }
      if (fresh) {
        buf.assign(width, ' ');
        pos = 0;
        fresh = false;
      }
      if (insert) {
        // The text keeps exactly `width` characters, so inserting needs a blank at the end to push
        // out. In five columns, "x" inserted at position 1 of "ab   " gives "axb  ".
        if (buf.back() != ' ') {
          screen().Beep();  // the field is full
          continue;
        }
        buf.insert(pos, 1, c);
        buf.pop_back();
      } else {
        buf[pos] = c;
      }
      // The cursor stops on the last position, where further characters typed over the text
      // replace one another.
      if (pos + 1 < width) ++pos;
      continue;
    }
    // A key that is no character ends the replacing, even one the field does not otherwise use.
    fresh = false;
    switch (key) {
      case kKeyLeft:
        if (pos > 0) --pos;
        break;
      case kKeyRight:
        if (pos + 1 < width) ++pos;
        break;
      case kKeyHome:
        pos = 0;
        break;
      case kKeyEnd: {
        const std::size_t used = TrimRight(buf).size();
        // The cursor goes just behind the text, or onto its last character when the field is full:
        // in width 5, "abc  " gives 3 and "abcde" gives 4.
        pos = std::min(used, width - 1);
        break;
      }
      case kKeyBackspace:
        if (pos > 0) {
          // The blank added at the end makes up for the erased character, so that indexing by
          // position stays within the text.
          buf.erase(pos - 1, 1);
          buf.push_back(' ');
          --pos;
        }
        break;
      case kKeyDel:
        buf.erase(pos, 1);
        buf.push_back(' ');
        break;
      case kKeyIns:
        insert = !insert;
        break;
      case kKeyCtrlEnd:  // clears from the cursor to the end
        for (std::size_t i = pos; i < width; ++i) buf[i] = ' ';
        break;
      default:
        break;
    }
  }
}

Form::Outcome Form::WorkMenu(FieldData& f) {
  const int count = static_cast<int>(f.items.size());
  f.choice = 0;
  // This return must precede the clamp, whose upper bound would otherwise be below its lower one.
  if (count == 0) return Outcome::kForward;
  f.highlight = std::clamp(f.highlight, 1, count);
  for (;;) {
    DrawMenu(f, true);
    const int key = screen().ReadKey();
    if (screen().IsAlert(key)) return Outcome::kAlert;
    switch (key) {
      case kKeyEnter:
        // The chosen item stays lit after Enter, whereas Esc redraws the menu without a highlight.
        f.choice = f.highlight;
        return Outcome::kForward;
      case kKeyEsc:
        DrawMenu(f, false);
        return Outcome::kBackward;
      case kKeyUp:
      case kKeyLeft:
        f.highlight = f.highlight == 1 ? count : f.highlight - 1;
        break;
      case kKeyDown:
      case kKeyRight:
      case kKeyTab:
        f.highlight = f.highlight == count ? 1 : f.highlight + 1;
        break;
      case kKeyHome:
        f.highlight = 1;
        break;
      case kKeyEnd:
        f.highlight = count;
        break;
      default:
        if (IsCharacterKey(key)) {
          // The next item whose first letter is the key, round the list.
          const char wanted = UpperChar(static_cast<char>(key));
          for (int step = 1; step <= count; ++step) {
            // With four items and item 3 highlighted, the steps try 4, 1, 2 and last 3 itself, so
            // repeating a letter cycles through the items that begin with it. The letter moves the
            // highlight; Enter is still needed to choose.
            const int item = (f.highlight - 1 + step) % count + 1;
            const std::string_view text =
                TrimLeft(f.items[static_cast<std::size_t>(item - 1)].text);
            if (!text.empty() && UpperChar(text[0]) == wanted) {
              f.highlight = item;
              break;
            }
          }
        }
        break;
    }
  }
}

Form::Outcome Form::WorkListBar(FieldData& f) {
  auto first_filled = [&]() {
    for (int r = 1; r <= f.rows; ++r) {
      if (!RowBlank(f, r)) return r;
    }
    return 0;
  };
  auto last_filled = [&]() {
    for (int r = f.rows; r >= 1; --r) {
      if (!RowBlank(f, r)) return r;
    }
    return 0;
  };
  const int top = first_filled();
  // With no filled row there is nothing to stand on, so the field is passed without reading a key
  // and the index is left alone.
  if (top == 0) return Outcome::kForward;
  int row = std::clamp(*f.index, 1, f.rows);
  if (RowBlank(f, row)) row = top;
  // The bar is shown only while a key is awaited, so that the caller can
  // scroll and redraw the rows between two accepts.
  for (;;) {
    *f.index = row;
    window_.Reverse(f.row + row - 1, f.col, 1, f.cols);
    const int key = screen().ReadKey();
    // The second reversal undoes the first, so the bar is gone before the key is acted on.
    // RowBlank compares characters and is not affected by the colours.
    window_.Reverse(f.row + row - 1, f.col, 1, f.cols);
    auto back = [&](Outcome outcome) {
      *f.index = row;
      return outcome;
    };
    if (screen().IsAlert(key)) return back(Outcome::kAlert);
    if (key == kKeyEsc) return back(Outcome::kBackward);
    if (CompletesListBar(key)) return back(Outcome::kForward);
    switch (key) {
      case kKeyDown: {
        // Down on the last row returns to the caller, who can scroll the list and accept again.
        if (row == f.rows) return back(Outcome::kForward);
        int next = row + 1;
        while (next <= f.rows && RowBlank(f, next)) ++next;
        // When only blank rows follow, the bar goes round to the top: with rows 1 to 3 of 5
        // filled, Down on row 3 leads to row 1.
        row = next <= f.rows ? next : first_filled();
        break;
      }
      case kKeyUp: {
        if (row == 1) return back(Outcome::kForward);
        int previous = row - 1;
        while (previous >= 1 && RowBlank(f, previous)) --previous;
        // With no filled row above, the first filled row is the present one, so the bar stays
        // where it is.
        row = previous >= 1 ? previous : first_filled();
        break;
      }
      case kKeyHome:
        row = first_filled();
        break;
      case kKeyEnd:
        row = last_filled();
        break;
      default:
        break;
    }
  }
}

Form::Outcome Form::WorkPause(FieldData& f) {
  if (!f.text.empty()) window_.Write(f.row, f.col, f.text, Reversed(f.attr));
  const int key = screen().ReadKey();
  if (!f.text.empty()) window_.Write(f.row, f.col, f.text, f.attr);
  // The text is already back in its normal colours, whichever way the pause ends. Keys other than
  // an alert, Esc and Up go forward.
  if (screen().IsAlert(key)) return Outcome::kAlert;
  if (key == kKeyEsc || key == kKeyUp) return Outcome::kBackward;
  return Outcome::kForward;
}

}  // namespace tidylist
