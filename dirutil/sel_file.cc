#include "dirutil/sel_file.h"

#include <memory>
#include <optional>
#include <vector>

#include "dirutil/dir_table.h"
#include "dirutil/scrollit.h"
#include "dos/dos_fs.h"
#include "dos/error_state.h"
#include "dos/text_file.h"
#include "exec/command_interpreter.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "screen/screen.h"
#include "text/fixed_text.h"
#include "text/text.h"

namespace tidylist {

namespace {

// Colours of the utility's windows.
constexpr Attribute kMain = 0x0F;       // white on black
constexpr Attribute kFrame = 0x0E;      // yellow on black
constexpr Attribute kDirectory = 0x0D;  // light magenta on black
constexpr Attribute kCounts = 0x0A;     // light green on black
constexpr Attribute kKeys = 0x0B;       // light cyan on black
constexpr Attribute kLetters = 0x03;    // cyan on black
constexpr Attribute kError = 0x8C;      // blinking light red on black
constexpr Attribute kConfirmFrame = 0x7B;
constexpr Attribute kDialog = 0x70;
constexpr Attribute kChangeFrame = 0x71;
constexpr Attribute kShell = 0x30;

// Main window: its place and the list inside it.
constexpr int kMainRow = 1;
constexpr int kMainCol = 14;
constexpr int kMainRows = 25;
constexpr int kMainCols = 54;
constexpr int kListRow = 6;
constexpr int kListCol = 2;
constexpr int kListRows = 15;

// Highest key code the screen reports (Shift-F12).
constexpr int kHighestKey = 3596;

// `text` in `width` columns; a longer text shows its end after "...", since
// the end of a path is what tells one place from another.
std::string Tail(std::string_view text, std::size_t width) {
  text = TrimRight(text);
  if (text.size() <= width) return std::string(text);
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

// Deletes the file `path` as DOS does for the operator: a file marked
// read-only (shown with R in the list) is refused with 5 "ACCESS DENIED"
// and stays. The host would let its owner delete it; DOS never does.
DosStatus DeleteAsDos(DosFs& dos, const std::string& path) {
  DosFileInfo info;
  if (dos.Stat(path, &info) && (info.attribute & kAttrReadOnly) != 0) {
    return dos.errors().Set(err::kAccessDenied);
  }
  TextFile doomed(dos, 1);
  doomed.set_name(path);
  return doomed.REMOVE();
}

// Keeps the caller's alert keys while the utility uses its own, and puts
// them back when it returns.
class AlertGuard {
 public:
  explicit AlertGuard(Screen& screen) : screen_(screen) {
    for (int key = 0; key <= kHighestKey; ++key) {
      if (!screen_.IsAlert(key)) continue;
      if (!ranges_.empty() && ranges_.back().second == key - 1) {
        ranges_.back().second = key;
      } else {
        ranges_.emplace_back(key, key);
      }
    }
  }
  ~AlertGuard() {
    screen_.ClearAlerts();
    for (const auto& [first, last] : ranges_) screen_.Alert(first, last);
  }
  AlertGuard(const AlertGuard&) = delete;
  AlertGuard& operator=(const AlertGuard&) = delete;

 private:
  Screen& screen_;
  std::vector<std::pair<int, int>> ranges_;
};

class DirUtility {
 public:
  DirUtility(DirUtilServices& services, std::string_view caption, SelOptions options)
      : s_(services),
        caption_(caption),
        options_(options),
        main_(services.screen, kMainRow, kMainCol, kMainRows, kMainCols, kMain, "DIRHLP"),
        form_(main_),
        area_(form_) {
    bar_field_ = form_.AddListBar(kListRow, kListCol, kListRows, kListRowWidth, bar_index_);
    page_.bar_field = static_cast<std::uint8_t>(bar_field_);
    page_.rows = kListRows;
    page_.width = kListRowWidth;
  }

  std::string Run();

 private:
  void DrawMain();
  // Reads the current directory and shows it; false when nothing at all
  // was found.
  bool Read();
  void DrawRows();
  void ShowError();
  bool Confirm(const std::string& target);
  std::optional<std::string> AskDirectory();
  std::optional<std::string> AskCommand();
  void Shell(const std::string& command);
  void UseListAlerts();

  // What one key did: whether the list paging runs after it, and whether
  // the utility ends.
  enum class After { kPage, kStraightBack, kEnd };
  After OnKey(int key);

  DirUtilServices& s_;
  std::string caption_;
  SelOptions options_;
  std::string entry_dir_;
  std::string result_;
  Window main_;
  Form form_;
  FormListArea area_;
  int bar_field_ = 0;
  int bar_index_ = 1;
  PageRecord page_;
  DirReading reading_;
};

void DirUtility::DrawMain() {
  main_.Fill(1, 1, kMainRows, kMainCols, kMain);
  main_.Frame(FrameStyle::kSingle, kFrame);
  main_.Divider(5, 1, kMainCols, FrameStyle::kSingle, kFrame);
  main_.Divider(21, 1, kMainCols, FrameStyle::kSingle, kFrame);
  main_.Write(2, 17, "DOS Directory Utilities");
  main_.Paint(3, 2, 1, kMainCols - 2, kDirectory);
  main_.Paint(4, 2, 1, kMainCols - 2, kCounts);
  main_.Paint(22, 2, 3, kMainCols - 2, kKeys);
  main_.WriteCentred(22, 2, kListRowWidth, caption_);
  main_.Write(23, 4, "DEL to Delete");
  main_.Write(23, 26, "CTRL-D to Change Dir/Drive");
  main_.Write(24, 4, "ESC to Exit");
  main_.Write(24, 29, "CTRL-X to Run a Command");
}

bool DirUtility::Read() {
  reading_ = ReadDirectory(s_.dos);
  main_.Blank(kListRow, kListCol, kListRows, kListRowWidth);
  main_.WriteCentred(3, 13, 30, Tail(s_.dos.CurrentPath(), 30));
  main_.Blank(4, 2, 1, kMainCols - 2);
  const std::string files = FormatCount(static_cast<std::uint64_t>(reading_.files()), 3);
  main_.Write(4, 3, files);
  main_.Write(4, 3 + static_cast<int>(files.size()) + 1, "files");
  main_.Write(4, 35, FormatCount(reading_.total_bytes, 11));
  main_.Write(4, 47, "bytes");
  page_.top = 1;
  page_.row = 1;
  page_.entries = static_cast<std::int32_t>(reading_.entries.size());
  bar_index_ = 1;
  return !reading_.entries.empty();
}

void DirUtility::DrawRows() {
  if (page_.last == 0) return;
  for (int r = page_.first; r <= page_.last; ++r) {
    const int row = kListRow + r - 1;
    main_.Blank(row, kListCol, 1, kListRowWidth);
    const std::int64_t index = static_cast<std::int64_t>(page_.top) + r - 2;
    if (index < 0 || index >= static_cast<std::int64_t>(reading_.entries.size())) continue;
    main_.Paint(row, kListCol, 1, kListRowWidth, kMain);
    main_.Write(row, kListCol, FormatListRow(reading_.entries[static_cast<std::size_t>(index)]));
    main_.Paint(row, kListCol + kAttrOffset, 1, kAttrWidth, kLetters);
  }
}

void DirUtility::ShowError() {
  Screen& screen = s_.screen;
  Window box(screen, 23, 14, 3, 54, kMain);
  box.Frame(FrameStyle::kSingle, kFrame);
  screen.Beep();
  box.WriteCentred(2, 2, 52, std::string(s_.dos.errors().ERROR()) + " - Press any key", kError);
  screen.ReadKey();
}

bool DirUtility::Confirm(const std::string& target) {
  Screen& screen = s_.screen;
  Window box(screen, 9, 25, 6, 35, kDialog);
  box.Frame(FrameStyle::kDouble, kConfirmFrame);
  box.Write(2, 10, " Deleting/Removing");
  box.Write(3, 2, Fit(Tail(target, 33), 33));
  box.Write(5, 8, "Press ENTER to Confirm");
  return screen.ReadKey() == kKeyEnter;
}

std::optional<std::string> DirUtility::AskDirectory() {
  Screen& screen = s_.screen;
  Window box(screen, 7, 11, 12, 60, kDialog, "MRHLP");
  box.Frame(FrameStyle::kDouble, kChangeFrame);
  box.Write(3, 4, "You can change to parent or subdirectories by pressing");
  box.Write(4, 4, "ENTER when viewing the DOS Directory table, or you can");
  box.Write(5, 4, "change to another drive by entering it below. If you");
  box.Write(6, 4, "wish, you can specify both a drive and a directory.");
  box.Write(7, 4, "Press ESC to return to the DOS Directory table without");
  box.Write(8, 4, "changing directories.");
  box.Write(10, 7, "Enter Directory name:", kChangeFrame);
  FixedText<32> name;
  Form form(box);
  form.AddText(10, 29, 26, kDialog, Bind(name),
               EntryOptions{.insert = false, .left_justify = true, .required = true});
  screen.ClearAlerts();
  form.ShowAll();
  form.Accept();
  if (screen.LastKey() == kKeyEsc) return std::nullopt;
  form.TakeAll();
  return std::string(name.trimmed());
}

std::optional<std::string> DirUtility::AskCommand() {
  Screen& screen = s_.screen;
  Window box(screen, 21, 14, 5, 54, kMain, "DOSHLP");
  box.Frame(FrameStyle::kSingle, kFrame);
  box.Paint(3, 6, 1, 48, kMain);
  // The line goes to COMSPEC when it is set and to the host's shell
  // otherwise, so the window names no system.
  box.Write(3, 10, "Command:");
  FixedText<32> command;
  Form form(box);
  form.AddText(3, 19, 32, kMain, Bind(command),
               EntryOptions{.insert = false, .left_justify = true, .required = true});
  screen.ClearAlerts();
  form.ShowAll();
  form.Accept();
  if (screen.LastKey() == kKeyEsc) return std::nullopt;
  form.TakeAll();
  return std::string(command.trimmed());
}

void DirUtility::Shell(const std::string& command) {
  Screen& screen = s_.screen;
  Window shell_screen(screen, kShell);
  shell_screen.Fill(1, 1, 1, kScreenCols, colour::kBar);
  shell_screen.Write(1, 34, "Shelling to DOS");
  shell_screen.Fill(25, 1, 1, kScreenCols, colour::kScreen);
  shell_screen.WriteCentred(25, 1, kScreenCols, command);
  screen.Refresh();
  screen.ClearAlerts();
  // The command runs exactly as the operator typed it: running it is what
  // was asked for.
  if (s_.escape != nullptr) {
    s_.escape->RunOutside([&] { s_.shell.Run(command); });
  } else {
    s_.shell.Run(command);
    screen.ReadKey();
  }
}

void DirUtility::UseListAlerts() {
  Screen& screen = s_.screen;
  screen.ClearAlerts();
  screen.Alert(kKeyCtrlS);
  screen.Alert(kKeyCtrlD);
  screen.Alert(kKeyCtrlX);
  screen.Alert(kKeyEsc);
  screen.Alert(kKeyDel);
  if (options_.directory) screen.Alert(kKeyCtrlEnter);
}

DirUtility::After DirUtility::OnKey(int key) {
  DosFs& dos = s_.dos;
  const std::int64_t index = static_cast<std::int64_t>(page_.top) + page_.row - 2;
  const DirTableEntry* entry =
      index >= 0 && index < static_cast<std::int64_t>(reading_.entries.size())
          ? &reading_.entries[static_cast<std::size_t>(index)]
          : nullptr;
  const std::string current = dos.CurrentPath();

  switch (key) {
    case kKeyEsc:
      return After::kEnd;

    case kKeyCtrlEnter:  // only an alert key when a directory may be chosen
      result_ = (current.ends_with('\\') ? current : current + "\\").substr(0, kSelPathWidth);
      return After::kEnd;

    case kKeyEnter:
      if (entry == nullptr) return After::kPage;
      if (entry->kind == EntryKind::kFile) {
        result_ = FilePath(current, *entry).substr(0, kSelPathWidth);
        return After::kEnd;
      }
      if (entry->kind == EntryKind::kParent) {
        dos.ChangePath(current + "\\..");
        if (!dos.errors().ok()) {
          ShowError();
          return After::kStraightBack;
        }
      } else {
        // A sub-directory that cannot be entered may have gone meanwhile:
        // after the error the directory is read again, so the list shows
        // what is there now.
        dos.ChangePath(DirectoryPath(current, *entry));
        if (!dos.errors().ok()) ShowError();
      }
      return Read() ? After::kPage : After::kEnd;

    case kKeyDel: {
      if (entry == nullptr) return After::kPage;
      const bool file = entry->kind == EntryKind::kFile;
      const std::string target = file ? FilePath(current, *entry) : DirectoryPath(current, *entry);
      if (Confirm(target)) {
        const DosStatus removed = file ? DeleteAsDos(dos, target) : dos.REMOVEDIR(target);
        if (!removed.ok()) {
          ShowError();
          return After::kStraightBack;
        }
      }
      return Read() ? After::kPage : After::kEnd;
    }

    case kKeyCtrlD: {
      const std::optional<std::string> typed = AskDirectory();
      if (!typed) return After::kStraightBack;
      dos.ChangePath(*typed);
      if (!dos.errors().ok()) dos.ChangePath(*typed + "\\");
      if (!dos.errors().ok()) {
        ShowError();
        return After::kStraightBack;
      }
      return Read() ? After::kPage : After::kEnd;
    }

    case kKeyCtrlX: {
      const std::optional<std::string> command = AskCommand();
      if (!command) return After::kStraightBack;
      if (const std::optional<CopyCommand> copy = ParseCopyCommand(*command)) {
        TextFile source(dos, 1);
        source.set_name(copy->source);
        if (source.COPY(copy->target).ok()) {
          DrawMain();
          return Read() ? After::kPage : After::kEnd;
        }
      }
      Shell(*command);
      // The command may have added, removed or renamed files here.
      return Read() ? After::kPage : After::kEnd;
    }

    default:
      return After::kPage;
  }
}

std::string DirUtility::Run() {
  entry_dir_ = s_.dos.CurrentPath();
  DrawMain();
  bool going = Read();
  if (going) SCROLLIT(page_, kKeyNone, area_);
  while (going) {
    DrawRows();
    UseListAlerts();
    bar_index_ = page_.row;
    form_.Select(bar_field_);
    form_.Accept();
    page_.row = static_cast<std::uint8_t>(bar_index_);
    const int key = s_.screen.LastKey();
    switch (OnKey(key)) {
      case After::kEnd:
        going = false;
        break;
      case After::kStraightBack:
        page_.last = 0;
        break;
      case After::kPage:
        SCROLLIT(page_, key, area_);
        bar_index_ = page_.row;
        break;
    }
  }
  s_.dos.ChangePath(entry_dir_);
  return result_;
}

}  // namespace

std::string SEL_FILE(DirUtilServices& services, std::string_view caption, SelOptions options) {
  AlertGuard keep_alerts(services.screen);
  DirUtility utility(services, caption, options);
  return utility.Run();
}

}  // namespace tidylist
