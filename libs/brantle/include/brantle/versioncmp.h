#pragma once
// Version texts compared part by part.
#include <string_view>

namespace brantle {

// Compares two version texts: one leading "V" or "v" is dropped, the rest is split at ".",
// parts are compared in order, as integers when both consist of digits only and as texts
// (byte order) otherwise; a missing part counts as "0". Answers -1, 0 or 1.
int CompareVersions(std::string_view a, std::string_view b);

}  // namespace brantle
