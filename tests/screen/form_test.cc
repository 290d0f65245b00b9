#include "screen/form.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen/screen_support.h"
#include "text/fixed_text.h"

namespace tidylist {
namespace {

using testing::AreaAttributes;
using testing::AreaText;
using testing::FakeClock;
using testing::ScreenRig;

// The main menu's shape: two fields without input, then the menu.
struct MenuScreen {
  explicit MenuScreen(ScreenRig& rig) : window(rig.screen, colour::kScreen), form(window) {
    form.AddInvisible();
    form.AddInvisible();
    menu = form.AddMenu({{10, 25, "Re-direction Key Word Maintenance"},
                         {12, 25, "Configuration File Maintenance"},
                         {14, 25, "Interactive Processing"}},
                        colour::kMenuItem);
  }
  Window window;
  Form form;
  int menu = 0;
};

TEST(FormTest, FieldsWithoutInputCompleteAtOnceInOrder) {
  ScreenRig rig;
  MenuScreen s(rig);
  rig.terminal.Keys({kKeyDown, kKeyEnter});
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), 1);
  EXPECT_EQ(rig.screen.LastKey(), kKeyNone);
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), 2);
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), s.menu);
  EXPECT_EQ(rig.screen.LastKey(), kKeyEnter);
  EXPECT_EQ(s.form.MenuChoice(s.menu), 2);
  // The highlighted item shows in the reverse of the item colour.
  EXPECT_EQ(rig.screen.At(12, 25).attr, 0x17);
  EXPECT_EQ(rig.screen.At(10, 25).attr, 0x71);
  // After the last field the focus goes round to the first.
  EXPECT_EQ(s.form.current(), 1);
}

TEST(FormTest, EscOnTheMenuGoesBackPastTheFirstField) {
  ScreenRig rig;
  MenuScreen s(rig);
  s.form.Select(s.menu);
  rig.terminal.Keys({kKeyEsc});
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), 1);
  EXPECT_EQ(rig.screen.LastKey(), kKeyEsc);
  EXPECT_EQ(s.form.MenuChoice(s.menu), 0);
}

TEST(FormTest, MenuKeysMoveTheHighlight) {
  struct Case {
    std::initializer_list<int> keys;
    int chosen;
  } cases[] = {
      {{kKeyEnter}, 1},
      {{kKeyUp, kKeyEnter}, 3},             // round the top
      {{kKeyEnd, kKeyDown, kKeyEnter}, 1},  // round the bottom
      {{kKeyEnd, kKeyHome, kKeyEnter}, 1},
      {{'i', kKeyEnter}, 3},  // first letter
      {{kKeyRight, kKeyRight, kKeyEnter}, 3},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    MenuScreen s(rig);
    s.form.Select(s.menu);
    rig.terminal.Keys(c.keys);
    s.form.Accept();
    EXPECT_EQ(s.form.MenuChoice(s.menu), c.chosen);
  }
}

TEST(FormTest, AlertKeyEndsAcceptAtOnceAndTheFieldStaysCurrent) {
  ScreenRig rig;
  MenuScreen s(rig);
  rig.screen.Alert(kKeyCtrlEsc, kKeyCtrlEnter);
  rig.screen.Alert(kKeyCtrlB);
  s.form.Select(s.menu);
  rig.terminal.Keys({kKeyDown, kKeyCtrlB});
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), s.menu);
  EXPECT_EQ(rig.screen.LastKey(), kKeyCtrlB);
  EXPECT_EQ(s.form.MenuChoice(s.menu), 0);
  EXPECT_EQ(s.form.current(), s.menu);
  // Ctrl-Enter then completing the screen chooses the highlighted item,
  // and the key code stays Ctrl-Enter.
  rig.terminal.Keys({kKeyCtrlEnter});
  s.form.Accept();
  EXPECT_EQ(rig.screen.LastKey(), kKeyCtrlEnter);
  s.form.TakeAll();
  s.form.SelectAll();
  s.form.Accept();
  EXPECT_EQ(s.form.Field(), s.menu);
  EXPECT_EQ(s.form.MenuChoice(s.menu), 2);
  EXPECT_EQ(rig.screen.LastKey(), kKeyCtrlEnter);
  EXPECT_FALSE(s.form.completing());
}

