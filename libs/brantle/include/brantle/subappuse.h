#pragma once
// Whether a sub-application can be used: it has a record (ordinary or third-party) and
// that record is enabled.
#include <string_view>

namespace brantle {

bool CheckSubAppCanUse(std::string_view appCode);

}  // namespace brantle
