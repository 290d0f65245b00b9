// Times whole runs of the program over a real CD-ROM board: the 602 DIR
// listings of the corpus's CP/M disc (walnut/DIRS) and one upload for every
// file they name (about 17,100), their ZIPs real archives, every other one
// with a FILE_ID.DIZ. Three runs are paired in each round:
//   - the plain import (S=N): every upload described from its FILE_ID.DIZ
//     or from the listings, its entry in the export listing;
//   - the floor of that import (import_floor, in this folder): only the
//     reads and the one write the work needs;
//   - the Smart import (S=Y): the same with 24 key-word records sending
//     about 12,000 uploads into 17 file areas.
// Each run is a process of its own on a fresh copy of the board (copied
// and put on disk before it starts, untimed). The ratios plain/floor and
// smart/plain are taken pair by pair; the medians are printed. Beside them
// the floor of the moves alone: the files the Smart import moved, renamed
// into their areas on a fresh copy and dated, in groups of 256 whose notes
// are put on disk with one fdatasync each, the areas synced at the end (in
// this process); the Smart import is set against the plain one plus that.
//
//   cdrom_board_bench [rounds] [keep-dir]
//
// With keep-dir the board is built there and kept, with no run (TIDYLIST.INI
// holds S=N; TIDYLIST.SMA the same with S=Y), for timing and tracing the
// program from outside. TIDYLIST_CORPUS names the corpus when the build
// tree has none.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "keywords/keyword_table.h"
#include "text/text.h"

namespace fs = std::filesystem;
using namespace tidylist;

namespace {

using bench::Median;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One entry of a listing: the name, the size it gives, its description
// lines.
struct Listed {
  std::string name;
  long size = 0;
  std::vector<std::string> lines;
};

std::string Trimmed(std::string_view s) { return std::string(TrimLeft(TrimRight(s))); }

// The entries of one DIR listing: a first line whose name is a DOS name and
// whose size field is a number, and the continuation lines after it.
std::vector<Listed> ReadListing(const fs::path& path) {
  std::vector<Listed> entries;
  std::istringstream in(ReadFile(path));
  std::string line;
  Listed* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(std::max<std::size_t>(line.size(), 80), ' ');
    const std::string name = Upper(Trimmed(line.substr(0, 12)));
    if (!name.empty()) {
      current = nullptr;
      const std::string size = Trimmed(line.substr(12, 10));
      if (!IsDosName(name) || size.empty() ||
          size.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      entries.push_back({name, std::atol(size.c_str()), {Trimmed(line.substr(33, 47))}});
      current = &entries.back();
    } else if (current != nullptr && Trimmed(line.substr(12, 19)).empty() &&
               (line[31] == '|' || !Trimmed(line.substr(33, 47)).empty())) {
      current->lines.push_back(Trimmed(line.substr(33, 47)));
    } else {
      current = nullptr;
    }
  }
  return entries;
}

// Bytes that compress about as programs do.
std::string Program(std::size_t bytes, unsigned seed) {
  std::string data;
  data.reserve(bytes);
  while (data.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    data += static_cast<char>((seed >> 16) % 7 == 0 ? (seed >> 8) & 0xff : 'A' + (seed >> 20) % 4);
  }
  return data;
}

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, unsigned long v) {
  Put16(out, static_cast<unsigned>(v & 0xffff));
  Put16(out, static_cast<unsigned>((v >> 16) & 0xffff));
}

std::string Deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// CRC-16 as LHA stores it.
unsigned Crc16(const std::string& data) {
  unsigned crc = 0;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// An LHA archive of stored (-lh0-) members with level-0 headers.
std::string Lzh(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string header = "-lh0-";
    Put32(header, data.size());
    Put32(header, data.size());
    Put16(header, 0x6000);  // 12:00
    Put16(header, 0x1c42);  // 02-02-94
    header += '\x20';
    header += '\0';
    header += static_cast<char>(name.size());
    header += name;
    Put16(header, Crc16(data));
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xff);
    out += header;
    out += data;
  }
  out += '\0';
  return out;
}