// The key-word form's shape: an invisible field, five entry fields bound
// to record fields, an invisible field that does the work, a pause.
struct RecordForm {
  explicit RecordForm(ScreenRig& rig) : window(rig.screen, 5, 8, 15, 66, 0x30), form(window) {
    form.AddInvisible();
    priority_field = form.AddNumber(5, 37, 3, 0x30, Bind(priority), {.insert = true});
    form.AddText(6, 37, 15, 0x30, Bind(word_one), {.left_justify = true});
    form.AddText(7, 37, 15, 0x30, Bind(word_two), {.left_justify = true});
    form.AddText(11, 15, 40, 0x30, Bind(listing), {.left_justify = true});
    form.AddText(13, 15, 40, 0x30, Bind(directory), {.left_justify = true});
    form.AddInvisible();
    confirm = form.AddPause(13, 55, "", 0x30);
  }
  std::uint8_t priority = 0;
  FixedText<15> word_one, word_two;
  FixedText<40> listing, directory;
  Window window;
  Form form;
  int priority_field = 0;
  int confirm = 0;
};

TEST(FormTest, EntryFieldsTakeTypingAndUpdateTheirVariables) {
  ScreenRig rig;
  RecordForm r(rig);
  r.word_one = "old";
  r.form.ShowAll();
  EXPECT_EQ(AreaText(rig.screen, 9, 44, 1, 15), "  0");
  EXPECT_EQ(AreaText(rig.screen, 10, 44, 1, 15), "old");
  rig.terminal.Type("15").Key(kKeyEnter);
  rig.terminal.Keys({kKeyDel, kKeyDel, kKeyDel}).Type("  new").Key(kKeyTab);
  r.form.Accept();  // field 1
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 2);
  EXPECT_EQ(r.priority, 15);
  EXPECT_EQ(AreaText(rig.screen, 9, 44, 1, 3), " 15");
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 3);
  EXPECT_EQ(r.word_one, "new");  // left-justified when left
  EXPECT_EQ(AreaText(rig.screen, 10, 44, 1, 15), "new");
}

TEST(FormTest, FieldShowsReversedWhileEdited) {
  ScreenRig rig;
  RecordForm r(rig);
  r.form.Select(3);
  rig.terminal.Key(kKeyEnter);
  r.form.Accept();
  // What the terminal showed while the key was awaited.
  EXPECT_EQ(rig.terminal.shown()[9 * 80 + 43].attr, 0x03);
  EXPECT_EQ(rig.screen.At(10, 44).attr, 0x30);
}

TEST(FormTest, NumberEditing) {
  struct Case {
    std::string keys;
    int value;
  } cases[] = {
      {"7", 7},
      {"999", 255},  // more than the 8-bit variable holds
      {"1x2", 12},   // a non-digit beeps and is dropped
      {"", 42},      // untouched
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    RecordForm r(rig);
    r.priority = 42;
    r.form.ShowAll();
    r.form.Select(r.priority_field);
    rig.terminal.Type(c.keys).Key(kKeyEnter);
    r.form.Accept();
    EXPECT_EQ(r.priority, c.value) << c.keys;
  }
}

