#include "entries/cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run/run_fakes.h"

namespace tidylist {
namespace {

using testing::RecordingMessages;

struct ElimCase {
  const char* remove;
  const char* text;
  const char* expected;
};

TEST(ElimTest, RemovesEveryOccurrenceWithTheBlanksBeforeIt) {
  const ElimCase cases[] = {
      {"--", "NEAT GAME -- BY JOE", "NEAT GAME BY JOE"},
      {"~ ", "A ~ B", "AB"},
      {"~ ", "A~B", "A~B"},
      {"**", "***NEW***", "*NEW*"},
      {"(CRS)", "GREAT (crs) GAME", "GREAT GAME"},
      {"(crs)", "GREAT (CRS) GAME", "GREAT GAME"},
      // No occurrence: trailing blanks go, leading blanks stay.
      {"XYZ", "   keep me   ", "   keep me"},
      // An occurrence left-justifies the whole text.
      {"|", "   a|b", "ab"},
      {"|", "|   lead", "lead"},
      {"AB", "ABABAB", ""},
      {"**", "", ""},
      // Without letters, only the very bytes match; digits among them.
      {"1-2", "a1-2b 1-2", "ab"},
      {"-", "x-Y-z", "xYz"},
  };
  for (const ElimCase& c : cases) {
    EXPECT_EQ(ELIM(c.remove, c.text, std::string_view(c.remove).size()), c.expected)
        << "ELIM(\"" << c.remove << "\", \"" << c.text << "\")";
  }
}

TEST(ElimTest, CountIsWhatIsTakenOutAtEachOccurrence) {
  // Taking out more than the text itself removes what follows it too.
  EXPECT_EQ(ELIM("X", "aX12 b", 3), "a b");
  // Beyond the end of the text nothing remains after the occurrence.
  EXPECT_EQ(ELIM("X", "abc X", 4), "abc");
}

struct ReplCase {
  const char* text;
  const char* old_text;
  const char* new_text;
  const char* expected;
};

TEST(ReplTest, ReplacesEveryOccurrenceAndKeepsTheWidth) {
  const ReplCase cases[] = {
      {"Top  quality   game      ", "  ", " ", "Top quality game         "},
      {"HELLO!.ZIP  ", "!", "_", "HELLO_.ZIP  "},
      {"A(1)(2).ZIP ", "(", "_", "A_1)_2).ZIP "},
      // Letter case counts.
      {"abc ABC", "a", "x", "xbc ABC"},
      // Longer results are cut to the width.
      {"ab  ", "b", "xyz", "axyz"},
      {"ab  ", "a", "xyzw", "xyzw"},
      // Trailing blanks are not searched.
      {"ab    ", "  ", " ", "ab    "},
      {"none", "z", "y", "none"},
  };
  for (const ReplCase& c : cases) {
    EXPECT_EQ(REPL(c.text, c.old_text, c.new_text), c.expected)
        << "REPL(\"" << c.text << "\", \"" << c.old_text << "\", \"" << c.new_text << "\")";
  }
}

TEST(ReplTest, AReplacementHoldingTheOldTextEnds) {
  // Such a call would find its own replacement forever; it must return.
  const std::string out = REPL("a   ", "a", "aa");
  EXPECT_EQ(out.size(), 4u);
}

TEST(GoneWordsTest, WalksTheTildeList) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(GoneWords(""), Words{});
  EXPECT_EQ(GoneWords("FREEWARE~DEMO"), (Words{"FREEWARE", "DEMO"}));
  EXPECT_EQ(GoneWords("~~A~~B~"), (Words{"A", "B"}));
  EXPECT_EQ(GoneWords("~ ~  ~"), Words{});
  // Blanks inside a word and at its edges are part of it; the last word
  // loses its trailing blanks.
  EXPECT_EQ(GoneWords(" BY ~NEW  "), (Words{" BY ", "NEW"}));
  EXPECT_EQ(GoneWords("demo"), Words{"DEMO"});
  // Only the first 81 characters count.
  const std::string long_value = std::string(78, 'A') + "~BCDEF";
  EXPECT_EQ(GoneWords(long_value), (Words{std::string(78, 'A'), "BC"}));
}

TEST(RemoveWordTest, MatchesInsideWordsAndAtTheEdges) {
  EXPECT_EQ(RemoveWord("SOFTWARE", "WARE"), "SOFT");
  EXPECT_EQ(RemoveWord("Demo of a FREEWARE game", "FREEWARE"), "Demo of a game");
  // At column 1 the leading blank left behind stays (step 1.4 removes it).
  EXPECT_EQ(RemoveWord("Demo of a game", "DEMO"), " of a game");
  EXPECT_EQ(RemoveWord("demodemo x", "DEMO"), " x");
  // A word that ends exactly in column 46 of a full line.
  const std::string full = std::string(42, 'x') + "DEMO";
  EXPECT_EQ(RemoveWord(full, "DEMO"), std::string(42, 'x'));
  // A trailing blank in the word matches the padding at the line's end.
  EXPECT_EQ(RemoveWord("AB GAME", "GAME "), "AB");
  EXPECT_EQ(RemoveWord("GAMES", "GAME "), "GAMES");
  // The original letter case of the rest of the line is kept.
  EXPECT_EQ(RemoveWord("Nice Demo Here", "DEMO"), "Nice Here");
}

struct FilterCase {
  const char* before;
  const char* gone;
  const char* after;  // nullptr: the line is dropped
};

TEST(FilterLineTest, Table) {
  const FilterCase cases[] = {
      {"NEAT GAME -- BY JOE", "", "NEAT GAME BY JOE"},
      {"A ~ B", "", "AB"},
      {"A~B", "", "A~B"},
      {"***NEW***", "", "*NEW*"},
      {"GREAT (crs) GAME", "", "GREAT GAME"},
      {"Top  quality   game", "", "Top quality game"},
      {"  lead | bar", "", "lead bar"},
      {"Demo of a FREEWARE game", "FREEWARE~DEMO", "of a game"},
      {"SOFTWARE", "WARE", "SOFT"},
      {"Caf\xE9 au lait", "", "Caf au lait"},
      {"tab\there", "", "tabhere"},
      {"\xC4\xC4\xC4 \xCD\xCD", "", nullptr},
      {"  **  --  ", "", nullptr},
      {"DEMO", "DEMO", nullptr},
      // The last tilde has no blank after it once trailing blanks are gone.
      {"keep ~ ~ ~", "~ ~ ", "keep~"},
  };
  for (const FilterCase& c : cases) {
    const auto result = FilterLine(DescLine(c.before), GoneWords(c.gone));
    if (c.after == nullptr) {
      EXPECT_FALSE(result.has_value()) << "line \"" << c.before << "\"";
    } else {
      ASSERT_TRUE(result.has_value()) << "line \"" << c.before << "\"";
      EXPECT_EQ(result->trimmed(), c.after) << "line \"" << c.before << "\"";
    }
  }
}

DescLines Lines(std::initializer_list<const char*> texts) {
  DescLines out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

std::vector<std::string> Trimmed(const DescLines& lines) {
  std::vector<std::string> out;
  for (const DescLine& l : lines) out.emplace_back(l.trimmed());
  return out;
}

std::string Joined(const DescLines& lines) {
  std::string out;
  for (const DescLine& l : lines) out += std::string(l.view());
  return out;
}

TEST(ReflowTest, JoinsShortLines) {
  EXPECT_EQ(Trimmed(Reflow(Lines({"Fast and", "image viewer"}))),
            (std::vector<std::string>{"Fast and image viewer"}));
  // A blank line adds nothing.
  EXPECT_EQ(Trimmed(Reflow(Lines({"a", "", "b"}))), (std::vector<std::string>{"a b"}));
}

TEST(ReflowTest, OneLineIsLeftAlone) {
  EXPECT_EQ(Reflow(Lines({"   indented  "}))[0].view(), DescLine("   indented").view());
}

TEST(ReflowTest, CutsAtTheLastBlankThatFits) {
  // A word ending exactly in column 46 moves on when more text follows; the
  // line cut at a blank ends with that blank.
  const std::string first = std::string(40, 'a') + " bcdef";  // 46 characters
  const DescLines out = Reflow(Lines({first.c_str(), "ghij more"}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].view(), DescLine(std::string(40, 'a') + " ").view());
  EXPECT_EQ(out[1].trimmed(), "bcdef ghij more");
  // A line of 45 characters takes the joining blank as its 46th.
  const std::string shorter = std::string(40, 'a') + " bcde";
  const DescLines cut = Reflow(Lines({shorter.c_str(), "fghij more"}));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].view(), shorter + " ");
  EXPECT_EQ(cut[1].trimmed(), "fghij more");
}

