/*
 * Cuts, trims and splits byte strings into new strings that do not depend on the views passed in.
 * Lengths and positions count bytes, so a cut can fall inside a multi-byte character.
 */
#include "startup/textutil.h"

namespace corvell {

std::string CopyMaxLen(std::string_view text, int n) {
  if (n <= 0) return {};
  if (text.size() < static_cast<size_t>(n)) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string TrimControlChars(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // trimmed as control codes.
  auto control = [](char c) { return static_cast<unsigned char>(c) < 33; };
  size_t b = 0, e = text.size();
  while (b < e && control(text[b])) ++b;
  while (e > b && control(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string CopyText(std::string_view text, int index, int count) {
  if (text.empty() || count <= 0) return {};
  if (index < 1) index = 1;
  if (static_cast<size_t>(index) > text.size()) return {};
  // substr clips the count at the end: index 5 and count 10 on "abcdef" give "ef".
  return std::string(text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

std::vector<std::string> SplitByCharSet(std::string_view text, std::string_view set) {
  std::vector<std::string> pieces;
  size_t from = 0;
  while (from <= text.size()) {
    size_t p = text.find_first_of(set, from);
    size_t end = p == std::string_view::npos ? text.size() : p;
    if (end > from) pieces.emplace_back(text.substr(from, end - from));
    if (p == std::string_view::npos) break;
    from = p + 1;
  }
  return pieces;
}

int MaxOf(int a, int b) { return a > b ? a : b; }

}  // namespace corvell
