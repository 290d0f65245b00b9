// INTERACT: the waiting uploads one at a time, each with the description
// and the destination a batch run would give it: its FILE_ID.DIZ, else the
// entry a check listing holds for it. The operator accepts the entry
// (written by the batch engine's own entry writer, followed by FILE_NFO.DIZ
// for a description from a check listing), edits its lines first, or skips
// the file, which then waits for the next run.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/check_listing_lookup.h"
#include "batch/extraction.h"
#include "batch/run_session.h"
#include "batch/run_settings.h"
#include "batch/status_screen.h"
#include "batch/upload_gone.h"
#include "batch/upload_queue.h"
#include "config/config.h"
#include "dos/dos_fs.h"
#include "entries/entry_preview.h"
#include "entries/entry_writer.h"
#include "listing/dir_listing.h"
#include "menu/interactive.h"
#include "screen/form.h"
#include "screen/key_codes.h"
#include "text/text.h"

namespace tidylist {
namespace {

constexpr int kLineRows = 15;  // description lines the screen holds
constexpr int kFirstLineRow = 7;
constexpr int kLineCol = 18;
constexpr int kMessageRow = 23;

// The status lines of the writer and the extraction go to one screen row;
// the screen has no options line and no listing line.
class RowMessages : public StatusDisplay {
 public:
  explicit RowMessages(Window& window) : window_(window) {}
  /// The last message shown since the last call.
  std::string TakeLast() { return std::exchange(last_, {}); }

  void ScrollAndShow(std::string_view m) override { Show(m); }
  void Overwrite(std::string_view m) override { Show(m); }
  void ScrollUp() override {}
  void WriteRow22(std::string_view) override {}
  void SetOptionsLine(std::string_view) override {}
  void SetListingLine(std::string_view) override {}
  void RedisplayFields() override {}

 private:
  void Show(std::string_view m) {
    if (IsBlank(m)) return;
    window_.Fill(kMessageRow, 1, 1, 80, colour::kScreen);
    window_.Write(kMessageRow, 2, m.substr(0, 78));
    last_ = std::string(m);
  }
  Window& window_;
  std::string last_;
};

enum class Choice { kAccept, kSkip, kLeave };

// One waiting upload and the description a batch run would give it.
struct Waiting {
  CurrentFile file;
  DescLines lines;
  bool described = false;  // by its FILE_ID.DIZ
  bool no_diz = false;     // a run would look for it in the check listings
  std::string listing;     // the check listing that describes it, if any
  std::string message;     // what its first pass said last
};

class Interact {
 public:
  explicit Interact(MenuServices& m) : m_(m) {}
  // A line for the menu when nothing was waiting, else "".
  std::string Run();

 private:
  bool SetUp(Window& window);
  void FirstPass(Waiting& upload);
  void LookUpListings(std::vector<Waiting>& waiting);
  Choice Review(Window& window, Waiting& upload);
  void Write(Waiting& upload);

  MenuServices& m_;
  BatchSettings settings_;
  std::unique_ptr<RowMessages> messages_;
  // The same run a batch opens: its lock keeps a batch off the upload
  // directory while the operator works through it, and the other way round.
  std::unique_ptr<RunSession> session_;
  RunContext* ctx_ = nullptr;
};

bool Interact::SetUp(Window& window) {
  settings_ = ReadBatchSettings(m_.config);
  if (settings_.check_pattern.blank() || settings_.export_name.blank()) {
    m_.stop.Show("NO DEFAULT DIRECTORY SPECIFIED!");
    return false;
  }
  messages_ = std::make_unique<RowMessages>(window);
  session_ = std::make_unique<RunSession>(m_, settings_, *messages_);
  // Looking changes nothing: a missing export listing is made when the
  // first entry is written.
  session_->CreateExportOnFirstEntry();
  ctx_ = &session_->ctx();
  return session_->Open();
}

// What the first pass of a run does with the upload: its FILE_ID.DIZ, or a
// place among the uploads that the check listings may describe.
void Interact::FirstPass(Waiting& upload) {
  (void)messages_->TakeLast();  // said of an earlier upload
  if (ctx_->options.nodiz) {
    upload.no_diz = true;
    return;
  }
  // A preview changes nothing: the message files go in when the entry is
  // accepted.
  const DizOutcome outcome =
      ExtractFirstPass(*ctx_, upload.file, upload.lines, MessageFiles::kLater);
  // An upload held back by a failed write (reported) waits for the next run.
  upload.no_diz = outcome == DizOutcome::kNoDiz && !upload.file.held;
  upload.described = outcome != DizOutcome::kNoDiz && !upload.lines.empty();
  upload.message = messages_->TakeLast();
}

// Which uploads the check listings describe depends on all the uploads
// without a FILE_ID.DIZ at once (with skip-extension on, siblings compete
// for an entry), so the listings are searched for all of them together,
// after the first pass over every upload.
void Interact::LookUpListings(std::vector<Waiting>& waiting) {
  std::vector<Upload> no_diz;
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    FirstPass(waiting[i]);
    if (!waiting[i].no_diz) continue;
    no_diz.push_back(waiting[i].file.upload);
    at.push_back(i);
  }
  if (no_diz.empty()) return;
  messages_->ScrollAndShow("Checking for descriptions in the check listings");
  auto found = LookUpCheckListings(m_.dos, ctx_->options, session_->listings(), no_diz);
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (!found[k]) continue;
    Waiting& upload = waiting[at[k]];
    upload.file = found[k]->file;
    upload.lines = std::move(found[k]->lines);
    upload.listing = std::move(found[k]->listing);
  }
}

