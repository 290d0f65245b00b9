/*
 * Wires a run's services to a temporary drive C: and lets tests seed and inspect it. Commands pass
 * through one forwarding shell, which starts on the recorder and can be retargeted at any time.
 * The key-word table is created with the board, while the context gets its export listing only
 * from OpenExport.
 */
#include "tests/support/run/board.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "listing/dir_listing.h"
#include "text/text.h"

namespace tidylist::testing {

// services() names members declared before ctx, so they are already constructed when it is called
// here.
RunBoard::RunBoard()
    : dos(errors, host, DriveMap{{'C', tmp.path()}}, tmp.path()),
      config(dos, "C:\\TIDYLIST.INI"),
      keywords(errors),
      export_listing(dos, kDirLineWidth),
      real(dos, CommandOptions{}),
      shell(&recording),
      ctx(services(), messages) {
  tmp.MakeDir("UPLOAD");
  tmp.Write("TIDYLIST.INI", "");
  keywords.set_name("C:\\ZEVUZOVE", tmp.Path("ZEVUZOVE.DB"));
  keywords.CREATE();
}

RunBoard::~RunBoard() {
  export_listing.CLOSE();
  keywords.CLOSE();
}

void RunBoard::OpenExport(std::string_view dos_path) {
  export_listing.set_name(dos_path);
  export_listing.CREATE();
  ctx.export_listing = &export_listing;
}

void RunBoard::CopyFile(const std::string& host_source, std::string_view relative) const {
  const std::filesystem::path target = tmp.Path(relative);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(host_source, target,
                             std::filesystem::copy_options::overwrite_existing);
  // The copy takes over the source's permissions, so a read-only source would otherwise leave a
  // file that a run cannot change.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

CurrentFile RunBoard::File(std::string_view name, std::uint32_t size) {
  CurrentFile file;
  file.upload.name = name;
  file.upload.size = size;
  file.upload.date = "01-05-94";
  file.size_date = SizeDateField(size, "01-06-94");
  return file;
}

std::vector<std::string> RunBoard::FileLines(std::string_view relative) const {
  std::vector<std::string> out;
  const std::string text = tmp.Read(relative);
  std::size_t start = 0;
  while (start < text.size()) {
    // Only CR LF ends a line: "a\r\n\r\nb" gives "a", "" and "b", and a final CR LF adds no empty
    // line.
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

void RunBoard::UseInterpreter(const CommandOptions& options) {
  // Assigning destroys an earlier custom interpreter, so the shell must be retargeted before the
  // next command.
  custom = std::make_unique<SystemCommandInterpreter>(dos, options);
  shell.set_target(custom.get());
}

void RunBoard::AddRule(std::string_view word, std::string_view directory, std::string_view listing,
                       int priority, std::string_view word_two) {
  keywords.CLEAR();
  SMA& r = keywords.record();
  r.PRIORITY = static_cast<std::uint8_t>(priority);
  r.WORD_ONE = word;
  r.WORD_TWO = word_two;
  r.DEST_DIRECTO = directory;
  r.DEST_LISTING = listing;
  keywords.ADD();
  // A failed ASSERT_EQ leaves only this function; the calling test runs on.
  ASSERT_EQ(errors.ERRORCODE(), 0) << word;
}

}  // namespace tidylist::testing
