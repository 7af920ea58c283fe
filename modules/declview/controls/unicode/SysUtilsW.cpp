/*
 * Converts between UTF-16, UTF-8 and GBK, and opens files with advisory sharing locks. Outgoing
 * conversions first join surrogate pairs into code points and then encode each one, so replacement
 * of invalid values is decided in CodePointToUtf8. The file functions convert the name, open a
 * descriptor and then lock it; a failure at any step sets the last error and yields the invalid
 * handle.
 */
#include "controls/unicode/SysUtilsW.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "win/text.h"

namespace dunmere {

std::string CodePointToUtf8(char32_t c) {
  std::string out;
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, splits into 2, 2 and 0x2C and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::u32string WideToCodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the extra step of i then skips
      // the low half.
      out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      out += u;
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  // Three bytes per unit is enough: a single unit needs at most three, and a pair needs four for
  // its two units.
  out.reserve(text.size() * 3);
  for (char32_t c : WideToCodePoints(text)) out += CodePointToUtf8(c);
  return out;
}

std::u16string Utf8ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // These defaults handle malformed input: one U+FFFD is written and decoding resumes at the
    // very next byte.
    char32_t c = 0xFFFD;
    size_t len = 1;
    auto cont = [&](size_t k) {
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b < 0xE0 && cont(1)) {
      c = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
      c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      len = 3;
      // Overlong forms and encoded surrogates are well-formed in their bits only, so all three
      // bytes together give a single U+FFFD.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
      c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
          (s[i + 3] & 0x3F);
      len = 4;
      if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which splits into D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

std::string WideToGbkLossy(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char32_t c : WideToCodePoints(text)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // Converting one character at a time means an unencodable one drops out alone instead of
    // failing the whole text.
    if (auto gbk = win::Utf8ToGbk(CodePointToUtf8(c))) out += *gbk;
  }
  return out;
}

const char16_t* WStrEnd(const char16_t* s) {
  if (!s) return nullptr;
  while (*s) ++s;
  return s;
}

size_t WStrLen(const char16_t* s) { return s ? static_cast<size_t>(WStrEnd(s) - s) : 0; }

char16_t* WStrNew(const char16_t* s) {
  if (!s || !*s) return nullptr;
  const size_t units = WStrLen(s) + 1;
  // "ab" takes 3 units with its null, so the block is 3 * 2 + 4 = 10 bytes, and the prefix holds
  // 10.
  const size_t size = units * sizeof(char16_t) + sizeof(uint32_t);
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (!block) throw std::bad_alloc();
  const auto prefix = static_cast<uint32_t>(size);
  std::memcpy(block, &prefix, sizeof prefix);
  auto* text = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
  std::memcpy(text, s, units * sizeof(char16_t));
  return text;
}

void WStrDispose(char16_t* s) {
  // The caller's pointer is 4 bytes into the block, so free needs the address before the prefix.
  if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t));
}

namespace {

// Reads errno, so it must run before any other call that could overwrite it, such as close.
THandleW Failed() {
  win::SetLastError(win::ErrorFromErrno(errno));
  return INVALID_HANDLE_VALUE_W;
}

// Takes the sharing lock of a mode; false (handle closed, last error set) when the file is
// held against it.
bool LockFor(THandleW fd, uint32_t share) {
  int op = 0;
  if (share == fmShareExclusive || share == fmShareDenyRead) op = LOCK_EX;
  else if (share == fmShareDenyWrite) op = LOCK_SH;
  // Compat and deny-none take no lock, so they neither block other opens nor are blocked by them.
  if (op == 0) return true;
  // flock ties the lock to this open, so two opens within one process conflict as well; closing
  // the descriptor releases it. LOCK_NB makes a conflict fail at once instead of waiting.
  if (::flock(fd, op | LOCK_NB) == 0) return true;
  const int err = errno;
  ::close(fd);
  win::SetLastError(err == EWOULDBLOCK ? 32 /* sharing violation */ : win::ErrorFromErrno(err));
  return false;
}

}  // namespace

THandleW WideFileCreate(std::u16string_view fileName) {
  const std::string name = WideToUtf8(fileName);
  // O_TRUNC is left out on purpose of order: the file is emptied only after the lock is held, so a
  // file locked by another open keeps its contents.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Failed();
  if (!LockFor(fd, fmShareExclusive)) return INVALID_HANDLE_VALUE_W;
  if (::ftruncate(fd, 0) != 0) {
    const THandleW r = Failed();
    ::close(fd);
    return r;
  }
  return fd;
}

THandleW WideFileOpen(std::u16string_view fileName, uint32_t mode) {
  // An access part of 3 must be refused here because kAccess has entries for 0 to 2 only.
  if (mode > 0x4F || (mode & 0x3) > 2) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE_W;
  }
  static constexpr int kAccess[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  const std::string name = WideToUtf8(fileName);
  const int fd = ::open(name.c_str(), kAccess[mode & 0x3] | O_CLOEXEC);
  if (fd < 0) return Failed();
  if (!LockFor(fd, mode & 0xF0)) return INVALID_HANDLE_VALUE_W;
  return fd;
}

void WideFileClose(THandleW handle) {
  if (handle >= 0) ::close(handle);
}

std::u16string WideSysErrorMessage(win::DWORD code) {
  std::u16string text = Utf8ToWide(win::SysErrorMessage(code));
  while (!text.empty() && (text.back() < 33 || text.back() == u'.')) text.pop_back();
  return text;
}

std::u16string WideExpandFileName(std::u16string_view fileName) {
  if (fileName.empty()) return {};
  std::error_code ec;
  const std::filesystem::path p(WideToUtf8(fileName));
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  // If the working folder cannot be determined, the name is still folded but stays relative.
  if (ec) full = p;
  // Folding is purely textual: in /work, "a/../b" becomes "/work/b" without looking at the disk or
  // at symbolic links.
  return Utf8ToWide(full.lexically_normal().string());
}

}  // namespace dunmere
