#pragma once
// Base64 as the modules put bytes into texts: the standard alphabet, "=" padding, no line
// breaks.
#include <cstddef>
#include <string>
#include <string_view>

namespace baseservice {

std::string EncodeBase64Text(std::string_view bytes);
// The length of the text of `length` bytes.
constexpr size_t Base64Length(size_t length) { return (length + 2) / 3 * 4; }
// Writes the text of `bytes` to `out` (room for Base64Length(bytes.size()) characters, no
// terminating zero) and answers the count written.
size_t EncodeBase64To(std::string_view bytes, char* out);
// The output length is length / 4 x 3, less one for each "=" among the last two
// characters; characters are not checked (one outside the alphabet counts as 0). A length
// of 0 or not a multiple of 4 gives "".
std::string DecodeBase64Text(std::string_view text);

}  // namespace baseservice
