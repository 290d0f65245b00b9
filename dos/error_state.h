// The last failure of a file, directory, copy or table operation, as a DOS
// style error code with its text.
#ifndef TIDYLIST_DOS_ERROR_STATE_H_
#define TIDYLIST_DOS_ERROR_STATE_H_

#include <string>
#include <string_view>

namespace tidylist {

/// Error codes of the shared table (1-18 are the DOS error numbers).
namespace err {
inline constexpr int kNone = 0;
inline constexpr int kInvalidFunction = 1;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidFormat = 11;
inline constexpr int kInvalidData = 13;
inline constexpr int kUnknownDosError = 14;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kCantDeleteCurrentDirectory = 16;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kEntryNotFound = 30;
inline constexpr int kFileAlreadyLocked = 32;
inline constexpr int kRecordNotAvailable = 33;
inline constexpr int kEndOfFile = 34;
inline constexpr int kRecordNotFound = 35;
inline constexpr int kInvalidDataFile = 36;
inline constexpr int kFileNotOpen = 37;
inline constexpr int kInvalidKeyFile = 38;
inline constexpr int kDuplicateKey = 40;
inline constexpr int kRecordAlreadyHeld = 43;
inline constexpr int kInvalidFilename = 45;
inline constexpr int kKeyMustBeRebuilt = 46;
inline constexpr int kFileAlreadyOpen = 51;
inline constexpr int kKeyFileMismatch = 56;
inline constexpr int kExclusiveAccessRequired = 63;
inline constexpr int kSharingViolation = 64;
inline constexpr int kFileOpenedReadOnly = 67;
}  // namespace err

/// The text of an error code: blank for 0, "UNKNOWN ERROR" above 73 or for
/// a code the table does not name.
std::string_view ErrorText(int code);

/// What one operation reports: its code (0 for success) and, when a host
/// call failed, the host's errno behind it (0 otherwise), so that a report
/// can name the cause the DOS code hides ("ACCESS DENIED" for a full disk).
struct DosStatus {
  int code = 0;
  int host_errno = 0;

  bool ok() const { return code == 0; }
  /// ERROR() of the code.
  std::string_view text() const { return ErrorText(code); }
  /// The host's words for the failure ("no space left on device"); "" when
  /// the code came from no host call.
  std::string reason() const;
};

/// Holds the code of the last operation: the screens' view of the
/// operations' statuses (ERRORCODE() and ERROR()). Every operation that can fail
/// calls Set() (0 on success), so the next operation resets it. A failure
/// of a host call is set with SetHost(), which keeps the host's errno as
/// well, so that a report can name the cause the DOS code hides ("ACCESS
/// DENIED" for a full disk).
class ErrorState {
 public:
  /// The status of one failure, to be put back after other operations
  /// have reset it.
  using Saved = DosStatus;

  int ERRORCODE() const { return code_; }
  std::string_view ERROR() const { return ErrorText(code_); }
  /// Sets the code (from no host call); returns the status now held.
  DosStatus Set(int code) {
    code_ = code;
    host_errno_ = 0;
    return status();
  }
  /// The DOS code of the host failure `errnum` (`fallback` when errnum
  /// maps to no failure), keeping errnum for HostReason(); returns the
  /// status now held.
  DosStatus SetHost(int errnum, int fallback = err::kAccessDenied);
  void Clear() { Set(0); }
  /// The status of the last operation.
  DosStatus status() const { return {code_, host_errno_}; }
  bool ok() const { return code_ == 0; }
  /// The host errno behind the current code; 0 when it was not a host failure.
  int host_errno() const { return host_errno_; }
  /// The host's words for the current failure ("no space left on device"),
  /// "" when the code came from no host call.
  std::string HostReason() const;

  Saved Save() const { return {code_, host_errno_}; }
  void Restore(const Saved& saved) {
    code_ = saved.code;
    host_errno_ = saved.host_errno;
  }

 private:
  int code_ = 0;
  int host_errno_ = 0;
};

/// The host's words for `errnum`, as HostReason() gives them ("" for 0).
std::string HostErrorText(int errnum);

/// Translates a host errno value into the DOS code of the shared table.
/// This is the only place where errno values become program error codes.
int DosErrorFromErrno(int errnum);

}  // namespace tidylist

#endif  // TIDYLIST_DOS_ERROR_STATE_H_
