/*
 * Keeps each portal instance's login data and window handles in a named memory block that other
 * portal processes can read. The block holds a parameter string whose values are themselves
 * parameter strings, so reading one value unpacks twice: the instance's entry, then the name
 * inside it. Changes go through ChangeOwnEntry, which reads, edits and rewrites the whole text
 * under one lock. The login values come from a provider installed at run time, and the process
 * shares one instance until it is freed.
 */
#include "startup/sharemem.h"

#include <charconv>
#include <mutex>

#include "brantle/frame.h"
#include "startup/paramstr.h"
#include "win/kernel.h"
#include "win/text.h"

namespace corvell {
namespace {

std::mutex gProviderMutex;
std::function<TCurLoginRecord()> gProvider;

std::mutex gInstanceMutex;
TZevoShareMemory* gInstance = nullptr;

std::string FrameCode() { return brantle::GetFrameAppCode(); }
std::string OwnKey() { return ZevoInstanceKey(brantle::GetAppPath(), FrameCode()); }

}  // namespace

std::string ZevoInstanceKey(std::string_view folder, std::string_view frameCode) {
  return std::string(folder) + "_" + std::string(frameCode);
}

std::string ZevoPartnerKey(std::string_view folder, std::string_view frameCode) {
  // Any frame other than A01 pairs with A01: for folder "/p/", A01 gives "/p/_A02", while A02 and
  // A07 both give "/p/_A01".
  return std::string(folder) + (frameCode == "A01" ? "_A02" : "_A01");
}

void SetCurLoginRecordProvider(std::function<TCurLoginRecord()> provider) {
  std::lock_guard lock(gProviderMutex);
  gProvider = std::move(provider);
}

TCurLoginRecord GetCurLoginRecord() {
  std::function<TCurLoginRecord()> p;
  {
    // Only the copy is made under the mutex; the provider runs after it is released, so it may
    // itself call SetCurLoginRecordProvider without deadlocking.
    std::lock_guard lock(gProviderMutex);
    p = gProvider;
  }
  return p ? p() : TCurLoginRecord{};
}

win::HWND ApplicationWindowHandle() { return brantle::GetMainFrameHandle(); }

win::HWND HandleFromText(std::string_view text) {
  const std::string t = win::Trim(text);
  win::HWND value = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
  // from_chars stops at the first character it cannot use, so the end pointer is checked too:
  // "12ab" parses 12 but yields 0, as does a number too large for the handle type.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
  return value;
}

// Holds the block's cross-process lock for its lifetime.
class TZevoShareMemory::TLock {
 public:
  explicit TLock(win::TShareMemStream& s) : s_(s) { s_.Lock(); }
  // Runs during unwinding as well, so a write that throws for an oversized text does not leave
  // other portals locked out.
  ~TLock() { s_.Unlock(); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  win::TShareMemStream& s_;
};

TZevoShareMemory::TZevoShareMemory() : TZevoShareMemory(kZevoShareMapName) {}

TZevoShareMemory::TZevoShareMemory(std::string_view blockName)
    : stream_(std::make_unique<win::TShareMemStream>(blockName, kZevoShareMapSize, 0, win::FILE_MAP_WRITE)) {}

TZevoShareMemory::~TZevoShareMemory() = default;

// Takes no lock itself; ReadAll and ChangeOwnEntry hold a TLock around it.
std::string TZevoShareMemory::ReadText() {
  std::string text;
  stream_->ReadText(text);
  return text;
}

void TZevoShareMemory::WriteText(const std::string& text) {
  stream_->Seek(0, win::TSeekOrigin::soBeginning);
  stream_->WriteText(text);
}

std::string TZevoShareMemory::ReadAll() {
  TLock lock(*stream_);
  return ReadText();
}

void TZevoShareMemory::GetOwnEntry(std::string& text) { text = ReadParamValue(ReadAll(), OwnKey()); }

void TZevoShareMemory::GetPartnerEntry(std::string& text) {
  text = ReadParamValue(ReadAll(), ZevoPartnerKey(brantle::GetAppPath(), FrameCode()));
}

void TZevoShareMemory::GetZevoShareMapParam(std::string_view name, std::string& text) {
  std::string entry;
  GetOwnEntry(entry);
  text = ReadParamValue(entry, name);
}

void TZevoShareMemory::ChangeOwnEntry(const std::function<void(std::string& entry)>& change) {
  const std::string key = OwnKey();
  TLock lock(*stream_);
  const std::string block = ReadText();
  std::string entry = ReadParamValue(block, key);
  // Runs with the lock held and before anything is written, so an exception from here leaves the
  // block as it was.
  change(entry);
  WriteText(SetParamValue(block, key, entry));
}

void TZevoShareMemory::SetZevoShareMapParam(std::string_view name, std::string_view value) {
  ChangeOwnEntry([&](std::string& entry) { entry = SetParamValue(entry, name, value); });
}

void TZevoShareMemory::WriteCurMapParam() { WriteCurMapParam(GetCurLoginRecord(), ApplicationWindowHandle()); }

void TZevoShareMemory::WriteCurMapParam(const TCurLoginRecord& record, win::HWND appHandle) {
  const std::string frame = FrameCode();
  // One change covers all five values, so a reader sees them together; with frame A01 and handle
  // 42 the last is "MainAppHandle_A01" set to "42".
  ChangeOwnEntry([&](std::string& entry) {
    entry = SetParamValue(entry, "User", record.user);
    entry = SetParamValue(entry, "Password", record.password);
    entry = SetParamValue(entry, "nsrsbh", record.nsrsbh);
    entry = SetParamValue(entry, "Framecode", frame);
    entry = SetParamValue(entry, "MainAppHandle_" + frame, std::to_string(appHandle));
  });
}

void TZevoShareMemory::SetMainAppHandle() { SetMainAppHandle(ApplicationWindowHandle()); }

void TZevoShareMemory::SetMainAppHandle(win::HWND appHandle) {
  SetZevoShareMapParam("MainAppHandle_" + FrameCode(), std::to_string(appHandle));
}

void TZevoShareMemory::SetMainFormHandle(win::HWND handle) {
  SetZevoShareMapParam("MainFormHandle_" + FrameCode(), std::to_string(handle));
}

win::HWND TZevoShareMemory::GetMainAppHandle() {
  std::string value;
  GetZevoShareMapParam("MainAppHandle_" + FrameCode(), value);
  return HandleFromText(value);
}

win::HWND TZevoShareMemory::GetMainFormHandle() {
  std::string value;
  GetZevoShareMapParam("MainFormHandle_" + FrameCode(), value);
  return HandleFromText(value);
}

void TZevoShareMemory::ClearCurMapParam() {
  ChangeOwnEntry([](std::string& entry) { entry.clear(); });
}

TZevoShareMemory& GetZevoShareMemory() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = new TZevoShareMemory();
  return *gInstance;
}

// A reference obtained earlier from GetZevoShareMemory dangles after this; the mutex guards the
// pointer, not the use of the object.
void FreeZevoShareMemory() {
  std::lock_guard lock(gInstanceMutex);
  delete gInstance;
  gInstance = nullptr;
}

}  // namespace corvell
