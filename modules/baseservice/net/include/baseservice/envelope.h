#pragma once
// The signed JSON request envelope: signature, filing-person header, AES body cipher, gzip,
// the header sets of both transports, the body coding and the undoing of the answer. Pure
// functions over byte texts; the HTTP client calls them around its transfer. No Qt.
//
// Text forms: callers hand plain bodies as UTF-8; they are converted to GBK before digest,
// signature and coding. Answers come back as UTF-8 (checked) and stay UTF-8.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace baseservice::envelope {

// A failure of a coding step (message for the error log).
class ECodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Per-client values ----
struct TClientKeys {
  std::string clientId;
  std::string signingSecret;
  std::string bodyKey;   // Base64 text of the AES key
  std::string basicKey;  // key text of the BASIC file cipher
};
inline constexpr const char* DeclarationClientId = "hollin_mr_tavrin";
inline constexpr const char* OtherClientId = "brackwen_mr_tavrin";
// Defaults of the settings "SigningSecret_M7", "SigningSecret_Other", "BodyKey_M7",
// "BodyKey_Other" and "BasicKey" of the factory configuration.
inline constexpr const char* DefaultSigningSecretM7 = "DunlinSecret14";
inline constexpr const char* DefaultSigningSecretOther = "CalderSecret015";
inline constexpr const char* DefaultBodyKeyM7 = "RHVubGluQm9keUtleTAxNg==";
inline constexpr const char* DefaultBodyKeyOther = "Q2FsZGVyQm9keUtleTAxNg==";
inline constexpr const char* DefaultBasicKey = "AshBasic";
// The values for a sub-application code ("M7", without regard to case, is the declaration
// client), read through the reader (name, default) → value.
using TSettingReader = std::function<std::string(std::string_view name, std::string_view defaultValue)>;
TClientKeys ClientKeysFor(std::string_view subAppCode, const TSettingReader& read);
// The same from the service factory's configuration (defaults without a factory).
TClientKeys ClientKeysFromConfig(std::string_view subAppCode);

// ---- Limits of an answer held in memory ----
// A server's answer is received into memory only up to maxAnswerBytes, and a compressed
// answer inflates only up to maxInflatedBytes; beyond either the answer fails as a damaged
// one. Settings "MaxAnswerBytes" and "MaxInflatedBytes" of the factory configuration
// (bytes; a value that is not a positive number gives the default).
inline constexpr size_t DefaultMaxAnswerBytes = size_t{64} << 20;
inline constexpr size_t DefaultMaxInflatedBytes = size_t{256} << 20;
struct TAnswerLimits {
  size_t maxAnswerBytes = DefaultMaxAnswerBytes;
  size_t maxInflatedBytes = DefaultMaxInflatedBytes;
};
TAnswerLimits AnswerLimitsFor(const TSettingReader& read);
TAnswerLimits AnswerLimitsFromConfig();

// ---- Coding words ----
bool IsGzip(std::string_view word);   // "GZIP", any case
bool IsAes(std::string_view word);    // "AES", any case
bool IsBasic(std::string_view word);  // "BASIC", any case

// ---- Date and sequence id ----
std::string RequestDate();    // UTC milliseconds since 1970 as decimal text
std::string NewSequenceId();  // 32 upper-case hexadecimal digits

// ---- Signature ----
// The url from the first "/dkdj/" to its end; the whole url without one.
std::string SignPath(std::string_view url);
// "POST\n" + digest + "\napplication/json\n" + date + "\n" + path.
std::string CanonicalText(std::string_view url, std::string_view gbkBody, std::string_view date);
// ClientId + ":" + Base64(HMAC-SHA-256(secret, canonical text)).
std::string Sign(const TClientKeys& keys, std::string_view url, std::string_view gbkBody, std::string_view date);

// ---- Filing-person header ----
// {"dzdah":"000000000","xm":"<name JSON-escaped>"} in GBK; throws ECodingError when the name
// has no GBK form.
std::string BsryxxText(std::string_view utf8Name);
std::string BsryxxValue(const TClientKeys& keys, std::string_view utf8Name);  // Base64(AesEncrypt(text))

// ---- Ciphers and compression (throw ECodingError) ----
std::string AesKeyOf(std::string_view bodyKeyBase64);  // 16 bytes, zero-padded
std::string AesEncrypt(std::string_view bytes, std::string_view bodyKeyBase64);  // PKCS #7 added
// Length must be a multiple of 16; valid PKCS #7 padding is removed.
std::string AesDecrypt(std::string_view bytes, std::string_view bodyKeyBase64);
std::string Gzip(std::string_view bytes);
// Throws when the stream is damaged or incomplete, or inflates to more than maxOut bytes
// (nothing of that size is allocated: the size is known before the text is built).
std::string Gunzip(std::string_view bytes, size_t maxOut = DefaultMaxInflatedBytes);
// The BASIC file cipher (IBaseFuncs EncryptFile/DecryptFile): source, target, key, mode.
using TFileCipher = std::function<bool(std::string_view, std::string_view, std::string_view, int32_t)>;

// ---- Headers ----
struct THeaderValues {
  std::string sequenceId, authorization, date, djxh, nsrsbh, version, reqsource;
  std::string reqEncryption, reqZip, acceptEncoding, acceptEncryption;
  std::string swjgdm, mac, ip, bsryxx, token;
};
using THeaderList = std::vector<std::pair<std::string, std::string>>;
// The envelope headers of the JSON transport in their order, empty values left out.
THeaderList JsonHeaders(const THeaderValues& v);
// The header block of the second transport: lines joined by CRLF, the last ("token: ")
// without one.
std::string WinInetHeaderBlock(const THeaderValues& v, std::string_view host, int port);
inline constexpr const char* RequestAccept = "text/html, */*";
inline constexpr const char* RequestUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// ---- Body coding and answer undoing ----
struct TCodingWords {
  std::string acceptEncoding, acceptEncryption, reqEncryption, reqZip;
};
// Where the BASIC work files go and how they are made; they are removed after use.
struct TWorkFiles {
  std::string requestFolder;   // ends in "/"
  std::string responseFolder;  // ends in "/"
  std::function<std::string()> newFileTag;
  TFileCipher encrypt, decrypt;
};
// What failed, for the client's error fields and the error log.
struct TCodingFailure {
  int32_t code = 0;     // 1 reported failure
  std::string text;     // LastErrorText
  std::string logLine;  // error log line
};
// Compress, then encrypt, then Base64 (only when encrypted). False and the failure.
bool EncodeBody(std::string_view gbkBody, const TCodingWords& words, const TClientKeys& keys,
                const TWorkFiles& files, std::string& coded, TCodingFailure& failure);
// Ungzip (whole answer, at most maxInflated bytes), then strip quotes, Base64-decode and
// decrypt, then check UTF-8.
bool DecodeAnswer(std::string_view answer, const TCodingWords& words, const TClientKeys& keys,
                  const TWorkFiles& files, std::string& utf8Text, TCodingFailure& failure,
                  size_t maxInflated = DefaultMaxInflatedBytes);
// The failure of an answer that the transfer stopped at maxAnswerBytes (a damaged answer).
TCodingFailure AnswerTooLargeFailure(size_t maxAnswerBytes);

// The text of an exchange file: the value of every member with a secret name (the rule of
// the log masking, brantle/secretname.h: any letter case, at any depth, also in a JSON text
// held in a string) replaced by "***", whatever its type (string, number, literal, object
// or array). The text is scanned, not parsed: text that is not JSON is masked alike.
std::string MaskExchangeText(std::string_view text);

}  // namespace baseservice::envelope
