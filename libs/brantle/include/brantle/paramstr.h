#pragma once
// Parameter strings: texts of key=value items separated by ";", as the portal and the
// service library read and write them (one implementation for both).
//
// Escaped family (used almost everywhere): keys match without regard to ASCII case, and
// "=" and ";" inside keys and values are stored as "&eq%" and "&lim%", so one parameter
// string can be the value of another (one level of nesting survives a round trip).
// Every operation first trims the text at both ends (codes up to 32).
//
// Plain family (texts whose items each end in ";"): no escaping, no case folding, names are
// found anywhere in the text, not only at an item's start.
//
// Texts are byte strings; positions are 1-based.
#include <string>
#include <string_view>

namespace brantle {

// "=" becomes "&eq%", then ";" becomes "&lim%".
std::string EscapeParamText(std::string_view text);
// "&eq%" becomes "=", then "&lim%" becomes ";".
std::string UnescapeParamText(std::string_view text);
// 1-based position of the first occurrence of pattern in text at or after start, ASCII case
// ignored; 0 when there is none (also for an empty pattern or a start past the end).
int PosIgnoreCase(std::string_view pattern, std::string_view text, int start);

// The unescaped value of the first item whose key matches, or "" (absent key, bare key and
// empty value all read as "").
std::string ReadParamValue(std::string_view params, std::string_view key);
// The parameter string with the first matching item (key=value or bare key) rewritten in the
// caller's spelling of the key, or with key=value appended. An empty key gives the trimmed
// text unchanged.
std::string SetParamValue(std::string_view params, std::string_view key, std::string_view value);
// Number of items: 0 for an empty text, else 1 + the number of ";".
int GetParamCount(std::string_view params);
// The unescaped key of item `index` (from 0), or "" for an index out of range.
std::string GetParamNameByIndex(std::string_view params, int index);

// Value after the first exact occurrence of name + "=" up to the next ";" (or the end).
std::string GetSimpleParam(std::string_view text, std::string_view name);
// Replaces the value after the first exact occurrence of name + "=", or appends
// name + "=" + value + ";" directly (no separator is put before it). Empty name: no change.
void SetSimpleParam(std::string& text, std::string_view name, std::string_view value);
void SetSimpleParamW(std::u16string& text, std::u16string_view name, std::u16string_view value);

}  // namespace brantle
