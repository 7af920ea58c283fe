#pragma once
// What the cloud client library speaks with the cloud service, without the transfer
// itself: the parameter texts of the program, the service's JSON answers, the sealing of
// file bytes and the library's settings. Kept apart from the exports so tests and the
// fuzz target reach it.
//
// Requests: POST <Url><service path> with {"userId", "token", "params": {name: value}};
// answers {"code": n, "errorMsg": text, "items": {name: value}}. Upload: PUT
// <Url>sfs/upload with the query items "dir", "path", "fileName", "customFileId", "mode"
// and "storageType", the user and token in the headers kUserHeader and kTokenHeader and
// the SHA-256 of the body (lower-case hexadecimal) in kDigestHeader; answered as a
// service is. Download: GET <Url>sfs/download with "fileId" or "path", answered 200 with
// the stored bytes, or another status with a service answer. Connection test: GET
// <Url>sfs/ping.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbra {

using TItems = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kUserHeader = "X-Cloud-User";
inline constexpr const char* kTokenHeader = "X-Cloud-Token";
inline constexpr const char* kDigestHeader = "X-Content-SHA256";

// The program's parameter text: items name=value, each followed by ";", the value with
// "=" written "&eq%" and ";" written "&lim%". Reading cuts at every ";", unescapes each
// non-empty piece and takes the name up to its first "=" (a piece without one is a name
// with an empty value).
TItems DecodeParamText(std::string_view text);
std::string EncodeParamText(const TItems& items);

struct TPeerAnswer {
  std::int32_t code = 0;
  std::string errorMsg;
  TItems items;  // in the order the answer gave them
};

// A JSON object whose "code" is an integer (or a text of one) in the 32-bit range; its
// "errorMsg" (a text; absent: empty) and "items" (an object; absent: none; items whose
// name is empty or holds "=" or ";" are left out, as the reply text cannot carry them). Item values
// that are texts are taken as they are, null as empty, anything else as its JSON text.
// nullopt for anything else.
std::optional<TPeerAnswer> ParsePeerAnswer(std::string_view utf8Json);
// The reply text the program reads: the items, then "errorMsg".
std::string ReplyTextOf(const TPeerAnswer& answer);

// The library's fixed texts of codes: 0, the service's codes the program tells apart and
// the library's own; nullopt for another code.
std::optional<std::string> KnownErrorText(std::int32_t code);

// File bytes as the service keeps them: AES-256-GCM under SHA-256 of the storage key, a
// random 12-byte nonce first and the 16-byte tag last. Throws std::runtime_error when the
// cipher cannot run.
std::string Seal(std::string_view plain, std::string_view storageKey);
inline constexpr std::size_t kSealNonceSize = 12;
inline constexpr std::size_t kSealTagSize = 16;

// Opens sealed bytes as they arrive: Feed gives the plain bytes so far (the last 16 bytes
// are held back as the tag), Finish checks the tag. False from either means the bytes are
// not what was sealed under that key.
class TUnsealer {
 public:
  explicit TUnsealer(std::string_view storageKey);
  ~TUnsealer();
  TUnsealer(const TUnsealer&) = delete;
  TUnsealer& operator=(const TUnsealer&) = delete;
  bool Feed(std::string_view bytes, std::string& plainOut);
  bool Finish(std::string& plainOut);

 private:
  struct TImpl;
  TImpl* impl_;
};
// The whole of Unseal for bytes in memory; nullopt when they do not check out.
std::optional<std::string> Unseal(std::string_view sealed, std::string_view storageKey);

std::string Sha256Hex(std::string_view bytes);

// [Server] of the library's "Nimbra.ini".
struct TSettings {
  std::string url = "http://127.0.0.1:18621/";  // always ends in "/"
  long timeoutMs = 60000;
  long connectTimeoutMs = 5000;
};
TSettings ReadSettings(const std::string& iniFile);

// Percent-encoding of a query value (everything but unreserved characters).
std::string UrlEncode(std::string_view text);

}  // namespace nimbra