// A ZIP of deflated members, as PKZIP 2 writes one.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  std::string directory;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const std::string& data = member.second;
    const std::string packed = Deflated(data);
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const unsigned long offset = out.size();
    auto header = [&](std::string& to, bool central) {
      Put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(to, 20);
      Put16(to, 20);
      Put16(to, 0);
      Put16(to, 8);
      Put16(to, 0x6000);  // 12:00
      Put16(to, 0x1c42);  // 02-02-94
      Put32(to, crc);
      Put32(to, packed.size());
      Put32(to, data.size());
      Put16(to, static_cast<unsigned>(name.size()));
      Put16(to, 0);
      if (central) {
        Put16(to, 0);
        Put16(to, 0);
        Put16(to, 0);
        Put32(to, 0);
        Put32(to, offset);
      }
      to += name;
    };
    header(out, false);
    out += packed;
    header(directory, true);
  }
  const unsigned long directory_at = out.size();
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(members.size()));
  Put16(out, static_cast<unsigned>(members.size()));
  Put32(out, directory.size());
  Put32(out, directory_at);
  Put16(out, 0);
  return out;
}

// The key-word records: 23 words a sysop of a CP/M board would sort by,
// and one for the uploads whose listings give no text (their description
// reads "** Description Removed **" after the clean-up), over 17 areas.
struct Rule {
  int priority;
  const char* word_one;
  const char* word_two;
  int area;
};
constexpr Rule kRules[] = {
    {1, "REMOVED", "", 1},     {2, "CP/M", "SOURCE", 2},  {2, "KAYPRO", "", 3},
    {3, "TURBO", "PASCAL", 4}, {3, "ZCPR", "", 5},        {3, "OVERLAY", "", 6},
    {4, "MEX", "", 6},         {4, "IMP", "MODEM", 6},    {4, "MODEM", "", 6},
    {5, "UTILITY", "", 7},     {5, "DISK", "FORMAT", 8},  {5, "DIRECTORY", "", 8},
    {6, "GAME", "", 9},        {6, "WORDSTAR", "", 10},   {6, "EDITOR", "", 10},
    {7, "BASIC", "", 11},      {7, "ASSEMBLER", "", 12},  {7, "LIBRARY", "", 13},
    {8, "PRINT", "", 14},      {8, "EPSON", "", 14},      {8, "CLOCK", "", 15},
    {9, "GRAPHICS", "", 16},   {9, "SAGE", "COLUMN", 17}, {9, "PATCH", "", 17},
};
constexpr int kAreas = 17;

std::string AreaName(int area) {
  char name[8];
  std::snprintf(name, sizeof name, "A%02d", area);
  return name;
}

bool MakeKeywords(const fs::path& database) {
  ErrorState errors;
  KeywordTable keywords(errors);
  keywords.set_name("C:\\ZEVUZOVE", database.string());
  keywords.CREATE();
  for (const Rule& rule : kRules) {
    keywords.CLEAR();
    keywords.record().PRIORITY = static_cast<std::uint8_t>(rule.priority);
    keywords.record().WORD_ONE = rule.word_one;
    keywords.record().WORD_TWO = rule.word_two;
    keywords.record().DEST_LISTING = "C:\\AREAS\\" + AreaName(rule.area) + ".DIR";
    keywords.record().DEST_DIRECTO = "C:\\AREAS\\" + AreaName(rule.area) + "\\";
    keywords.ADD();
    if (errors.ERRORCODE() != 0) return false;
  }
  keywords.CLOSE();
  return true;
}

std::string Ini(bool smart) {
  return std::string("D=C:\\UPLOAD\r\nI=C:\\LISTS\\DIR*\r\nE=C:\\LISTS\\NEWFILES.TXT\r\nS=") +
         (smart ? "Y" : "N") + "\r\n";
}