TEST(ReflowTest, AFullFirstLineIsCutWithoutLosingText) {
  const std::string first(46, 'x');  // no blank at all
  const std::string second(46, 'y');
  const DescLines out = Reflow(Lines({first.c_str(), second.c_str(), "short tail"}));
  // Without a blank in the first 46 characters the cut is at 46; the blank
  // that joined the lines is then cut off as a piece of its own (dropped
  // later, when the lines are shown), and the tail keeps its leading blank.
  EXPECT_EQ(Trimmed(out), (std::vector<std::string>{first, "", second, " short tail"}));

  RecordingMessages messages;
  DescLines lines = Lines({first.c_str(), second.c_str(), "short tail"});
  CleanupOptions options;
  options.filter = false;
  CleanDescription(lines, options, "", messages);
  EXPECT_EQ(Trimmed(lines), (std::vector<std::string>{first, second, " short tail"}));
}

TEST(ReflowTest, ManyLongLinesKeepEveryCharacter) {
  DescLines in;
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    std::string line;
    for (int w = 0; w < 6; ++w) line += "w" + std::to_string(i) + "x" + std::to_string(w) + " ";
    in.emplace_back(line);
    expected += line;
  }
  const DescLines out = Reflow(in);
  std::string kept, want;
  for (char c : Joined(out))
    if (c != ' ') kept += c;
  for (char c : expected)
    if (c != ' ') want += c;
  EXPECT_EQ(kept, want);
  for (const DescLine& l : out) EXPECT_LE(l.trimmed().size(), kDescWidth);
}

