// Which key-word record a description matches. The matching itself reads
// nothing and writes nothing: the batch's entry writer and the operator's
// preview decide with the same function, and each then acts on the answer.
#ifndef TIDYLIST_KEYWORDS_KEYWORD_MATCH_H_
#define TIDYLIST_KEYWORDS_KEYWORD_MATCH_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/keyword_cache.h"

namespace tidylist {

/// True when the key word (trailing blanks ignored, leading blanks kept)
/// occurs in the line, letters a-z compared without case. A blank key word
/// never matches.
bool LineContainsWord(std::string_view line, std::string_view word);

/// A description as the matcher compares it: its lines upper-cased once.
class MatchText {
 public:
  void Add(std::string_view line);
  /// True when `upper_word` (upper case, no trailing blanks) occurs in some
  /// line; a blank word never does.
  bool Has(std::string_view upper_word) const;

 private:
  std::vector<std::string> upper_;
};

/// True when the rule's first word, and its second word when it has one,
/// each occur in some line of `text`. A rule with a blank first word
/// matches nothing.
bool RuleMatches(const KeywordRule& rule, const MatchText& text);

/// The index in `rules` (key order) of the first rule that matches `text`;
/// nothing when none does.
std::optional<std::size_t> FirstMatch(std::span<const KeywordRule> rules, const MatchText& text);

}  // namespace tidylist

#endif  // TIDYLIST_KEYWORDS_KEYWORD_MATCH_H_
