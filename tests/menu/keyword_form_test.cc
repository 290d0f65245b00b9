// The key-word entry form: add, change and delete, the duplicate tests
// and their two messages, Ctrl-Enter and the stop box.
#include <gtest/gtest.h>

#include "dos/dos_fs.h"
#include "screen/key_codes.h"
#include "tests/menu/keyword_screens_fixture.h"

namespace tidylist::testing {
namespace {

class KeywordFormTest : public KeywordScreensTest {
 protected:
  // Puts the record of `priority`/`word` into the buffer as the browse
  // does before a change or delete.
  void ReadRecord(int priority, std::string_view word, std::string_view two = "") {
    table_.CLEAR();
    table_.record().PRIORITY = static_cast<std::uint8_t>(priority);
    table_.record().WORD_ONE = word;
    table_.record().WORD_TWO = two;
    table_.SetAtKey();
    table_.NEXT();
    ASSERT_EQ(errors_.ERRORCODE(), 0);
  }
  void NewRecord() {
    table_.CLEAR();
    table_.GET(0);
  }
  std::string MessageLine(const CellGrid& cells) {
    return std::string(TrimLeft(PictureRow(cells, 7, 28, 30)));
  }
};

TEST_F(KeywordFormTest, FirstPictureOfAnAdd) {
  NewRecord();
  terminal_.Key(kKeyCtrlEsc);
  EditForm(kActionAdd);
  const CellGrid& p = Picture(0);
  EXPECT_EQ(PictureRows(p, 5, 19),
            "       ┌────────────────────────────────────────────────────────────────┐\n"
            "       │                   Update Re-direction Key Words                │\n"
            "       │                        Record will be Added                    │\n"
            "       │                                                                │\n"
            "       │             Priority Level:       0                            │\n"
            "       │             Word One:                                          │\n"
            "       │             Word Two (Optional):                               │\n"
            "       │                                                                │\n"
            "       │         If word(s) are found in the description, move          │\n"
            "       │         the description to what listing?                       │\n"
            "       │                                                                │\n"
            "       │         ...and move the actual file to what directory?         │\n"
            "       │                                                                │\n"
            "       │                                                                │\n"
            "       └────────────────────────────────────────────────────────────────┘");
  EXPECT_EQ(PictureAttr(p, 5, 8), 0x3F);             // top left corner: white
  EXPECT_EQ(PictureAttr(p, 5, 73), 0x30);            // top right corner: black
  EXPECT_EQ(PictureAttr(p, 19, 8), 0x3F);            // lower left corner: white
  EXPECT_EQ(PictureAttr(p, 19, 9), 0x30);            // bottom edge: black
  EXPECT_EQ(PictureAttr(p, 7, 30), 0x38);            // message line
  EXPECT_EQ(PictureAttr(p, 9, 22), 0x3F);            // label
  EXPECT_EQ(PictureAttr(p, 10, 44), 0x30);           // WORD_ONE field
  EXPECT_EQ(PictureAttr(p, 9, 44), Reversed(0x30));  // PRIORITY in focus
  EXPECT_EQ(screens_.ACTION, kActionAdd);            // Ctrl-Esc cancels
  EXPECT_TRUE(Records().empty());
}

TEST_F(KeywordFormTest, AddWritesTheRecordAsTyped) {
  NewRecord();
  terminal_.Type("5")
      .Key(kKeyEnter)
      .Type("games")
      .Key(kKeyEnter)
      .Type("Dos")
      .Key(kKeyEnter)
      .Type("C:\\GAMES.DIR")
      .Key(kKeyEnter)
      .Type("   C:\\GAMES\\")
      .Key(kKeyEnter);
  EditForm(kActionAdd);
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_EQ(Records(), (std::vector<std::string>{"5 games/Dos C:\\GAMES.DIR C:\\GAMES\\"}));
  EXPECT_EQ(screens_.MESSAGE, "Record will be Added");
}

// A record whose directories are not there is saved only when asked twice:
// until they are made, every upload it matches stays where it is.
TEST_F(KeywordFormTest, MissingDirectoriesAreWarnedOfBeforeTheSave) {
  DosFs dos(errors_, DriveMap{{'C', dir_.path()}}, dir_.path());
  screens_.dos = &dos;
  dir_.MakeDir("LISTS");
  dir_.MakeDir("UTILS");
  struct Case {
    int save;  // the key that saves: Enter in DEST_DIRECTO, or Ctrl-Enter
    const char* listing;
    const char* directory;
    const char* warning;  // row 14 of the window; "" when it saves at once
  } cases[] = {
      {kKeyEnter, "C:\\LISTS\\GAMES.DIR", "C:\\GAMES\\", "Not there yet: C:\\GAMES\\"},
      {kKeyCtrlEnter, "C:\\AREA\\GAMES.DIR", "C:\\UTILS", "Not there yet: C:\\AREA"},
      {kKeyEnter, "C:\\AREA\\GAMES.DIR", "C:\\GAMES", "Not there yet: C:\\GAMES, C:\\AREA"},
      {kKeyEnter, "C:\\LISTS\\NEW.DIR", "C:\\UTILS", ""},
  };
  int priority = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    const std::size_t before = Records().size();
    NewRecord();
    table_.record() = SMA{};
    terminal_.Type(std::to_string(++priority)).Key(kKeyEnter).Type("games").Key(kKeyEnter);
    terminal_.Key(kKeyEnter).Type(c.listing).Key(kKeyEnter).Type(c.directory).Key(c.save);
    if (*c.warning != 0) terminal_.Key(kKeyEnter);  // asked again: saved
    EditForm(kActionAdd);
    EXPECT_EQ(screens_.ACTION, kActionDone);
    EXPECT_EQ(Records().size(), before + 1);
    if (*c.warning != 0) {
      const CellGrid& warned = Picture(-1);
      EXPECT_EQ(PictureRow(warned, 18, 10, 62), c.warning);
      EXPECT_EQ(MessageLine(warned), "ENTER AGAIN TO SAVE ANYWAY");
    }
  }
}

TEST_F(KeywordFormTest, CtrlEnterInPriorityWritesAtOnce) {
  Add(1, "ARJ");
  NewRecord();
  terminal_.Type("7").Key(kKeyCtrlEnter);
  EditForm(kActionAdd);
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_EQ(Records(), (std::vector<std::string>{"1 ARJ/  ", "7 /  "}));
}

// A priority holds 0 to 255: a larger number is refused with a message,
// whether the field is left with Enter or the form completed with
// Ctrl-Enter, and the focus stays on it until it is put right.
TEST_F(KeywordFormTest, PriorityAbove255IsRefused) {
  struct Case {
    int leave;  // the key that leaves the priority field
    const char* word;
  } cases[] = {{kKeyEnter, "games"}, {kKeyCtrlEnter, "tools"}};
  for (const Case& c : cases) {
    NewRecord();
    terminal_.Type("300").Key(c.leave);
    terminal_.Key(kKeyCtrlEnd).Type("25").Key(kKeyEnter);
    terminal_.Type(c.word).Key(kKeyCtrlEnter);
    const std::size_t first = terminal_.pictures().size();
    EditForm(kActionAdd);
    const CellGrid& refused = terminal_.pictures().at(first + 4);  // before Ctrl-End
    EXPECT_EQ(MessageLine(refused), "PRIORITY IS 0 TO 255") << c.word;
    EXPECT_EQ(PictureRow(refused, 9, 44, 3), "300") << c.word;
    EXPECT_EQ(PictureAttr(refused, 9, 44), Reversed(0x30)) << c.word;
  }
  EXPECT_EQ(Records(), (std::vector<std::string>{"25 games/  ", "25 tools/  "}));
  EXPECT_EQ(screen_.beeps(), 2);
}

TEST_F(KeywordFormTest, DuplicateEntryWhenWordTwoIsLeft) {
  Add(1, "GAMES");
  NewRecord();
  // Same key but for the case of the first word: the message comes when
  // WORD_TWO is left forwards, with a beep, and the cursor stays there.
  terminal_.Type("1")
      .Key(kKeyEnter)
      .Type("games")
      .Key(kKeyEnter)
      .Key(kKeyEnter)  // leave WORD_TWO: duplicate
      .Key(kKeyEsc)    // back to WORD_ONE: no test
      .Key(kKeyEsc)    // back to PRIORITY
      .Keys({'2', kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter});
  EditForm(kActionAdd);
  EXPECT_EQ(screen_.beeps(), 1);
  // Picture before the Esc: the message and the focus on WORD_TWO.
  const CellGrid& p = Picture(9);  // before the first Esc
  EXPECT_EQ(MessageLine(p), "CREATES DUPLICATE ENTRY");
  EXPECT_EQ(PictureAttr(p, 11, 44), Reversed(0x30));
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_EQ(Records(), (std::vector<std::string>{"1 GAMES/  ", "2 games/  "}));
}

TEST_F(KeywordFormTest, DuplicateKeyOnWriteGoesBackToPriority) {
  // The twin is the table's current record, so the word test lets it pass
  // and the table itself refuses the add.
  Add(3, "zip");
  ReadRecord(3, "zip");
  terminal_
      .Key(kKeyCtrlEnter)  // add refused: code 40
      .Type("4")
      .Key(kKeyCtrlEnter);  // focus back on PRIORITY
  EditForm(kActionAdd);
  EXPECT_EQ(MessageLine(Picture(1)), "CREATES DUPLICATE KEY");
  EXPECT_EQ(PictureAttr(Picture(1), 9, 44), Reversed(0x30));
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_EQ(Records(), (std::vector<std::string>{"3 zip/  ", "4 zip/  "}));
}

TEST_F(KeywordFormTest, ChangeOfTheCaseOfWordOneIsNoDuplicate) {
  Add(4, "games", "", "OLD.DIR");
  ReadRecord(4, "GAMES");
  terminal_.Key(kKeyEnter);  // PRIORITY unchanged
  terminal_.Type("GAMES").Keys({kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter});
  EditForm(kActionChange);
  EXPECT_EQ(screen_.beeps(), 0);
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_EQ(Records(), (std::vector<std::string>{"4 GAMES/ OLD.DIR "}));
}

TEST_F(KeywordFormTest, ChangeOntoAnotherKeyIsRefused) {
  Add(4, "games");
  Add(5, "games");
  ReadRecord(5, "games");
  terminal_.Type("4").Key(kKeyCtrlEnter).Key(kKeyCtrlEsc);
  EditForm(kActionChange);
  EXPECT_EQ(MessageLine(Picture(-1)), "CREATES DUPLICATE ENTRY");
  EXPECT_EQ(screens_.ACTION, kActionChange);
  EXPECT_EQ(Records(), (std::vector<std::string>{"4 games/  ", "5 games/  "}));
}

TEST_F(KeywordFormTest, DeleteAsksForEnter) {
  Add(4, "games", "dos", "G.DIR", "C:\\G\\");
  ReadRecord(4, "games", "dos");
  // Ctrl-Enter and other keys on the confirmation only beep; Enter deletes.
  terminal_.Keys({kKeyCtrlEnter, 'x', kKeyEnter});
  EditForm(kActionDelete);
  EXPECT_EQ(screen_.beeps(), 2);
  const CellGrid& p = Picture(0);
  EXPECT_EQ(MessageLine(p), "Press Enter to Delete");
  EXPECT_EQ(PictureRow(p, 9, 22, 25), "Priority Level:         4");
  EXPECT_EQ(PictureRow(p, 10, 44, 15), "games");
  EXPECT_EQ(PictureRow(p, 11, 44, 15), "dos");
  EXPECT_EQ(PictureRow(p, 15, 22, 40), "G.DIR");
  EXPECT_EQ(PictureRow(p, 17, 22, 40), "C:\\G\\");
  EXPECT_EQ(screens_.ACTION, kActionDone);
  EXPECT_TRUE(Records().empty());
}

TEST_F(KeywordFormTest, EscOnTheConfirmationKeepsTheRecord) {
  for (int key : {kKeyEsc, kKeyUp, kKeyCtrlEsc}) {
    Add(4, "games");
    ReadRecord(4, "games");
    terminal_.Key(key);
    EditForm(kActionDelete);
    EXPECT_EQ(screens_.ACTION, kActionDelete) << key;
    EXPECT_EQ(Records().size(), 1u) << key;
    table_.CLEAR();
    table_.SET();
    table_.NEXT();
    table_.DELETE();
  }
}

TEST_F(KeywordFormTest, EscInPriorityCancelsAndInALaterFieldGoesBack) {
  NewRecord();
  terminal_.Type("9")
      .Key(kKeyEnter)
      .Type("abc")
      .Key(kKeyEsc)   // back to PRIORITY
      .Key(kKeyEsc);  // cancel
  EditForm(kActionAdd);
  EXPECT_EQ(screens_.ACTION, kActionAdd);
  EXPECT_TRUE(Records().empty());
}

TEST_F(KeywordFormTest, OtherFailuresGoToTheStopBoxCutTo32) {
  NewRecord();
  table_.CLOSE();  // the add then fails with FILE NOT OPEN
  terminal_.Type("1").Key(kKeyCtrlEnter);
  EditForm(kActionAdd);
  EXPECT_EQ(screens_.ACTION, kActionDone);
  ASSERT_EQ(stop_.messages().size(), 1u);
  EXPECT_EQ(stop_.messages()[0], "Error: FILE NOT OPEN Adding to S");
}

}  // namespace
}  // namespace tidylist::testing