// As the batch writes it: nothing for an upload that has gone meanwhile;
// the message files go into the archive first (as the batch's first pass
// adds them), and an entry from a check listing gives it its FILE_NFO.DIZ.
void Interact::Write(Waiting& upload) {
  if (UploadGone(*ctx_, upload.file.upload)) return;
  if (!ctx_->options.nodiz) (void)AddMessageFiles(*ctx_, upload.file);
  WriteEntry(*ctx_, upload.file, upload.lines, !upload.listing.empty());
}

Choice Interact::Review(Window& window, Waiting& upload) {
  CurrentFile& file = upload.file;
  DescLines& lines = upload.lines;
  const EntryPreview preview = PreviewEntry(*ctx_, file, lines);
  window.Fill(3, 1, 18, 80, colour::kScreen);
  // Row 23 speaks of the upload on the screen: what its first pass said,
  // not what writing the one before it said.
  window.Fill(kMessageRow, 1, 1, 80, colour::kScreen);
  messages_->Overwrite(upload.message);
  window.Write(3, 2, "File:   " + FirstLine(file, ""));
  window.Write(4, 2, "Goes to: " + preview.listing);
  if (!preview.directory.empty()) {
    window.Write(5, 2, "File to: " + preview.directory);
  }
  if (!upload.described && upload.listing.empty()) {
    window.Write(5, 2, "No FILE_ID.DIZ: type a description, or skip the file for the next run");
  }
  window.Write(kFirstLineRow - 1, kLineCol, "Description:");
  if (!upload.listing.empty()) {
    constexpr int kFromCol = kLineCol + 13;
    window.Write(kFirstLineRow - 1, kFromCol,
                 Fit("from " + upload.listing, std::size_t{80 - kFromCol + 1}));
  }

  std::vector<std::string> texts(kLineRows);
  for (std::size_t i = 0; i < preview.lines.size() && i < texts.size(); ++i) {
    texts[i] = preview.lines[i].str();
  }
  const std::vector<std::string> shown = texts;
  Form form(window);
  for (int i = 0; i < kLineRows; ++i) {
    form.AddText(kFirstLineRow + i, kLineCol, static_cast<int>(kDescWidth), colour::kMenuItem,
                 Bind(texts[static_cast<std::size_t>(i)]));
  }
  const int kLast = form.AddInvisible();
  form.ShowAll();

  for (;;) {
    m_.screen.ClearAlerts();
    m_.screen.Alert(kKeyCtrlEsc);
    m_.screen.Alert(kKeyCtrlEnter);
    m_.screen.Alert(kKeyCtrlS);
    m_.screen.ClearLastKey();
    form.Accept();
    const int key = m_.screen.LastKey();
    if (key == kKeyCtrlEsc) return Choice::kLeave;
    if (key == kKeyCtrlS) return Choice::kSkip;
    if (form.Field() == 1 && key == kKeyEsc) return Choice::kLeave;
    if (key != kKeyCtrlEnter && form.Field() != kLast) continue;
    form.TakeAll();
    bool edited = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      edited = edited || TrimRight(texts[i]) != TrimRight(shown[i]);
    }
    if (edited) {  // the operator's lines go through the same writer
      lines.clear();
      for (const std::string& t : texts) lines.push_back(DescLine(t));
      while (!lines.empty() && lines.back().blank()) lines.pop_back();
    }
    if (lines.empty()) return Choice::kSkip;
    return Choice::kAccept;
  }
}

std::string Interact::Run() {
  Window window(m_.screen, colour::kScreen, "INTERACT");
  window.Fill(1, 1, 1, 80, colour::kBar);
  window.Write(1, 30, "Interactive Processing", colour::kBar);
  window.Write(22, 2,
               "F10/Ctrl-Enter (or Enter on the last line) writes the entry; Ctrl-S skips it");
  window.Fill(25, 1, 1, 80, colour::kBar);
  window.Write(25, 2, "Esc: back a line (on the first line: leave)  F12/Ctrl-Esc: leave  F1: help",
               colour::kBar);
  window.HideCursor();

  std::string note;
  if (SetUp(window)) {
    UploadQueue& uploads = session_->uploads();
    std::vector<Waiting> waiting;
    waiting.reserve(uploads.size());
    while (!uploads.empty()) {
      Waiting& upload = waiting.emplace_back();
      upload.file.upload = uploads.TakeFirst();
      upload.file.size_date =
          SizeDateField(upload.file.upload.size, EntryDate(ctx_->options, upload.file.upload));
    }
    if (waiting.empty()) {
      note = "Interactive Processing: nothing is waiting in " +
             std::string(settings_.upload_dir.trimmed()) + ", every upload there is listed";
    }
    // Without check listings each archive is opened only when its turn comes.
    const bool look_up = !session_->listings().empty();
    if (look_up) LookUpListings(waiting);
    for (Waiting& upload : waiting) {
      if (!look_up) FirstPass(upload);
      if (upload.file.held) continue;
      const Choice choice = Review(window, upload);
      if (choice == Choice::kLeave) break;
      if (choice == Choice::kAccept) Write(upload);
    }
  } else if (ctx_ != nullptr && ctx_->summary.no_uploads) {
    note = "Interactive Processing: nothing is waiting in " +
           std::string(settings_.upload_dir.trimmed()) + ", which holds no uploads";
  }
  if (session_) session_->Close();
  return note;
}

}  // namespace

std::string INTERACT(MenuServices& services) {
  Interact interact(services);
  return interact.Run();
}

}  // namespace tidylist
