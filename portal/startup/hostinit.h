#pragma once
// The module host initializer: the portal owns what the libraries it hosts share (its
// allocator, its fast routines, the table of shared records through which the core helper
// library hands back its application object) and publishes the addresses in two named
// blocks that carry its process id ("_TavrinApplicationShared.<pid>",
// "_TavrinFastCodeShared.<pid>", see kernow/hostshared.h). Start-up step 1 loads the core
// library through InitializeHost; FinalizeHost releases everything in a fixed order.
//
// Main thread only (the slot routines may be called from any thread).
#include <cstdint>
#include <string_view>

#include "kernow/application.h"
#include "kernow/hostshared.h"
#include "win/kernel.h"
#include "win/library.h"

namespace corvell {

// Open the block of this process for reading; create it when it does not exist and create
// is asked. nullptr when that fails (GetLastError()).
win::HANDLE OpenAppSharedBlock(bool create);
win::HANDLE OpenFastCodeSharedBlock(bool create);

// Loads the core library. `folder` may begin with a macro ("%NAME%...", ExpandPathMacro); a
// folder that is relative or does not exist is taken in the program's folder; a library name
// that is relative or does not exist is taken in the folder ("Kernow.dll" -> "Kernow.so").
// Throws win::EOSError when the block cannot be made or mapped, when the library does not
// load, or when it loads without storing its application object (its handle is kept and
// freed by FinalizeHost); std::runtime_error("file not found:" + path) for a missing
// library. A second call while the library is loaded does nothing.
void InitializeHost(std::string_view folder, std::string_view file);
// Releases the interfaces, runs the core library's finalize routine, frees the library,
// the shared records, the accessor and the blocks, logging each step in the process log.
// Exceptions are logged and the sequence goes on. Runs by itself at normal exit when
// InitializeHost ran; a later InitializeHost starts afresh.
void FinalizeHost();

// The accessor's routines (also reached through the accessor record).
extern "C" void* GetModuleShared(std::int32_t index);
extern "C" void SetModuleShared(std::int32_t index, void* record);
std::int32_t ModuleSharedCount();

// What the host keeps after a successful InitializeHost (nullptr before and after).
kernow::IApplication* HostApplication();
kernow::IApplicationContext* HostApplicationContext();  // the application's second interface
kernow::IServiceRegistry* HostServiceRegistry();
win::HMODULE CoreLibHandle();
kernow::TModuleShared* CoreShared();
// Counts successful InitializeHost calls: a new value means a new application object.
std::uint64_t HostGeneration();

// The portal's fast routines (the table the fast-code block points at).
const kernow::TFastCodeTable& FastCodeRoutines();

}  // namespace corvell
