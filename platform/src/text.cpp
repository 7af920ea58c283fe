/*
 * Converts text between GBK and UTF-8 and offers ASCII-only case folding, comparison and trimming.
 * Both conversions go through one routine that grows its output when iconv asks for room and, on
 * failure, returns an empty optional and fills the caller's ConvError if one was given. The UTF-8
 * sequence decoder serves twice: it drives validation, and it lets a failed conversion tell
 * malformed input from a character that GBK lacks. Descriptors are reused within a thread, so a
 * conversion first resets whatever state the previous one left.
 */
#include "win/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace win {
namespace {

// One iconv descriptor per thread and direction (a descriptor is not thread-safe).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open signals failure with (iconv_t)-1, not null, so both the destructor and Convert test
  // for that value.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at s[0], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, char32_t* code = nullptr) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  size_t n;
  char32_t cp, min;
  if (c < 0x80) {
    if (code) *code = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Six payload bits join per continuation byte: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 would decode to 0, below 0x80. Surrogates and values
  // past U+10FFFF are not characters either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (code) *code = cp;
  return n;
}

std::optional<std::string> Convert(Converter& conv, std::string_view in, bool fromUtf8,
                                   ConvError* error) {
  auto fail = [&](size_t offset, std::string message) -> std::optional<std::string> {
    if (error) *error = ConvError{offset, std::move(message)};
    return std::nullopt;
  };
  if (!conv.ok()) return fail(0, "iconv cannot convert between GBK and UTF-8");
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);  // reset the shift state

  // GBK never needs more bytes than UTF-8 for the same characters; the other way a
  // byte can become up to three.
  std::string out(fromUtf8 ? in.size() + 16 : in.size() * 2 + 16, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t used = 0;
  for (;;) {
    // Rebuilt on each pass from the byte count, because a resize may move the buffer.
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t r = inLeft ? iconv(conv.get(), &inPtr, &inLeft, &outPtr, &outLeft)
                      : iconv(conv.get(), nullptr, nullptr, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    // iconv leaves inPtr at the start of the sequence it could not convert.
    const size_t offset = static_cast<size_t>(inPtr - in.data());
    if (errno == E2BIG) {
      // inPtr and inLeft already stand past the converted part, so the retry carries on from
      // there.
      out.resize(out.size() * 2);
      continue;
    }
    char buf[96];
    if (errno == EINVAL) {
      std::snprintf(buf, sizeof buf, "incomplete %s sequence at byte %zu",
                    fromUtf8 ? "UTF-8" : "GBK", offset);
      return fail(offset, buf);
    }
    if (errno == EILSEQ) {
      char32_t cp = 0;
      // A sequence that decodes properly was refused only because the target lacks the character;
      // otherwise the bytes themselves are bad.
      if (fromUtf8 && Utf8SequenceLength(in.substr(offset), &cp))
        std::snprintf(buf, sizeof buf, "character U+%04X at byte %zu has no GBK form",
                      static_cast<unsigned>(cp), offset);
      else
        std::snprintf(buf, sizeof buf, "invalid %s byte sequence at byte %zu",
                      fromUtf8 ? "UTF-8" : "GBK", offset);
      return fail(offset, buf);
    }
    std::snprintf(buf, sizeof buf, "conversion failed at byte %zu (errno %d)", offset, errno);
    return fail(offset, buf);
  }
  out.resize(used);
  return out;
}

unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace

std::optional<std::string> GbkToUtf8(std::string_view gbk, ConvError* error) {
  thread_local Converter conv("UTF-8", "GBK");
  return Convert(conv, gbk, false, error);
}

std::optional<std::string> Utf8ToGbk(std::string_view utf8, ConvError* error) {
  thread_local Converter conv("GBK", "UTF-8");
  return Convert(conv, utf8, true, error);
}

// UTF-8 multi-byte characters pass unchanged, as their bytes are all 0x80 or above. A GBK trail
// byte can fall in a..z and would be altered, so fold before converting to GBK.
std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(Up(static_cast<unsigned char>(c)));
  return r;
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

// Orders by unsigned byte after folding to upper case, so '_' (95) sorts after 'z' (folded to 90).
// When one text is a prefix of the other, the shorter comes first.
int CompareTextAscii(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Up(static_cast<unsigned char>(a[i]));
    unsigned char y = Up(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    size_t n = Utf8SequenceLength(s);
    if (!n) return false;
    s.remove_prefix(n);
  }
  return true;
}

// Strips control characters as well as blanks. The unsigned casts keep bytes of 0x80 and up from
// looking negative and being cut.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace win
