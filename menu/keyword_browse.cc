// KEYWORD_ACD: the key-word table as a scrolling list of 17 rows in key
// order. Only one page is held in memory; every movement re-reads the table
// through its key, so the list stays right however large the table grows.
#include <cstdint>
#include <string>
#include <vector>

#include "menu/keyword_screens.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Runs the key-word browse: a Window and a Form are drawn, then a loop accepts one key at a time
// and acts on the field it ended in. Keys on the list pass through the locator first and, unless
// more locator input is waiting, then act on the list. Movements set a position in the table,
// slide or rebuild the page from there and redraw. The table's record buffer is shared by the page
// reads, the locator search and the UPD_KEYWORD form, so its contents matter between calls.
constexpr int kPageRows = 17;
constexpr int kFirstListRow = 5;
constexpr int kListCol = 2;
constexpr int kListCols = 78;
constexpr int kLocatorRow = 3;
constexpr int kLocatorCol = 19;
constexpr int kLocatorWidth = 3;
// Half a second: how long a list key waits for a further locator key.
constexpr std::int64_t kLocatorWait = 50;
constexpr std::int64_t kHundredthsPerDay = 8'640'000;

// One row of the page table: what the screen row shows and where the
// record lives.
struct PageRow {
  // Identifies the record for GET and SetAtKeyPointer; the priority and the two words below are
  // the key fields that KeyFromRow puts back.
  std::int64_t pointer = 0;
  std::uint8_t priority = 0;
  FixedText<15> word_one;
  FixedText<15> word_two;
  FixedText<40> dest_listing;
};

// Keys that feed the locator rather than act on the list.
bool IsLocatorKey(int key) { return (key > 43 && key < 255) || key == kKeyBackspace; }

// The locator's characters as a priority: its leading digits, cut to
// what the 8-bit field holds.
std::uint8_t LocatorValue(const std::string& chars) {
  // Stops at the first character that is no digit: "2a5" gives 2, "300" is cut to 255, and an
  // empty locator gives 0. The locator holds at most three characters, so the int cannot overflow.
  int value = 0;
  for (char c : chars) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return static_cast<std::uint8_t>(value > 255 ? 255 : value);
}

std::string RowText(const PageRow& row) {
  // An 8-bit priority has one to three digits, so the padding count cannot go below zero; priority
  // 7 becomes two blanks and "7". The widths add up to 1+3+1+15+1+15+1+40+1 = 78.
  std::string digits = std::to_string(row.priority);
  std::string text = " " + std::string(3 - digits.size(), ' ') + digits;
  text += " ";
  text += row.word_one.view();
  text += " ";
  text += row.word_two.view();
  text += " ";
  text += row.dest_listing.view();
  text += " ";
  return text;  // 78 columns, from column 2
}

class Browse {
 public:
  explicit Browse(KeywordScreens& s)
      : s_(s), screen_(s.screen), table_(s.table), record_(s.table.record()) {}

  void Run();

 private:
  // Page routines; the page table and the screen rows change together.
  bool FillForward();
  // Both fill routines read from wherever the table stands, so the caller must set the position
  // first.
  bool FillBackward();
  void ShowPage();
  void WriteRow(int row, const PageRow& data);
  void FirstPage();
  void LastPage();
  void NextPage();
  void PreviousPage();
  void PositionAfterPage();
  void PositionBeforePage();
  void FindRecord();
  void SamePage();
  bool ReadSelected();
  void KeyFromRow(const PageRow& row);
  PageRow RowFromRecord() const;

  // The list's keys.
  bool HandleLocator(int key);
  void HandleListKey(int key);
  void CallForm(std::uint16_t action);
  void ShowLocator();

  KeywordScreens& s_;
  Screen& screen_;
  KeywordTable& table_;
  SMA& record_;
  Window* window_ = nullptr;
  // In key order, front row on top, never more than kPageRows once a fill routine has returned.
  std::vector<PageRow> page_;
  // The selected row, counted from 1; page_ is indexed with one less.
  int row_index_ = 1;
  // When not 0, the record the next ShowPage should select if it is on the page. ShowPage sets it
  // back to 0, so a request lasts for one redraw.
  std::int64_t new_pointer_ = 0;
  std::string locator_;
  // Turns false when the add form opened on an empty table leaves it empty; Run then ends at its
  // first field.
  bool records_ = true;
};

PageRow Browse::RowFromRecord() const {
  PageRow row;
  row.pointer = table_.POINTER();
  row.priority = record_.PRIORITY;
  row.word_one = record_.WORD_ONE;
  row.word_two = record_.WORD_TWO;
  row.dest_listing = record_.DEST_LISTING;
  return row;
}

