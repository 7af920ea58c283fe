/*
 * Keeps the sub-application records, the current code and the installed provider in one table
 * behind one mutex. The host's calls replace or remove entries under the lock, and queries hand
 * out copies or shared pointers, so an answer outlives later changes. Questions about the portal
 * take a snapshot of the provider and call it with the lock released, so a callback may itself
 * call functions of this module. The folder lookup joins both sides: it asks the provider first
 * and uses the table only when there is no callback for it.
 */
#include "veyra/veyra.h"

#include <mutex>
#include <utility>

#include "win/paths.h"
#include "win/text.h"

namespace veyra {
namespace {

// The mutex guards all the other fields. Records and provider are shared and const: a change swaps
// the pointer and never edits an object that a reader may hold.
struct TTable {
  std::mutex mutex;
  std::vector<std::shared_ptr<const TSubAppModule>> modules;
  std::string current;
  std::shared_ptr<const TVeyraProvider> provider;
};

TTable& Table() {
  static TTable* table = new TTable();  // never destroyed: modules may ask while unloading
  return *table;
}

std::string FolderWithSlash(std::string_view folder) {
  std::string native = win::NativePath(folder);
  // An empty folder stays empty instead of becoming "/", which would contain every absolute path.
  if (!native.empty() && native.back() != '/') native += '/';
  return native;
}

// True when the native path lies in the folder (which ends in "/"), or is the folder.
bool Contains(std::string_view folder, std::string_view path) {
  if (folder.empty()) return false;
  // The folder itself may come without its slash: "/a/m7" matches "/a/m7/". That slash also keeps
  // "/a/m70/x" from counting as inside "/a/m7/".
  if (path.size() + 1 == folder.size()) return win::SameTextAscii(path, folder.substr(0, path.size()));
  return path.size() >= folder.size() && win::SameTextAscii(path.substr(0, folder.size()), folder);
}

// The returned pointer keeps the callbacks alive through a call, even if another thread installs a
// different provider meanwhile.
std::shared_ptr<const TVeyraProvider> Provider() {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.provider;
}

// The provider's answer through the member, or the neutral value when there is none or it
// fails.
template <class R, class Member, class... A>
R Ask(Member member, R neutral, A&&... args) {
  const std::shared_ptr<const TVeyraProvider> provider = Provider();
  if (!provider || !((*provider).*member)) return neutral;
  try {
    return ((*provider).*member)(std::forward<A>(args)...);
  } catch (...) {
    return neutral;
  }
}

// Must name every callback of TVeyraProvider: a provider that sets only one missing from this list
// would be taken for empty and dropped.
bool IsEmpty(const TVeyraProvider& p) {
  return !p.mainFrameHandle && !p.appHandle && !p.appPath && !p.curFuncCode && !p.userInfo && !p.companyInfo &&
         !p.skinScheme && !p.subAppPath && !p.subAppInfo && !p.skinValues && !p.workAreaHandle &&
         !p.curParentFormHandle && !p.funcCaption;
}

}  // namespace

void SetSubAppModule(std::string_view code, std::string_view rootFolder) {
  if (code.empty()) return;
  // The record is built before locking, so the path conversion does not hold up other threads.
  auto record = std::make_shared<const TSubAppModule>(TSubAppModule{std::string(code), FolderWithSlash(rootFolder)});
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (auto& m : t.modules) {
    if (win::SameTextAscii(m->code, code)) {
      // Replacing in place keeps the order of first setting, and takes over the new spelling of
      // the code. Callers holding the old record keep it unchanged.
      m = std::move(record);
      return;
    }
  }
  t.modules.push_back(std::move(record));
}

void RemoveSubAppModule(std::string_view code) {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::erase_if(t.modules, [&](const auto& m) { return win::SameTextAscii(m->code, code); });
}

void ClearSubAppModules() {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.modules.clear();
}

void SetCurSubAppCode(std::string_view code) {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.current = std::string(code);
}

std::shared_ptr<const TSubAppModule> GetSubAppMoudleByPath(std::string_view path) {
  if (path.empty()) return nullptr;
  return GetSubAppMoudleByNativePath(win::NativePath(path));
}

std::shared_ptr<const TSubAppModule> GetSubAppMoudleByNativePath(std::string_view nativePath) {
  if (nativePath.empty()) return nullptr;
  const std::string native(nativePath);
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::shared_ptr<const TSubAppModule> best;
  for (const auto& m : t.modules) {
    // With roots "/p/" and "/p/m7/", the file "/p/m7/x" lies in both and the longer root wins. For
    // equal lengths the record set first stays.
    if (Contains(m->rootFolder, native) && (!best || m->rootFolder.size() > best->rootFolder.size())) best = m;
  }
  return best;
}

std::string GetCurSubAppCode() {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.current;
}

std::vector<TSubAppModule> GetSubAppModules() {
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::vector<TSubAppModule> out;
  out.reserve(t.modules.size());
  for (const auto& m : t.modules) out.push_back(*m);
  return out;
}

void SetVeyraProvider(TVeyraProvider provider) {
  std::shared_ptr<const TVeyraProvider> installed;
  // An empty provider is stored as null, so queries fall back to their neutral answers.
  if (!IsEmpty(provider)) installed = std::make_shared<const TVeyraProvider>(std::move(provider));
  TTable& t = Table();
  // Declared outside the locked block so that it outlives the lock. A callback's destructor that
  // called into this module would otherwise deadlock, as the mutex is not recursive.
  std::shared_ptr<const TVeyraProvider> previous;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    previous = std::exchange(t.provider, std::move(installed));
  }
  // The previous provider's callbacks are destroyed here, outside the lock.
}

