/*
 * Translates between the program's parameter text and the service's JSON answers, and seals and
 * opens file bytes with AES-256-GCM. A sealed text is the nonce, the encrypted bytes and the tag,
 * in that order; Seal builds it in one go, while TUnsealer takes it in pieces of any size and
 * confirms it at Finish. Both derive the cipher key as the SHA-256 of the storage key, so a change
 * to either side must be made in the other. Settings and URL encoding for the requests are here
 * too.
 */
#include "protocol.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "brantle/paramstr.h"
#include "nimbra/exports.h"
#include "nimbra/scramble.h"
#include "win/ini.h"
#include "win/text.h"

namespace nimbra {

TItems DecodeParamText(std::string_view text) {
  TItems items;
  size_t pos = 0;
  // Position text.size() is still visited, and the step to end + 1 then ends the loop. Empty
  // pieces are skipped: "a=1;;b" gives a with "1" and b with an empty value.
  while (pos <= text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) {
      // Cutting at ";" comes before unescaping, so a ";" that unescaping brings out stays inside
      // its value.
      const std::string piece = brantle::UnescapeParamText(text.substr(pos, end - pos));
      // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c".
      const size_t eq = piece.find('=');
      if (eq == std::string::npos)
        items.emplace_back(piece, std::string());
      else
        items.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
    pos = end + 1;
  }
  return items;
}

std::string EncodeParamText(const TItems& items) {
  std::string out;
  for (const auto& [name, value] : items) {
    // Names are written unescaped, so they must hold neither "=" nor ";"; ParsePeerAnswer drops
    // such names. Items a with "1" and b with an empty value give "a=1;b=;".
    out += name;
    out += '=';
    out += brantle::EscapeParamText(value);
    out += ';';
  }
  return out;
}

std::optional<TPeerAnswer> ParsePeerAnswer(std::string_view utf8Json) {
  // The last argument turns exceptions off: malformed JSON yields a discarded value, which the
  // next line tests.
  const auto doc = nlohmann::ordered_json::parse(utf8Json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  TPeerAnswer answer;
  const auto code = doc.find("code");
  if (code == doc.end()) return std::nullopt;
  long long value = 0;
  if (code->is_number_integer()) {
    value = code->get<long long>();
  } else if (code->is_number_unsigned()) {
    if (code->get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max()))
      return std::nullopt;
    value = static_cast<long long>(code->get<unsigned long long>());
  } else if (code->is_string()) {
    const std::string& text = code->get_ref<const std::string&>();
    // Eleven characters are enough for the longest 32-bit value, "-2147483648".
    if (text.empty() || text.size() > 11) return std::nullopt;
    size_t used = 0;
    try {
      value = std::stoll(text, &used);
    } catch (...) {
      return std::nullopt;
    }
    // stoll stops at the first character that is no digit, so "12ab" uses 2 of 4 characters and is
    // refused.
    if (used != text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The value is held in 64 bits up to here, so that 2147483648 is refused rather than wrapped to
  // a negative code.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  answer.code = static_cast<std::int32_t>(value);
  const auto message = doc.find("errorMsg");
  if (message != doc.end()) {
    // A null message counts as a missing one; any other type that is not text makes the whole
    // answer invalid.
    if (message->is_string())
      answer.errorMsg = message->get<std::string>();
    else if (!message->is_null())
      return std::nullopt;
  }
  const auto items = doc.find("items");
  if (items != doc.end() && !items->is_null()) {
    if (!items->is_object()) return std::nullopt;
    for (const auto& [name, item] : items->items()) {
      // A name the reply text cannot carry is left out.
      if (name.empty() || name.find_first_of("=;") != std::string::npos) continue;
      // Strings go in without JSON quotes and null becomes an empty value; the rest is written as
      // JSON, so 5 gives "5" and true gives "true".
      if (item.is_string())
        answer.items.emplace_back(name, item.get<std::string>());
      else if (item.is_null())
        answer.items.emplace_back(name, std::string());
      else
        answer.items.emplace_back(name, item.dump());
    }
  }
  return answer;
}

std::string ReplyTextOf(const TPeerAnswer& answer) {
  TItems items = answer.items;
  // The message is always added, as the last item, even when empty. The code is not in the text;
  // it travels as the result of the export.
  items.emplace_back("errorMsg", answer.errorMsg);
  return EncodeParamText(items);
}

// nullopt marks a code without a built-in text, which lets getErrorMessage turn to the service's
// last message instead.
std::optional<std::string> KnownErrorText(std::int32_t code) {
  switch (code) {
    case 0: return "成功";
    case 88000001: return "目标已被其他设备锁定";
    case 88000006: return "纳税人识别号对应的用户ID不存在";
    case 88880004: return "目录下没有文件";
    case 88880005: return "用户已注册";
    case 88880006: return "用户不存在";
    case 88880011: return "令牌无效，请重新登录";
    case 88880019: return "文件不存在";
    case 88880035: return "令牌已过期，请重新登录";
    case 88880037: return "用户未登录";
    case 88880041: return "密码或用户名错误";
    case 88880042: return "短信验证码错误";
    case kCodeBadArgument: return "参数错误";
    case kCodeLocalFile: return "本地文件读写失败";
    case kCodeBadAnswer: return "服务端应答无法识别";
    case kCodeBadSignature: return "签名校验失败";
    case kCodeSealBroken: return "文件校验失败";
    case kCodeReplyTooLong: return "应答过长";
    case kCodeInternal: return "云备份组件内部错误";
    case kCodeConnection: return "连接错误";
    default: return std::nullopt;
  }
}

namespace {

// Lets unique_ptr free the context on every way out, including the throws in Seal.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Returns the 32 raw bytes, not hexadecimal, as they also serve directly as the AES-256 key.
std::string Sha256(std::string_view bytes) {
  unsigned char digest[32];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return std::string(reinterpret_cast<char*>(digest), size);
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) { return HexLower(Sha256(bytes)); }

std::string Seal(std::string_view plain, std::string_view storageKey) {
  const std::string key = Sha256(storageKey);
  unsigned char nonce[kSealNonceSize];
  // Every call needs a fresh nonce: GCM loses its protection when a nonce is used twice under the
  // same key, and the key here depends on the storage key alone.
  if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("no random bytes");
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  // The order matters: the cipher first, then the nonce length, and only then key and nonce, which
  // are read by that length.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1)
    throw std::runtime_error("the cipher cannot start");
  // GCM does not pad, so the encrypted part is as long as the plain one and the full size is known
  // beforehand.
  std::string out(kSealNonceSize + plain.size() + kSealTagSize, '\0');
  std::copy(nonce, nonce + kSealNonceSize, out.begin());
  unsigned char* body = reinterpret_cast<unsigned char*>(out.data()) + kSealNonceSize;
  size_t done = 0;
  // EVP lengths are int: feed large inputs in pieces.
  while (done < plain.size()) {
    const int piece = static_cast<int>(std::min<size_t>(plain.size() - done, 1 << 30));
    int n = 0;
    if (EVP_EncryptUpdate(ctx.get(), body + done, &n, reinterpret_cast<const unsigned char*>(plain.data()) + done,
                          piece) != 1)
      throw std::runtime_error("the cipher failed");
    done += static_cast<size_t>(n);
  }
  int n = 0;
  // The final call adds no bytes in GCM but completes the tag, which can be read only afterwards
  // and goes right behind the encrypted bytes.
  if (EVP_EncryptFinal_ex(ctx.get(), body + done, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kSealTagSize, body + plain.size()) != 1)
    throw std::runtime_error("the cipher failed");
  return out;
}

struct TUnsealer::TImpl {
  std::string key;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx;
  std::string pending;  // nonce bytes before the start, then the held-back tail
  bool started = false;
  bool failed = false;

  // Appends to out, leaving what is already there. The text is enlarged for the full input first
  // and then cut to what the cipher wrote.
  bool Decrypt(std::string_view bytes, std::string& out) {
    size_t done = 0;
    const size_t base = out.size();
    out.resize(base + bytes.size());
    while (done < bytes.size()) {
      const int piece = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 30));
      int n = 0;
      if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + base + done, &n,
                            reinterpret_cast<const unsigned char*>(bytes.data()) + done, piece) != 1)
        return false;
      done += static_cast<size_t>(n);
    }
    out.resize(base + done);
    return true;
  }
};