// SetAtKeyPointer is given only the pointer, so the key fields must be in the record buffer before
// it is called.
void Browse::KeyFromRow(const PageRow& row) {
  record_.PRIORITY = row.priority;
  record_.WORD_ONE = row.word_one;
  record_.WORD_TWO = row.word_two;
}

// Slides the page one record on: the new row goes to the back and, past 17 rows, the front one
// drops out. At the end of the table or on a read error it returns false and leaves the page as it
// was.
bool Browse::FillForward() {
  if (table_.IsEof()) return false;
  table_.NEXT();
  if (!table_.errors().ok()) return false;
  page_.push_back(RowFromRecord());
  if (static_cast<int>(page_.size()) > kPageRows) page_.erase(page_.begin());
  return true;
}

bool Browse::FillBackward() {
  if (table_.IsBof()) return false;
  table_.PREVIOUS();
  if (!table_.errors().ok()) return false;
  page_.insert(page_.begin(), RowFromRecord());
  if (static_cast<int>(page_.size()) > kPageRows) page_.pop_back();
  return true;
}

void Browse::WriteRow(int row, const PageRow& data) {
  window_->Write(kFirstListRow + row - 1, kListCol, RowText(data));
}

void Browse::ShowPage() {
  for (int i = 0; i < static_cast<int>(page_.size()); ++i) {
    WriteRow(i + 1, page_[static_cast<std::size_t>(i)]);
    if (new_pointer_ != 0 && page_[static_cast<std::size_t>(i)].pointer == new_pointer_)
      row_index_ = i + 1;
  }
  const int shown = static_cast<int>(page_.size());
  if (shown < kPageRows)
    window_->Blank(kFirstListRow + shown, kListCol, kPageRows - shown, kListCols);
  new_pointer_ = 0;
  // Empties the buffer, so that the words of the last row read do not take part in a later locator
  // search, which sets only the priority.
  table_.CLEAR();
}

void Browse::FirstPage() {
  page_.clear();
  table_.CLEAR(-1);
  table_.SET();
  for (int i = 0; i < kPageRows && FillForward(); ++i) {
  }
  row_index_ = 1;
  ShowPage();
}

// Reads backward from the end, inserting each record at the front, so the page still comes out in
// ascending key order.
void Browse::LastPage() {
  const int saved = row_index_;
  page_.clear();
  table_.CLEAR(1);
  table_.SET();
  for (int i = 0; i < kPageRows && FillBackward(); ++i) {
  }
  row_index_ = saved;
  ShowPage();
}

// Reads up to 17 records on. With 40 records and 18 to 34 shown, only six reads succeed and the
// page becomes 24 to 40, still full.
void Browse::NextPage() {
  const bool was_empty = page_.empty();
  bool stopped_early = false;
  for (int i = 0; i < kPageRows; ++i) {
    if (!FillForward()) {
      stopped_early = true;
      break;
    }
  }
  // A page begun empty that runs out early would be short, so it is rebuilt from the end. Starting
  // at record 38 of 40 gives 24 to 40, and a pending new_pointer_ still selects record 38, on row
  // 15.
  if (stopped_early && was_empty) {
    LastPage();
  } else {
    ShowPage();
  }
}

void Browse::PreviousPage() {
  for (int i = 0; i < kPageRows && FillBackward(); ++i) {
  }
  ShowPage();
}

void Browse::PositionAfterPage() {
  if (page_.empty()) return;
  const PageRow& last = page_.back();
  KeyFromRow(last);
  table_.SetAtKeyPointer(last.pointer);
  // Reads past the last row itself; otherwise the next FillForward would add that row a second
  // time.
  table_.NEXT();
}

void Browse::PositionBeforePage() {
  if (page_.empty()) return;
  const PageRow& first = page_.front();
  KeyFromRow(first);
  table_.SetAtKeyPointer(first.pointer);
  table_.PREVIOUS();
}

void Browse::FindRecord() {
  table_.SetAtKeyPointer(new_pointer_);
  // With no pointer known, the record found at the buffer's key is taken. SKIP(-1) then steps back
  // over it, so that NextPage reads it again as its first row.
  if (new_pointer_ == 0) {
    table_.NEXT();
    new_pointer_ = table_.POINTER();
    table_.SKIP(-1);
  }
  page_.clear();
  NextPage();
}

// Rebuilds the page from the key of its first row, so the list stays in place after a deletion.
void Browse::SamePage() {
  if (page_.empty()) {
    FirstPage();
    return;
  }
  const PageRow first = page_.front();
  KeyFromRow(first);
  table_.SetAtKeyPointer(first.pointer);
  page_.clear();
  NextPage();
}

