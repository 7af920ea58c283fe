// The signed JSON request envelope (see baseservice/envelope.h).
#include "baseservice/envelope.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "baseservice/netutils.h"
#include "brantle/secretname.h"
#include "baseservice/runtime.h"
#include "hmacutils.h"
#include "sorrel/codec.h"
#include "sorrel/interfaces.h"
#include "win/text.h"

namespace baseservice::envelope {
namespace {

// Codes and signs request bodies, builds their headers and turns answers back into UTF-8 text.
// EncodeBody compresses, then encrypts, then writes ciphertext as Base64; DecodeAnswer inflates
// first and only then removes quotes, Base64 and cipher. Both catch the exceptions of the steps
// below them and report a TCodingFailure with an empty result. Keys and size limits come through a
// reader function, which falls back to built-in defaults when there is no configuration.
// MaskExchangeText stands apart from this path and replaces the values of secret members in JSON
// text.
bool EqualsNoCase(std::string_view a, std::string_view b) { return win::AsciiUpper(a) == win::AsciiUpper(b); }

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs the cipher over `bytes` where they lie (whole blocks, no padding of its own).
void AesRunInPlace(std::string& bytes, std::string_view bodyKeyBase64, bool encrypt) {
  const std::string key = AesKeyOf(bodyKeyBase64);
  const unsigned char iv[16] = {};
  TCipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // OpenSSL's padding is off because AesEncrypt and AesDecrypt add and check it themselves. Output
  // is then as long as input, which is what allows working in place.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()), iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    throw ECodingError("AES: cipher unavailable");
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  for (size_t done = 0; done < bytes.size();) {
    // EVP_CipherUpdate takes an int length, so long data goes in slices of 2^30 bytes. That is a
    // multiple of 16, so no partial block is held back between slices, and the context carries the
    // chaining on.
    int slice = static_cast<int>(std::min<size_t>(bytes.size() - done, size_t{1} << 30));
    int n = 0;
    if (EVP_CipherUpdate(ctx.get(), data + done, &n, data + done, slice) != 1 || n != slice)
      throw ECodingError("AES: cipher failed");
    done += static_cast<size_t>(slice);
  }
}

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ECodingError("cannot read " + file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& file, std::string_view bytes) {
  // The work files hold payload; only the owner may read them.
  std::FILE* f = nullptr;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) f = ::fdopen(fd, "wb");
  if (!f) {
    // Once fdopen succeeds the stream owns the descriptor; only when it fails must the descriptor
    // be closed by hand.
    if (fd >= 0) ::close(fd);
    throw ECodingError("cannot write " + file);
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the condition so that it runs even after a short write. It also
  // flushes, so a full disk may show up only here.
  if (std::fclose(f) != 0 || !ok) throw ECodingError("cannot write " + file);
}

// Removes the files on every path out of a scope.
struct TRemoveFiles {
  std::vector<std::string> files;
  ~TRemoveFiles() {
    // The result is ignored on purpose of the list: a file that was never created may stand in it.
    for (const std::string& f : files) ::unlink(f.c_str());
  }
};

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xE5 would be negative and pass the test for
    // control characters below. As unsigned it is copied unchanged.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
}

}  // namespace

// ---- Per-client values ----
TClientKeys ClientKeysFor(std::string_view subAppCode, const TSettingReader& read) {
  const bool m7 = EqualsNoCase(subAppCode, "M7");
  TClientKeys keys;
  keys.clientId = m7 ? DeclarationClientId : OtherClientId;
  keys.signingSecret = m7 ? read("SigningSecret_M7", DefaultSigningSecretM7)
                          : read("SigningSecret_Other", DefaultSigningSecretOther);
  keys.bodyKey = m7 ? read("BodyKey_M7", DefaultBodyKeyM7) : read("BodyKey_Other", DefaultBodyKeyOther);
  // Both clients share this key; the id, the signing secret and the body key depend on the
  // sub-application code.
  keys.basicKey = read("BasicKey", DefaultBasicKey);
  return keys;
}

