/*
 * Brings up and takes down the core library inside the portal process. InitializeHost creates two
 * named memory blocks for the process and puts one pointer at the start of each: one leads to the
 * table of fast routines, the other to an accessor with two functions for reading and writing
 * numbered slots. The library is loaded only after the allocator record and the core record are in
 * their slots, since it stores its application object in the core record while loading.
 * FinalizeHost undoes this in an order that keeps the records alive until the library is unloaded.
 * The state lives in the globals below, of which the mutex guards only the slot list.
 */
#include "startup/hostinit.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "startup/pathutil.h"
#include "startup/processlog.h"
#include "win/errors.h"
#include "win/paths.h"
#include "win/process.h"

namespace corvell {
namespace {

using kernow::TModuleShared;

std::mutex g_slotMutex;
// Null before the first InitializeHost and after FinalizeHost; slot reads then give null and
// writes are ignored. The list does not own the records it points to.
std::vector<void*>* g_slots = nullptr;

win::HANDLE g_appBlock = nullptr;
void* g_appView = nullptr;
kernow::TModuleSharedAccessor* g_accessor = nullptr;

win::HANDLE g_fastBlock = nullptr;
void* g_fastView = nullptr;
kernow::TFastCodeTable* g_fastTable = nullptr;

kernow::TMemoryManagerShared* g_memoryManagerShared = nullptr;
TModuleShared* g_coreShared = nullptr;
win::HMODULE g_coreLib = nullptr;

kernow::IApplication* g_application = nullptr;
kernow::IApplicationContext* g_context = nullptr;
kernow::IServiceRegistry* g_registry = nullptr;
// Goes up by one at the end of each successful load and is not reset by FinalizeHost, so a changed
// value tells a caller that interface pointers it kept are from an earlier load.
std::uint64_t g_generation = 0;
// True from the moment there is something to undo, even if the load fails later, so the exit
// handler also clears up a half-finished start.
bool g_pendingFinalize = false;

// A size of 0 is raised to 1 here and below: malloc(0) may return null, which looks like a
// failure, and realloc(p, 0) may free p.
extern "C" void* HostGetMem(std::size_t size) { return std::malloc(size ? size : 1); }
extern "C" void HostFreeMem(void* p) { std::free(p); }
extern "C" void* HostReallocMem(void* p, std::size_t size) { return std::realloc(p, size ? size : 1); }
extern "C" void* HostAllocMem(std::size_t size) { return std::calloc(size ? size : 1, 1); }

// The portal's copy of the allocator record.
const kernow::TMemoryManager g_memoryManager{&HostGetMem, &HostFreeMem, &HostReallocMem, &HostAllocMem};

// Tries an existing block of that name first, so repeated calls in one process reach the same
// memory. Null when the block neither exists nor is created.
win::HANDLE OpenBlock(const std::string& name, bool create) {
  win::HANDLE h = win::OpenFileMapping(win::FILE_MAP_READ, false, name.c_str());
  if (!h && create)
    h = win::CreateFileMapping(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0,
                               static_cast<win::DWORD>(kernow::kSharedBlockSize), name.c_str());
  return h;
}

// The fast routines: their block, mapped with full access, points at the table.
void StartFastCode() {
  // Failure here is silent and does not stop the start; a block handle already obtained is kept
  // and used by the next call.
  if (g_fastView) return;
  if (!g_fastBlock) g_fastBlock = OpenFastCodeSharedBlock(true);
  if (!g_fastBlock) return;
  g_fastView = win::MapViewOfFile(g_fastBlock, win::FILE_MAP_ALL_ACCESS, 0, 0, kernow::kSharedBlockSize);
  if (!g_fastView) return;
  g_fastTable = new kernow::TFastCodeTable(FastCodeRoutines());
  *static_cast<void**>(g_fastView) = g_fastTable;
}

void EndFastCode() {
  try {
    // The pointer in the block is cleared before the table is deleted, so that nobody can follow
    // it to freed memory.
    if (g_fastView) *static_cast<void**>(g_fastView) = nullptr;
    delete g_fastTable;
    g_fastTable = nullptr;
    if (g_fastView) win::UnmapViewOfFile(g_fastView);
    g_fastView = nullptr;
    if (g_fastBlock) win::CloseHandle(g_fastBlock);
    g_fastBlock = nullptr;
  } catch (...) {
  }
}

void FinalizeAtExit() {
  if (g_pendingFinalize) FinalizeHost();
}

// _exit skips the atexit handlers and static destructors, so FinalizeAtExit does not run on this
// way out.
[[noreturn]] void EndWithCode1() { _exit(1); }

void ReleaseInterfaces() {
  if (g_registry) g_registry->Release();
  if (g_context) g_context->Release();
  if (g_application) g_application->Release();
  g_registry = nullptr;
  g_context = nullptr;
  g_application = nullptr;
}

// Call only from inside a catch block: it rethrows the current exception to read its text, and a
// bare throw without one ends the program.
std::string ExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

extern "C" void* GetModuleShared(std::int32_t index) {
  std::lock_guard lock(g_slotMutex);
  if (!g_slots || index < 0 || static_cast<std::size_t>(index) >= g_slots->size()) return nullptr;
  return (*g_slots)[static_cast<std::size_t>(index)];
}

extern "C" void SetModuleShared(std::int32_t index, void* record) {
  std::lock_guard lock(g_slotMutex);
  if (!g_slots || index < 0 || index >= kernow::kMaxModuleSharedSlots) return;
  // The list grows on demand: writing index 9 to a list of 5 makes it 10 long, with slots 5 to 8
  // null.
  if (static_cast<std::size_t>(index) >= g_slots->size()) g_slots->resize(static_cast<std::size_t>(index) + 1);
  (*g_slots)[static_cast<std::size_t>(index)] = record;
}

std::int32_t ModuleSharedCount() {
  std::lock_guard lock(g_slotMutex);
  return g_slots ? static_cast<std::int32_t>(g_slots->size()) : 0;
}

win::HANDLE OpenAppSharedBlock(bool create) {
  return OpenBlock(kernow::AppSharedBlockName(win::GetCurrentProcessId()), create);
}

win::HANDLE OpenFastCodeSharedBlock(bool create) {
  return OpenBlock(kernow::FastCodeSharedBlockName(win::GetCurrentProcessId()), create);
}

// Raises an exception on failure and keeps what was made so far; a later call reuses the blocks,
// view and accessor. After a success, further calls return at once until FinalizeHost has run.
void InitializeHost(std::string_view folderArg, std::string_view fileArg) {
  if (g_application) return;  // loaded already
  // What the program's start does before any library can look: the fast routines.
  StartFastCode();
  // 1. Error boxes of the run time: there are none here.
  // 2. The application-shared block.
  if (!g_appBlock) {
    g_appBlock = OpenAppSharedBlock(true);
    if (!g_appBlock) win::RaiseLastOSError();
  }
  if (!g_pendingFinalize) {
    g_pendingFinalize = true;
    static std::once_flag atExit;
    // Registered once per process, however often the host is started and finalized.
    std::call_once(atExit, [] { std::atexit(FinalizeAtExit); });
  }
  // 3. The folder.
  std::string folder(folderArg);
  // Expanded only with a leading percent sign and a second one after it: "%X%/bin" qualifies, "%X"
  // stays as it is.
  if (folder.size() > 1 && folder[0] == '%' && folder.find('%', 1) != std::string::npos) ExpandPathMacro(folder);
  // A relative folder is combined with the module's folder even when it exists, so the result does
  // not depend on the current directory.
  if (!IsDirectory(folder) || !IsAbsolutePath(folder)) folder = CombinePath(GetModuleDir(), folder);
  // 4. The library file.
  std::string file(fileArg);
  if (!win::FileExists(win::LibraryFileName(file)) || !IsAbsolutePath(file)) file = CombinePath(folder, file);
  const std::string library = win::LibraryFileName(file);
  if (library.empty() || !win::FileExists(library)) throw std::runtime_error("file not found:" + library);
  // 5. The open-file error box: there is none here.
  // 6. Map the block and publish the accessor.
  if (!g_appView) {
    g_appView = win::MapViewOfFile(g_appBlock, win::FILE_MAP_ALL_ACCESS, 0, 0, kernow::kSharedBlockSize);
    if (!g_appView) win::RaiseLastOSError();
  }
  if (!g_accessor) g_accessor = new kernow::TModuleSharedAccessor;
  *static_cast<void**>(g_appView) = g_accessor;
  g_accessor->GetModuleShared = &GetModuleShared;
  g_accessor->SetModuleShared = &SetModuleShared;
  // 7. The slot list.
  {
    std::lock_guard lock(g_slotMutex);
    if (!g_slots) g_slots = new std::vector<void*>;
    // Every slot is reset to null, so records left from a failed earlier attempt are no longer
    // reachable when they are deleted below.
    g_slots->assign(static_cast<std::size_t>(kernow::kInitialModuleSharedSlots), nullptr);
  }
  // 8. The records of slots 0 and 2.
  delete g_memoryManagerShared;
  g_memoryManagerShared = new kernow::TMemoryManagerShared{&g_memoryManager, 0};
  SetModuleShared(kernow::kMemoryManagerSlot, g_memoryManagerShared);
  if (g_coreShared) {
    std::free(const_cast<char*>(g_coreShared->applicationPath));
    delete g_coreShared;
  }
  g_coreShared = new TModuleShared;
  g_coreShared->mainThreadId = static_cast<std::uint64_t>(gettid());
  // Allocated by strdup, so it must be released with free, not delete.
  g_coreShared->applicationPath = strdup(folder.c_str());
  SetModuleShared(kernow::kCoreSharedSlot, g_coreShared);
  // 9. Load the core library (it stores its application object while it loads).
  if (!g_coreLib) g_coreLib = win::LoadLibrary(library);
  // 10. Keep the application interface and its registry and context.
  if (!g_coreLib) {
    win::SetLastError(win::ERROR_MOD_NOT_FOUND);
    win::RaiseLastOSError(win::GetLastErrorText());
  }
  if (!g_coreShared->application) {
    win::RaiseLastOSError(library + ": the library stored no application object");
  }
  g_application = static_cast<kernow::IApplication*>(g_coreShared->application);
  // The host's own reference, given back by ReleaseInterfaces.
  g_application->AddRef();
  // A missing context or registry does not fail the start; the getters below then return null.
  if (!g_application->GetContext(&g_context)) g_context = nullptr;
  if (!g_application->GetServiceRegistry(&g_registry)) g_registry = nullptr;
  ++g_generation;
}

void FinalizeHost() {
  WriteProcessLog("Tavrin_Application_HostInitializer.Finalize begin");
  // Stays installed after this function returns: from here on a terminate ends the process with
  // code 1.
  std::set_terminate(&EndWithCode1);
  try {
    // Must come before the library is unloaded, because the code of Release lies in it.
    ReleaseInterfaces();
    WriteProcessLog("Free interface end.");
    if (g_coreShared) {
      g_coreShared->application = nullptr;
      if (g_coreShared->finalize) {
        // Caught separately, so a failing finalize is logged and the unloading below still
        // happens.
        try {
          WriteProcessLog("CoreShared.Finalize begin;");
          g_coreShared->finalize();
          WriteProcessLog("CoreShared.Finalize end;");
        } catch (...) {
          WriteProcessLog("异常错误：" + ExceptionText());
        }
      }
    }
    if (g_coreLib) {
      try {
        WriteProcessLog("FreeLibrary(CoreLibHandle, 0);");
        win::FreeLibrary(g_coreLib);
        WriteProcessLog("FreeLibrary end.");
      } catch (...) {
        WriteProcessLog("异常错误：" + ExceptionText());
      }
      g_coreLib = nullptr;
    }
    // The records are deleted only now because the library can still reach them through the slots
    // while it unloads.
    if (g_memoryManagerShared) {
      WriteProcessLog("Dispose(MemoryManagerShared) begin.");
      delete g_memoryManagerShared;
      g_memoryManagerShared = nullptr;
    }
    if (g_coreShared) {
      WriteProcessLog("Dispose(CoreShared) begin.");
      std::free(const_cast<char*>(g_coreShared->applicationPath));
      delete g_coreShared;
      g_coreShared = nullptr;
    }
    {
      std::lock_guard lock(g_slotMutex);
      if (g_slots) g_slots->clear();
    }
  } catch (...) {
    WriteProcessLog("异常错误：" + ExceptionText());
  }
  WriteProcessLog("Tavrin_Application_HostInitializer.Finalize end");
  delete g_accessor;
  g_accessor = nullptr;
  {
    std::lock_guard lock(g_slotMutex);
    delete g_slots;
    g_slots = nullptr;
  }
  if (g_appView) {
    *static_cast<void**>(g_appView) = nullptr;
    win::UnmapViewOfFile(g_appView);
    g_appView = nullptr;
  }
  if (g_appBlock) win::CloseHandle(g_appBlock);
  g_appBlock = nullptr;
  // With this flag cleared and the globals null again, the exit handler does nothing and
  // InitializeHost can start afresh.
  g_pendingFinalize = false;
  // Last, mirroring the start, so the fast routines stay published while the library unloads.
  EndFastCode();
}

// These getters add no reference: a pointer from them is good only until FinalizeHost, unless the
// caller takes its own.
kernow::IApplication* HostApplication() { return g_application; }
kernow::IApplicationContext* HostApplicationContext() { return g_context; }
kernow::IServiceRegistry* HostServiceRegistry() { return g_registry; }
win::HMODULE CoreLibHandle() { return g_coreLib; }
kernow::TModuleShared* CoreShared() { return g_coreShared; }
std::uint64_t HostGeneration() { return g_generation; }

}  // namespace corvell