bool Browse::ReadSelected() {
  // The selection can lie outside the page when rows have gone, so it is checked before it is used
  // as an index.
  if (row_index_ < 1 || row_index_ > static_cast<int>(page_.size())) return false;
  table_.GET(page_[static_cast<std::size_t>(row_index_ - 1)].pointer);
  return table_.errors().ok();
}

void Browse::ShowLocator() {
  window_->Write(kLocatorRow, kLocatorCol, Fit(locator_, kLocatorWidth), colour::kScreen);
  screen_.ShowCursor(kLocatorRow, kLocatorCol + static_cast<int>(locator_.size()));
}

// The locator: digits typed within half a second of each other form one
// priority, and the list jumps to the first record with that priority or
// the next higher one. Returns false when a further locator key is
// already waiting, so the key just handled has no other effect.
bool Browse::HandleLocator(int key) {
  if (key > 43 && key < 255) {
    if (locator_.size() < kLocatorWidth) locator_ += static_cast<char>(key);
  } else if (key == kKeyBackspace) {
    if (!locator_.empty()) locator_.pop_back();
  } else {
    locator_.clear();
  }
  ShowLocator();
  record_.PRIORITY = LocatorValue(locator_);

  const std::int64_t start = screen_.Hundredths();
  int waiting = kKeyNone;
  for (;;) {
    // The clock starts again at midnight: from 8,639,990 to 20 gives -8,639,970, and adding a day
    // makes 30 hundredths passed, with 20 left to wait.
    std::int64_t passed = screen_.Hundredths() - start;
    if (passed < 0) passed += kHundredthsPerDay;  // past midnight
    if (passed >= kLocatorWait) break;
    waiting = screen_.WaitForKey(static_cast<int>(kLocatorWait - passed));
    if (waiting != kKeyNone) break;
  }
  if (waiting != kKeyNone && IsLocatorKey(waiting)) return false;

  if (!locator_.empty()) {
    record_.PRIORITY = LocatorValue(locator_);
    // With priorities 10, 20 and 30, a locator of "15" lands on the record with 20.
    table_.SetAtKey();
    table_.NEXT();
    if (!table_.errors().ok()) {  // above every priority: the last record
      table_.SET();
      table_.PREVIOUS();
    }
    // Kept for ShowPage to select; the step back makes this record the first one NextPage reads.
    new_pointer_ = table_.POINTER();
    table_.SKIP(-1);
    page_.clear();
    NextPage();
  }
  return true;
}

void Browse::CallForm(std::uint16_t action) {
  s_.ACTION = action;
  UPD_KEYWORD(s_);
}

void Browse::HandleListKey(int key) {
  switch (key) {
    case kKeyIns:
      table_.CLEAR();
      // Detaches the cleared buffer from any stored record, so the form starts on a blank new one.
      table_.GET(0);
      CallForm(kActionAdd);
      // UPD_KEYWORD reports through ACTION; with any other value the page and the selection stay
      // as they are.
      if (s_.ACTION == kActionDone) {
        new_pointer_ = table_.POINTER();
        FindRecord();
      }
      break;
    case kKeyGreyPlus:
    case '+':
      if (!ReadSelected()) break;
      table_.GET(0);  // the buffer keeps the copy; it becomes a new record
      CallForm(kActionAdd);
      if (s_.ACTION == kActionDone) {
        new_pointer_ = table_.POINTER();
        FindRecord();
      }
      break;
    case kKeyEnter:
    case kKeyCtrlEnter:
      if (!ReadSelected()) {  // removed meanwhile: rebuild the page
        new_pointer_ = table_.POINTER();
        FindRecord();
        break;
      }
      CallForm(kActionChange);
      if (s_.ACTION == kActionDone) {
        new_pointer_ = table_.POINTER();
        FindRecord();
      }
      break;
    case kKeyDel: {
      if (!ReadSelected()) break;
      CallForm(kActionDelete);
      if (s_.ACTION == kActionDone) {
        const int saved = row_index_;
        SamePage();
        row_index_ = saved;
      }
      break;
    }
    case kKeyDown: {
      if (page_.empty()) break;
      // Taken before the fill, because 16 rows growing to 17 must not scroll, while a page already
      // at 17 must. A full page scrolls and draws only its new last row; a shorter one grows, and
      // the selection moves to the added row.
      const bool full = static_cast<int>(page_.size()) == kPageRows;
      PositionAfterPage();
      if (FillForward()) {
        if (full) {
          window_->Scroll(kFirstListRow, kListCol, kPageRows, kListCols, 1);
        }
        WriteRow(static_cast<int>(page_.size()), page_.back());
        if (!full) row_index_ = static_cast<int>(page_.size());
      }
      table_.CLEAR();
      break;
    }
    case kKeyUp: {
      if (page_.empty()) break;
      const bool full = static_cast<int>(page_.size()) == kPageRows;
      PositionBeforePage();
      if (FillBackward()) {
        if (full) {
          window_->Scroll(kFirstListRow, kListCol, kPageRows, kListCols, -1);
          WriteRow(1, page_.front());
        } else {
          // On a short page the new front row pushes each other row down by one, so all are drawn
          // again.
          ShowPage();
        }
      }
      table_.CLEAR();
      break;
    }
    case kKeyPgDn:
      PositionAfterPage();
      NextPage();
      break;
    case kKeyPgUp:
      PositionBeforePage();
      PreviousPage();
      break;
    case kKeyCtrlPgDn:
      LastPage();
      // LastPage keeps the old row number, so the selection is moved to the last record here.
      row_index_ = static_cast<int>(page_.size());
      break;
    case kKeyCtrlPgUp:
      FirstPage();
      row_index_ = 1;
      break;
    default:
      break;
  }
}

