#pragma once
// The user-interface service's class record (the only Qt part of the library).
#include <string_view>

#include "sorrel/intf.h"

namespace sorrel::impl {
extern const ServiceClass UIServiceClass;

// The wait box (one per process), shown from any thread on the GUI thread; nothing without
// a widget application.
void ShowWaitBox(std::string_view text);
void CloseWaitBox();
}  // namespace sorrel::impl