void WriteOldFile(const fs::path& path, const std::string& bytes) {
  WriteFile(path, bytes);
  // Older than any clock granularity, as a sysop's settings are.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
}

struct BoardCounts {
  int uploads = 0;
  int zips = 0;
  int with_diz = 0;
  int lzhs = 0;
  int arjs = 0;
};

// An ARJ archive made by the arj program ("" when it is not there).
std::string ArjTemplate(const fs::path& dir) {
  const fs::path stage = dir / "ARJ-STAGE";
  fs::create_directories(stage);
  WriteFile(stage / "PROGRAM.COM", Program(3000, 7));
  WriteFile(stage / "READ.ME", "Read this first.\r\n");
  const std::string command =
      "cd '" + stage.string() + "' && arj a -y T.ARJ PROGRAM.COM READ.ME >/dev/null 2>&1";
  std::string arj;
  if (std::system(command.c_str()) == 0) arj = ReadFile(stage / "T.ARJ");
  fs::remove_all(stage);
  return arj;
}

// Builds the board at `root` from the corpus directory `walnut`.
bool BuildBoard(const fs::path& walnut, const fs::path& root, BoardCounts* counts) {
  fs::remove_all(root);
  for (const char* dir : {"UPLOAD", "LISTS", "AREAS"}) fs::create_directories(root / dir);
  for (int area = 1; area <= kAreas; ++area)
    fs::create_directories(root / "AREAS" / AreaName(area));
  // The listings in the order the check pattern delivers them; the first
  // entry of a name is the one the board's upload stands for.
  std::vector<std::string> listing_names;
  for (const auto& entry : fs::directory_iterator(walnut / "DIRS")) {
    listing_names.push_back(entry.path().filename().string());
  }
  std::sort(listing_names.begin(), listing_names.end());
  std::set<std::string> made;
  const std::string arj = ArjTemplate(root);
  for (const std::string& listing : listing_names) {
    fs::copy_file(walnut / "DIRS" / listing, root / "LISTS" / listing);
    for (const Listed& entry : ReadListing(walnut / "DIRS" / listing)) {
      if (!made.insert(entry.name).second) continue;
      const unsigned seed = static_cast<unsigned>(made.size());
      const std::size_t bytes = 1 + static_cast<std::size_t>(entry.size % 2048);
      std::string data;
      if (entry.name.find(".ZIP") != std::string::npos) {
        std::vector<std::pair<std::string, std::string>> members = {
            {"PROGRAM.COM", Program(bytes * 4, seed)}, {"READ.ME", "Read this first.\r\n"}};
        if (counts->zips++ % 2 == 0) {
          std::string diz;
          for (const std::string& line : entry.lines) {
            if (!line.empty()) diz += line + "\r\n";
          }
          if (diz.empty()) diz = "An archive from the CP/M disc of 1994\r\n";
          members.emplace_back("FILE_ID.DIZ", diz);
          ++counts->with_diz;
        }
        data = Zip(members);
      } else if (entry.name.find(".LZH") != std::string::npos) {
        data =
            Lzh({{"PROGRAM.COM", Program(bytes * 2, seed)}, {"READ.ME", "Read this first.\r\n"}});
        ++counts->lzhs;
      } else if (entry.name.find(".ARJ") != std::string::npos && !arj.empty()) {
        data = arj;
        ++counts->arjs;
      } else {
        data = Program(bytes, seed);
      }
      WriteFile(root / "UPLOAD" / entry.name, data);
      ++counts->uploads;
    }
  }
  WriteOldFile(root / "TIDYLIST.INI", Ini(false));
  WriteOldFile(root / "TIDYLIST.SMA", Ini(true));
  return MakeKeywords(root / "ZEVUZOVE.DB");
}

struct RunFigures {
  double seconds = 0;
  int status = 0;
};

