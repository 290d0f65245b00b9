// The key-word matcher alone: which record of a list, in key order, a
// description matches.
#include "keywords/keyword_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace tidylist {
namespace {

// Fills the typed record first and derives the upper-cased words from it, since a rule carries
// both forms. Trimming leaves a leading blank in place, which is why " GAME" fails against "GAME
// of life" below.
KeywordRule Rule(std::string_view one, std::string_view two) {
  KeywordRule rule;
  rule.record.WORD_ONE = one;
  rule.record.WORD_TWO = two;
  rule.word_one = Upper(rule.record.WORD_ONE.trimmed());
  rule.word_two = Upper(rule.record.WORD_TWO.trimmed());
  return rule;
}

// Adds the lines one by one to a single text, so the two words of a rule may be found in different
// lines.
MatchText Text(const std::vector<std::string>& lines) {
  MatchText text;
  for (const std::string& line : lines) text.Add(line);
  return text;
}

struct MatchCase {
  const char* name;
  std::vector<KeywordRule> rules;
  std::vector<std::string> lines;
  std::optional<std::size_t> expect;
};

TEST(KeywordMatchTest, FirstMatchingRuleInKeyOrder) {
  const MatchCase cases[] = {
      {"no rules", {}, {"a game"}, std::nullopt},
      {"one word, any line, any case", {Rule("GAME", "")}, {"utility", "a Game"}, 0},
      {"first of two matching rules wins", {Rule("ZIP", ""), Rule("GAME", "")}, {"game zip"}, 0},
      {"two words in different lines", {Rule("SPACE", "SHOOTER")}, {"space", "shooter"}, 0},
      {"second word missing", {Rule("SPACE", "SHOOTER"), Rule("SPACE", "")}, {"space game"}, 1},
      {"a blank first word matches nothing", {Rule("", "GAME"), Rule("GAME", "")}, {"game"}, 1},
      {"leading blank of a word kept", {Rule(" GAME", "")}, {"GAME of life"}, std::nullopt},
      {"empty description", {Rule("GAME", "")}, {}, std::nullopt},
  };
  // The expected value is an index into the case's own rules, counted from 0, or nullopt for no
  // match. With SPACE plus SHOOTER listed before SPACE alone, "space game" lacks SHOOTER, so the
  // first rule fails and the answer is 1.
  for (const MatchCase& c : cases) {
    EXPECT_EQ(FirstMatch(c.rules, Text(c.lines)), c.expect) << c.name;
  }
}

TEST(KeywordMatchTest, RuleMatchesNeedsBothWords) {
  const MatchText text = Text({"A SPACE shooter"});
  EXPECT_TRUE(RuleMatches(Rule("space", "SHOOTER"), text));
  EXPECT_FALSE(RuleMatches(Rule("space", "racer"), text));
  EXPECT_FALSE(RuleMatches(Rule("   ", ""), text));
}

}  // namespace
}  // namespace tidylist
