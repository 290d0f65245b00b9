#include "datafiles/open_files.h"

#include <string>

#include "text/fixed_text.h"

namespace tidylist {
namespace {

constexpr int kStatusRow = 25;

// Shows `message` until the operator ends the program with Esc (Enter only
// shows it again: the program never runs without its key-word table).
// Without an operator the message is given once, and false tells the
// caller that the program cannot go on.
bool StopForGood(StopBox& stop, const std::string& message) {
  if (!stop.interactive()) {
    stop.Show(message);
    return false;
  }
  for (;;) stop.Show(message);
}

std::string Failure(std::string_view what, std::string_view name, const ErrorState& errors) {
  std::string message(what);
  message += name;
  message += " - Error: ";
  message += errors.ERROR();
  return message;
}

}  // namespace

bool NameKeywordTable(KeywordTable& table, const DosFs& dos, std::string_view name) {
  const std::string database = dos.Absolute(KeywordDatabaseName(name));
  const auto host = dos.HostPathForCreate(database);
  if (!host) {
    table.set_name(name, "");
    table.errors().Set(err::kPathNotFound);
    return false;
  }
  table.set_name(name, *host);
  table.errors().Set(err::kNone);
  return true;
}

bool G_OPENFILES(KeywordTable& table, StopBox& stop, Screen* screen) {
  if (!G_OPENFILES2(table, stop, screen)) return false;
  if (screen != nullptr) screen->Fill(1, 1, kScreenRows, kScreenCols, colour::kNormal);
  return true;
}

bool G_OPENFILES2(KeywordTable& table, StopBox& stop, Screen* screen) {
  const FixedText<64> name(table.NAME());
  const std::string shown(name.trimmed());
  ErrorState& errors = table.errors();

  if (screen != nullptr) {
    screen->WriteCentred(kStatusRow, 1, kScreenCols, "OPENING FILE: " + shown);
    screen->Refresh();
  }
  if (table.is_open()) {  // opened before: nothing to do
    errors.Set(err::kNone);
    return true;
  }
  table.OPEN();
  if (errors.ERROR().empty()) return true;

  switch (errors.ERRORCODE()) {
    case err::kKeyMustBeRebuilt:
      if (screen != nullptr) {
        screen->WriteCentred(kStatusRow, 1, kScreenCols, "REBUILDING KEY FILES FOR " + shown,
                             colour::kScreen);
        screen->Refresh();
      }
      table.BUILD();
      if (!errors.ok()) return StopForGood(stop, Failure("Cannot Build ", shown, errors));
      if (screen != nullptr) {
        screen->Fill(kStatusRow, 1, 1, kScreenCols, colour::kNormal);
        screen->Refresh();
      }
      return true;
    case err::kFileNotFound:
      table.CREATE();
      if (!errors.ok()) return StopForGood(stop, Failure("Cannot Create ", shown, errors));
      return true;
    default:
      return StopForGood(stop, Failure("Cannot Open ", shown, errors));
  }
}

}  // namespace tidylist
