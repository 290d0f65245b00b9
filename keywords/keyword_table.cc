/*
 * Converts the key-word record to and from its packed bytes and leaves the file work to an
 * IndexedFile. Callers work on the one record held here: ADD and PUT pack it, the seeks and the
 * duplicate test take their key from it, and a successful NEXT, PREVIOUS or GET replaces it. The
 * key is built in two places, from packed bytes and from the record, and both must agree byte for
 * byte.
 */
#include "keywords/keyword_table.h"

#include <cstring>
#include <utility>

#include "text/text.h"

namespace tidylist {
namespace {

IndexedFileLayout SmaLayout() {
  IndexedFileLayout layout;
  layout.record_length = kSmaLength;
  layout.key_name = "SK";
  layout.key_length = kSkLength;
  // The key is the first 31 bytes of the record: the PRIORITY byte as it
  // stands (a priority of 97 to 122 is a number, not a letter), then both
  // words with a-z upper-cased.
  layout.key = [](std::string_view bytes) {
    std::string key(bytes.substr(0, 1));
    key += Upper(bytes.substr(1, kSkLength - 1));
    return key;
  };
  return layout;
}

template <std::size_t N>
void Put(std::string& out, const FixedText<N>& text) {
  out.append(text.view());
}

template <std::size_t N>
void Take(std::string_view& in, FixedText<N>& text) {
  // Copies N bytes without a length check; UnpackSma has compared the total length before the
  // first call.
  std::memcpy(text.data(), in.data(), N);
  in.remove_prefix(N);
}

}  // namespace

// Must give the same bytes as the key function in SmaLayout, or lookups would miss stored records.
// The words go in at full width, padding included: 1 + 15 + 15 = 31.
std::string SK(const SMA& record) {
  std::string key;
  key.reserve(kSkLength);
  key.push_back(static_cast<char>(record.PRIORITY));
  key += Upper(record.WORD_ONE.view());
  key += Upper(record.WORD_TWO.view());
  return key;
}

// The fields have no separators, so their order and widths are the stored format; UnpackSma takes
// them off in the same order.
std::string PackSma(const SMA& record) {
  std::string out;
  out.reserve(kSmaLength);
  out.push_back(static_cast<char>(record.PRIORITY));
  Put(out, record.WORD_ONE);
  Put(out, record.WORD_TWO);
  Put(out, record.DEST_LISTING);
  Put(out, record.DEST_DIRECTO);
  return out;
}

SMA UnpackSma(std::string_view bytes) {
  SMA record;
  // Bytes of another length yield a default record, and no error is set.
  if (bytes.size() != kSmaLength) return record;
  record.PRIORITY = static_cast<std::uint8_t>(bytes[0]);
  bytes.remove_prefix(1);
  Take(bytes, record.WORD_ONE);
  Take(bytes, record.WORD_TWO);
  Take(bytes, record.DEST_LISTING);
  Take(bytes, record.DEST_DIRECTO);
  return record;
}

std::string KeywordDatabaseName(std::string_view name) {
  return std::string(TrimRight(name)) + ".DB";
}

KeywordTable::KeywordTable(ErrorState& errors) : file_(errors, SmaLayout()) {}

void KeywordTable::set_name(std::string_view name, std::string host_database) {
  file_.set_name(name, std::move(host_database));
}

void KeywordTable::OPEN() { file_.OPEN(); }
void KeywordTable::CREATE() { file_.CREATE(); }
void KeywordTable::BUILD() { file_.BUILD(); }
void KeywordTable::CLOSE() { file_.CLOSE(); }
std::int64_t KeywordTable::RECORDS() { return file_.RECORDS(); }

void KeywordTable::CLEAR(int direction) {
  // Direction 0 gives a default record. Otherwise the fill prepares a boundary key for SetAtKey:
  // CLEAR(1) makes all 31 key bytes 0xFF.
  if (direction == 0) {
    record_ = SMA{};
    return;
  }
  // The lowest and highest values sort before and after every stored key.
  const char fill = direction > 0 ? '\xFF' : '\0';
  record_.PRIORITY = direction > 0 ? 255 : 0;
  std::memset(record_.WORD_ONE.data(), fill, record_.WORD_ONE.size());
  std::memset(record_.WORD_TWO.data(), fill, record_.WORD_TWO.size());
  std::memset(record_.DEST_LISTING.data(), fill, record_.DEST_LISTING.size());
  std::memset(record_.DEST_DIRECTO.data(), fill, record_.DEST_DIRECTO.size());
}

void KeywordTable::SET() { file_.SET(); }
void KeywordTable::SetAtKey() { file_.SetAtKey(SK(record_)); }
void KeywordTable::SetAtKeyPointer(std::int64_t pointer) {
  file_.SetAtKeyPointer(SK(record_), pointer);
}

void KeywordTable::NEXT() {
  file_.NEXT(&bytes_);
  // After an error the record keeps its earlier contents, so the caller must check the error code
  // before using it.
  if (file_.errors().ok()) record_ = UnpackSma(bytes_);
}

void KeywordTable::PREVIOUS() {
  file_.PREVIOUS(&bytes_);
  if (file_.errors().ok()) record_ = UnpackSma(bytes_);
}

bool KeywordTable::IsEof() { return file_.IsEof(); }
bool KeywordTable::IsBof() { return file_.IsBof(); }
void KeywordTable::SKIP(int count) { file_.SKIP(count); }

void KeywordTable::GET(std::int64_t pointer) {
  // Pointer 0 is passed on without a buffer, and the record stays as it is.
  if (pointer == 0) {
    file_.GET(0, nullptr);
    return;
  }
  file_.GET(pointer, &bytes_);
  if (file_.errors().ok()) record_ = UnpackSma(bytes_);
}

// Writes all fields, not just changed ones, so the record must be loaded first, as
// NormaliseDestination does with GET.
void KeywordTable::PUT() { file_.PUT(PackSma(record_)); }
void KeywordTable::ADD() { file_.ADD(PackSma(record_)); }
void KeywordTable::DELETE() { file_.DELETE(); }
// Letter case in the words makes no difference: at equal PRIORITY and WORD_TWO, "Zip" and "ZIP"
// give one key.
bool KeywordTable::IsDuplicate() { return file_.IsDuplicate(SK(record_)); }
void KeywordTable::Cache(double fraction) { file_.Cache(fraction); }
void KeywordTable::Release() { file_.Release(); }

}  // namespace tidylist
