#include "keywords/keyword_load.h"

#include <array>
#include <ostream>
#include <set>
#include <vector>

#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/host_env.h"
#include "keywords/keyword_destinations.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr std::size_t kFields = 5;
// Far longer than any good line (at most 114 characters of fields and
// four bars): a line that fills the record was cut and is refused.
constexpr std::size_t kLineWidth = 1024;

// `text` without blanks at either end.
std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool ParsePriority(std::string_view text, std::uint8_t& priority) {
  const std::string_view digits = Trim(text);
  if (digits.empty() || digits.size() > 3) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return false;
  priority = static_cast<std::uint8_t>(value);
  return true;
}

// Sets `field` to `value` unless it is too long for it.
template <std::size_t N>
std::string Take(FixedText<N>& field, std::string_view value, const char* name) {
  if (value.size() > N) {
    return std::string(name) + " is longer than " + std::to_string(N) + " characters";
  }
  field = value;
  return {};
}

bool IsRemark(std::string_view line) {
  const std::string_view text = TrimLeft(line);
  return text.empty() || text.front() == '#';
}

// Records added between two updates of the progress line.
constexpr std::size_t kProgressStep = 1000;

// The progress line on a terminal: written over itself with a carriage
// return, and erased (blanks, then back to column 1) before any other line
// goes to the terminal and at the end. Without a terminal it writes nothing.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream* to) : to_(to) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(std::size_t done, std::size_t total) {
    if (to_ == nullptr) return;
    const std::string text = "tidylist: adding key-word records, " + std::to_string(done) + " of " +
                             std::to_string(total);
    *to_ << '\r' << text;
    if (text.size() < shown_) *to_ << std::string(shown_ - text.size(), ' ') << '\r' << text;
    to_->flush();
    shown_ = text.size();
  }

  void Erase() {
    if (to_ == nullptr || shown_ == 0) return;
    *to_ << '\r' << std::string(shown_, ' ') << '\r';
    to_->flush();
    shown_ = 0;
  }

 private:
  std::ostream* to_;
  std::size_t shown_ = 0;  ///< length of the line on the terminal, 0 none
};

}  // namespace

