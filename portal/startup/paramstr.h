#pragma once
// Parameter strings of the portal: the core library's family (brantle/paramstr.h) under
// the names the portal's code uses.
#include "brantle/paramstr.h"

namespace corvell {

using brantle::EscapeParamText;
using brantle::UnescapeParamText;
using brantle::PosIgnoreCase;
using brantle::ReadParamValue;
using brantle::SetParamValue;
using brantle::GetParamCount;
using brantle::GetParamNameByIndex;
using brantle::GetSimpleParam;
using brantle::SetSimpleParam;
using brantle::SetSimpleParamW;

}  // namespace corvell