// A missing factory, a missing configuration or an exception on the way to it all end in a null
// config, and the reader then answers each name with its default.
TClientKeys ClientKeysFromConfig(std::string_view subAppCode) {
  Ref<sorrel::IServiceConfig> config;
  try {
    Ref<sorrel::IServiceFactory> factory;
    GetServiceFactory(factory);
    if (factory) factory->GetConfig(config);
  } catch (...) {
    config.Reset();
  }
  return ClientKeysFor(subAppCode, [&](std::string_view name, std::string_view def) {
    return config ? config->ReadValue(name, def) : std::string(def);
  });
}

// ---- Limits of an answer held in memory ----
TAnswerLimits AnswerLimitsFor(const TSettingReader& read) {
  auto value = [&read](std::string_view name, size_t def) {
    const std::string text = win::Trim(read(name, std::to_string(def)));
    // Only plain digits count, so "64MB" or "-1" falls back to the default. Nineteen digits stay
    // below 2^64, so stoull cannot overflow.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return def;
    const unsigned long long v = std::stoull(text);
    // Zero means the default, not "no limit".
    return v == 0 ? def : static_cast<size_t>(v);
  };
  TAnswerLimits limits;
  limits.maxAnswerBytes = value("MaxAnswerBytes", DefaultMaxAnswerBytes);
  limits.maxInflatedBytes = value("MaxInflatedBytes", DefaultMaxInflatedBytes);
  return limits;
}

// Falls back like ClientKeysFromConfig: without a configuration the reader returns the default as
// text, which parses back to the same number.
TAnswerLimits AnswerLimitsFromConfig() {
  Ref<sorrel::IServiceConfig> config;
  try {
    Ref<sorrel::IServiceFactory> factory;
    GetServiceFactory(factory);
    if (factory) factory->GetConfig(config);
  } catch (...) {
    config.Reset();
  }
  return AnswerLimitsFor([&](std::string_view name, std::string_view def) {
    return config ? config->ReadValue(name, def) : std::string(def);
  });
}

// ---- Coding words ----
bool IsGzip(std::string_view word) { return EqualsNoCase(word, "GZIP"); }
bool IsAes(std::string_view word) { return EqualsNoCase(word, "AES"); }
bool IsBasic(std::string_view word) { return EqualsNoCase(word, "BASIC"); }

