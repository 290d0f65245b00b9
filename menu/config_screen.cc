// CONFIG: the twenty settings of TIDYLIST.INI on one screen, each with
// the value a run reads and what it does; the operator edits and saves.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "dos/dos_fs.h"
#include "dos/file_replace.h"
#include "menu/ini_rewrite.h"
#include "menu/interactive.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr int kFirstRow = 3;
constexpr int kValueCol = 10;
constexpr int kValueWidth = 46;
constexpr int kWhatCol = 58;
constexpr int kMessageRow = 23;
constexpr int kWarningRow = 24;
constexpr int kKeyF2 = FunctionKey(2);
constexpr int kKeyF3 = FunctionKey(3);

struct Setting {
  const char* key;
  const char* what;
  bool path;           // picked with the directory utility on F2
  std::size_t length;  // most characters a run takes (0: all a lookup reads)
};

// The lengths are those of the fields a run stores the values in: a run
// cuts a longer value without a word, so the screen never saves one.
constexpr std::array<Setting, 20> kSettings{{
    {"D", "Upload directory", true, 60},
    {"I", "Check listings (wild)", true, 64},
    {"E", "Export listing", true, 64},
    {"S", "Key-word moves Y/N", false, 0},
    {"R", "Recheck ** entries Y/N", false, 0},
    {"DIZ", "Add FILE_NFO.DIZ Y/N", false, 0},
    {"MSG", "Files added to archives", false, 60},
    {"SPEC", "Last FILE_NFO.DIZ line", false, 46},
    {"LIMIT", "Most description lines", false, 0},
    {"FILTER", "Clean-up (OFF: none)", false, 0},
    {"GONE", "Words removed, ~ apart", false, 81},
    {"SKIPEXT", "Match without ext. Y/N", false, 0},
    {"DATE", "R: file's own date", false, 0},
    {"README", "YES: try README files", false, 0},
    {"NODIZ", "YES: run no archiver", false, 0},
    {"ISO", "9: ISO 9660 names", false, 0},
    {"TEST", "YES: test archives", false, 0},
    {"DUPES", "YES: hold duplicates", false, 0},
    {"SDI", "YES: read DESC.SDI too", false, 0},
    {"HOLD", "Damaged, duplicates", true, 60},
}};

// The settings whose path is a directory: F2 takes the directory of the
// file chosen.
bool TakesDirectory(const Setting& s) {
  return std::string_view(s.key) == "D" || std::string_view(s.key) == "HOLD";
}

// The most a lookup returns for `key`: the rest of a line after "KEY=".
std::size_t LookupRoom(const Setting& s) {
  return kConfigRecordWidth - 1 - std::string_view(s.key).size();
}

// The most characters of the setting's value that a run uses.
std::size_t RunLength(const Setting& s) { return s.length != 0 ? s.length : LookupRoom(s); }

