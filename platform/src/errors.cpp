/*
 * Keeps a last-error code for each thread and turns codes into text and exceptions. ErrorFromErrno
 * only translates; a caller has to pass its result to SetLastError before GetLastError or
 * RaiseLastOSError can see it.
 */
#include "win/errors.h"

#include <cerrno>
#include <cstring>

namespace win {
namespace {

thread_local DWORD t_lastError = 0;

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM:
    case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ETIMEDOUT: return WAIT_TIMEOUT;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    // An errno without a case keeps its number under a marker bit, so SysErrorMessage can recover
    // it: EPIPE, 32 on Linux, becomes 0x20000020.
    default: return 0x20000000u | static_cast<DWORD>(err);
  }
}

std::string SysErrorMessage(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
    case WAIT_TIMEOUT: return "The wait operation timed out.";
    case ERROR_NOT_OWNER: return "Attempt to release mutex not owned by caller.";
    case ERROR_INVALID_WINDOW_HANDLE: return "Invalid window handle.";
    default:
      // The marker bit selects the errno path, and the mask strips it again: 0x20000020 gives
      // strerror(32).
      if (code & 0x20000000u) return std::strerror(static_cast<int>(code & 0xFFFFu));
      return "Unknown error " + std::to_string(code) + ".";
  }
}

namespace {

// A non-empty detail replaces the system's message but the code is still printed, even when it is
// 0. Only code 0 without detail gives the general sentence.
std::string OSErrorText(DWORD code, const std::string& detail) {
  if (code == 0 && detail.empty()) return "A call to an OS function failed";
  return "System Error.  Code: " + std::to_string(code) + ".\n" +
         (detail.empty() ? SysErrorMessage(code) : detail);
}

}  // namespace

EOSError::EOSError(DWORD code, const std::string& detail)
    : std::runtime_error(OSErrorText(code, detail)), code_(code) {}

// Reads the calling thread's code at this moment, so nothing that sets it may run between the
// failure and this call.
void RaiseLastOSError(const std::string& detail) { throw EOSError(GetLastError(), detail); }

}  // namespace win
