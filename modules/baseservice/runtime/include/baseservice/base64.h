#pragma once
// Base64 as the modules put bytes into texts: the standard alphabet, "=" padding, no line
// breaks.
#include <string>
#include <string_view>

namespace baseservice {

std::string EncodeBase64Text(std::string_view bytes);
// The output length is length / 4 x 3, less one for each "=" among the last two
// characters; characters are not checked (one outside the alphabet counts as 0). A length
// of 0 or not a multiple of 4 gives "".
std::string DecodeBase64Text(std::string_view text);

}  // namespace baseservice