// ---- Date and sequence id ----
std::string RequestDate() {
  using namespace std::chrono;
  // Decimal milliseconds since the Unix epoch, not an HTTP date: one minute after the epoch is
  // "60000".
  return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string NewSequenceId() { return sorrel::codec::NewSerial(); }

// ---- Signature ----
std::string SignPath(std::string_view url) {
  // Host and any prefix are left out of the signed text: "/gate/dkdj/a?b=1" gives "/dkdj/a?b=1",
  // with the query kept. A URL without the marker is signed whole.
  const size_t at = url.find("/dkdj/");
  return std::string(at == std::string_view::npos ? url : url.substr(at));
}

namespace {

// The lower-case hex MD5 of the body's Base64 text, encoded piece by piece into one small
// buffer instead of as a whole second copy of the body.
std::string Base64Md5LowerHex(std::string_view bytes) {
  using TDigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
  TDigestCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
  // The slice must be a multiple of 3: then only the last piece can end in '=' and the joined
  // pieces equal the Base64 text of the whole body. 24576 bytes make 32768 characters.
  constexpr size_t kSlice = 3 * 8192;
  char text[Base64Length(kSlice)];
  for (size_t done = 0; done < bytes.size(); done += kSlice) {
    const size_t n = EncodeBase64To(bytes.substr(done, kSlice), text);
    if (EVP_DigestUpdate(ctx.get(), text, n) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
  static constexpr char hex[] = "0123456789abcdef";
  std::string out(2 * length, '\0');
  for (unsigned i = 0; i < length; ++i) {
    out[2 * i] = hex[digest[i] >> 4];
    out[2 * i + 1] = hex[digest[i] & 15];
  }
  return out;
}

}  // namespace

// Five parts joined by line feeds: method, body digest, content type, date and path, with no line
// feed after the path. The signature depends on every byte, so neither order nor separators may
// change.
std::string CanonicalText(std::string_view url, std::string_view gbkBody, std::string_view date) {
  // The Base64 text is ASCII: its GBK bytes are its own.
  const std::string digest = Base64Md5LowerHex(gbkBody);
  std::string text = "POST\n";
  text += digest;
  text += "\napplication/json\n";
  text += date;
  text += '\n';
  text += SignPath(url);
  return text;
}

// The result is the client id in clear, a colon and the Base64 text of the HMAC-SHA256 over the
// canonical text. A different date, body or path gives a different signature.
std::string Sign(const TClientKeys& keys, std::string_view url, std::string_view gbkBody, std::string_view date) {
  const std::string mac = hash::CalcHMAC(hash::haSHA256, keys.signingSecret, 32, CanonicalText(url, gbkBody, date));
  return keys.clientId + ":" + EncodeBase64Text(mac);
}

// ---- Filing-person header ----
std::string BsryxxText(std::string_view utf8Name) {
  std::string text = R"({"dzdah":"000000000","xm":")";
  // The name is escaped while still UTF-8. In GBK the second byte of a character can be 0x5C, the
  // backslash, and escaping after the conversion would break such characters.
  AppendJsonEscaped(text, utf8Name);
  text += "\"}";
  win::ConvError error;
  std::optional<std::string> gbk = win::Utf8ToGbk(text, &error);
  if (!gbk) throw ECodingError("filing-person name has no GBK form at byte " + std::to_string(error.offset));
  return *gbk;
}

// GBK text, then AES under the body key, then Base64. This happens whatever coding words apply to
// the body.
std::string BsryxxValue(const TClientKeys& keys, std::string_view utf8Name) {
  return EncodeBase64Text(AesEncrypt(BsryxxText(utf8Name), keys.bodyKey));
}

// ---- Ciphers and compression ----
std::string AesKeyOf(std::string_view bodyKeyBase64) {
  std::string key;
  TBase64 decoder;
  if (decoder.Decode(bodyKeyBase64, key) != TBase64::Ok) key.clear();
  // EVP_aes_128_cbc reads 16 bytes through a bare pointer, so the key must have that size; of a
  // longer one the first 16 bytes count.
  key.resize(16, '\0');
  return key;
}

std::string AesEncrypt(std::string_view bytes, std::string_view bodyKeyBase64) {
  // Padding in the PKCS#7 manner: 20 bytes get 12 bytes of value 12 and become 32. A length that
  // is already a multiple of 16 gets a full block, so the last byte always tells the count.
  const size_t n = 16 - bytes.size() % 16;
  std::string out;
  out.reserve(bytes.size() + n);
  out.append(bytes);
  out.append(n, static_cast<char>(n));
  AesRunInPlace(out, bodyKeyBase64, true);
  return out;
}

std::string AesDecrypt(std::string_view bytes, std::string_view bodyKeyBase64) {
  if (bytes.empty() || bytes.size() % 16 != 0)
    throw ECodingError("AES: the data length " + std::to_string(bytes.size()) + " is not a multiple of 16");
  std::string plain(bytes);
  AesRunInPlace(plain, bodyKeyBase64, false);
  // The check for empty data above makes back() valid. If the last byte is 12, the last 12 bytes
  // must all be 12, and 32 bytes shrink to 20; the range test keeps the subtraction below from
  // going under zero.
  const unsigned char n = static_cast<unsigned char>(plain.back());
  if (n == 0 || n > 16) throw ECodingError("AES: bad padding");
  for (size_t i = plain.size() - n; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != n) throw ECodingError("AES: bad padding");
  plain.resize(plain.size() - n);
  return plain;
}

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  // 15 is the largest window, and the added 16 asks zlib for a gzip header and trailer instead of
  // its own.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ECodingError("gzip: init failed");
  // deflateBound is the worst case for this input, so a single deflate call with Z_FINISH has room
  // to finish; anything but Z_STREAM_END is an error.
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw ECodingError("gzip: compression failed");
  out.resize(produced);
  return out;
}

namespace {

// Inflates the gzip stream; sink(bytes, n) takes each piece and answers false to stop.
// Throws when the stream is damaged or incomplete.
template <typename Sink>
void Inflate(std::string_view bytes, Sink&& sink) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw ECodingError("gzip: init failed");
  // Frees the inflate state on every way out, also when the sink throws.
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
  char buffer[65536];
  const auto* in = reinterpret_cast<const Bytef*>(bytes.data());
  size_t left = bytes.size();
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // New input is handed over only when the last slice is used up. The slices exist because
    // avail_in is narrower than size_t.
    if (z.avail_in == 0 && left > 0) {
      const uInt slice = static_cast<uInt>(std::min<size_t>(left, uInt{1} << 30));
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = slice;
      in += slice;
      left -= slice;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const size_t produced = sizeof buffer - z.avail_out;
    // A sink that stops the run causes no exception here, so the caller must remember the reason
    // itself, as Gunzip does with over.
    if (produced > 0 && !sink(buffer, produced)) return;
    // Room left in the buffer with no input left means that zlib is waiting for more data. If the
    // buffer is full, output may still be pending and the loop must go round again.
    if (rc == Z_OK && z.avail_in == 0 && left == 0 && z.avail_out != 0) break;  // truncated
  }
  if (rc != Z_STREAM_END) throw ECodingError("gzip: the data is not a complete gzip stream");
}

}  // namespace