const std::string kPrefix = std::string("HELLO.ZIP   ") + " " + "      512  01-06-94" + " ";

TEST(CleanDescriptionTest, ShowsEachLineWithThePrefix) {
  RecordingMessages messages;
  DescLines lines = Lines({"Fast and", "image viewer", std::string(60, 'z').c_str()});
  CleanDescription(lines, CleanupOptions{}, kPrefix, messages);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(messages.lines().size(), 2u);
  EXPECT_EQ(messages.lines()[0], kPrefix + "Fast and image viewer");
  EXPECT_EQ(messages.lines()[1], std::string(33, ' ') + std::string(46, 'z'));
}

TEST(CleanDescriptionTest, AnEmptiedDescriptionIsReplaced) {
  RecordingMessages messages;
  DescLines lines = Lines({"\xC4\xC4\xC4\xC4", " \xB3 \xB3 ", "----"});
  CleanDescription(lines, CleanupOptions{}, kPrefix, messages);
  EXPECT_EQ(Trimmed(lines), (std::vector<std::string>{"** Description Removed **"}));
  EXPECT_TRUE(messages.Showed(kPrefix + "** Description Removed **"));
}

TEST(CleanDescriptionTest, LimitKeepsTheFirstLinesAfterShowingAll) {
  RecordingMessages messages;
  CleanupOptions options;
  options.limit = 3;
  DescLines lines;
  for (int i = 0; i < 5; ++i) lines.emplace_back(std::string(40, static_cast<char>('a' + i)));
  CleanDescription(lines, options, kPrefix, messages);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].trimmed(), std::string(40, 'c'));
  EXPECT_EQ(messages.lines().size(), 5u);
}

TEST(CleanDescriptionTest, FilterOffKeepsTheTextButStillReflows) {
  RecordingMessages messages;
  CleanupOptions options;
  options.filter = false;
  options.gone = "GAME";
  DescLines lines = Lines({"Top  quality -- ", "   GAME \xC4|"});
  CleanDescription(lines, options, kPrefix, messages);
  EXPECT_EQ(Trimmed(lines), (std::vector<std::string>{"Top  quality -- GAME \xC4|"}));
}

TEST(CleanDescriptionTest, FilterOffKeepsTheLeadingBlanksOfOneLine) {
  RecordingMessages messages;
  CleanupOptions options;
  options.filter = false;
  DescLines lines = Lines({"   indented"});
  CleanDescription(lines, options, kPrefix, messages);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].trimmed(), "   indented");
}

TEST(CleanDescriptionTest, FilterOffOneBlankLineLeavesNothing) {
  RecordingMessages messages;
  CleanupOptions options;
  options.filter = false;
  DescLines lines = Lines({""});
  CleanDescription(lines, options, kPrefix, messages);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(messages.lines().empty());
}

TEST(CleanDescriptionTest, GoneWordsAreRemovedFromEveryLine) {
  RecordingMessages messages;
  CleanupOptions options;
  options.gone = "FREEWARE~DEMO";
  DescLines lines = Lines({"Demo of a FREEWARE game", "freeware demo"});
  CleanDescription(lines, options, kPrefix, messages);
  EXPECT_EQ(Trimmed(lines), (std::vector<std::string>{"of a game"}));
}

TEST(CleanDescriptionTest, GoneOfTildesAndBlanksRemovesNothing) {
  RecordingMessages messages;
  CleanupOptions options;
  options.gone = "~ ~~   ~";
  DescLines lines = Lines({"a b c"});
  CleanDescription(lines, options, kPrefix, messages);
  EXPECT_EQ(Trimmed(lines), (std::vector<std::string>{"a b c"}));
}

}  // namespace
}  // namespace tidylist
