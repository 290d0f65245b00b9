// The entry writer's in-memory copy of the key-word records of one run, in
// key order, so that every entry is matched without reading the table again.
#ifndef TIDYLIST_KEYWORDS_KEYWORD_CACHE_H_
#define TIDYLIST_KEYWORDS_KEYWORD_CACHE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "keywords/keyword_table.h"

namespace tidylist {

/// One key-word record as the entry writer matches it.
struct KeywordRule {
  SMA record;
  std::int64_t pointer = 0;  ///< the table's record pointer, for writing back
  std::string word_one;      ///< WORD_ONE upper-cased, trailing blanks removed
  std::string word_two;      ///< WORD_TWO likewise; empty for a one-word record
  std::string checking;      ///< the "Checking for ..." message of the record
};

/// The "Checking for ... in the description." message shown while `record`
/// is tried (its words as typed, without trailing blanks).
std::string CheckingMessage(const SMA& record);

class KeywordCache {
 public:
  /// Brings the copy in step with `table`, which holds `records` records:
  /// reads every record in key order when nothing is loaded yet or any
  /// change to the table was committed since (a record added, deleted or
  /// rewritten, here or by the menu in another process), so that every
  /// entry is matched against the table as it stands. False when the table
  /// holds records but its scan delivered none (the copy then stays empty
  /// and is read again by the next call).
  [[nodiscard]] bool Refresh(KeywordTable& table, std::int64_t records);

  /// True when the copy is the table as it stands: loaded, and no change
  /// committed to the table since, by anyone (its change stamp says so,
  /// which costs no count of the records). `*records` is then the number of
  /// records the copy was made of.
  bool Current(KeywordTable& table, std::int64_t* records);

  /// Forgets the copy, so that the next Refresh reads the table again.
  void Invalidate() { loaded_ = false; }

  std::vector<KeywordRule>& rules() { return rules_; }

  /// Makes the rule's DEST_DIRECTO end in "\" when it does not and has room
  /// for it, in the copy and in the table (the key is not touched; a
  /// read-only table, a dry run's, is not written). Returns true when it
  /// changed the value.
  bool NormaliseDestination(KeywordTable& table, KeywordRule& rule);

 private:
  bool loaded_ = false;
  std::int64_t records_ = -1;
  IndexedFile::ChangeStamp stamp_;
  std::vector<KeywordRule> rules_;
};

/// True when DEST_DIRECTO needs a final "\" and has room for it.
bool NeedsFinalBackslash(const FixedText<40>& directory);

}  // namespace tidylist

#endif  // TIDYLIST_KEYWORDS_KEYWORD_CACHE_H_
