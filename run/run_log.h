// What a run did with each upload, as its steps report it: where the
// description came from, the new name, the listing that got the entry and
// where the file went. The facts of one upload are gathered while the steps
// handle it and handed on as one report when its caller is done with it.
//
// A report holds only what the steps said; nothing here looks at the disk,
// so a run that only tells what it would do can report in the same way.
#ifndef TIDYLIST_RUN_RUN_LOG_H_
#define TIDYLIST_RUN_RUN_LOG_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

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
  void Done(std::string_view name);

 private:
  UploadReport& Report(std::string_view name);

  UploadReportSink* sink_ = nullptr;
  // The uploads under way, by their current name. A batch run has one at a
  // time; interactive processing describes all waiting uploads first.
  std::map<std::string, UploadReport, std::less<>> open_;
};

}  // namespace tidylist

#endif  // TIDYLIST_RUN_RUN_LOG_H_
