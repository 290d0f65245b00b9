/*
 * Turns failures into DOS-style codes and into words for a report. A host errno passes through
 * DosErrorFromErrno to a code, and SetHost stores the two side by side. ErrorText then gives the
 * fixed text of the code, while HostErrorText gives the system's own sentence for the errno.
 * Several errno values share one code, so the pair has to be kept together for a report to name
 * the real cause.
 */
#include "dos/error_state.h"

#include <cerrno>
#include <cstring>

namespace tidylist {

// The texts are string literals, so the returned view stays valid for the whole run. Gaps in the
// table, such as 19 or 41, and negative codes end in the default. Code 14 is different: it is a
// named entry and the one DosErrorFromErrno falls back on.
std::string_view ErrorText(int code) {
  switch (code) {
    case 0:
      return "";
    case 1:
      return "INVALID FUNCTION NUMBER";
    case 2:
      return "FILE NOT FOUND";
    case 3:
      return "PATH NOT FOUND";
    case 4:
      return "TOO MANY OPEN FILES";
    case 5:
      return "ACCESS DENIED";
    case 6:
      return "INVALID HANDLE";
    case 7:
      return "MEMORY CORRUPTED";
    case 8:
      return "INSUFFICIENT MEMORY";
    case 9:
      return "INVALID MEMORY BLOCK ADDRESS";
    case 10:
      return "INVALID ENVIRONMENT";
    case 11:
      return "INVALID FORMAT";
    case 12:
      return "INVALID ACCESS CODE";
    case 13:
      return "INVALID DATA";
    case 14:
      return "UNKNOWN DOS ERROR";
    case 15:
      return "INVALID DRIVE";
    case 16:
      return "CAN'T DELETE CURRENT DIRECTORY";
    case 17:
      return "NOT SAME DEVICE";
    case 18:
      return "NO MORE FILES";
    case 30:
      return "ENTRY NOT FOUND";
    case 31:
      return "ENTRY NOT AVAILABLE";
    case 32:
      return "FILE IS ALREADY LOCKED";
    case 33:
      return "RECORD NOT AVAILABLE";
    case 34:
      return "END OF FILE";
    case 35:
      return "RECORD NOT FOUND";
    case 36:
      return "INVALID DATA FILE";
    case 37:
      return "FILE NOT OPEN";
    case 38:
      return "INVALID KEY FILE";
    case 39:
      return "TOO MANY KEYS";
    case 40:
      return "CREATES DUPLICATE KEY";
    case 43:
      return "RECORD IS ALREADY HELD";
    case 45:
      return "INVALID FILENAME";
    case 46:
      return "KEY FILE MUST BE REBUILT";
    case 51:
      return "FILE ALREADY OPEN";
    case 54:
      return "NO CREATE ATTRIBUTE";
    case 55:
      return "FILE MUST BE SHARED";
    case 56:
      return "KEY AND FILE MISMATCH";
    case 60:
      return "INVALID MEMO FILE";
    case 63:
      return "EXCLUSIVE ACCESS REQUIRED";
    case 64:
      return "SHARING VIOLATION";
    case 66:
      return "INVALID FILE EXTENSION";
    case 67:
      return "FILE OPENED READ-ONLY";
    case 73:
      return "MEMO FILE NOT FOUND";
    default:
      return "UNKNOWN ERROR";
  }
}

// The fallback covers a call that failed without leaving an errno: SetHost(0) stores code 5 with
// errno 0, so the failure counts but has no host reason. SetHost(ENOSPC) also stores code 5, but
// keeps ENOSPC for HostReason().
DosStatus ErrorState::SetHost(int errnum, int fallback) {
  const int code = DosErrorFromErrno(errnum);
  code_ = code == err::kNone ? fallback : code;
  host_errno_ = code_ == err::kNone ? 0 : errnum;
  return status();
}

std::string DosStatus::reason() const { return HostErrorText(host_errno); }

std::string ErrorState::HostReason() const { return HostErrorText(host_errno_); }

std::string HostErrorText(int errnum) {
  if (errnum == 0) return {};
  // The system's sentence as a clause: "No space left on device" reads
  // "no space left on device" after the program's own text.
  std::string text = std::strerror(errnum);
  // A first word that starts with two capitals, such as an acronym, keeps its case; only a lone
  // leading capital is lowered.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Many values map to one code, so the result cannot be turned back into an errno.
int DosErrorFromErrno(int errnum) {
  switch (errnum) {
    case 0:
      return err::kNone;
    case ENOENT:
      return err::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return err::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return err::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return err::kAccessDenied;
    case EBADF:
      return err::kInvalidHandle;
    case ENOMEM:
      return err::kInsufficientMemory;
    case EINVAL:
      return err::kInvalidData;
    case EXDEV:
      return err::kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::kAccessDenied;
    // An errno without a case still gives a nonzero code, so no host failure can pass for success.
    default:
      return err::kUnknownDosError;
  }
}

}  // namespace tidylist