TEST(FormTest, EditingKeysInATextField) {
  struct Case {
    std::initializer_list<int> keys;
    const char* result;
  } cases[] = {
      {{'a', 'b', 'c', kKeyLeft, kKeyBackspace, kKeyEnter}, "ac"},
      {{'a', 'b', 'c', kKeyHome, kKeyDel, kKeyEnter}, "bc"},
      {{'a', 'c', kKeyLeft, kKeyIns, 'b', kKeyEnter}, "abc"},
      {{'a', 'c', kKeyLeft, 'b', kKeyEnter}, "ab"},  // overwrite mode
      {{'x', kKeyEnd, 'y', kKeyEnter}, "xy"},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    RecordForm r(rig);
    r.form.Select(3);
    rig.terminal.Keys(c.keys);
    r.form.Accept();
    EXPECT_EQ(r.word_one, c.result);
  }
}

// Typing into a field just entered replaces what it shows (the usual form
// behaviour); an editing key first keeps the text for changing it.
TEST(FormTest, TypingIntoAFieldJustEnteredReplacesIt) {
  struct Case {
    std::initializer_list<int> keys;
    const char* result;
  } cases[] = {
      {{'n', 'e', 'w', kKeyEnter}, "new"},
      {{kKeyEnd, 's', kKeyEnter}, "games"},
      {{kKeyHome, kKeyIns, 'x', kKeyEnter}, "xgame"},
      {{kKeyRight, 'A', kKeyEnter}, "gAme"},
      {{kKeyDel, kKeyEnter}, "ame"},
      {{kKeyEnter}, "game"},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    RecordForm r(rig);
    r.word_one = "game";
    r.form.ShowAll();
    r.form.Select(3);
    rig.terminal.Keys(c.keys);
    r.form.Accept();
    EXPECT_EQ(r.word_one, c.result);
  }
}

// A terminal that keeps the cursor it was last shown with.
class CursorTerminal : public testing::ScriptedTerminal {
 public:
  using ScriptedTerminal::ScriptedTerminal;
  void Present(const CellGrid& cells, const CursorState& cursor) override {
    cursor_ = cursor;
    ScriptedTerminal::Present(cells, cursor);
  }
  const CursorState& cursor() const { return cursor_; }
  /// Columns `col`..`col + cols - 1` of `row` as last shown.
  std::string Shown(int row, int col, int cols) const {
    std::string text;
    for (int c = col; c < col + cols; ++c) {
      text += static_cast<char>(shown()[static_cast<std::size_t>((row - 1) * 80 + c - 1)].ch);
    }
    return text;
  }

 private:
  CursorState cursor_;
};

// A field of 10 columns that holds 30 characters: the variable gets every
// character typed, and once left the field shows its beginning with "+"
// after it.
TEST(FormTest, FieldHoldingMoreThanItShowsKeepsEveryCharacter) {
  ScreenRig rig;
  Window window(rig.screen, colour::kScreen);
  Form form(window);
  std::string value = "C:\\OLD";
  form.AddText(3, 5, 10, 0x71, Bind(value), {.length = 30});
  form.AddInvisible();
  EXPECT_EQ(AreaText(rig.screen, 3, 5, 1, 11), "C:\\OLD");  // nothing beyond: no mark
  rig.terminal.Key(kKeyCtrlEnd).Type("C:\\BOARD\\LISTINGS\\NEW.DIR").Key(kKeyEnter);
  form.Accept();
  EXPECT_EQ(value, Fit("C:\\BOARD\\LISTINGS\\NEW.DIR", 30));
  EXPECT_EQ(AreaText(rig.screen, 3, 5, 1, 11), "C:\\BOARD\\L+");
  EXPECT_EQ(rig.screen.At(3, 15).attr, colour::kScreen);  // the mark keeps the screen's colour
}