std::string Gunzip(std::string_view bytes, size_t maxOut) {
  // The first pass only counts, so that an answer that inflates beyond the limit never
  // holds more than one buffer; the second builds the text at its final size.
  size_t total = 0;
  bool over = false;
  Inflate(bytes, [&](const char*, size_t n) {
    // total never exceeds maxOut, so the subtraction cannot wrap as a sum could. With a limit of
    // 100000, a first piece of 65536 leaves 34464, and a second full piece stops the run.
    if (n > maxOut - total) {
      over = true;
      return false;
    }
    total += n;
    return true;
  });
  if (over) throw ECodingError("gzip: the data inflates to more than " + std::to_string(maxOut) + " bytes");
  std::string out;
  out.reserve(total);
  Inflate(bytes, [&](const char* p, size_t n) {
    out.append(p, n);
    return true;
  });
  return out;
}

// ---- Headers ----
THeaderList JsonHeaders(const THeaderValues& v) {
  // The table fixes the order of the list. It holds pointers into v, so a value is copied only
  // when it is not empty and goes out.
  const std::pair<const char*, const std::string*> order[] = {
      {"sequenceid", &v.sequenceId},       {"Authorization", &v.authorization},
      {"Date", &v.date},                   {"djxh", &v.djxh},
      {"nsrsbh", &v.nsrsbh},               {"version", &v.version},
      {"reqsource", &v.reqsource},         {"REQ-ENCRYPTION", &v.reqEncryption},
      {"REQ-ZIP", &v.reqZip},              {"Accept-Encoding", &v.acceptEncoding},
      {"Accept-Encryption", &v.acceptEncryption}, {"swjgdm", &v.swjgdm},
      {"mac", &v.mac},                     {"ip", &v.ip},
      {"bsryxx", &v.bsryxx},
  };
  THeaderList list;
  for (const auto& [name, value] : order)
    if (!value->empty()) list.emplace_back(name, *value);
  return list;
}

