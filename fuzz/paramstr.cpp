// The parameter-string reader and writer on arbitrary text: value lookup, replace, item
// names and counts, the escaping of ";" and "=", the plain family, and a write-then-read
// round trip. Input: params NUL key NUL value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "brantle/paramstr.h"
#include "split.h"

namespace {

// Keys and values the escaped family gives back as written: no blank or control byte (the
// text is trimmed at both ends) and no "&" (a written "&eq%" reads back as "=").
bool RoundTrips(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32 || c == '&'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitInput(data, size, 3);
  const std::string& params = parts[0];
  const std::string& key = parts[1];
  const std::string& value = parts[2];

  FUZZ_CHECK(brantle::UnescapeParamText(brantle::EscapeParamText(value)) == value ||
             value.find('&') != std::string::npos);
  (void)brantle::ReadParamValue(params, key);
  (void)brantle::PosIgnoreCase(key, params, static_cast<int>(value.size()));
  const int count = brantle::GetParamCount(params);
  FUZZ_CHECK(count >= 0);
  for (int i = 0; i < std::min(count + 1, 64); ++i) (void)brantle::GetParamNameByIndex(params, i);
  (void)brantle::GetParamNameByIndex(params, -1);

  const std::string written = brantle::SetParamValue(params, key, value);
  if (!key.empty() && RoundTrips(key) && RoundTrips(value))
    FUZZ_CHECK(brantle::ReadParamValue(written, key) == value);

  (void)brantle::GetSimpleParam(params, key);
  std::string simple = params;
  brantle::SetSimpleParam(simple, key, value);
  if (!key.empty() && key.find(';') == std::string::npos && key.find('=') == std::string::npos &&
      value.find(';') == std::string::npos &&
      params.find(key + "=") == std::string::npos)
    FUZZ_CHECK(brantle::GetSimpleParam(simple, key) == value);
  return 0;
}
