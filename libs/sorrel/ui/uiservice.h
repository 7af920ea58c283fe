#pragma once
// The user-interface service's class record (the only Qt part of the library).
#include "sorrel/intf.h"

namespace sorrel::impl {
extern const ServiceClass UIServiceClass;
}  // namespace sorrel::impl
