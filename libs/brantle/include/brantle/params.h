#pragma once
// The core library's reader and writer of parameter strings ("key=value;key=value").
// Keys match without regard to ASCII case and only at an item's start (the start of the
// text or right after a ";"); a value runs from after the first "=" up to the next ";"
// and keeps any further "=" (Base64 values end in "="). Nothing is escaped: a value that
// holds ";" cannot be stored whole. The text is trimmed first (codes up to 32 at both
// ends).
#include <string>
#include <string_view>

namespace brantle {

// The value of the first item "key=..." (an empty value is returned as it is, even when a
// later item has the same key), or "" when there is none or the key is empty.
std::string GetFuncParamsValue(std::string_view params, std::string_view key);
// Replaces the value of the first item with that key (the item keeps its spelling of the
// key), or appends "key=value", with a ";" before it unless the text is empty or ends in
// one; returns the new text. An empty key returns the trimmed text unchanged.
std::string SetFuncParamsValue(std::string_view params, std::string_view key,
                               std::string_view value);

}  // namespace brantle