// Unlike JsonHeaders, this block writes its fixed lines even when the value is empty; only the
// optional ones are left out.
std::string WinInetHeaderBlock(const THeaderValues& v, std::string_view host, int port) {
  std::string b;
  auto line = [&b](std::string_view name, std::string_view value) {
    b.append(name).append(": ").append(value).append("\r\n");
  };
  auto optional = [&line](std::string_view name, const std::string& value) {
    if (!value.empty()) line(name, value);
  };
  line("Content-Type", "application/json");
  line("sequenceid", v.sequenceId);
  line("Authorization", v.authorization);
  line("Date", v.date);
  optional("djxh", v.djxh);
  optional("nsrsbh", v.nsrsbh);
  line("version", v.version);
  line("reqsource", v.reqsource);
  optional("REQ-ENCRYPTION", v.reqEncryption);
  optional("REQ-ZIP", v.reqZip);
  optional("Accept-Encoding", v.acceptEncoding);
  optional("Accept-Encryption", v.acceptEncryption);
  optional("swjgdm", v.swjgdm);
  line("mac", v.mac);
  line("ip", v.ip);
  line("bsryxx", v.bsryxx);
  line("Host", std::string(host) + ":" + std::to_string(port));
  line("Accept", RequestAccept);
  line("User-Agent", RequestUserAgent);
  // The last line has no CRLF, so whoever appends a header must add one first.
  b.append("token: ").append(v.token);
  return b;
}

// ---- Body coding and answer undoing ----
bool EncodeBody(std::string_view gbkBody, const TCodingWords& words, const TClientKeys& keys,
                const TWorkFiles& files, std::string& coded, TCodingFailure& failure) {
  coded.clear();
  try {
    // Compression has to come before encryption, because ciphertext hardly shrinks.
    std::string out = IsGzip(words.reqZip) ? Gzip(gbkBody) : std::string(gbkBody);
    bool encrypted = false;
    if (IsBasic(words.reqEncryption)) {
      const std::string stem = files.requestFolder + files.newFileTag();
      // Declared before the first write, so both work files are removed even if writing or reading
      // throws. The two names share one fresh tag.
      TRemoveFiles cleanup{{stem + "_Gzip.gzip", stem + "_Encrpt.dat"}};
      WriteAll(cleanup.files[0], out);
      // A missing encrypt function is treated like a failed one. coded is still empty at this
      // point.
      if (!files.encrypt || !files.encrypt(cleanup.files[0], cleanup.files[1], keys.basicKey, 1)) {
        failure = {1, "请求报文加密失败！", "[TIdHttpObj.Post] 请求报文加密失败。"};
        return false;
      }
      out = ReadAll(cleanup.files[1]);
      encrypted = true;
    } else if (IsAes(words.reqEncryption)) {
      out = AesEncrypt(out, keys.bodyKey);
      encrypted = true;
    }
    // Only ciphertext becomes Base64 text; a body that is merely compressed goes out as raw gzip
    // bytes.
    coded = encrypted ? EncodeBase64Text(out) : std::move(out);
    return true;
  } catch (const std::exception& e) {
    failure = {1, std::string("[GetEncryptStr]") + e.what(), std::string("[GetEncryptStr]") + e.what()};
    coded.clear();
    return false;
  }
}

TCodingFailure AnswerTooLargeFailure(size_t maxAnswerBytes) {
  const std::string text =
      "[DealResponseStream]异常：the answer is longer than " + std::to_string(maxAnswerBytes) + " bytes";
  return {1, text, text};
}