// Runs `argv` in `cwd` as a process of its own, its output thrown away.
RunFigures TimeChild(const std::vector<std::string>& argv, const fs::path& cwd,
                     const fs::path& board) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    setenv("TIDYLIST_DRIVE_C", board.c_str(), 1);
    setenv("TMPDIR", (board / "TMP").c_str(), 1);
    if (freopen("/dev/null", "r", stdin) == nullptr ||
        freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr) {
      _exit(127);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  RunFigures figures;
  struct rusage usage {};
  wait4(pid, &figures.status, 0, &usage);
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return figures;
}

// A fresh copy of the board, on disk before a run starts.
void CopyBoard(const fs::path& from, const fs::path& to, bool smart) {
  fs::remove_all(to);
  const std::string command = "cp -a '" + from.string() + "' '" + to.string() + "'";
  if (std::system(command.c_str()) != 0) std::cerr << "cannot copy the board\n";
  fs::create_directories(to / "TMP");
  if (smart) fs::rename(to / "TIDYLIST.SMA", to / "TIDYLIST.INI");
  sync();
}

// Entries (first lines) in a listing.
int Entries(const fs::path& listing) {
  std::istringstream in(ReadFile(listing));
  std::string line;
  int entries = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != ' ' && line[0] != '\x1a') ++entries;
  }
  return entries;
}

