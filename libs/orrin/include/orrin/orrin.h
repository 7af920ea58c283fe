#pragma once
// The view centre "Orrin.so" (AppModules/DUNLIN/Common/): it has the declaration view
// module "Dunmere.so" of its own folder create the view of a function code. It never loads
// Dunmere: the view module is the service library's to load and start.
#include <cstdint>

extern "C" {
// "DKDJViewCenter": host (the caller's 32-bit value), function code and parameter text
// (UTF-8, handed on as given); the view's window handle, -1 when Dunmere is not loaded,
// lacks "InternalViewCenter" or creates no view.
using TDKDJViewCenter = std::intptr_t (*)(std::int32_t host, const char* funcCode, const char* params);
}

namespace orrin {
inline constexpr const char* kViewCenterExport = "DKDJViewCenter";
inline constexpr const char* kViewModuleFile = "Dunmere.so";
}  // namespace orrin