// While it is edited the field scrolls so that the cursor stays in view.
TEST(FormTest, ScrollingFieldKeepsTheCursorInView) {
  struct Case {
    std::vector<int> keys;
    const char* view;  // the 10 columns and the mark while the next key is awaited
    int cursor_col;
  } cases[] = {
      {{}, "ABCDEFGHIJ+", 5},
      {{kKeyEnd}, "LMNOPQRST  ", 14},  // the cursor after the last character
      {{kKeyEnd, kKeyHome}, "ABCDEFGHIJ+", 5},
      {std::vector<int>(10, kKeyRight), "BCDEFGHIJK+", 14},
      {{kKeyEnd, 'U', 'V'}, "NOPQRSTUV  ", 14},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    CursorTerminal terminal(clock);
    Screen screen(terminal, clock);
    Window window(screen, colour::kScreen);
    Form form(window);
    std::string value = "ABCDEFGHIJKLMNOPQRST";
    form.AddText(3, 5, 10, 0x71, Bind(value), {.length = 30});
    form.AddInvisible();
    for (int key : c.keys) terminal.Key(key);
    terminal.Key(kKeyCtrlEsc);
    screen.Alert(kKeyCtrlEsc);
    form.Accept();
    EXPECT_EQ(terminal.Shown(3, 5, 11), c.view) << c.view;
    EXPECT_EQ(terminal.cursor().col, c.cursor_col) << c.view;
  }
}

TEST(FormTest, CapitalsFieldTypesLettersInCapitals) {
  ScreenRig rig;
  Window window(rig.screen, colour::kScreen);
  Form form(window);
  std::string value;
  const int field = form.AddText(3, 5, 20, 0x71, Bind(value), {.upper = true});
  form.AddInvisible();
  rig.terminal.Type("c:\\bbs\\\x82t\xe9").Key(kKeyEnter);
  form.Accept();
  // Only a to z change; code-page letters stay as they are.
  EXPECT_EQ(TrimRight(value), "C:\\BBS\\\x82T\xe9");
  form.SetFieldText(field, "d:\\up");
  EXPECT_EQ(TrimRight(form.FieldText(field)), "D:\\UP");
}

TEST(FormTest, EscMovesBackOneFieldWithoutReturning) {
  ScreenRig rig;
  RecordForm r(rig);
  r.form.Select(4);  // WORD_TWO
  rig.terminal.Type("two").Key(kKeyEsc).Type("one").Key(kKeyEnter);
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 3);
  EXPECT_EQ(r.word_one, "one");
  EXPECT_EQ(r.word_two, "two");  // kept although left backwards
  EXPECT_EQ(r.form.current(), 4);
}

TEST(FormTest, EscInTheFirstEntryFieldReturnsTheFirstFieldWithEsc) {
  ScreenRig rig;
  RecordForm r(rig);
  r.form.Select(r.priority_field);
  rig.terminal.Key(kKeyUp);
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 1);
  EXPECT_EQ(rig.screen.LastKey(), kKeyEsc);
}

TEST(FormTest, RequiredFieldCannotBeLeftBlankForwards) {
  ScreenRig rig;
  Window w(rig.screen, 7, 11, 12, 60, 0x70);
  Form form(w);
  std::string dir;
  form.AddText(10, 29, 26, 0x70, Bind(dir), {.left_justify = true, .required = true});
  rig.terminal.Keys({kKeyEnter, ' ', kKeyEnter, 'A', ':', kKeyEnter});
  form.Accept();
  EXPECT_EQ(rig.terminal.beeps(), 2);
  EXPECT_EQ(dir.substr(0, 2), "A:");
  EXPECT_EQ(dir.size(), 26u);
}

TEST(FormTest, AlertInsideAnEntryFieldKeepsWhatWasTyped) {
  ScreenRig rig;
  RecordForm r(rig);
  rig.screen.Alert(kKeyCtrlEsc, kKeyCtrlEnter);
  r.form.Select(3);
  rig.terminal.Type("half").Key(kKeyCtrlEnter);
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 3);
  EXPECT_EQ(rig.screen.LastKey(), kKeyCtrlEnter);
  EXPECT_TRUE(r.word_one.blank());  // not completed, not yet taken
  r.form.TakeAll();
  EXPECT_EQ(r.word_one, "half");
  EXPECT_EQ(r.form.current(), 3);
}