win::HWND GetMainFrameHandle() { return Ask<win::HWND>(&TVeyraProvider::mainFrameHandle, 0); }

std::intptr_t GetAppHandle() { return Ask<std::intptr_t>(&TVeyraProvider::appHandle, 0); }

std::string GetAppPath() { return Ask<std::string>(&TVeyraProvider::appPath, {}); }

std::string GetCurFuncCode() { return Ask<std::string>(&TVeyraProvider::curFuncCode, {}); }

const brantle::TDataVO* GetUserInfoVO() { return Ask<const brantle::TDataVO*>(&TVeyraProvider::userInfo, nullptr); }

const brantle::TDataVO* GetCompanyInfoVO() {
  return Ask<const brantle::TDataVO*>(&TVeyraProvider::companyInfo, nullptr);
}

std::string gsSysSkinScheme() { return Ask<std::string>(&TVeyraProvider::skinScheme, {}); }

std::string GetSubAppPath(std::string_view subAppCode) {
  const std::shared_ptr<const TVeyraProvider> provider = Provider();
  // Once the callback exists its answer is final: an empty string or an exception gives "", and
  // the table is not consulted.
  if (provider && provider->subAppPath) return Ask<std::string>(&TVeyraProvider::subAppPath, {}, subAppCode);
  TTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (const auto& m : t.modules) {
    if (win::SameTextAscii(m->code, subAppCode)) return m->rootFolder;
  }
  return {};
}

const brantle::TSubAppInfo* GetpSubAppInfo(std::string_view subAppCode) {
  // The code is passed on as written; whether case matters is up to the callback.
  return Ask<const brantle::TSubAppInfo*>(&TVeyraProvider::subAppInfo, nullptr, subAppCode);
}

// Does not go through Ask, because the callback returns a plain value and null has to mean that
// there is none. Each call returns a fresh copy.
std::shared_ptr<const TSkinValues> GetSkinValues() {
  const std::shared_ptr<const TVeyraProvider> provider = Provider();
  if (!provider || !provider->skinValues) return nullptr;
  try {
    return std::make_shared<const TSkinValues>(provider->skinValues());
  } catch (...) {
    return nullptr;
  }
}

win::HWND GetWorkAreaHandle() { return Ask<win::HWND>(&TVeyraProvider::workAreaHandle, 0); }

win::HWND GetCurParentFormHandle() { return Ask<win::HWND>(&TVeyraProvider::curParentFormHandle, 0); }

std::string GetFuncCaption(std::string_view funcCode) {
  // Captions come from the provider alone; there is no fallback in the table as there is for
  // folders.
  return Ask<std::string>(&TVeyraProvider::funcCaption, {}, funcCode);
}

}  // namespace veyra
