#pragma once
// Text helpers: GBK <-> UTF-8 through iconv (invalid input is reported, never replaced)
// and ASCII-only case mapping (bytes >= 0x80, such as both bytes of a GBK character, stay).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win {

struct ConvError {
  size_t offset = 0;  // byte offset of the first byte that could not be converted
  std::string message;
};

// nullopt (and *error filled) when the input holds a sequence that is not valid in the
// source encoding or has no form in the target encoding. Both directions use iconv's
// "GBK" (code page 936), so a character outside GBK (an emoji, say) is reported.
std::optional<std::string> GbkToUtf8(std::string_view gbk, ConvError* error = nullptr);
std::optional<std::string> Utf8ToGbk(std::string_view utf8, ConvError* error = nullptr);

std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);  // equal ignoring ASCII case
// <0, 0, >0 comparing byte by byte after ASCII upper-casing (Delphi CompareText order).
int CompareTextAscii(std::string_view a, std::string_view b);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or codes past
// U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Characters with codes up to 32 removed at both ends (Delphi Trim).
std::string Trim(std::string_view s);

}  // namespace win
