#pragma once
// The module's asynchronous calls: its own helper of pending calls on a pool of its own
// (the pool of libs/asynccalls that is never freed would let its threads outlive the
// module). ServicesFinal_50F165E61988, which the service library calls before it unloads
// the module, frees both first, so unloading the module waits for the calls that have
// started (serving the messages other threads send the GUI thread meanwhile) and cancels
// the others; FinalizeModuleRuntime (unit end) frees what is still there. A job that fails
// is logged through DebugError.
#include "asynccalls/asynccalls.h"

namespace baseservice {

using asynccalls::IAsyncCall;
using asynccalls::TAsyncCall;
using asynccalls::TAsyncCallsHelper;
using asynccalls::TAsyncPool;

// The module's single helper, created with its pool on first use; never fails.
TAsyncCallsHelper& GetAsyncCallsHelper();
// Frees the helper (with its shutdown wait), then its pool; the next GetAsyncCallsHelper
// makes new ones.
void FreeAsyncCallsHelper() noexcept;

}  // namespace baseservice