TEST(FormTest, AutomaticCompletionReturnsAfterEachFieldUntilASelect) {
  ScreenRig rig;
  RecordForm r(rig);
  r.form.Select(r.priority_field);
  r.form.SelectAll();
  std::vector<int> completed;
  for (int i = 0; i < 3; ++i) {
    r.form.Accept();
    completed.push_back(r.form.Field());
  }
  EXPECT_EQ(completed, (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(r.form.completing());
  r.form.Select(4);  // a check selects a field: the walk ends there
  EXPECT_FALSE(r.form.completing());
  rig.terminal.Key(kKeyEnter);  // WORD_TWO is now edited normally
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), 4);
}

TEST(FormTest, AutomaticCompletionRunsToTheLastField) {
  ScreenRig rig;
  RecordForm r(rig);
  r.form.Select(6);
  r.form.SelectAll();
  r.form.Accept();
  r.form.Accept();
  r.form.Accept();
  EXPECT_EQ(r.form.Field(), r.confirm);  // the pause, completed as if Enter
  EXPECT_FALSE(r.form.completing());
}

TEST(FormTest, AutomaticCompletionStopsAtABlankRequiredField) {
  ScreenRig rig;
  Window w(rig.screen, 0x70);
  Form form(w);
  std::string a = "x", b;
  form.AddText(2, 2, 5, 0x70, Bind(a), {.required = true});
  form.AddText(3, 2, 5, 0x70, Bind(b), {.required = true});
  form.SelectAll();
  form.Accept();
  EXPECT_EQ(form.Field(), 1);
  rig.terminal.Type("y").Key(kKeyEnter);
  form.Accept();  // field 2 is blank: the operator fills it in
  EXPECT_EQ(form.Field(), 2);
  EXPECT_EQ(b.substr(0, 1), "y");
  EXPECT_FALSE(form.completing());
}

TEST(FormTest, PauseWaitsForOneKey) {
  struct Case {
    int key;
    int field;
  } cases[] = {{kKeyEnter, 8}, {'x', 8}, {kKeyCtrlEnter, 8}, {kKeyEsc, 6}, {kKeyUp, 6}};
  for (const Case& c : cases) {
    ScreenRig rig;
    RecordForm r(rig);
    r.form.Select(r.confirm);
    rig.terminal.Key(c.key);
    if (c.field == 6) rig.terminal.Key(kKeyEnter);  // back in DEST_DIRECTO
    r.form.Accept();
    EXPECT_EQ(r.form.Field(), c.field) << c.key;
  }
}

// A list of 17 rows like the key-word browse, `filled` of them with text.
struct ListScreen {
  ListScreen(ScreenRig& rig, int filled) : window(rig.screen, colour::kScreen), form(window) {
    form.AddInvisible();
    form.AddInvisible();
    list = form.AddListBar(5, 2, 17, 78, index);
    for (int i = 1; i <= filled; ++i) window.Write(4 + i, 3, "row " + std::to_string(i));
    form.Select(list);
  }
  Window window;
  Form form;
  int index = 1;
  int list = 0;
};

