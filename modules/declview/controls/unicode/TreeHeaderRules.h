#pragma once
// The header painter's text rules for the views' tree grids, on GBK byte lengths. No Qt.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dunmere {

// The first n bytes of a GBK text, walking whole characters from the start (a byte from
// 0x81 on starts a two-byte character): one byte fewer when byte n would split a character;
// the whole text when it is shorter than n bytes.
std::string CopyMbcsPrefix(std::string_view gbk, size_t n);

// The width of a UTF-8 text as drawn.
using TMeasureWidth = std::function<int(std::string_view utf8)>;

// A header caption (UTF-8) made to fit `available` pixels: while it is wider, a caption of
// fewer than 5 GBK bytes is dropped (nullopt) and a longer one becomes its CopyMbcsPrefix of
// its byte length - 4 followed by "...". A character GBK cannot hold counts as "?".
std::optional<std::string> FitHeaderCaption(std::string_view utf8, int available,
                                            const TMeasureWidth& measure);

}  // namespace dunmere
