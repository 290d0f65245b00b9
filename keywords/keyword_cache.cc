#include "keywords/keyword_cache.h"

#include "text/text.h"

namespace tidylist {

bool NeedsFinalBackslash(const FixedText<40>& directory) {
  const std::string_view trimmed = directory.trimmed();
  if (!trimmed.empty() && trimmed.back() == '\\') return false;
  return trimmed.size() < directory.size();
}

std::string CheckingMessage(const SMA& record) {
  std::string message = "Checking for ";
  message.append(record.WORD_ONE.trimmed());
  if (record.WORD_TWO.blank()) {
    message += " in the description.              ";
  } else {
    message += " & ";
    message.append(record.WORD_TWO.trimmed());
    message += " in the description.            ";
  }
  return message;
}

bool KeywordCache::Current(KeywordTable& table, std::int64_t* records) {
  if (!loaded_) return false;
  const IndexedFile::ChangeStamp stamp = table.Changes();
  table.errors().Clear();
  if (!(stamp == stamp_)) return false;
  *records = records_;
  return true;
}

bool KeywordCache::Refresh(KeywordTable& table, std::int64_t records) {
  ErrorState& errors = table.errors();
  const IndexedFile::ChangeStamp stamp = table.Changes();
  errors.Clear();
  if (loaded_ && records == records_ && stamp == stamp_) return true;
  rules_.clear();
  loaded_ = false;
  table.CLEAR();
  table.SET();
  while (!table.IsEof()) {
    table.NEXT();
    if (errors.ERRORCODE() != 0) break;
    KeywordRule rule;
    rule.record = table.record();
    rule.pointer = table.POINTER();
    rule.word_one = Upper(rule.record.WORD_ONE.trimmed());
    rule.word_two = Upper(rule.record.WORD_TWO.trimmed());
    rule.checking = CheckingMessage(rule.record);
    rules_.push_back(std::move(rule));
  }
  errors.Clear();
  if (rules_.empty() && records > 0) return false;
  loaded_ = true;
  records_ = records;
  stamp_ = stamp;
  return true;
}

bool KeywordCache::NormaliseDestination(KeywordTable& table, KeywordRule& rule) {
  if (!NeedsFinalBackslash(rule.record.DEST_DIRECTO)) return false;
  std::string value(rule.record.DEST_DIRECTO.trimmed());
  value += '\\';
  rule.record.DEST_DIRECTO = value;
  // A dry run keeps the corrected value in its copy only.
  if (table.read_only()) return true;
  // Read the stored record again and change only this field, so that the
  // write-back keeps whatever else the table holds for it.
  table.GET(rule.pointer);
  if (table.errors().ERRORCODE() == 0) {
    table.record().DEST_DIRECTO = value;
    table.PUT();
    // The copy holds this change already: only this write counts as seen,
    // so that a change by anyone else still makes the next entry read the
    // table again.
    if (table.errors().ERRORCODE() == 0) ++stamp_.own;
  }
  table.errors().Clear();
  return true;
}

}  // namespace tidylist
