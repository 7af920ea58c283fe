// The fast string and memory routines the portal hands to the libraries it hosts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "startup/hostinit.h"

namespace corvell {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Orders by byte value, then by length: "ab" comes before "abc" because the common part is equal
// and the first is shorter. With ignoreCase only ASCII letters are folded.
int CompareBytes(const char* a, std::size_t an, const char* b, std::size_t bn, bool ignoreCase) {
  const std::size_t n = an < bn ? an : bn;
  for (std::size_t i = 0; i < n; ++i) {
    // Folding to upper case puts '_' (95) after the letters; folding to lower case would put it
    // before them. The unsigned cast makes bytes from 0x80 up sort after ASCII even where char is
    // signed.
    const auto x = static_cast<unsigned char>(ignoreCase ? Upper(a[i]) : a[i]);
    const auto y = static_cast<unsigned char>(ignoreCase ? Upper(b[i]) : b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return an == bn ? 0 : (an < bn ? -1 : 1);
}

}  // namespace

// The routines of the table: plain C functions the hosted libraries call.
extern "C" {

void CorvellFastMove(const void* source, void* dest, std::size_t count) {
  // memmove, not memcpy, because source and dest may overlap.
  if (count && source && dest) std::memmove(dest, source, count);
}

std::size_t CorvellFastPosEx(const char* sub, std::size_t subLength, const char* text, std::size_t length,
                      std::size_t offset) {
  // Positions count from 1, and 0 means not found. Looking for "b" in "abcb" from offset 3 starts
  // at index 2, finds index 3 and returns 4. An empty sub is not found, and an offset of 0 or
  // beyond the length gives 0.
  if (!sub || !text || subLength == 0 || offset < 1 || offset > length) return 0;
  const std::string_view hay(text, length);
  const std::size_t at = hay.find(std::string_view(sub, subLength), offset - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t CorvellFastPos(const char* sub, std::size_t subLength, const char* text, std::size_t length) {
  return CorvellFastPosEx(sub, subLength, text, length, 1);
}

// Builds the result in a string and hands it over as a malloc block, which the caller must release
// with free. An empty or null pattern gives a plain copy of the text; nullptr means that memory
// ran out.
char* CorvellFastStringReplace(const char* text, std::size_t length, const char* pattern, std::size_t patternLength,
                        const char* replacement, std::size_t replacementLength, std::uint32_t flags,
                        std::size_t* resultLength) {
  try {
    const std::string_view in(text ? text : "", text ? length : 0);
    std::string out;
    if (!pattern || patternLength == 0) {
      out.assign(in);
    } else {
      const std::string_view pat(pattern, patternLength);
      const std::string_view rep(replacement ? replacement : "", replacement ? replacementLength : 0);
      const bool ignoreCase = flags & kernow::kReplaceIgnoreCase;
      std::size_t i = 0;
      bool replaced = false;
      while (i < in.size()) {
        // Without kReplaceAll the first hit ends the matching and the rest is copied byte by byte.
        // The length test must stand before the comparison, which would otherwise read past the
        // end of the text.
        const bool match = (!replaced || (flags & kernow::kReplaceAll)) && in.size() - i >= pat.size() &&
                           CompareBytes(in.data() + i, pat.size(), pat.data(), pat.size(), ignoreCase) == 0;
        if (match) {
          out.append(rep);
          // The scan goes on behind the match in the source, so inserted text is not searched
          // again: replacing all "a" by "aa" in "aba" gives "aabaa" and ends.
          i += pat.size();
          replaced = true;
        } else {
          out += in[i++];
        }
      }
    }
    char* result = static_cast<char*>(std::malloc(out.size() + 1));
    if (!result) return nullptr;
    std::memcpy(result, out.data(), out.size());
    result[out.size()] = '\0';
    if (resultLength) *resultLength = out.size();
    return result;
  } catch (...) {
    return nullptr;
  }
}

int CorvellFastCompareMem(const void* a, const void* b, std::size_t count) {
  // The result is a truth value, 1 for equal, unlike the 0 of memcmp. Zero bytes are equal even
  // when the pointers are null.
  if (count == 0) return 1;
  if (!a || !b) return 0;
  return std::memcmp(a, b, count) == 0 ? 1 : 0;
}

int CorvellFastCompareStr(const char* a, std::size_t an, const char* b, std::size_t bn) {
  return CompareBytes(a ? a : "", a ? an : 0, b ? b : "", b ? bn : 0, false);
}

int CorvellFastCompareText(const char* a, std::size_t an, const char* b, std::size_t bn) {
  return CompareBytes(a ? a : "", a ? an : 0, b ? b : "", b ? bn : 0, true);
}

void CorvellFastFillChar(void* dest, std::size_t count, std::uint8_t value) {
  if (dest && count) std::memset(dest, value, count);
}

void CorvellFastLowerCase(const char* text, std::size_t length, char* out) {
  // Only A to Z change and the length stays the same, so out needs length bytes and may be the
  // text itself. No terminating NUL is written.
  for (std::size_t i = 0; i < length; ++i) out[i] = Lower(text[i]);
}

void CorvellFastUpperCase(const char* text, std::size_t length, char* out) {
  for (std::size_t i = 0; i < length; ++i) out[i] = Upper(text[i]);
}

int CorvellFastStrComp(const char* a, const char* b) {
  return CompareBytes(a ? a : "", a ? std::strlen(a) : 0, b ? b : "", b ? std::strlen(b) : 0, false);
}

int CorvellFastStrIComp(const char* a, const char* b) {
  return CompareBytes(a ? a : "", a ? std::strlen(a) : 0, b ? b : "", b ? std::strlen(b) : 0, true);
}

char* CorvellFastStrCopy(char* dest, const char* source) {
  if (!dest) return dest;
  return std::strcpy(dest, source ? source : "");
}

std::size_t CorvellFastStrLen(const char* text) { return text ? std::strlen(text) : 0; }

// Accepts leading spaces, one sign, then decimal digits or hexadecimal ones after "$" or "0x".
// Returns 1 and sets *value only when the whole rest is digits; a trailing space or a bare "$"
// gives 0 and leaves *value alone.
int CorvellFastStrToInt(const char* text, std::size_t length, std::int32_t* value) {
  if (!text || !value) return 0;
  std::size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < length && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= length) return 0;
  std::uint64_t v = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing after each digit keeps v within 32 bits, so the next step, at most 0xFFFFFFFF * 16 +
    // 15, cannot overflow 64 bits.
    if (v > 0xFFFFFFFFull) return 0;
  }
  if (base == 10) {
    // The negative range is one larger: "-2147483648" is accepted, "2147483648" is not.
    if (negative ? v > 2147483648ull : v > 2147483647ull) return 0;
    *value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v));
  } else {
    // Hexadecimal digits give the 32-bit pattern ("$FFFFFFFF" is -1).
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    *value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
  }
  return 1;
}

}  // extern "C"

const kernow::TFastCodeTable& FastCodeRoutines() {
  // The entries are set by position, so their order must follow the fields of TFastCodeTable.
  // Being static, the table stays valid for callers that keep its address.
  static const kernow::TFastCodeTable table = {
      &CorvellFastMove,     &CorvellFastStringReplace, &CorvellFastCompareMem, &CorvellFastCompareStr, &CorvellFastCompareText,
      &CorvellFastFillChar, &CorvellFastLowerCase,     &CorvellFastUpperCase,  &CorvellFastPos,        &CorvellFastPosEx,
      &CorvellFastStrComp,  &CorvellFastStrCopy,       &CorvellFastStrIComp,   &CorvellFastStrLen,     &CorvellFastStrToInt,
  };
  return table;
}

}  // namespace corvell