bool DecodeAnswer(std::string_view answer, const TCodingWords& words, const TClientKeys& keys,
                  const TWorkFiles& files, std::string& utf8Text, TCodingFailure& failure, size_t maxInflated) {
  utf8Text.clear();
  if (answer.empty()) {
    failure = {1, "反馈报文为空", {}};
    return false;
  }
  try {
    std::string bytes(answer);
    if (IsGzip(words.acceptEncoding)) {
      // The inner catch replaces the details of damaged or oversized data with one fixed message.
      // Other exceptions pass on to the outer handler.
      try {
        bytes = Gunzip(bytes, maxInflated);
      } catch (const ECodingError&) {
        failure = {1, "反馈报文解压失败！", "[TIdHttpObj.Post] 反馈报文解压失败。"};
        return false;
      }
    }
    // The encrypted answer arrives as a JSON string, so one character is taken off each end: the
    // six characters "QUJD" with their quotes leave four for the Base64 decoder.
    auto unquote = [](const std::string& text) {
      if (text.size() < 2) throw ECodingError("the encrypted answer is not a quoted text");
      return text.substr(1, text.size() - 2);
    };
    if (IsBasic(words.acceptEncryption)) {
      const std::string stem = files.responseFolder + files.newFileTag();
      TRemoveFiles cleanup{{stem + "_Encrypt.dat", stem + "_Decrypt.dat"}};
      WriteAll(cleanup.files[0], DecodeBase64Text(unquote(bytes)));
      if (!files.decrypt || !files.decrypt(cleanup.files[0], cleanup.files[1], keys.basicKey, 1)) {
        failure = {1, "反馈报文解密失败！", "[TIdHttpObj.Post] 反馈报文解密失败。"};
        return false;
      }
      bytes = ReadAll(cleanup.files[1]);
    } else if (IsAes(words.acceptEncryption)) {
      bytes = AesDecrypt(DecodeBase64Text(unquote(bytes)), keys.bodyKey);
    }
    // Checked after all coding is undone, so plain answers are covered as well. Requests carry
    // GBK, but answers must be UTF-8.
    if (!win::IsValidUtf8(bytes)) throw ECodingError("the answer is not valid UTF-8");
    utf8Text = std::move(bytes);
    return true;
  } catch (const std::exception& e) {
    failure = {1, std::string("[DealResponseStream]异常：") + e.what(),
               std::string("[DealResponseStream]异常：") + e.what()};
    utf8Text.clear();
    return false;
  }
}

