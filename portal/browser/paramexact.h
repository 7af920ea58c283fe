#pragma once
// The second parameter-string reader and writer: items "key=value" separated by ";" whose
// keys are compared exactly (case and blanks count), unlike brantle's escaped family, whose
// keys match without regard to case. Values are escaped as there: "=" as "&eq%", ";" as
// "&lim%"; keys are written as given.
#include <string>
#include <string_view>

namespace corvell::exactkey {

// The unescaped value of the first item whose key is exactly `key` (an item without "=" has
// the whole item as key and an empty value); "" when there is none.
std::string ReadParamValue(std::string_view params, std::string_view key);
// The string with the value of the first item whose key is exactly `key` replaced by the
// escaped value, or with key=value appended (after a ";" unless the string is empty or
// already ends in one).
std::string SetParamValue(std::string_view params, std::string_view key, std::string_view value);

}  // namespace corvell::exactkey
