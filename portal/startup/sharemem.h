#pragma once
// TZevoShareMemory: the small state that every running portal of the user shares, kept as
// one parameter string in a named block of 10 240 bytes ("ZEVOMAP-…", over
// win::TShareMemStream). Each key of the text is an instance key, the installation folder
// (GetAppPath(), with its trailing "/") followed by "_" and the frame code; its value is
// the instance's entry, itself a parameter string (escaped when stored) with the keys
// "User", "Password", "nsrsbh", "Framecode", "MainAppHandle_<frame>", "MainFormHandle_<frame>"
// and "DLCS_apphandle". "Password" holds the operator's password in the enciphered form the
// login accepts (never the plain one); the block is private to the user (mode 0600).
//
// Every operation reads the whole text; every writer changes it and writes it back whole
// from position 0. Each read-change-write holds the block's cross-process lock from the
// read to the write, so two portals never lose each other's update. A text too long for
// the block raises win::EAccessViolation ("write over common memory range") and leaves the
// block unchanged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win/sharememstream.h"
#include "win/window.h"

namespace corvell {

inline constexpr const char* kZevoShareMapName = "ZEVOMAP-65579834-B9F8-4213-B932-6994069406F7";
inline constexpr std::uint32_t kZevoShareMapSize = 10240;

// folder + "_" + frame code.
std::string ZevoInstanceKey(std::string_view folder, std::string_view frameCode);
// folder + "_A02" for frame "A01", folder + "_A01" for any other frame code.
std::string ZevoPartnerKey(std::string_view folder, std::string_view frameCode);

// The current operator and company as the core library's user and company records hold
// them (operator code, password in its enciphered form, taxpayer number).
struct TCurLoginRecord {
  std::string user;
  std::string password;
  std::string nsrsbh;
};
// The owner of those records installs the reader; until then (or with nullptr) the values
// are empty.
void SetCurLoginRecordProvider(std::function<TCurLoginRecord()> provider);
TCurLoginRecord GetCurLoginRecord();

// The application window of this process. The platform has no separate application
// window: it is the main window (brantle::GetMainFrameHandle()), 0 until that exists.
win::HWND ApplicationWindowHandle();

class TZevoShareMemory {
 public:
  // Opens (or creates) the block; folder and frame code are read at each call
  // (brantle::GetAppPath(), brantle::GetFrameAppCode()).
  TZevoShareMemory();
  // Another block name: for tests.
  explicit TZevoShareMemory(std::string_view blockName);
  ~TZevoShareMemory();
  TZevoShareMemory(const TZevoShareMemory&) = delete;
  TZevoShareMemory& operator=(const TZevoShareMemory&) = delete;

  // The entry under this instance's key ("" when the block or the key is empty).
  void GetOwnEntry(std::string& text);
  // The entry under the partner key.
  void GetPartnerEntry(std::string& text);
  // One value of this instance's entry.
  void GetZevoShareMapParam(std::string_view name, std::string& text);
  // Sets one value in this instance's entry (adding it) and writes the block back.
  void SetZevoShareMapParam(std::string_view name, std::string_view value);
  // "User", "Password", "nsrsbh" (from GetCurLoginRecord()), "Framecode" and
  // "MainAppHandle_<frame>" (ApplicationWindowHandle()) in one write.
  void WriteCurMapParam();
  void WriteCurMapParam(const TCurLoginRecord& record, win::HWND appHandle);
  // "MainAppHandle_<frame>" := ApplicationWindowHandle().
  void SetMainAppHandle();
  void SetMainAppHandle(win::HWND appHandle);
  // "MainFormHandle_<frame>" := the handle.
  void SetMainFormHandle(win::HWND handle);
  // The decimal values read back; 0 when missing or not a number.
  win::HWND GetMainAppHandle();
  win::HWND GetMainFormHandle();
  // This instance's entry := "".
  void ClearCurMapParam();

  // The whole text of the block.
  std::string ReadAll();
  // The block's stream (opened, or not mapped when the block could not be created).
  win::TShareMemStream& Stream() { return *stream_; }

 private:
  class TLock;
  std::string ReadText();
  void WriteText(const std::string& text);
  // Reads the block, lets `change` rewrite this instance's entry, writes the block back,
  // all under the lock.
  void ChangeOwnEntry(const std::function<void(std::string& entry)>& change);
  std::unique_ptr<win::TShareMemStream> stream_;
};

// The process's instance, created on first use; FreeZevoShareMemory closes it (the next
// call opens it again).
TZevoShareMemory& GetZevoShareMemory();
void FreeZevoShareMemory();

// A decimal window handle; 0 for an empty text or one that is not a number.
win::HWND HandleFromText(std::string_view text);

}  // namespace corvell
