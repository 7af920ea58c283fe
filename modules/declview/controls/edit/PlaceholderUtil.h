#pragma once
// A grey placeholder text for any TQMXEdit, and the password look of edits whose component
// name says "Password". Called from the edit's enter and exit events with the same text.
#include <string_view>

namespace dunmere {

class TQMXEdit;

// The font colours of an edit's own text and of its placeholder.
inline constexpr int kPlaceholderTextColor = 0x333333;
inline constexpr int kPlaceholderColor = 0x999999;

// Nothing for a null edit or an empty placeholder (UTF-8). Otherwise, with the edit's
// OnChange detached throughout and restored on every path:
//  - a text that, trimmed, equals the placeholder ignoring case is cleared, the font colour
//    becomes 0x333333 and a "Password" edit gets the password look (font "Wingdings",
//    character set 2, password character "l", unless the font is already "Wingdings");
//  - an empty trimmed text becomes the placeholder in 0x999999, and a "Password" edit gets
//    the normal look back (font "微软雅黑", character set 134, no password character,
//    unless the font is already "微软雅黑");
//  - any other text is left alone.
// No "Wingdings" font exists here: the password character turns on password echo, whose
// dots stand in for that font's dot.
void TogglePlaceholder(TQMXEdit* edit, std::string_view placeholder);

}  // namespace dunmere
