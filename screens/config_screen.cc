// CONFIG: the sixteen settings of TIDYLIST.INI on one screen, each with
// the value a run reads and what it does; the operator edits and saves.
#include <array>
#include <string>
#include <vector>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/file_replace.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "screens/ini_rewrite.h"
#include "screens/interactive.h"
#include "text/text.h"

namespace tidylist {
namespace {

// Lets the operator edit sixteen settings in a form and writes back just the ones that differ.
// CONFIG makes one ConfigScreen per call; Run reads the values into shown_ and values_, binds the
// fields to values_ and loops on the form's keys. F2 goes through Pick, which puts a path into the
// field. Saving takes the form into values_, then Save compares them with shown_ and rewrites the
// file, with a backup name, through the dos services. Errors are read from the shared ErrorState
// and appear on the message row.
constexpr int kFirstRow = 4;
constexpr int kValueCol = 10;
constexpr int kValueWidth = 46;
constexpr int kWhatCol = 58;
constexpr int kMessageRow = 23;
constexpr int kKeyF2 = FunctionKey(2);

// The key serves three times: as the label, for the look-up in the configuration and as the key of
// the edit. The explanation has columns 58 to 80, 23 characters, which "Files added to archives"
// fills; it also ends Pick's "Choose " title.
struct Setting {
  const char* key;
  const char* what;
  bool path;  // picked with the directory utility on F2
};

// Order matters: Pick knows the upload directory as index 0 and the check pattern as index 1.
// Entry i stands on row 4 + i, so the sixteen take rows 4 to 19, above the help text on row 21.
constexpr std::array<Setting, 16> kSettings{{
    {"D", "Upload directory", true},
    {"I", "Check listings (wild)", true},
    {"E", "Export listing", true},
    {"S", "Key-word moves Y/N", false},
    {"R", "Recheck ** entries Y/N", false},
    {"DIZ", "Add FILE_NFO.DIZ Y/N", false},
    {"MSG", "Files added to archives", false},
    {"SPEC", "Last FILE_NFO.DIZ line", false},
    {"LIMIT", "Most description lines", false},
    {"FILTER", "Clean-up (OFF: none)", false},
    {"GONE", "Words removed, ~ apart", false},
    {"SKIPEXT", "Match without ext. Y/N", false},
    {"DATE", "R: file's own date", false},
    {"README", "YES: try README files", false},
    {"NODIZ", "YES: run no archiver", false},
    {"ISO", "9: ISO 9660 names", false},
}};

// The backup name: the configuration file's name with extension BAK.
std::string BackupName(std::string_view ini) {
  const std::size_t slash = ini.rfind('\\');
  // A dot counts as the extension's only after the last backslash: "C:\BBS.V2\TIDY" has its dot at
  // 6 and its slash at 9, so it becomes "C:\BBS.V2\TIDY.BAK".
  const std::size_t dot = ini.rfind('.');
  const std::size_t stem =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)
          ? dot
          : ini.size();
  return std::string(ini.substr(0, stem)) + ".BAK";
}

// The directory part of a full DOS path ("C:\BBS\UP\X.ZIP" -> "C:\BBS\UP",
// "C:\X.ZIP" -> "C:\").
std::string DirectoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string_view::npos) return std::string(path);
  // A root keeps its backslash, because "C:" alone would mean the drive's current directory in
  // DOS.
  if (slash == 2 && path.size() > 1 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}

std::string NamePart(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class ConfigScreen {
 public:
  explicit ConfigScreen(MenuServices& m) : m_(m) {}
  void Run();

 private:
  bool Save();
  // Valid after form.TakeAll(): values_ starts with the full value, so a 60-character one would
  // differ from its first 46 until the field's text is taken. Trailing blanks never count as a
  // change.
  bool Changed(std::size_t i) const {
    // A value wider than its field counts as unchanged while the field
    // still shows its beginning.
    return TrimRight(values_[i]) != TrimRight(std::string_view(shown_[i]).substr(0, kValueWidth));
  }
  void Pick(std::size_t index, Form& form, int field);
  void Message(std::string_view text);

  MenuServices& m_;
  Window* window_ = nullptr;
  std::array<std::string, kSettings.size()> shown_;   // value as read
  std::array<std::string, kSettings.size()> values_;  // the fields' variables
};

// Clears columns 2 to 79 first, so a short message leaves no tail of a longer one. Needs window_,
// which is set only while Run is active.
void ConfigScreen::Message(std::string_view text) {
  window_->Fill(kMessageRow, 2, 1, 78, colour::kScreen);
  window_->Write(kMessageRow, 2, text.substr(0, 78), colour::kScreen);
}

bool ConfigScreen::Save() {
  std::vector<IniEdit> edits;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (Changed(i)) {
      edits.push_back({kSettings[i].key, std::string(TrimRight(values_[i]))});
    }
  }
  // Without edits nothing is written, so the backup is left alone too, and the screen closes as
  // after a save.
  if (edits.empty()) return true;
  std::string old_text;
  // A missing configuration file is no failure: the edits then go into a new one. Other read
  // errors stop here, before the replacement could drop settings that were not read.
  if (!ReadFileBytes(m_.dos, m_.ini_dos_path, &old_text) &&
      m_.errors.ERRORCODE() != err::kFileNotFound) {
    Message("Error: " + std::string(m_.errors.ERROR()) + " reading " + m_.ini_dos_path);
    return false;
  }
  ReplaceFileKeepingBackup(m_.dos, m_.ini_dos_path, BackupName(m_.ini_dos_path),
                           RewriteIni(old_text, edits));
  if (!m_.errors.ok()) {
    Message("Error: " + std::string(m_.errors.ERROR()) + " writing " + m_.ini_dos_path);
    return false;
  }
  return true;
}

