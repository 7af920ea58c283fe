#pragma once
// The small variant that value objects and variant properties of business objects hold:
// empty, a 64-bit integer, a double, a Boolean or a (UTF-8) text.
#include <cstdint>
#include <string>
#include <variant>

namespace baseservice {

using TVariant = std::variant<std::monostate, int64_t, double, bool, std::string>;

// The value as text: "" when empty, integers in decimal, doubles with up to 15
// significant digits ("1.5", "1E20", "1E-5"), Booleans "True"/"False", texts as they are.
std::string VarToStr(const TVariant& value);

// A double as the general format with 15 significant digits gives it (as VarToStr).
std::string FloatToStr(double value);

}  // namespace baseservice
