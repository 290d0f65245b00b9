/*
 * Gathers a report for each upload, keyed by its name without trailing blanks, and passes it to
 * the sink after Done. The recording calls fill the report in open_; Done moves a held one to the
 * queue waiting_, where later calls still reach it through waiting_held_. The queue keeps the
 * order of the run: whatever stands behind a held report waits until Release frees it and
 * SendWaiting empties the queue from the front. A name has to be held before Done, or its report
 * may already be out.
 */
#include "run/run_log.h"

#include <utility>

#include "text/text.h"

namespace tidylist {

// A name with neither an open report nor a held one waiting gets a fresh report, so a recording
// call made after the report was sent starts a second one.
UploadReport& RunLog::Report(std::string_view name) {
  const std::string_view key = TrimRight(name);
  auto at = open_.find(key);
  if (at == open_.end()) {
    // Done already, and waiting for what its batch decides.
    if (const auto w = waiting_held_.find(key); w != waiting_held_.end()) return w->second->report;
  }
  if (at == open_.end()) {
    at = open_.emplace(std::string(key), UploadReport{}).first;
    at->second.name = std::string(key);
  }
  return at->second;
}

void RunLog::Described(std::string_view name, DescriptionSource source, std::string_view where) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.source = source;
  report.source_name = std::string(TrimRight(where));
}

void RunLog::Renamed(std::string_view from, std::string_view to) {
  if (!active()) return;
  UploadReport report = std::move(Report(from));
  open_.erase(open_.find(TrimRight(from)));
  // The report keeps the name the upload was found under.
  report.renamed = std::string(TrimRight(to));
  // Later calls must use the new name; a report already open under it is replaced.
  open_.insert_or_assign(report.renamed, std::move(report));
}

void RunLog::Listed(std::string_view name, std::string_view listing) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.outcome = UploadOutcome::kListed;
  report.listing = std::string(listing);
}

void RunLog::Moved(std::string_view name, std::string_view listing, std::string_view moved_to,
                   std::string_view word_one, std::string_view word_two) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.outcome = UploadOutcome::kMoved;
  report.listing = std::string(listing);
  report.moved_to = std::string(moved_to);
  report.word_one = std::string(TrimRight(word_one));
  report.word_two = std::string(TrimRight(word_two));
}

void RunLog::NotFound(std::string_view name, std::string_view listing) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.outcome = UploadOutcome::kNotFound;
  report.listing = std::string(listing);
  // A FILE_ID.DIZ or README that was found but gave no line describes
  // nothing.
  report.source = DescriptionSource::kNone;
  report.source_name.clear();
}

void RunLog::Gone(std::string_view name) {
  if (!active()) return;
  Report(name).outcome = UploadOutcome::kGone;
}

void RunLog::Damaged(std::string_view name, std::string_view reason) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.outcome = UploadOutcome::kDamaged;
  report.detail = std::string(reason);
}

void RunLog::Duplicate(std::string_view name, std::string_view other) {
  if (!active()) return;
  UploadReport& report = Report(name);
  report.outcome = UploadOutcome::kDuplicate;
  report.detail = std::string(other);
}

// Adds only where the file went, so an outcome set by Damaged or Duplicate stays. Hold is the call
// that delays a report.
void RunLog::Held(std::string_view name, std::string_view moved_to) {
  if (!active()) return;
  Report(name).moved_to = std::string(moved_to);
}

void RunLog::Done(std::string_view name) {
  if (!active()) return;
  const std::string_view key = TrimRight(name);
  UploadReport report;
  report.name = std::string(key);
  if (auto at = open_.find(key); at != open_.end()) {
    report = std::move(at->second);
    open_.erase(at);
  }
  // With anything waiting, even a report that is not held joins the end: if A is held and done,
  // then B done, B goes out after A.
  if (waiting_.empty() && !held_.contains(key)) {
    sink_->UploadDone(report);
    sink_->Flush();
    return;
  }
  Waiting& waiting = waiting_.emplace_back();
  waiting.name = std::string(key);
  waiting.report = std::move(report);
  // The stored position must survive inserts and removals elsewhere in waiting_, which therefore
  // needs a container with stable iterators.
  if (held_.contains(key)) waiting_held_[waiting.name] = std::prev(waiting_.end());
  SendWaiting();
}

void RunLog::Say(std::function<void()> output) {
  if (waiting_.empty()) {
    output();
    return;
  }
  if (!speaking_.empty()) {
    // Before the report of the upload it belongs to, when that waits.
    if (const auto w = waiting_held_.find(speaking_); w != waiting_held_.end()) {
      // With A held and B behind it, output for A makes the queue output, A, B; it runs at the
      // next SendWaiting.
      waiting_.insert(w->second, {{}, {}, std::move(output)});
      return;
    }
  }
  waiting_.push_back({{}, {}, std::move(output)});
}

std::string_view RunLog::TrimName(std::string_view name) { return TrimRight(name); }

void RunLog::Hold(std::string_view name) {
  if (!active()) return;
  held_.emplace(TrimRight(name));
}

void RunLog::Unhold(std::string_view name) {
  const std::string_view key = TrimRight(name);
  if (const auto at = held_.find(key); at != held_.end()) held_.erase(at);
  // The report itself stays queued; its stored position must go before SendWaiting pops it, or it
  // would dangle.
  if (const auto w = waiting_held_.find(key); w != waiting_held_.end()) waiting_held_.erase(w);
}

void RunLog::Release(std::string_view name) {
  if (!active()) return;
  Unhold(name);
  SendWaiting();
}

void RunLog::Release(const std::vector<std::string>& names) {
  if (!active()) return;
  // All names are freed before sending, so neighbouring reports A and B go out in one pass with
  // one flush, not two.
  for (const std::string& name : names) Unhold(name);
  SendWaiting();
}

void RunLog::SendWaiting() {
  // The reports sent since the sink last gave them out; they go out before
  // any other output of the run, which may take another way (a stop
  // message on standard error).
  bool unflushed = false;
  while (!waiting_.empty()) {
    Waiting& front = waiting_.front();
    // Only a held report stops the queue; output at the front does not.
    if (!front.output && held_.contains(front.name)) break;
    if (front.output) {
      // Taken off first: what it says may wait behind reports again.
      const std::function<void()> output = std::move(front.output);
      waiting_.pop_front();
      if (unflushed) sink_->Flush();
      unflushed = false;
      output();
    } else {
      sink_->UploadDone(front.report);
      waiting_.pop_front();
      unflushed = true;
    }
  }
  if (unflushed) sink_->Flush();
}

}  // namespace tidylist