// The backup name: the configuration file's name with extension BAK.
std::string BackupName(std::string_view ini) {
  const std::size_t slash = ini.rfind('\\');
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
  if (slash == 2 && path.size() > 1 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}

// The directory `dir` names (a final "\" aside), or the nearest one on its
// way that is there; "" when none is.
std::string OpeningDirectory(DosFs& dos, std::string dir) {
  const int saved = dos.errors().ERRORCODE();
  std::string found;
  while (!dir.empty()) {
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    DosFileInfo info;
    if (dos.Stat(dir, &info) && info.is_dir) {
      found = dir;
      break;
    }
    const std::string parent = DirectoryPart(dir);
    if (parent == dir) break;
    dir = parent;
  }
  dos.errors().Set(saved);
  return found;
}

std::string NamePart(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class ConfigScreen {
 public:
  explicit ConfigScreen(MenuServices& m) : m_(m) {}
  // What became of the file ("" when left without saving).
  std::string Run();

 private:
  // Saves the changed settings; `*saved` says what became of the file.
  bool Save(std::string* saved);
  bool Changed(std::size_t i) const { return TrimRight(values_[i]) != shown_[i]; }
  // The refusal of a changed value that a run would cut, or nullopt.
  std::optional<std::string> Refusal(std::size_t i) const;
  // The first changed setting a run would cut, after showing why; nullopt
  // when every change fits.
  std::optional<std::size_t> FirstRefused();
  void Pick(std::size_t index, Form& form, int field);
  void Message(std::string_view text);
  void ShowWarningLine();
  void ListWarnings();

  MenuServices& m_;
  Window* window_ = nullptr;
  std::array<std::string, kSettings.size()> shown_;   // value as read
  std::array<std::string, kSettings.size()> values_;  // the fields' variables
  std::vector<std::string> warnings_;  // what the file says that a run reads otherwise
};

// Row 24 names what in the file switches a setting off without a word, as a
// run's log does: one warning whole, several by their count (F3 lists them).
void ConfigScreen::ShowWarningLine() {
  window_->Fill(kWarningRow, 2, 1, 78, colour::kScreen);
  if (warnings_.empty()) return;
  const std::string text = warnings_.size() == 1
                               ? warnings_.front()
                               : std::to_string(warnings_.size()) +
                                     " lines of the file read otherwise than they may " +
                                     "mean: F3 lists them";
  window_->Write(kWarningRow, 2, Fit(text, 78), colour::kScreen);
}

void ConfigScreen::ListWarnings() {
  if (warnings_.empty()) {
    m_.screen.Beep();
    return;
  }
  constexpr int kRows = 20;
  Window list(m_.screen, 3, 1, kRows, 80, colour::kBar);
  list.Frame(FrameStyle::kDouble, colour::kBar);
  list.Write(1, 3, " " + std::string(NamePart(m_.ini_dos_path)) + " ", colour::kBar);
  int row = 3;
  for (const std::string& warning : warnings_) {
    if (row > kRows - 3) break;
    list.Write(row++, 3, Fit(warning, 76));
  }
  list.WriteCentred(kRows - 1, 2, 78, "Press any key");
  list.HideCursor();
  m_.screen.ReadKey();
}

void ConfigScreen::Message(std::string_view text) {
  window_->Fill(kMessageRow, 2, 1, 78, colour::kScreen);
  window_->Write(kMessageRow, 2, text.substr(0, 78), colour::kScreen);
}

std::optional<std::string> ConfigScreen::Refusal(std::size_t i) const {
  const std::size_t size = TrimRight(values_[i]).size();
  const std::size_t most = RunLength(kSettings[i]);
  if (!Changed(i) || size <= most) return std::nullopt;
  return std::string(kSettings[i].key) + " takes at most " + std::to_string(most) +
         " characters; this value has " + std::to_string(size) + ": shorten it";
}

std::optional<std::size_t> ConfigScreen::FirstRefused() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (const std::optional<std::string> why = Refusal(i)) {
      Message(*why);
      m_.screen.Beep();
      return i;
    }
  }
  return std::nullopt;
}

bool ConfigScreen::Save(std::string* saved) {
  std::vector<IniEdit> edits;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (Changed(i)) {
      edits.push_back({kSettings[i].key, std::string(TrimRight(values_[i]))});
    }
  }
  if (edits.empty()) {
    *saved = "Nothing changed: " + m_.ini_dos_path + " is as it was";
    return true;
  }
  std::string old_text;
  const bool had_file = ReadFileBytes(m_.dos, m_.ini_dos_path, &old_text);
  if (!had_file && m_.errors.ERRORCODE() != err::kFileNotFound) {
    Message("Error: " + std::string(m_.errors.ERROR()) + " reading " + m_.ini_dos_path);
    return false;
  }
  ReplaceFileKeepingBackup(m_.dos, m_.ini_dos_path, BackupName(m_.ini_dos_path),
                           RewriteIni(old_text, edits));
  if (!m_.errors.ok()) {
    Message("Error: " + std::string(m_.errors.ERROR()) + " writing " + m_.ini_dos_path);
    return false;
  }
  *saved = "Saved " + m_.ini_dos_path;
  if (had_file) *saved += " (previous in " + NamePart(BackupName(m_.ini_dos_path)) + ")";
  return true;
}

void ConfigScreen::Pick(std::size_t index, Form& form, int field) {
  if (!kSettings[index].path || !m_.select_file) {
    m_.screen.Beep();
    return;
  }
  // Start the utility where the value points: its directory, or the
  // nearest one on the way that is there.
  const std::string before = m_.dos.CurrentPath();
  const std::string current(TrimRight(form.FieldText(field)));
  const bool directory = TakesDirectory(kSettings[index]);
  const std::string start = OpeningDirectory(m_.dos, directory ? current : DirectoryPart(current));
  if (!start.empty()) m_.dos.ChangePath(start);
  // A directory setting takes the directory shown (F10), empty or not, or
  // the directory of a file chosen in it.
  const std::string caption = std::string("Choose ") + kSettings[index].what;
  const std::string chosen =
      Upper(m_.select_file(directory ? caption + " (F10: the one shown)" : caption, directory));
  m_.dos.ChangePath(before);
  if (chosen.empty()) return;
  std::string value = chosen;
  if (TakesDirectory(kSettings[index])) {
    value = DirectoryPart(chosen);  // the directory of the chosen file
  } else if (index == 1) {
    // A check pattern keeps its wildcard name in the chosen directory.
    const std::string name = NamePart(current);
    if (name.find_first_of("*?") != std::string::npos) {
      std::string dir = DirectoryPart(chosen);
      if (dir.back() != '\\') dir += '\\';
      value = dir + name;
    }
  }
  const std::size_t most = RunLength(kSettings[index]);
  if (value.size() > most) {
    Message("The path picked has " + std::to_string(value.size()) + " characters; " +
            kSettings[index].key + " takes at most " + std::to_string(most));
    m_.screen.Beep();
    return;
  }
  form.SetFieldText(field, value);
}