std::string ParseKeywordLine(std::string_view line, SMA& record) {
  std::array<std::string_view, kFields> field;
  std::size_t count = 0;
  std::string_view rest = TrimRight(line);
  for (;;) {
    const std::size_t bar = rest.find('|');
    if (count == kFields) return "more than " + std::to_string(kFields) + " fields";
    field[count++] = rest.substr(0, bar);
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  if (count != kFields) {
    return std::to_string(count) + " fields where PRIORITY|WORD_ONE|WORD_TWO|DEST_LISTING|" +
           "DEST_DIRECTO are 5";
  }

  SMA parsed;
  if (!ParsePriority(field[0], parsed.PRIORITY)) return "PRIORITY is no number from 0 to 255";
  const std::string_view word_one = TrimRight(field[1]);
  const std::string_view listing = Trim(field[3]);
  const std::string_view directory = Trim(field[4]);
  if (word_one.empty()) return "WORD_ONE is blank";
  if (listing.empty()) return "DEST_LISTING is blank";
  if (directory.empty()) return "DEST_DIRECTO is blank";
  for (const std::string& problem : {Take(parsed.WORD_ONE, word_one, "WORD_ONE"),
                                     Take(parsed.WORD_TWO, TrimRight(field[2]), "WORD_TWO"),
                                     Take(parsed.DEST_LISTING, listing, "DEST_LISTING"),
                                     Take(parsed.DEST_DIRECTO, directory, "DEST_DIRECTO")}) {
    if (!problem.empty()) return problem;
  }
  record = parsed;
  return {};
}

std::vector<std::string> KeywordFileLines(std::string_view bytes, std::size_t width) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  constexpr char kCtrlZ = 0x1A;
  constexpr std::size_t kTabStop = 8;
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  if (const std::size_t end = bytes.find(kCtrlZ); end != std::string_view::npos) {
    bytes = bytes.substr(0, end);
  }
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    std::string_view raw = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    std::string line;
    for (const char c : raw) {
      if (c == '\t') {
        line.append(kTabStop - line.size() % kTabStop, ' ');
      } else {
        line.push_back(c);
      }
    }
    if (line.size() > width) line.resize(width);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool LoadKeywordFile(DosFs& dos, KeywordTable& table, const std::string& host_path,
                     std::ostream& out, std::ostream& err, std::ostream* progress) {
  const std::string& shown = host_path;
  std::string bytes, reason;
  if (!ReadHostFile(host_path, &bytes, &reason)) {
    err << "tidylist: cannot read " << shown << ": " << reason << "\n";
    return false;
  }

  // Every line is read before the first record is added, so that a file
  // with a mistake in it changes nothing.
  struct Line {
    int number;
    SMA record;
  };
  std::vector<Line> records;
  bool readable = true;
  int number = 0;
  for (const std::string& text : KeywordFileLines(bytes, kLineWidth)) {
    ++number;
    if (IsRemark(text)) continue;
    Line line{number, {}};
    std::string problem = TrimRight(text).size() >= kLineWidth
                              ? std::string("line too long")
                              : ParseKeywordLine(text, line.record);
    if (!problem.empty()) {
      err << "tidylist: " << shown << " line " << number << ": " << problem << "\n";
      readable = false;
      continue;
    }
    records.push_back(line);
  }
  if (!readable) {
    err << "tidylist: nothing added to " << table.NAME() << "\n";
    return false;
  }

  // One transaction for all records: one sync instead of one a record.
  table.BeginWrites();
  if (table.errors().ERRORCODE() != 0) {
    err << "tidylist: cannot write " << table.NAME() << ": " << table.errors().ERROR() << "\n"
        << "tidylist: nothing added to " << table.NAME() << "\n";
    table.errors().Clear();
    return false;
  }
  ProgressLine line_shown(progress);
  std::vector<std::string> warnings;  // said once the records are on disk
  std::set<std::string> warned;       // the directories named in them
  std::set<std::string> checked;      // the pairs of destinations looked up
  int added = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i % kProgressStep == 0) line_shown.Show(i, records.size());
    const Line& line = records[i];
    table.record() = line.record;
    table.ADD();
    if (table.errors().ERRORCODE() != 0) {
      line_shown.Erase();
      err << "tidylist: " << shown << " line " << line.number << ": " << table.errors().ERROR()
          << "\n";
      continue;
    }
    ++added;
    // A directory may be made later; until then every move into it fails.
    // Each is named once, at the first record that names it. The places of
    // a pair of destinations are looked up once (a table of many records
    // names few areas): a pair seen before can name nothing new.
    std::string pair(line.record.DEST_LISTING.view());
    pair += '\0';
    pair += line.record.DEST_DIRECTO.view();
    if (!checked.insert(std::move(pair)).second) continue;
    for (const MissingDestination& missing : MissingDestinations(dos, line.record)) {
      if (!warned.insert(missing.directory).second) continue;
      warnings.push_back("tidylist: " + shown + " line " + std::to_string(line.number) +
                         ": warning: " + missing.text + " yet");
    }
  }
  if (!records.empty()) line_shown.Show(records.size(), records.size());
  table.CommitWrites();
  line_shown.Erase();
  if (table.errors().ERRORCODE() != 0) {
    err << "tidylist: cannot write " << table.NAME() << ": " << table.errors().ERROR() << "\n"
        << "tidylist: nothing added to " << table.NAME() << "\n";
    table.errors().Clear();
    return false;
  }
  table.errors().Clear();
  for (const std::string& warning : warnings) err << warning << "\n";
  out << "tidylist: " << added << " key-word record" << (added == 1 ? "" : "s") << " added to "
      << table.NAME() << "\n";
  return added == static_cast<int>(records.size());
}

}  // namespace tidylist
