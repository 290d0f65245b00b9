// One run over the upload directory, as the batch run and interactive
// processing both open it: everything a run must hold or settle before it
// touches an upload, and put back when it ends.
#ifndef TIDYLIST_BATCH_RUN_SESSION_H_
#define TIDYLIST_BATCH_RUN_SESSION_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/status_screen.h"
#include "batch/upload_queue.h"
#include "dos/dos_fs.h"
#include "dos/text_file.h"
#include "entries/entry_batch.h"
#include "exec/scratch_directory.h"
#include "run/run_context.h"
#include "run/run_lock.h"
#include "screen/stop_box.h"

namespace tidylist {

class ContentIndex;
class DuplicateCheck;

class RunSession {
 public:
  /// `display` shows the run's options line and messages; it must outlive
  /// the session. Nothing is touched before Open().
  RunSession(const RunServices& services, const BatchSettings& settings, StatusDisplay& display);
  /// Close() when it was not called.
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  /// Opens the run: reads its options (shown as the options line), makes
  /// the upload directory current, takes the run lock of the upload
  /// directory, opens the content index (DUPES=YES), finishes a key-word move that a killed run
  /// left half done, lists the check listings and the uploads, drops the uploads that the export
  /// listing names already, makes the scratch directory (removing those of runs that died) and
  /// opens the export listing for appending. False after a stop message when the run cannot go on
  /// (the upload directory cannot be reached, another run holds the lock or it cannot be taken, no
  /// uploads, no export listing, no scratch directory where archives must be opened); no upload or
  /// listing has been changed then.
  ///
  /// Every stop message shown through the run's context, here or later in
  /// the run, counts as a failure in the summary, except that another run
  /// is busy (that run does the work) and that the upload directory holds
  /// no uploads ("NO FILES FOUND IN ..."; the summary's `no_uploads`).
  ///
  /// In a dry run (DosFs::dry_run) the options line starts with "DryRun";
  /// the lock is only looked at (another run holding it stops the run as
  /// ever, but no lock file is made and none is held), the moves a killed
  /// run left are settled in the overlay only ("Would finish moving ..."),
  /// and the scratch directories and partial copies of other runs stay.
  [[nodiscard]] bool Open();

  /// Before Open(): a missing export listing is not created by Open() but
  /// by the entry writer, when the first entry is written (interactive
  /// processing, where the operator may leave without accepting any).
  void CreateExportOnFirstEntry() { create_export_late_ = true; }
  /// Before Open(): the entries and moves of the run are carried out
  /// `capacity` uploads at a time (entries/entry_batch.h), not each as it
  /// is handed over: for a run without a terminal, whose log tells each
  /// upload's outcome once its batch has settled.
  void BatchUploads(std::size_t capacity) { batch_capacity_ = capacity; }

  /// Ends the run: closes the export listing, removes the scratch
  /// directory, drops the lock and makes the start directory current again.
  /// Harmless when called twice.
  void Close();

  /// The run's context; its summary counts what the run did.
  RunContext& ctx() { return ctx_; }
  /// The display the run's steps show their messages on.
  StatusDisplay& display() { return shown_; }
  /// UPLOAD_QUEUE: the uploads waiting to be listed, once Open() succeeded.
  UploadQueue& uploads() { return uploads_; }
  /// LISTING_QUEUE: the check listings, in search order.
  const std::vector<std::string>& listings() const { return listings_; }

 private:
  // Counts the stop messages of the run.
  class CountingStopBox : public StopBox {
   public:
    explicit CountingStopBox(StopBox& inner) : inner_(inner) {}
    void Show(std::string_view message) override {
      ++shown_;
      inner_.Show(message);
    }
    void ShowWithDetail(std::string_view message, std::string_view detail) override {
      ++shown_;
      inner_.ShowWithDetail(message, detail);
    }
    void ShowBecause(std::string_view message, std::string_view reason) override {
      ++shown_;
      inner_.ShowBecause(message, reason);
    }
    bool interactive() const override { return inner_.interactive(); }
    int shown() const { return shown_; }

   private:
    StopBox& inner_;
    int shown_ = 0;
  };

  bool PreScanExport();
  bool MakeScratch();
  void OpenDuplicateCheck();

  const BatchSettings& settings_;
  StatusDisplay& display_;
  // What the steps of the run show, each in its place among the reports of
  // the uploads whose batch has not settled.
  LoggedDisplay shown_;
  StopBox& operator_stop_;  // the stop box the run was opened with
  CountingStopBox stop_;
  TextFile export_;
  RunContext ctx_;
  ScratchDirectory scratch_;
  std::string start_dir_;
  std::vector<std::string> listings_;
  UploadQueue uploads_;
  RunLock lock_;
  // Each directory the run reaches is resolved once, from Open to Close.
  std::optional<DosFs::DirectoryHold> directories_;
  std::unique_ptr<ContentIndex> content_;       // DUPES=YES
  std::unique_ptr<DuplicateCheck> duplicates_;  // over content_
  bool open_ = false;
  bool create_export_late_ = false;
  std::size_t batch_capacity_ = 1;
  std::unique_ptr<EntryBatch> batch_;
};

}  // namespace tidylist

#endif  // TIDYLIST_BATCH_RUN_SESSION_H_
