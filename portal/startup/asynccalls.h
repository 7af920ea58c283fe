#pragma once
// The portal's asynchronous calls: the pool and helper of libs/asynccalls, and the portal's
// own helper, which keeps every call of the plug-in loader, the start-up programs and the
// background jobs until the process ends. The portal's failing jobs log through the core
// library's error log.
#include "asynccalls/asynccalls.h"

namespace corvell {

using asynccalls::IAsyncCall;
using asynccalls::TAsyncCall;
using asynccalls::TAsyncCallsHelper;
using asynccalls::TAsyncPool;

// The helper of the plug-in loader, the start-up programs and the background jobs;
// created on first use, freed (with its shutdown wait) by FreeAsyncCallsHelper or at exit.
TAsyncCallsHelper& GetAsyncCallsHelper();
void FreeAsyncCallsHelper();

}  // namespace corvell
