#pragma once
// The calling thread's last error code (GetLastError/SetLastError), the error codes the layer
// reports, and the two exceptions of the platform that code is written against: EOSError (a
// failed operating-system call, raised by RaiseLastOSError) and EAccessViolation (a memory
// access outside a range).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace win {

using DWORD = std::uint32_t;
using UINT = std::uint32_t;

// A time limit that never runs out (waits and sends).
inline constexpr DWORD INFINITE = 0xFFFFFFFF;

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD WAIT_TIMEOUT = 258;  // a wait that timed out (also an error code)
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

DWORD GetLastError();
void SetLastError(DWORD code);
// Maps an errno value to the nearest code above (ERROR_ACCESS_DENIED for EACCES/EPERM,
// ERROR_FILE_NOT_FOUND for ENOENT, ...); other values are passed as 0x20000000 | errno.
DWORD ErrorFromErrno(int err);
// A readable text for a code of this layer ("" for ERROR_SUCCESS).
std::string SysErrorMessage(DWORD code);

// A failed operating-system call. What() is "System Error.  Code: <n>.\n<text>", or
// "A call to an OS function failed" for code 0.
class EOSError : public std::runtime_error {
 public:
  EOSError(DWORD code, const std::string& detail = {});
  DWORD ErrorCode() const { return code_; }

 private:
  DWORD code_;
};

// Throws EOSError with GetLastError() and, when given, a detail text in place of the
// code's standard text.
[[noreturn]] void RaiseLastOSError(const std::string& detail = {});

// An access outside a memory range the code guards.
class EAccessViolation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace win
