// Digest, DES file cipher, serial and file tag (see sorrel/codec.h).
#include "sorrel/codec.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <algorithm>

#include "win/text.h"

namespace sorrel::codec {
namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Writes the high half of each byte first, so 0x5A becomes "5A" with the upper-case digits.
std::string Hex(const unsigned char* bytes, size_t count, const char* digits) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

// The DES cipher; it lives in the crypto library's legacy provider, which is loaded once
// next to the default one (loading a provider explicitly turns off the implicit default).
const EVP_CIPHER* DesEcb() {
  // The static runs this once, even with several threads calling; a failed fetch is kept as null,
  // and DesEcbTransform then returns false each time.
  static const EVP_CIPHER* cipher = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
  }();
  return cipher;
}

bool ReadAll(std::string_view file, std::string& bytes) {
  std::ifstream in{std::string(file), std::ios::binary};
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WritePrivate(std::string_view file, std::string_view bytes) {
  const std::string name(file);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // A write may take fewer bytes than offered, so the loop goes on from the first byte not yet
  // taken.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(name.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some write errors are reported only on closing, so a failed close also discards the file.
  if (::close(fd) != 0) {
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

// UTF-8 to UTF-16 code units; false on invalid input.
bool Utf16Units(std::string_view text, std::u16string& units) {
  units.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past the text.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point for each length, which refuses longer spellings than needed: C0 80
    // decodes to 0, below the 0x80 that two bytes must reach.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return true;
}

// Serves at most 16 bytes, the size of its buffer; a failed generator throws, so no caller gets a
// text that is not random.
std::string RandomUpperHex(size_t bytes) {
  unsigned char buffer[16];
  if (bytes > sizeof buffer || RAND_bytes(buffer, static_cast<int>(bytes)) != 1)
    throw std::runtime_error("random generator failed");
  return Hex(buffer, bytes, kUpperHex);
}

}  // namespace

namespace {

// MD5, fetched from the crypto library once (an implicit fetch on every digest costs more
// than digesting a short text).
const EVP_MD* Md5() {
  static const EVP_MD* md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return fetched ? fetched : EVP_md5();
  }();
  return md;
}

}  // namespace

std::string Md5LowerHex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, Md5(), nullptr) != 1) return {};
  return Hex(digest, length, kLowerHex);
}

// The digest is over the GBK bytes, so a text with Chinese characters digests differently from its
// UTF-8 form. Text that does not convert gives an empty string, not 32 digits.
std::string Digest(std::string_view utf8Text) {
  std::optional<std::string> gbk = win::Utf8ToGbk(utf8Text);
  if (!gbk) return {};
  return Md5LowerHex(*gbk);
}

bool DesKeyOfText(std::string_view keyText, std::string& key8) {
  std::u16string units;
  if (!Utf16Units(keyText, units)) return false;
  units.resize(8, u'?');
  key8.clear();
  for (char16_t u : units) key8.push_back(static_cast<char>(u & 0xFF));
  return true;
}

// Changes whole 8-byte blocks only, each by itself: of 21 bytes the first 16 are transformed and
// the last 5 stay as they are. The size never changes, and fewer than 8 bytes succeed untouched.
bool DesEcbTransform(std::string& bytes, std::string_view key8, bool encrypt) {
  if (key8.size() != 8) return false;
  const EVP_CIPHER* cipher = DesEcb();
  if (!cipher) return false;
  const size_t whole = bytes.size() / 8 * 8;
  if (whole == 0) return true;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key8.data()), nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return false;
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  // In place, in slices that fit an int.
  for (size_t done = 0; done < whole;) {
    // 2^30 is a multiple of 8, so each slice ends on a block boundary, and with padding off an
    // update returns as many bytes as it took.
    int slice = static_cast<int>(std::min<size_t>(whole - done, size_t{1} << 30));
    int out = 0;
    if (EVP_CipherUpdate(ctx.get(), data + done, &out, data + done, slice) != 1 || out != slice) return false;
    done += static_cast<size_t>(slice);
  }
  return true;
}

bool TransformFile(std::string_view source, std::string_view target, std::string_view keyText, int32_t mode,
                   bool encrypt) {
  if ((mode != 0 && mode != 1) || source == target) return false;
  std::string key8, bytes;
  if (!DesKeyOfText(keyText, key8) || !ReadAll(source, bytes)) return false;
  if (!DesEcbTransform(bytes, key8, encrypt)) return false;
  return WritePrivate(target, bytes);
}

std::string NewSerial() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("random generator failed");
  // 0xB7 becomes 0x47, so the 13th digit is always 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  // Leaves 8, 9, A or B as the 17th digit.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Hex(b, sizeof b, kUpperHex);
}

// Local time to the millisecond, then 4 random bytes that make a clash within the same millisecond
// unlikely, as in "20240501093015042_9F3A01BC".
std::string NewFileTag() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return std::string(text) + "_" + RandomUpperHex(4);
}

}  // namespace sorrel::codec
