/*
 * Wraps a named file mapping and its companion event so that two processes can pass a short text.
 * Both sides open the block under the same name, one calls WriteText and the other ReadText.
 * Writing does not signal the event; a side that uses WaitFor depends on a separate Signal call.
 */
#include "deploy/sharemem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace corvell {
namespace {

// Inserted text is not searched again, so a run can need several passes. from must not be empty,
// or the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

[[noreturn]] void Fail(const std::string& what) {
  throw EShareMemory(what + ": " + win::SysErrorMessage(win::GetLastError()));
}

}  // namespace

std::string InstallerBlockName(std::string_view packagePath) {
  std::string name(packagePath);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::replace(name.begin(), name.end(), '/', '\\');
  // Three go first, since the pair pass alone would turn three backslashes into two.
  // "C:\Pkg\\a.zip" ends as "inno_c__pkg_a.zip".
  ReplaceAll(name, "\\\\\\", "\\");
  ReplaceAll(name, "\\\\", "\\");
  std::replace(name.begin(), name.end(), '\\', '_');
  std::replace(name.begin(), name.end(), ':', '_');
  return "inno_" + name;
}

TShareMemoryFile::TShareMemoryFile(std::string name, std::uint32_t flags, std::size_t size)
    : name_(std::move(name)), size_(size) {
  std::string eventName = "sharemem_" + name_;
  std::replace(eventName.begin(), eventName.end(), '\\', '_');
  win::SECURITY_ATTRIBUTES attributes;
  // Manual reset and initially signalled, so the first WaitFor on a new event succeeds at once.
  event_ = win::CreateEvent(&attributes, true, true, eventName.c_str());
  if (!event_) Fail("CreateEvent [" + eventName + "]");
  win::DWORD protect = win::PAGE_READWRITE;
  if (flags & kShareMemWrite) protect = win::PAGE_READWRITE;
  else if (flags & kShareMemRead) protect = win::PAGE_READONLY;
  else if (flags & kShareMemCopyOnWrite) protect = win::PAGE_WRITECOPY;
  mapping_ = win::CreateFileMapping(win::INVALID_HANDLE_VALUE, &attributes, protect, 0,
                                    static_cast<win::DWORD>(size), name_.c_str());
  if (!mapping_) {
    // The destructor does not run when a constructor throws, so handles are closed by hand. The
    // error code is saved around that because CloseHandle may change it.
    const win::DWORD error = win::GetLastError();
    win::CloseHandle(event_);
    win::SetLastError(error);
    Fail("CreateFileMapping [" + name_ + "]");
  }
  // Must directly follow the creation, before another call changes the last error.
  existed_ = win::GetLastError() == win::ERROR_ALREADY_EXISTS;
  view_ = win::MapViewOfFile(mapping_, flags & ~8u, 0, 0, 0);
  if (!view_) {
    const win::DWORD error = win::GetLastError();
    win::CloseHandle(mapping_);
    win::CloseHandle(event_);
    win::SetLastError(error);
    Fail("MapViewOfFile [" + name_ + "]");
  }
  // A block that already existed keeps its content, which may be the other side's text.
  if (!existed_ && (flags & kShareMemWrite)) std::memset(view_, 0, size_);
}

TShareMemoryFile::~TShareMemoryFile() {
  if (view_) win::UnmapViewOfFile(view_);
  if (mapping_) win::CloseHandle(mapping_);
  if (event_) win::CloseHandle(event_);
}

bool TShareMemoryFile::WaitFor(std::uint32_t milliseconds) {
  if (win::WaitForSingleObject(event_, milliseconds) != win::WAIT_OBJECT_0) return false;
  win::ResetEvent(event_);
  return true;
}

void TShareMemoryFile::Signal() { win::SetEvent(event_); }

std::string TShareMemoryFile::ReadText() const {
  const char* p = static_cast<const char*>(view_);
  return std::string(p, strnlen(p, size_));
}

void TShareMemoryFile::WriteText(std::string_view text) {
  if (size_ == 0) return;
  // Leaves room for the NUL: 1024 bytes take up to 1023 characters. Writing "Per=5" over "Per=100"
  // leaves an old "0" behind the NUL, where ReadText does not look.
  const std::size_t n = std::min(text.size(), size_ - 1);
  char* p = static_cast<char*>(view_);
  std::memcpy(p, text.data(), n);
  p[n] = '\0';
}

}  // namespace corvell
