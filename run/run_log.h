// What a run did with each upload, as its steps report it: where the
// description came from, the new name, the listing that got the entry and
// where the file went. The facts of one upload are gathered while the steps
// handle it and handed on as one report when its caller is done with it.
//
// A report holds only what the steps said; nothing here looks at the disk,
// so a run that only tells what it would do can report in the same way.
#ifndef TIDYLIST_RUN_RUN_LOG_H_
#define TIDYLIST_RUN_RUN_LOG_H_

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tidylist {

/// Where an upload's description came from.
enum class DescriptionSource {
  kNone,          ///< no description found (yet)
  kFileId,        ///< the archive's own FILE_ID.DIZ
  kCheckListing,  ///< an entry of a check listing
  kReadme,        ///< a README document inside the archive
  kOtherDizFile,  ///< DESC.SDI or FILE_ID.ANS inside the archive
};

/// What became of an upload.
enum class UploadOutcome {
  kUnlisted,   ///< no entry was written in this run; the upload waits
  kListed,     ///< its entry went to the export listing
  kMoved,      ///< moved by a key-word record, its entry in that record's listing
  kNotFound,   ///< "** Description Not Found **" in the export listing
  kGone,       ///< it left the upload directory while the run was under way
  kDamaged,    ///< its archive test failed: no entry (moved to HOLD when set)
  kDuplicate,  ///< the board has its content under another name: no entry
};

/// The facts of one upload.
struct UploadReport {
  std::string name;     ///< the DOS name the upload was found under
  std::string renamed;  ///< the ISO 9660 name it was given; empty: none
  DescriptionSource source = DescriptionSource::kNone;
  /// The check listing (full DOS path), the README member or the other
  /// description file; empty for FILE_ID.DIZ and for none.
  std::string source_name;
  UploadOutcome outcome = UploadOutcome::kUnlisted;
  std::string listing;   ///< full DOS path of the listing that got the entry
  std::string moved_to;  ///< full DOS path of the moved file; empty: not moved
  std::string word_one;  ///< the key words of the record that moved it
  std::string word_two;
  /// Damaged: why ("FILE_ID.DIZ: bad CRC"); duplicate: the full DOS path of
  /// the file that has its content. Empty otherwise.
  std::string detail;
};

/// Receives each upload's report once its caller is done with the upload.
class UploadReportSink {
 public:
  virtual ~UploadReportSink() = default;
  virtual void UploadDone(const UploadReport& report) = 0;
  /// The reports received so far are all given out: the log sends the
  /// reports a batch settled together and then calls this once, so that a
  /// sink writing to a stream can write them together.
  virtual void Flush() {}
};

/// The interface the steps of a run report to. Uploads are named by the
/// name they have at the moment of the report (trailing blanks ignored);
/// after Renamed() the new name. Without a sink nothing is kept.
class RunLog {
 public:
  /// `sink` receives the reports from now on; null: reports are dropped.
  void set_sink(UploadReportSink* sink) { sink_ = sink; }
  bool active() const { return sink_ != nullptr; }

  /// The description came from `source`; `where` names the check listing
  /// or the README member.
  void Described(std::string_view name, DescriptionSource source, std::string_view where = {});
  /// The file was renamed from `from` to `to` on disk.
  void Renamed(std::string_view from, std::string_view to);
  /// The entry was appended to the export listing `listing`.
  void Listed(std::string_view name, std::string_view listing);
  /// The file was moved to `moved_to` by the record with the key words
  /// `word_one` and `word_two`, its entry appended to `listing`.
  void Moved(std::string_view name, std::string_view listing, std::string_view moved_to,
             std::string_view word_one, std::string_view word_two);
  /// The not-found entry was appended to `listing`.
  void NotFound(std::string_view name, std::string_view listing);
  /// The upload left the upload directory before it could be handled.
  void Gone(std::string_view name);
  /// The upload's archive test failed for `reason`.
  void Damaged(std::string_view name, std::string_view reason);
  /// The upload's content is the file `other` (full DOS path).
  void Duplicate(std::string_view name, std::string_view other);
  /// The damaged or duplicate upload was moved to `moved_to` (full DOS path).
  void Held(std::string_view name, std::string_view moved_to);
  /// The caller is done with the upload: its report goes to the sink (an
  /// upload nothing was reported about reads as unlisted) and is forgotten.
  /// While a held report waits, this one waits behind it, so that the sink
  /// receives the reports in the order the uploads were done.
  void Done(std::string_view name);
  /// What becomes of the upload is decided later (its entry or move waits
  /// in a batch): its report waits for Release, and so do the reports of
  /// the uploads done after it. The steps may still report facts about it.
  void Hold(std::string_view name);
  /// The upload's report is final: it goes to the sink once it is done,
  /// with every waiting report before the next one still held.
  void Release(std::string_view name);
  /// Release for each of `names` in turn, the reports sent together.
  void Release(const std::vector<std::string>& names);
  /// Output of the run that keeps its place among the reports (a message
  /// of the log): given out at once, unless reports wait, then once every
  /// report before it has gone to the sink.
  void Say(std::function<void()> output);
  /// What is said while a Speaking lives belongs to the upload `name`: it
  /// goes before that upload's report when the report waits already (what
  /// a batch reports of an upload it settles after the upload was done).
  class Speaking {
   public:
    Speaking(RunLog& log, std::string_view name) : log_(log), before_(log.speaking_) {
      log_.speaking_ = std::string(TrimName(name));
    }
    ~Speaking() { log_.speaking_ = std::move(before_); }
    Speaking(const Speaking&) = delete;
    Speaking& operator=(const Speaking&) = delete;

   private:
    RunLog& log_;
    std::string before_;
  };

 private:
  // A report done but not yet sent (with its upload's current name), or
  // output that waits behind one.
  struct Waiting {
    std::string name;
    UploadReport report;
    std::function<void()> output;
  };
  UploadReport& Report(std::string_view name);
  // The upload is no longer held.
  void Unhold(std::string_view name);
  // Hands the waiting reports and output on, up to the first report still
  // held.
  void SendWaiting();
  static std::string_view TrimName(std::string_view name);

  UploadReportSink* sink_ = nullptr;
  // The uploads under way, by their current name. A batch run has one at a
  // time; interactive processing describes all waiting uploads first.
  std::map<std::string, UploadReport, std::less<>> open_;
  // Held uploads, by their current name; and the reports done but not yet
  // sent, in order, each with that name.
  // Looked up by a name's view, without making a string of it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_set<std::string, NameHash, std::equal_to<>> held_;
  std::list<Waiting> waiting_;
  // The waiting reports of held uploads, by name.
  std::unordered_map<std::string, std::list<Waiting>::iterator, NameHash, std::equal_to<>>
      waiting_held_;
  // The upload that what is said now belongs to ("" none).
  std::string speaking_;
};

}  // namespace tidylist

#endif  // TIDYLIST_RUN_RUN_LOG_H_