// The files the Smart import moved: (area, name) of every file in the areas.
std::vector<std::pair<std::string, std::string>> MovedFiles(const fs::path& board) {
  std::vector<std::pair<std::string, std::string>> moved;
  for (int area = 1; area <= kAreas; ++area) {
    for (const auto& e : fs::directory_iterator(board / "AREAS" / AreaName(area))) {
      moved.emplace_back(AreaName(area), e.path().filename().string());
    }
  }
  std::sort(moved.begin(), moved.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return moved;
}

// The moves' floor on `board` (a fresh copy): seconds.
double TimeMoves(const fs::path& board,
                 const std::vector<std::pair<std::string, std::string>>& moves) {
  const auto start = std::chrono::steady_clock::now();
  const int upload = open((board / "UPLOAD").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int journal =
      open((board / "JOURNAL").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::map<std::string, int> areas;
  for (int area = 1; area <= kAreas; ++area) {
    areas[AreaName(area)] =
        open((board / "AREAS" / AreaName(area)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  constexpr std::size_t kGroup = 256;
  for (std::size_t from = 0; from < moves.size(); from += kGroup) {
    const std::size_t to = std::min(moves.size(), from + kGroup);
    std::string notes;
    for (std::size_t i = from; i < to; ++i) notes += moves[i].first + " " + moves[i].second + "\n";
    if (write(journal, notes.data(), notes.size()) < 0 || fdatasync(journal) != 0) return -1;
    for (std::size_t i = from; i < to; ++i) {
      const int area = areas[moves[i].first];
      const char* name = moves[i].second.c_str();
      if (renameat(upload, name, area, name) != 0 || utimensat(area, name, nullptr, 0) != 0) {
        return -1;
      }
    }
  }
  for (const auto& [name, fd] : areas) {
    (void)fsync(fd);
    close(fd);
  }
  close(journal);
  close(upload);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int AreaEntries(const fs::path& board) {
  int entries = 0;
  for (int area = 1; area <= kAreas; ++area) {
    entries += Entries(board / "AREAS" / (AreaName(area) + ".DIR"));
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const char* corpus_env = std::getenv("TIDYLIST_CORPUS");
  const fs::path corpus =
      corpus_env != nullptr ? fs::path(corpus_env) : fs::path(TIDYLIST_BENCH_CORPUS);
  const fs::path walnut = corpus / "walnut";
  if (!fs::exists(walnut / "DIRS")) {
    std::cerr << "no corpus at " << corpus << " (TIDYLIST_CORPUS)\n";
    return 2;
  }
  const bool keep = argc > 2;
  const fs::path base =
      keep ? fs::path(argv[2])
           : fs::temp_directory_path() / ("tidylist-cdrom-board-" + std::to_string(::getpid()));
  const fs::path board = keep ? base : base / "template";
  BoardCounts counts;
  if (!BuildBoard(walnut, board, &counts)) {
    std::cerr << "cannot build the board\n";
    return 1;
  }
  std::printf(
      "board: %d uploads (%d ZIP, %d of them with FILE_ID.DIZ, %d LZH, %d ARJ), 602 check "
      "listings, %zu key-word records over %d areas\n",
      counts.uploads, counts.zips, counts.with_diz, counts.lzhs, counts.arjs, std::size(kRules),
      kAreas);
  std::fflush(stdout);
  if (keep) return 0;

  const std::string program = TIDYLIST_BENCH_PROGRAM;
  const std::string floor = TIDYLIST_BENCH_FLOOR;
  const fs::path plain_board = base / "plain";
  const fs::path smart_board = base / "smart";
  const fs::path moves_board = base / "moves";
  std::vector<double> plain, smart, floors, plain_floor, smart_plain, moves, smart_floor;
  std::vector<std::pair<std::string, std::string>> moved;
  for (int round = 0; round <= rounds; ++round) {
    CopyBoard(board, plain_board, false);
    const RunFigures p = TimeChild({program}, plain_board, plain_board);
    const RunFigures f = TimeChild({floor, (board / "UPLOAD").string(), (board / "LISTS").string(),
                                    "DIR", (base / "FLOOR.TXT").string()},
                                   base, base);
    CopyBoard(board, smart_board, true);
    const RunFigures s = TimeChild({program}, smart_board, smart_board);
    if (round == 0) moved = MovedFiles(smart_board);
    CopyBoard(board, moves_board, false);
    const double m = TimeMoves(moves_board, moved);
    if (round == 0) {
      // The first round warms the page cache and is not counted.
      std::printf("plain import: exit %d, %d entries in the export listing\n",
                  WEXITSTATUS(p.status), Entries(plain_board / "LISTS" / "NEWFILES.TXT"));
      std::printf("floor: exit %d, %d entries\n", WEXITSTATUS(f.status),
                  Entries(base / "FLOOR.TXT"));
      std::printf(
          "Smart import: exit %d, %d entries in the export listing, %d moved into the "
          "areas\n",
          WEXITSTATUS(s.status), Entries(smart_board / "LISTS" / "NEWFILES.TXT"),
          AreaEntries(smart_board));
      std::printf("moves floor: %zu files renamed%s\n", moved.size(), m < 0 ? ", FAILED" : "");
      continue;
    }
    plain.push_back(p.seconds);
    smart.push_back(s.seconds);
    floors.push_back(f.seconds);
    plain_floor.push_back(p.seconds / f.seconds);
    smart_plain.push_back(s.seconds / p.seconds);
    moves.push_back(m);
    smart_floor.push_back(s.seconds / (p.seconds + m));
  }
  std::printf("medians of %d rounds: floor %.3f s, plain import %.3f s, Smart import %.3f s\n",
              rounds, Median(floors), Median(plain), Median(smart));
  std::printf("plain / floor, median of pairs: %.2f (min %.2f, max %.2f)\n", Median(plain_floor),
              *std::min_element(plain_floor.begin(), plain_floor.end()),
              *std::max_element(plain_floor.begin(), plain_floor.end()));
  std::printf("Smart / plain, median of pairs: %.2f (min %.2f, max %.2f)\n", Median(smart_plain),
              *std::min_element(smart_plain.begin(), smart_plain.end()),
              *std::max_element(smart_plain.begin(), smart_plain.end()));
  std::printf(
      "moves floor %.3f s; Smart / (plain + moves floor), median of pairs: %.2f (min %.2f, "
      "max %.2f)\n",
      Median(moves), Median(smart_floor), *std::min_element(smart_floor.begin(), smart_floor.end()),
      *std::max_element(smart_floor.begin(), smart_floor.end()));
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