TEST(FormTest, ListBarMovesOverFilledRows) {
  struct Case {
    int filled;
    int start;
    std::initializer_list<int> keys;
    int row;
    int key;
  } cases[] = {
      {17, 1, {kKeyDown, kKeyDown, kKeyEnter}, 3, kKeyEnter},
      {17, 3, {kKeyUp, kKeyPgDn}, 2, kKeyPgDn},
      {17, 17, {kKeyDown}, 17, kKeyDown},       // Down on the bottom row completes
      {17, 1, {kKeyUp}, 1, kKeyUp},             // Up on the top row completes
      {5, 5, {kKeyDown, kKeyIns}, 1, kKeyIns},  // blank rows: back to the top
      {5, 9, {kKeyDel}, 1, kKeyDel},            // index on a blank row
      {5, 2, {kKeyEnd, '7'}, 5, '7'},
      {5, 4, {kKeyHome, kKeyGreyPlus}, 1, kKeyGreyPlus},
      {17, 4, {kKeyLeft, kKeyTab, kKeyBackspace}, 4, kKeyBackspace},
      {17, 4, {kKeyCtrlPgDn}, 4, kKeyCtrlPgDn},
  };
  for (const Case& c : cases) {
    ScreenRig rig;
    ListScreen s(rig, c.filled);
    s.index = c.start;
    rig.terminal.Keys(c.keys);
    s.form.Accept();
    EXPECT_EQ(s.form.Field(), s.list);
    EXPECT_EQ(s.index, c.row) << "filled " << c.filled << " start " << c.start;
    EXPECT_EQ(rig.screen.LastKey(), c.key);
    EXPECT_EQ(s.form.Position(s.list).row, 4 + c.row);
  }
}

TEST(FormTest, ListBarShowsOnlyWhileAwaitingAKey) {
  ScreenRig rig;
  ListScreen s(rig, 3);
  s.index = 2;
  rig.terminal.Key(kKeyEnter);
  s.form.Accept();
  // While the key was awaited row 2 (screen row 6) was reversed, 78 columns.
  EXPECT_EQ(rig.terminal.shown()[5 * 80 + 1].attr, 0x07);
  EXPECT_EQ(rig.terminal.shown()[5 * 80 + 78].attr, 0x07);
  EXPECT_EQ(rig.terminal.shown()[5 * 80 + 79].attr, 0x70);
  EXPECT_EQ(AreaAttributes(rig.screen, 6, 1, 1, 80, {{0x70, '.'}}), std::string(80, '.'));
}

TEST(FormTest, ListBarEscGoesBackAndAnEmptyListCompletesAtOnce) {
  {
    ScreenRig rig;
    ListScreen s(rig, 3);
    rig.terminal.Key(kKeyEsc);
    s.form.Accept();
    EXPECT_EQ(s.form.Field(), 1);
    EXPECT_EQ(rig.screen.LastKey(), kKeyEsc);
  }
  {
    ScreenRig rig;
    ListScreen s(rig, 0);
    s.form.Accept();
    EXPECT_EQ(s.form.Field(), s.list);
    EXPECT_EQ(rig.screen.LastKey(), kKeyNone);
  }
}

TEST(FormTest, DisplayFieldsAreDrawnButNeverFocused) {
  ScreenRig rig;
  Window w(rig.screen, 0x1F);
  w.Paint(24, 1, 1, 80, 0x70);
  Form form(w);
  std::string line = "LISTING LINE";
  FixedText<71> options = " Smart";
  const int a = form.AddDisplay(24, 1, 80, Bind(line));
  const int b = form.AddDisplay(25, 10, 71, Bind(options));
  form.ShowAll();
  EXPECT_EQ(AreaText(rig.screen, 24, 1, 1, 80), "LISTING LINE");
  EXPECT_EQ(rig.screen.At(24, 1).attr, 0x70);  // colour of the row under it
  EXPECT_EQ(AreaText(rig.screen, 25, 10, 1, 71), " Smart");
  EXPECT_EQ(rig.screen.At(25, 11).attr, 0x1F);
  EXPECT_EQ(form.kind(a), FieldKind::kDisplay);
  form.SetFieldText(b, "changed");
  EXPECT_EQ(AreaText(rig.screen, 25, 10, 1, 71), "changed");
}

TEST(FormTest, FieldPositions) {
  ScreenRig rig;
  RecordForm r(rig);
  const FieldBox box = r.form.Position(5);
  EXPECT_EQ(box.row, 11);
  EXPECT_EQ(box.col, 15);
  EXPECT_EQ(box.rows, 1);
  EXPECT_EQ(box.cols, 40);
}

}  // namespace
}  // namespace tidylist