void Browse::Run() {
  const std::uint16_t saved_action = s_.ACTION;
  Window window(screen_, colour::kScreen, "BROWSE");
  // The page routines draw through this pointer to a local window, so it is valid only while Run
  // is active and is reset at the end.
  window_ = &window;
  window.Fill(1, 1, 1, 80, colour::kBar);
  window.Write(1, 25, "Re-direction Key Word Maintenance", colour::kBar);
  window.Write(kLocatorRow, 2, "Locate Priority:");
  window.Frame(4, 1, 19, 80, FrameStyle::kSingle, colour::kScreen, colour::kRaised);
  window.Write(23, 2, "INSERT to Insert");
  window.Write(23, 31, "GREY PLUS KEY to Copy");
  window.Write(23, 67, "ENTER to Edit");
  window.Write(24, 2, "DELETE to Delete");
  window.PutChar(24, 31, 24, colour::kScreen);
  window.PutChar(24, 32, 25, colour::kScreen);
  window.Write(24, 34, "PgDn/PgUp Home/End");
  window.Write(24, 69, "ESC to Exit");
  window.Fill(25, 1, 1, 80, colour::kBar);
  window.HideCursor();

  Form form(window);
  const int kFirst = form.AddInvisible();
  const int kSecond = form.AddInvisible();
  const int kList = form.AddListBar(kFirstListRow, kListCol, kPageRows, kListCols, row_index_);

  row_index_ = 1;
  records_ = true;
  table_.Cache(0.25);
  FirstPage();

  for (;;) {
    // CallForm overwrites ACTION, so the caller's value is put back before each accept.
    s_.ACTION = saved_action;
    screen_.ClearAlerts();
    screen_.Alert(kKeyCtrlEsc);
    screen_.Alert(kKeyCtrlEnter);
    // Keeps a key from the previous accept from being taken for one pressed in this accept.
    screen_.ClearLastKey();
    form.Accept();
    const int key = screen_.LastKey();
    if (key == kKeyCtrlEsc) break;

    const int field = form.Field();
    if (field == kFirst) {
      if (key == kKeyEsc || !records_) break;
    } else if (field == kSecond) {
      if (key == kKeyEsc) {
        form.Select(kFirst);
        locator_.clear();
        window.HideCursor();
      } else {
        form.Select(kList);
        locator_.clear();
        ShowLocator();
      }
    } else if (field == kList) {
      if (page_.empty()) {  // an empty table: straight into the form to add
        table_.CLEAR();
        table_.GET(0);
        CallForm(kActionAdd);
        new_pointer_ = table_.POINTER();
        FirstPage();
        // The page, not ACTION, tells whether a record was added.
        if (page_.empty()) {
          records_ = false;
          form.Select(kFirst);
        } else {
          form.Select(kList);
        }
        continue;
      }
      // A false result leaves the waiting key to the next accept, so quickly typed digits build
      // one priority before the list jumps.
      if (HandleLocator(key)) HandleListKey(key);
      form.Select(kList);
    }
  }

  // Each way out of the loop is a break, so this cleanup runs on leaving by Esc, by Ctrl-Esc or
  // with an empty table.
  page_.clear();
  table_.Release();
  s_.ACTION = saved_action;
  window_ = nullptr;
}

}  // namespace

void KEYWORD_ACD(KeywordScreens& s) {
  Browse browse(s);
  browse.Run();
}

}  // namespace tidylist
