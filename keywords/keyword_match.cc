/*
 * Upper-cases each description line once as it is added, then tests rules by plain substring
 * search, so a rule's words must arrive upper-cased and trimmed, as KeywordCache stores them. The
 * two words may sit in different lines, and the first matching rule wins.
 */
#include "keywords/keyword_match.h"

#include "text/text.h"

namespace tidylist {
namespace {

// `upper_word` is already upper-cased and without trailing blanks.
bool UpperLineHas(std::string_view upper_line, std::string_view upper_word) {
  // An empty string is found at position 0 of every line, hence the separate test.
  return !upper_word.empty() && upper_line.find(upper_word) != std::string_view::npos;
}

}  // namespace

bool LineContainsWord(std::string_view line, std::string_view word) {
  return UpperLineHas(Upper(line), Upper(TrimRight(word)));
}

void MatchText::Add(std::string_view line) { upper_.push_back(Upper(line)); }

bool MatchText::Has(std::string_view upper_word) const {
  for (const std::string& line : upper_) {
    if (UpperLineHas(line, upper_word)) return true;
  }
  return false;
}

bool RuleMatches(const KeywordRule& rule, const MatchText& text) {
  if (rule.word_one.empty() || !text.Has(rule.word_one)) return false;
  return rule.word_two.empty() || text.Has(rule.word_two);
}

std::optional<std::size_t> FirstMatch(std::span<const KeywordRule> rules, const MatchText& text) {
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (RuleMatches(rules[i], text)) return i;
  }
  return std::nullopt;
}

}  // namespace tidylist