void ConfigScreen::Pick(std::size_t index, Form& form, int field) {
  if (!kSettings[index].path || !m_.select_file) {
    m_.screen.Beep();
    return;
  }
  // Start the utility where the value points, when that directory exists.
  const std::string before = m_.dos.CurrentPath();
  // Copied before the directory utility runs, since the wildcard name is taken from it afterwards.
  const std::string current(TrimRight(form.FieldText(field)));
  const std::string start = index == 0 ? current : DirectoryPart(current);
  if (!start.empty()) {
    DosFileInfo info;
    if (m_.dos.Stat(start, &info) && info.is_dir) m_.dos.ChangePath(start);
  }
  const std::string chosen = m_.select_file(std::string("Choose ") + kSettings[index].what);
  // Restored before the test for an empty choice, so that a cancelled pick also leaves the current
  // directory as it was.
  m_.dos.ChangePath(before);
  if (chosen.empty()) return;
  std::string value = chosen;
  if (index == 0) {
    value = DirectoryPart(chosen);  // the upload directory of the chosen file
  } else if (index == 1) {
    // A check pattern keeps its wildcard name in the chosen directory.
    const std::string name = NamePart(current);
    // With "C:\BBS\*.LST" in the field and "D:\NEW\A.TXT" chosen, the value becomes
    // "D:\NEW\*.LST". Without a wildcard in the old name the chosen file's full path is used.
    if (name.find_first_of("*?") != std::string::npos) {
      std::string dir = DirectoryPart(chosen);
      if (dir.back() != '\\') dir += '\\';
      value = dir + name;
    }
  }
  form.SetFieldText(field, value);
}

void ConfigScreen::Run() {
  Screen& screen = m_.screen;
  Window window(screen, colour::kScreen, "CONFIG");
  window_ = &window;
  window.Fill(1, 1, 1, 80, colour::kBar);
  window.Write(1, 26, "Configuration File Maintenance", colour::kBar);
  window.Write(2, 2, "File: " + m_.ini_dos_path);
  window.Write(3, 2, "Key");
  window.Write(3, kValueCol, "Value as a run reads it");
  window.Write(3, kWhatCol, "What it does");
  window.Write(21, 2, "F2 picks a path (D, I, E) with the directory utility");
  window.Write(22, 2, "Enter on the last line or Ctrl-Enter saves; Esc leaves");
  window.Fill(25, 1, 1, 80, colour::kBar);
  window.HideCursor();

  Form form(window);
  // The invisible fields enclose the settings: Esc arriving at this one asks to leave, and
  // reaching kSave after the last setting saves.
  const int kFirst = form.AddInvisible();
  std::array<int, kSettings.size()> fields{};
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const int row = kFirstRow + static_cast<int>(i);
    shown_[i] = m_.config.COMMAND(kSettings[i].key);
    values_[i] = shown_[i];
    window.Write(row, 2, kSettings[i].key);
    window.Write(row, kWhatCol, kSettings[i].what);
    fields[i] = form.AddText(row, kValueCol, kValueWidth, colour::kMenuItem, Bind(values_[i]));
    // The mark stands in column 56, right after the field's 46 columns from 10, and clear of the
    // explanation at 58.
    if (shown_[i].size() > static_cast<std::size_t>(kValueWidth)) {
      window.Write(row, kValueCol + kValueWidth, "+");  // more than shown
    }
  }
  const int kSave = form.AddInvisible();
  form.ShowAll();
  bool warned = false;

  for (;;) {
    screen.ClearAlerts();
    screen.Alert(kKeyCtrlEsc);
    screen.Alert(kKeyCtrlEnter);
    screen.Alert(kKeyF2);
    // Forgets the key of the previous pass; an old Esc could otherwise be read again at kFirst and
    // leave the screen.
    screen.ClearLastKey();
    form.Accept();
    const int key = screen.LastKey();
    const int field = form.Field();
    // Leaves at once, without the warning about unsaved changes that Esc gives.
    if (key == kKeyCtrlEsc) break;
    if (key == kKeyF2) {
      for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (fields[i] == field) Pick(i, form, field);
      }
      continue;
    }
    if (key == kKeyCtrlEnter || field == kSave) {
      // Save reads values_, not the form, so the fields must be taken first. After a failed save
      // the loop goes on with the edits intact, for another try.
      form.TakeAll();
      if (Save()) break;
      form.Select(fields[0]);
      continue;
    }
    if (field == kFirst && key == kKeyEsc) {
      form.TakeAll();
      bool changed = false;
      for (std::size_t i = 0; i < kSettings.size(); ++i) {
        changed = changed || Changed(i);
      }
      // The first Esc with changes only warns; warned then stays set until Run ends, so the next
      // one leaves.
      if (!changed || warned) break;
      warned = true;
      Message("Changes not saved: Esc again leaves without them, Ctrl-Enter saves");
      form.Select(fields[0]);
    }
  }
  window_ = nullptr;
}

}  // namespace

void CONFIG(MenuServices& services) {
  ConfigScreen screen(services);
  screen.Run();
}

}  // namespace tidylist
