/*
 * Reads a date text by position, using the places of the tokens in the format. Text and format are
 * first turned into code points, so one index means the same character in both: "2024年03" read
 * with "yyyy-mm" finds the month at index 5, although 年 takes three bytes. Field then picks the
 * token and its default, FieldValue parses the characters there, and StrToDateTimeByFormat encodes
 * the six numbers.
 */
#include "utils/DateUtils.h"

#include <charconv>
#include <optional>
#include <string>

namespace dunmere {

namespace {

// Code points of UTF-8 text; a byte that starts no well-formed sequence counts as one
// character of its own.
std::u32string CodePoints(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // impossible lead byte.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool ok = n > 0 && i + n <= s.size();
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // After a bad sequence only one byte is consumed, so the bytes behind it are decoded afresh
    // and the loop still moves on.
    if (!ok) {
      out.push_back(b);
      ++i;
    } else {
      out.push_back(c);
      i += n;
    }
  }
  return out;
}

// A decimal integer after the trim (Delphi's: characters up to the blank), else nullopt.
std::optional<int> FieldValue(const std::u32string& text, size_t pos, size_t length) {
  // A text shorter than the format has no characters for its later tokens. The check also keeps
  // substr from throwing; a length running past the end is simply cut.
  if (pos >= text.size()) return std::nullopt;
  std::u32string part = text.substr(pos, length);
  size_t b = 0, e = part.size();
  while (b < e && part[b] <= U' ') ++b;
  while (e > b && part[e - 1] <= U' ') --e;
  std::string ascii;
  for (size_t i = b; i < e; ++i) {
    if (part[i] > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(part[i]));
  }
  if (ascii.empty()) return std::nullopt;
  const char* first = ascii.data();
  // from_chars takes a leading minus but no plus, so the plus is skipped by hand.
  if (*first == '+') ++first;
  int value = 0;
  const auto [end, ec] = std::from_chars(first, ascii.data() + ascii.size(), value);
  // The whole part must be consumed: "3a" is no number, and neither is a value too large for int.
  if (ec != std::errc() || end != ascii.data() + ascii.size() || first == ascii.data() + ascii.size())
    return std::nullopt;
  return value;
}

struct TField {
  const char32_t* longToken;
  const char32_t* shortToken;
  int longDefault;
  int shortDefault;
};

int Field(const std::u32string& text, const std::u32string& format, const TField& f) {
  const std::u32string longToken = f.longToken, shortToken = f.shortToken;
  size_t pos = format.find(longToken);
  size_t length = longToken.size();
  int fallback = f.longDefault;
  if (pos == std::u32string::npos) {
    pos = format.find(shortToken);
    length = shortToken.size();
    if (pos == std::u32string::npos) return f.longDefault;
    fallback = f.shortDefault;
  }
  return FieldValue(text, pos, length).value_or(fallback);
}

}  // namespace

win::TDateTime TDateUtils::StrToDateTimeByFormat(std::string_view text, std::string_view format) noexcept {
  // Set before the try block, so the early returns and the catch all give the same date.
  win::TDateTime fallback = 0;
  win::TryEncodeDate(2018, 1, 1, fallback);
  try {
    if (text.empty()) return fallback;
    const std::u32string t = CodePoints(text), f = CodePoints(format);
    const int year = Field(t, f, {U"yyyy", U"yy", 2018, 18});
    const int month = Field(t, f, {U"mm", U"m", 1, 1});
    const int day = Field(t, f, {U"dd", U"d", 1, 1});
    const int hour = Field(t, f, {U"hh", U"h", 0, 0});
    const int minute = Field(t, f, {U"nn", U"n", 0, 0});
    const int second = Field(t, f, {U"ss", U"s", 0, 0});
    win::TDateTime date = 0, time = 0;
    if (!win::TryEncodeDate(year, month, day, date) || !win::TryEncodeTime(hour, minute, second, 0, time))
      return fallback;
    // The date counts whole days and the time is a fraction of a day, so the sum holds both.
    return date + time;
  } catch (...) {
    return fallback;
  }
}

}  // namespace dunmere
