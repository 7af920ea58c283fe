#pragma once
// The library's own objects count their references with the public base.
#include "sorrel/object.h"

namespace sorrel::impl {
using sorrel::MakeRef;
using sorrel::TInterfacedObject;
}  // namespace sorrel::impl