std::string ConfigScreen::Run() {
  Screen& screen = m_.screen;
  Window window(screen, colour::kScreen, "CONFIG");
  window_ = &window;
  window.Fill(1, 1, 1, 80, colour::kBar);
  window.Write(1, 26, "Configuration File Maintenance", colour::kBar);
  // The twenty settings take rows 3 to 22: the file's name and the
  // column head share row 2, the keys' hints the bottom bar.
  window.Write(2, 2, Fit("File: " + m_.ini_dos_path, kWhatCol - 3));
  window.Write(2, kWhatCol, "What it does");
  window.Fill(25, 1, 1, 80, colour::kBar);
  window.Write(25, 2, "F1 help  F2 pick a path  F10/Ctrl-Enter save  Esc back  F12/Ctrl-Esc quit",
               colour::kBar);
  window.HideCursor();

  Form form(window);
  const int kFirst = form.AddInvisible();
  std::array<int, kSettings.size()> fields{};
  std::string note;  // a value in the file that a run cuts
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    const int row = kFirstRow + static_cast<int>(i);
    shown_[i] = m_.config.COMMAND(setting.key);
    values_[i] = shown_[i];
    window.Write(row, 2, setting.key);
    window.Write(row, kWhatCol, setting.what);
    // The field holds every character a lookup can return, so that no
    // value is cut on the screen; the column after it marks more.
    fields[i] = form.AddText(row, kValueCol, kValueWidth, colour::kMenuItem, Bind(values_[i]),
                             {.length = static_cast<int>(LookupRoom(setting)), .upper = true});
    if (note.empty() && shown_[i].size() > RunLength(setting)) {
      note = std::string(setting.key) + " holds " + std::to_string(shown_[i].size()) +
             " characters; a run reads only the first " + std::to_string(RunLength(setting));
    }
  }
  const int kSave = form.AddInvisible();
  form.ShowAll();
  if (!note.empty()) Message(note);
  warnings_ = m_.config.Warnings();
  ShowWarningLine();
  bool warned = false;
  std::string saved;

  for (;;) {
    screen.ClearAlerts();
    screen.Alert(kKeyCtrlEsc);
    screen.Alert(kKeyCtrlEnter);
    screen.Alert(kKeyF2);
    screen.Alert(kKeyF3);
    screen.ClearLastKey();
    form.Accept();
    const int key = screen.LastKey();
    const int field = form.Field();
    if (key != kKeyNone) Message("");  // a message answers the keys before this one
    if (key == kKeyCtrlEsc) break;
    if (key == kKeyF3) {
      ListWarnings();
      continue;
    }
    if (key == kKeyF2) {
      for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (fields[i] == field) Pick(i, form, field);
      }
      continue;
    }
    if (key == kKeyCtrlEnter || field == kSave) {
      form.TakeAll();
      if (const std::optional<std::size_t> refused = FirstRefused()) {
        form.Select(fields[*refused]);
        continue;
      }
      if (Save(&saved)) break;
      form.Select(fields[0]);
      continue;
    }
    // A changed value that a run would cut is not taken: the field stays.
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
      if (fields[i] != field || key == kKeyEsc) continue;
      if (const std::optional<std::string> why = Refusal(i)) {
        Message(*why);
        screen.Beep();
        form.Select(field);
      }
    }
    if (field == kFirst && key == kKeyEsc) {
      form.TakeAll();
      bool changed = false;
      for (std::size_t i = 0; i < kSettings.size(); ++i) {
        changed = changed || Changed(i);
      }
      if (!changed || warned) break;
      warned = true;
      Message("Changes not saved: Esc again leaves without them, F10 (Ctrl-Enter) saves");
      form.Select(fields[0]);
    }
  }
  window_ = nullptr;
  return saved;
}

}  // namespace

std::string CONFIG(MenuServices& services) {
  ConfigScreen screen(services);
  return screen.Run();
}

}  // namespace tidylist