TUnsealer::TUnsealer(std::string_view storageKey) : impl_(new TImpl) {
  impl_->key = Sha256(storageKey);
  impl_->ctx.reset(EVP_CIPHER_CTX_new());
  // A missing context is not thrown but recorded, so that Feed and Finish report it as false.
  if (!impl_->ctx) impl_->failed = true;
}

TUnsealer::~TUnsealer() { delete impl_; }

// Takes the next piece of a sealed text and appends what can be decrypted already. That output is
// unconfirmed until Finish returns true, so the caller must be able to discard it. After a cipher
// failure, later calls return false.
bool TUnsealer::Feed(std::string_view bytes, std::string& plainOut) {
  if (impl_->failed) return false;
  impl_->pending.append(bytes);
  if (!impl_->started) {
    // The nonce may arrive spread over several pieces; until it is complete there is nothing to
    // start with.
    if (impl_->pending.size() < kSealNonceSize) return true;
    const auto* nonce = reinterpret_cast<const unsigned char*>(impl_->pending.data());
    if (EVP_DecryptInit_ex(impl_->ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(impl_->ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(impl_->ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(impl_->key.data()), nonce) != 1) {
      impl_->failed = true;
      return false;
    }
    impl_->pending.erase(0, kSealNonceSize);
    impl_->started = true;
  }
  if (impl_->pending.size() <= kSealTagSize) return true;
  // Where the stream ends is unknown here, so the newest bytes could be the tag and are held back.
  // With five bytes more than a tag pending, five are decrypted and the rest waits.
  const size_t ready = impl_->pending.size() - kSealTagSize;
  if (!impl_->Decrypt(std::string_view(impl_->pending).substr(0, ready), plainOut)) {
    impl_->failed = true;
    return false;
  }
  impl_->pending.erase(0, ready);
  return true;
}

bool TUnsealer::Finish(std::string& plainOut) {
  // Exactly one tag must be left over. A stream that ended within the nonce or the tag fails here.
  if (impl_->failed || !impl_->started || impl_->pending.size() != kSealTagSize) return false;
  if (EVP_CIPHER_CTX_ctrl(impl_->ctx.get(), EVP_CTRL_GCM_SET_TAG, kSealTagSize, impl_->pending.data()) != 1)
    return false;
  unsigned char rest[32];
  int n = 0;
  // The expected tag has to be set before this call, which compares it with the one computed over
  // all the decrypted bytes; a wrong key or a changed byte makes it fail.
  if (EVP_DecryptFinal_ex(impl_->ctx.get(), rest, &n) != 1) {
    impl_->failed = true;
    return false;
  }
  plainOut.append(reinterpret_cast<char*>(rest), static_cast<size_t>(n));
  return true;
}

std::optional<std::string> Unseal(std::string_view sealed, std::string_view storageKey) {
  TUnsealer unsealer(storageKey);
  std::string plain;
  // Both steps must succeed before any plain text is handed out.
  if (!unsealer.Feed(sealed, plain) || !unsealer.Finish(plain)) return std::nullopt;
  return plain;
}

TSettings ReadSettings(const std::string& iniFile) {
  TSettings s;
  std::string url = win::Trim(win::GetPrivateProfileString("Server", "Url", s.url, iniFile));
  if (url.empty()) url = TSettings{}.url;
  // Callers append paths such as "sfs/ping" directly, so the slash is added when missing. The test
  // above guarantees that back() has a character to look at, provided the default address is not
  // empty.
  if (url.back() != '/') url += '/';
  s.url = url;
  const int timeout = win::GetPrivateProfileInt("Server", "TimeoutMs", static_cast<int>(s.timeoutMs), iniFile);
  // Zero and negative values are ignored and the default stays.
  if (timeout > 0) s.timeoutMs = timeout;
  const int connect =
      win::GetPrivateProfileInt("Server", "ConnectTimeoutMs", static_cast<int>(s.connectTimeoutMs), iniFile);
  if (connect > 0) s.connectTimeoutMs = connect;
  return s;
}

std::string UrlEncode(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a UTF-8 character becomes several escapes; a space gives "%20" and "/"
  // gives "%2F". The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace nimbra
