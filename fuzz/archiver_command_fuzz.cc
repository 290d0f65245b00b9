// Reads arbitrary text as an archiver command line, as the command
// interpreter does with every line the run hands it: the line's words hold
// no blank, and a line taken for an archiver's names an archive and no
// empty member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exec/archiver.h"

namespace tidylist {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = SplitCommandWords(line);
  for (const std::string& word : words) {
    if (word.empty() || word.find_first_of(" \t") != std::string::npos) std::abort();
  }
  const std::optional<ArchiverCommand> command = ParseArchiverCommand(line);
  if (!command) return 0;
  if (command->archive.empty()) std::abort();
  for (const std::string& file : command->files) {
    if (file.empty()) std::abort();
  }
  return 0;
}

}  // namespace tidylist