// ---- Masking ----
namespace {

// The quote a scan level works with: '"' in the text itself, '\"' in a JSON text that is
// the value of a string.
struct TQuote {
  std::string_view q;
  // i may be at most t.size(); beyond that, compare throws std::out_of_range.
  bool At(std::string_view t, size_t i) const { return t.compare(i, q.size(), q) == 0 && t.size() >= i + q.size(); }
};

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end (one past the closing quote) of the string that opens at i; npos when unclosed.
size_t StringEnd(std::string_view t, size_t i, const TQuote& quote) {
  size_t j = i + quote.q.size();
  // A backslash takes the next character with it, so in "a\"b" the inner quote does not end the
  // string. The jump can pass the end of the text, hence the test before returning.
  if (quote.q.size() == 1) {
    while (j < t.size() && t[j] != '"') j += (t[j] == '\\') ? 2 : 1;
    return j < t.size() ? j + 1 : std::string_view::npos;
  }
  // Escaped level: the string ends at the next \" (a \\\" inside is an escaped quote).
  while (j < t.size()) {
    if (t.compare(j, 4, "\\\\\\\"") == 0) {
      j += 4;
    } else if (quote.At(t, j)) {
      return j + quote.q.size();
    } else {
      j += (t[j] == '\\' && j + 1 < t.size()) ? 2 : 1;
    }
  }
  return std::string_view::npos;
}

// The end of the value that starts at v: a string, an object or array (balanced), or a
// scalar up to the next ",", "}", "]", blank or quote.
size_t ValueEnd(std::string_view t, size_t v, const TQuote& quote) {
  if (quote.At(t, v)) {
    const size_t e = StringEnd(t, v, quote);
    // An unclosed string counts as reaching the end of the text, so a value that was cut off is
    // masked whole.
    return e == std::string_view::npos ? t.size() : e;
  }
  if (t[v] == '{' || t[v] == '[') {
    int depth = 0;
    size_t j = v;
    while (j < t.size()) {
      // Strings are skipped whole, so that brackets inside them do not count: {"a":"}"} ends at
      // its last brace.
      if (quote.At(t, j)) {
        const size_t e = StringEnd(t, j, quote);
        if (e == std::string_view::npos) return t.size();
        j = e;
        continue;
      }
      if (t[j] == '{' || t[j] == '[') ++depth;
      if (t[j] == '}' || t[j] == ']') {
        if (--depth == 0) return j + 1;
      }
      ++j;
    }
    return t.size();
  }
  size_t e = v;
  // At the escaped level a backslash also ends a scalar, so in 12\n only the 12 is the value.
  while (e < t.size() && t[e] != ',' && t[e] != '}' && t[e] != ']' && !IsJsonBlank(t[e]) && !quote.At(t, e) &&
         !(quote.q.size() > 1 && t[e] == '\\'))
    ++e;
  return e;
}

// Declared ahead because MaskStringValue and MaskLevel call each other. The recursion goes one
// level deep, since the escaped level copies its strings without looking inside.
std::string MaskLevel(std::string_view t, const TQuote& quote);

// A string that is no member name: a JSON text inside it (escaped quotes) is masked too.
std::string MaskStringValue(std::string_view token) {
  if (token.find("\\\"") == std::string_view::npos) return std::string(token);
  return MaskLevel(token, TQuote{"\\\""});
}

// Copies the text and looks at each quoted string. If a colon follows and IsSecretName accepts the
// string, the value after it is replaced: with N such a name, {"N" : 12} becomes {"N" : "***"}.
// The mask uses the quotes of the current level, so that a nested JSON text stays readable as
// JSON.
std::string MaskLevel(std::string_view t, const TQuote& quote) {
  const std::string mask = std::string(quote.q) + "***" + std::string(quote.q);
  std::string out;
  out.reserve(t.size());
  size_t i = 0;
  while (i < t.size()) {
    if (!quote.At(t, i)) {
      out.push_back(t[i++]);
      continue;
    }
    const size_t end = StringEnd(t, i, quote);
    // With no closing quote there is no name to judge, so the rest is copied as it stands.
    if (end == std::string_view::npos) {
      out.append(t.substr(i));
      break;
    }
    const std::string_view token = t.substr(i, end - i);
    // StringEnd counts both quotes in, so the subtraction cannot go below zero. At the escaped
    // level \"k\" has five characters, and 5 - 4 leaves the one of the name.
    const std::string_view name = token.substr(quote.q.size(), token.size() - 2 * quote.q.size());
    size_t k = end;
    while (k < t.size() && IsJsonBlank(t[k])) ++k;
    if (k >= t.size() || t[k] != ':' || !brantle::IsSecretName(name)) {
      if (quote.q.size() == 1)
        out.append(MaskStringValue(token));
      else
        out.append(token);
      // Continues right after the string, not at k, so the blanks and the colon are copied by the
      // loop and the value gets its own turn.
      i = end;
      continue;
    }
    size_t v = k + 1;
    while (v < t.size() && IsJsonBlank(t[v])) ++v;
    // ValueEnd reads t[v] at once, so a text that ends after the colon must not reach it.
    const size_t e = v < t.size() ? ValueEnd(t, v, quote) : v;
    // Name, colon and blanks are kept exactly as written.
    out.append(t.substr(i, v - i));
    if (e > v) out.append(mask);  // any value, of any type, becomes "***"
    i = e;
  }
  return out;
}

}  // namespace

std::string MaskExchangeText(std::string_view text) { return MaskLevel(text, TQuote{"\""}); }

}  // namespace baseservice::envelope
