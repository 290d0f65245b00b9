// The key-word table ZEVUZOVE: the operator's redirection rules, kept in key
// order SK (priority, then both words upper-cased), with the one record
// buffer shared by the batch run, the browse and the entry form.
#ifndef TIDYLIST_KEYWORDS_KEYWORD_TABLE_H_
#define TIDYLIST_KEYWORDS_KEYWORD_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/error_state.h"
#include "store/indexed_file.h"
#include "text/fixed_text.h"

namespace tidylist {

/// One key-word record. Texts are stored exactly as typed.
struct SMA {
  std::uint8_t PRIORITY = 0;   ///< lower is tried first
  FixedText<15> WORD_ONE;      ///< blank: the record never matches
  FixedText<15> WORD_TWO;      ///< optional second word
  FixedText<40> DEST_LISTING;  ///< DIR listing that receives the entry
  FixedText<40> DEST_DIRECTO;  ///< directory that receives the file
};

/// Stored length of a record: 1 + 15 + 15 + 40 + 40.
inline constexpr std::size_t kSmaLength = 111;
/// Length of the key SK: 1 + 15 + 15.
inline constexpr std::size_t kSkLength = 31;

/// The key SK of a record: the PRIORITY byte, then the 15 bytes of WORD_ONE
/// and of WORD_TWO with only a-z turned into A-Z. Keys order by plain byte
/// comparison.
std::string SK(const SMA& record);

/// The record as its 111 stored bytes, fields in order.
std::string PackSma(const SMA& record);
/// The record from its stored bytes (`bytes` must be kSmaLength long).
SMA UnpackSma(std::string_view bytes);

/// The DOS name of the database file for the table named `name`
/// ("C:\BBS\ZEVUZOVE" -> "C:\BBS\ZEVUZOVE.DB").
std::string KeywordDatabaseName(std::string_view name);

/// The key-word table. Every operation sets the ErrorState given at
/// construction (0 on success); reads fill record(), writes take record().
class KeywordTable {
 public:
  explicit KeywordTable(ErrorState& errors);

  /// Names the table: `name` as shown (start directory + "\ZEVUZOVE"),
  /// `host_database` the host file of KeywordDatabaseName(name).
  void set_name(std::string_view name, std::string host_database);
  /// The name given by set_name.
  const std::string& NAME() const { return file_.NAME(); }
  const std::string& host_path() const { return file_.host_path(); }
  bool is_open() const { return file_.is_open(); }
  ErrorState& errors() { return file_.errors(); }
  /// A dry run's table (IndexedFile::set_read_only): opened read-only, made
  /// or rebuilt in memory only. Callers leave their writes out.
  void set_read_only(bool read_only) { file_.set_read_only(read_only); }
  bool read_only() const { return file_.read_only(); }

  /// The shared record buffer.
  SMA& record() { return record_; }
  const SMA& record() const { return record_; }

  /// 2: missing; 46: key must be rebuilt (left closed); 67: read-only;
  /// 36 / 56: not a key-word table (the file is not touched).
  void OPEN();
  /// Creates the empty table and leaves it open (5 if it already exists).
  void CREATE();
  /// Rebuilds the key, opening the table if needed; leaves it open.
  void BUILD();
  void CLOSE();
  std::int64_t RECORDS();

  /// direction 0: blanks and zeros; > 0: highest values; < 0: lowest values.
  void CLEAR(int direction = 0);

  /// Positions at both ends: NEXT reads the first, PREVIOUS the last record.
  void SET();
  /// Positions at the first key not below SK(record()).
  void SetAtKey();
  /// Positions at key SK(record()) and record `pointer`: the next NEXT or
  /// PREVIOUS reads that record.
  void SetAtKeyPointer(std::int64_t pointer);
  /// Reads into record(); 33 when there is no next / previous record.
  void NEXT();
  void PREVIOUS();
  bool IsEof();
  bool IsBof();
  /// Moves by `count` records without reading (SKIP(-1) after NEXT makes
  /// the next NEXT read the same record again).
  void SKIP(int count);
  /// Pointer of the current record (0: none).
  std::int64_t POINTER() const { return file_.POINTER(); }
  /// Reads record `pointer` into record(); 0 forgets the current record and
  /// leaves the buffer as it is.
  void GET(std::int64_t pointer);
  /// Rewrites the current record from record(); 40 for a twin key.
  void PUT();
  /// Adds record() as a new record, which becomes current; 40 for a twin.
  void ADD();
  /// Deletes the current record.
  void DELETE();
  /// True when a record other than the current one has SK(record()).
  bool IsDuplicate();
  void Cache(double fraction);
  void Release();
  /// Record writes in one group, on disk together at CommitWrites
  /// (IndexedFile::BeginWrites).
  void BeginWrites() { file_.BeginWrites(); }
  void CommitWrites() { file_.CommitWrites(); }

  /// Where the records stand (IndexedFile::Changes): a different stamp
  /// means a record was added, changed or deleted since, here or by the
  /// menu in another process.
  IndexedFile::ChangeStamp Changes() { return file_.Changes(); }
  /// The table's journal, where a run notes work under way
  /// (IndexedFile::JournalWrite and the rest).
  std::int64_t JournalWrite(std::int64_t id, std::string_view bytes) {
    return file_.JournalWrite(id, bytes);
  }
  std::vector<std::pair<std::int64_t, std::string>> JournalRead() { return file_.JournalRead(); }
  void JournalRemove(const std::vector<std::int64_t>& ids) { file_.JournalRemove(ids); }

 private:
  IndexedFile file_;
  SMA record_;
  std::string bytes_;  ///< scratch for reads
};

}  // namespace tidylist

#endif  // TIDYLIST_KEYWORDS_KEYWORD_TABLE_H_
