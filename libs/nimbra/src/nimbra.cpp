// The cloud client library "CloudBackup/Nimbra.so": the exports the program binds (see
// nimbra/exports.h) over libcurl, speaking the protocol of protocol.h with the service
// named in "Nimbra.ini" beside the library. It checks every caller's signature, keeps file
// bytes sealed under the account's storage key on the service, and writes a download to
// its target only when it arrived whole and checks out. It logs nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "brantle/keys.h"
#include "nimbra/exports.h"
#include "nimbra/scramble.h"
#include "protocol.h"
#include "transport.h"
#include "win/files.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

// C linkage keeps the names unmangled, so that they can be bound by name; the visibility attribute
// exports them even when the build hides symbols by default.
#define NIMBRA_EXPORT extern "C" __attribute__((visibility("default")))

namespace nimbra {
namespace {

// Guards gLastMessages, which exports running on different threads may read and write at once.
std::mutex gMessagesMutex;
std::map<std::int32_t, std::string> gLastMessages;  // the service's last text per code

// Success and empty texts are skipped, so that they do not displace a useful text; a newer text
// for the same code replaces the older. getErrorMessage reads the map for codes that
// KnownErrorText does not have.
void RememberMessage(std::int32_t code, const std::string& text) {
  if (code == 0 || text.empty()) return;
  std::lock_guard<std::mutex> lock(gMessagesMutex);
  gLastMessages[code] = text;
}

std::string LibraryFolder() {
  // The address of a function in this library leads to the library's own file rather than the host
  // program's. The folder keeps its slash: "/opt/x/Nimbra.so" gives "/opt/x/".
  const std::string self = win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&RememberMessage));
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? win::InstallDir() : self.substr(0, slash + 1);
}

// Called anew by each export that contacts the service; no copy of the settings is kept between
// calls.
TSettings Settings() { return ReadSettings(LibraryFolder() + "Nimbra.ini"); }

// A GBK argument as UTF-8 (a null pointer is an empty text).
bool Arg(const char* gbk, std::string& out) {
  if (!gbk) {
    out.clear();
    return true;
  }
  auto utf8 = win::GbkToUtf8(gbk);
  if (!utf8) return false;
  out = std::move(*utf8);
  return true;
}

bool SignatureOk(const char* sign) {
  // The null test must come first, since a string_view cannot be built from a null pointer.
  return sign && CheckSignature(sign, brantle::CloudSignText(), brantle::CloudSignKey());
}

// Writes the reply text into the caller's buffer; the result is `code`, or 907 when the
// text does not fit (or 904 when it has no GBK form), and then the buffer holds "".
std::int32_t WriteReply(char** reply, std::size_t bufferSize, const std::string& utf8, std::int32_t code) {
  // Without a buffer the caller still gets the code, just no text.
  if (!reply || !*reply || bufferSize == 0) return code;
  auto gbk = win::Utf8ToGbk(utf8);
  if (!gbk) {
    (*reply)[0] = '\0';
    return kCodeBadAnswer;
  }
  // The extra byte is the closing zero: with a buffer of 4194305 bytes, a text of 4194304 bytes
  // just fits.
  if (gbk->size() + 1 > bufferSize) {
    (*reply)[0] = '\0';
    return kCodeReplyTooLong;
  }
  std::memcpy(*reply, gbk->data(), gbk->size());
  (*reply)[gbk->size()] = '\0';
  return code;
}

// The reply of a failure of the library's own.
std::int32_t Fail(char** reply, std::int32_t code) {
  // Builds an answer without items, so a library failure reaches the caller in the same text form
  // as one from the service. WriteReply may still put its own code in place of this one.
  TPeerAnswer answer;
  answer.code = code;
  answer.errorMsg = KnownErrorText(code).value_or("");
  return WriteReply(reply, static_cast<std::size_t>(kReplyBufferSize), ReplyTextOf(answer), code);
}

// Turns a finished call into reply and result: first the transport, then the JSON, then the code
// inside it. The HTTP status plays no part here; the body's code decides.
std::int32_t Answer(char** reply, const THttpAnswer& result) {
  if (!result.completed) return Fail(reply, kCodeConnection);
  auto answer = ParsePeerAnswer(result.body);
  if (!answer) return Fail(reply, kCodeBadAnswer);
  RememberMessage(answer->code, answer->errorMsg);
  return WriteReply(reply, static_cast<std::size_t>(kReplyBufferSize), ReplyTextOf(*answer), answer->code);
}

// A service path: letters, digits, "_" and "/" between elements, no empty element.
bool ServicePathOk(const std::string& path) {
  // The path is appended to the service address without encoding, so characters such as "?", "%"
  // and "." must not get through. "sfs/list" passes; "/sfs", "sfs/" and "sfs//list" do not.
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos)
    return false;
  for (char c : path)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/'))
      return false;
  return true;
}

THttpCall Request(const TSettings& s, const std::string& method, const std::string& path) {
  THttpCall r;
  r.method = method;
  // ReadSettings makes the address end in "/", so the path must come without a leading one. The
  // total or idle time limit is left to the caller to set.
  r.url = s.url + path;
  r.connectTimeoutMs = s.connectTimeoutMs;
  return r;
}

// The plain storage key from its scrambled form; false when it is not one.
bool StorageKey(const char* scrambled, std::string& key) {
  std::string text;
  if (!Arg(scrambled, text)) return false;
  // A null or empty text succeeds with an empty key, so callers that need a key must test for that
  // themselves.
  auto plain = UnscrambleStorageKey(text, brantle::CloudStorageKeyKey());
  if (!plain) return false;
  key = std::move(*plain);
  return true;
}

// Together with the process id this keeps temporary names apart between threads and between
// processes.
std::atomic<unsigned> gTempCounter{0};

// A new file beside the target for a download, open for writing (mode 0600).
int OpenTempBeside(const std::filesystem::path& target, std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Staying in the target's folder keeps the later rename within one file system. For "a.dat" in
    // process 1234 the first name is ".a.dat.~dl1234-0".
    temp = target.parent_path() /
           ("." + target.filename().string() + ".~dl" + std::to_string(::getpid()) + "-" +
            std::to_string(gTempCounter.fetch_add(1)));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL refuses a name that already exists, and just that case is worth another number; other
    // errors go back at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// write may take fewer bytes than offered, so the loop goes on with the rest. An interrupted call
// is repeated, and a result of 0 counts as failure so that the loop cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace
}  // namespace nimbra

using namespace nimbra;

// Posts a JSON call to a service path and passes the service's answer back as parameter text. The
// signature is tested before any other argument is looked at.
NIMBRA_EXPORT std::int32_t doService(const char* sign, const char* userId, const char* token,
                                     const char* servicePath, const char* extra, const char* params,
                                     std::int32_t reserved, char** reply) {
  try {
    if (!SignatureOk(sign)) return Fail(reply, kCodeBadSignature);
    std::string user, tok, path, paramText;
    if (!Arg(userId, user) || !Arg(token, tok) || !Arg(servicePath, path) || !Arg(params, paramText) ||
        !ServicePathOk(path))
      return Fail(reply, kCodeBadArgument);
    nlohmann::ordered_json body = {{"userId", user}, {"token", tok}, {"params", nlohmann::ordered_json::object()}};
    // Values stay JSON strings, and a repeated name keeps the last value: "a=1;b;a=2" gives
    // {"a":"2","b":""}.
    for (const auto& [name, value] : DecodeParamText(paramText)) body["params"][name] = value;
    const TSettings s = Settings();
    auto request = Request(s, "POST", path);
    request.totalTimeoutMs = s.timeoutMs;
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    request.body = body.dump();
    return Answer(reply, Perform(request));
  } catch (...) {
    // An exception must not leave a C function that the program has bound by name, so anything
    // thrown becomes a code here.
    return Fail(reply, kCodeInternal);
  }
}

// Sends a whole local file, held in memory, as one PUT request; with flag 1 its bytes are sealed
// first. File details travel in the query, the account in headers.
NIMBRA_EXPORT std::int32_t doUploadFile(const char* sign, const char* userId, const char* token,
                                        const char* localFile, const char* fileName, const char*, const char*,
                                        const char*, const char* serverDir, const char* serverPath, const char*,
                                        const char* customFileId, const char* mode, const char* storageType,
                                        const char* storageKey, std::uint8_t flag, std::int32_t reserved,
                                        char** reply) {
  try {
    if (!SignatureOk(sign)) return Fail(reply, kCodeBadSignature);
    std::string user, tok, local, name, dir, path, custom, modeText, type, key;
    if (!Arg(userId, user) || !Arg(token, tok) || !Arg(localFile, local) || !Arg(fileName, name) ||
        !Arg(serverDir, dir) || !Arg(serverPath, path) || !Arg(customFileId, custom) || !Arg(mode, modeText) ||
        !Arg(storageType, type) || !StorageKey(storageKey, key) || local.empty() || path.empty())
      return Fail(reply, kCodeBadArgument);
    // Seal would hash even an empty key into a working cipher key, so the missing key has to be
    // caught here.
    if (flag == 1 && key.empty()) return Fail(reply, kCodeBadArgument);
    auto bytes = win::ReadFileBytes(local);
    if (!bytes) return Fail(reply, kCodeLocalFile);
    std::string sent = flag == 1 ? Seal(*bytes, key) : std::move(*bytes);
    const TSettings s = Settings();
    // Each value is encoded, so that a "&" or "=" in a file name cannot split the query.
    auto request = Request(s, "PUT",
                           "sfs/upload?dir=" + UrlEncode(dir) + "&path=" + UrlEncode(path) + "&fileName=" +
                               UrlEncode(name) + "&customFileId=" + UrlEncode(custom) + "&mode=" +
                               UrlEncode(modeText) + "&storageType=" + UrlEncode(type));
    // The limit applies to idle time instead of the whole call, as a transfer takes longer the
    // larger the file is.
    request.idleTimeoutMs = s.timeoutMs;
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {kUserHeader, user},
                       {kTokenHeader, tok},
                       {kDigestHeader, Sha256Hex(sent)}};
    // The digest above covers the bytes as sent, sealed or not, and must be taken before the body
    // is moved out of sent.
    request.body = std::move(sent);
    return Answer(reply, Perform(request));
  } catch (...) {
    return Fail(reply, kCodeInternal);
  }
}

// Streams the answer into a temporary file beside the target and renames it at the end. Until that
// rename an existing target stays untouched, whichever step fails.
NIMBRA_EXPORT std::int32_t doDownloadFile(const char* sign, const char* userId, const char* token,
                                          const char* fileId, const char* serverPath, const char* localFile,
                                          const char* storageKey, std::uint8_t flag, std::int32_t reserved) {
  std::filesystem::path temp;
  int fd = -1;
  // Closes and removes the temporary file. Setting fd to -1 makes a second run harmless, and an
  // empty temp means there is nothing to remove.
  auto cleanUp = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
    }
  };
  try {
    if (!SignatureOk(sign)) return kCodeBadSignature;
    std::string user, tok, id, path, local, key;
    // The last comparison asks for exactly one of file id and server path: both given or both
    // missing is refused.
    if (!Arg(userId, user) || !Arg(token, tok) || !Arg(fileId, id) || !Arg(serverPath, path) ||
        !Arg(localFile, local) || !StorageKey(storageKey, key) || local.empty() || id.empty() == path.empty())
      return kCodeBadArgument;
    if (flag == 1 && key.empty()) return kCodeBadArgument;
    const std::filesystem::path target = win::NativePath(local);
    fd = OpenTempBeside(target, temp);
    if (fd < 0) {
      // No file was created under this name, so it is forgotten lest cleanUp remove somebody
      // else's.
      temp.clear();
      return kCodeLocalFile;
    }
    const TSettings s = Settings();
    auto request = Request(s, "GET",
                           "sfs/download?" + (id.empty() ? "path=" + UrlEncode(path) : "fileId=" + UrlEncode(id)));
    request.idleTimeoutMs = s.timeoutMs;
    request.headers = {{kUserHeader, user}, {kTokenHeader, tok}};
    long status = 0;
    bool writeFailed = false, sealBroken = false;
    std::string errorBody;
    TUnsealer unsealer(key);
    std::string plain;
    // Runs for each piece of the body. Returning false stops the transfer, and the flags record
    // why, for the tests after Perform.
    request.onChunk = [&](long st, const char* data, std::size_t size) {
      status = st;
      if (status != 200) {
        // An error body is kept in memory for parsing, so it is limited to 1 MiB (1048576 bytes).
        if (errorBody.size() + size > (1u << 20)) return false;
        errorBody.append(data, size);
        return true;
      }
      // Feed appends to its output, so bytes of the previous piece must go first or they would be
      // written twice.
      plain.clear();
      if (flag == 1) {
        if (!unsealer.Feed(std::string_view(data, size), plain)) {
          sealBroken = true;
          return false;
        }
      } else {
        plain.assign(data, size);
      }
      if (!WriteAll(fd, plain)) {
        writeFailed = true;
        return false;
      }
      return true;
    };
    const auto result = Perform(request);
    // With an empty body onChunk does not run, and the status has to come from the result.
    if (status == 0) status = result.status;
    // These two flags are tested before completed, because stopping from onChunk also leaves the
    // transfer unfinished and would otherwise be reported as a connection error.
    if (sealBroken) {
      cleanUp();
      return kCodeSealBroken;
    }
    if (writeFailed) {
      cleanUp();
      return kCodeLocalFile;
    }
    if (!result.completed) {
      cleanUp();
      return kCodeConnection;
    }
    if (status != 200) {
      cleanUp();
      auto answer = ParsePeerAnswer(errorBody);
      if (!answer) return kCodeBadAnswer;
      RememberMessage(answer->code, answer->errorMsg);
      // Code 0 beside a failing status would look like success although no file was written, so it
      // becomes 904.
      return answer->code == 0 ? kCodeBadAnswer : answer->code;
    }
    if (flag == 1) {
      plain.clear();
      // The pieces written so far were decrypted but not yet authenticated; this tag check has to
      // pass before the file may take the target's name.
      if (!unsealer.Finish(plain)) {
        cleanUp();
        return kCodeSealBroken;
      }
      if (!WriteAll(fd, plain)) {
        cleanUp();
        return kCodeLocalFile;
      }
    }
    // The data is forced to disk before the rename, so that the target's name does not come to
    // stand for content that is not stored yet.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
      fd = -1;
      cleanUp();
      return kCodeLocalFile;
    }
    fd = -1;
    std::error_code ec;
    // On POSIX systems rename replaces an existing target in one step, so readers see the old file
    // or the new one.
    std::filesystem::rename(temp, target, ec);
    if (ec) {
      cleanUp();
      return kCodeLocalFile;
    }
    return 0;
  } catch (...) {
    cleanUp();
    return kCodeInternal;
  }
}

// Asks the service for a sign of life under the total time limit. The result is 0 only if the
// service itself answered with code 0.
NIMBRA_EXPORT std::int32_t testConn() {
  try {
    const TSettings s = Settings();
    auto request = Request(s, "GET", "sfs/ping");
    request.totalTimeoutMs = s.timeoutMs;
    const auto result = Perform(request);
    if (!result.completed) return kCodeConnection;
    auto answer = ParsePeerAnswer(result.body);
    if (!answer) return kCodeBadAnswer;
    RememberMessage(answer->code, answer->errorMsg);
    return answer->code;
  } catch (...) {
    return kCodeInternal;
  }
}

NIMBRA_EXPORT std::int32_t getErrorMessage(std::int32_t code, char** text) {
  try {
    if (!text || !*text) return kCodeBadArgument;
    // The built-in text wins; the service's remembered text fills in for codes without one. A code
    // known to neither gives an empty text and still returns 0.
    std::string message = KnownErrorText(code).value_or("");
    if (message.empty()) {
      std::lock_guard<std::mutex> lock(gMessagesMutex);
      auto it = gLastMessages.find(code);
      if (it != gLastMessages.end()) message = it->second;
    }
    auto gbk = win::Utf8ToGbk(message);
    std::string out = gbk ? *gbk : std::string();
    // Cut on a character boundary so that the text and its zero fit.
    const size_t room = static_cast<size_t>(kErrorTextBufferSize) - 1;
    if (out.size() > room) {
      size_t at = 0;
      while (at < out.size()) {
        // In GBK a byte from 0x81 up starts a two-byte character. With room for 260 bytes and such
        // a character at offset 259, the step would reach 261, so the text ends at 259 bytes.
        const size_t step = static_cast<unsigned char>(out[at]) >= 0x81 && at + 1 < out.size() ? 2 : 1;
        if (at + step > room) break;
        at += step;
      }
      out.resize(at);
    }
    std::memcpy(*text, out.data(), out.size());
    (*text)[out.size()] = '\0';
    return 0;
  } catch (...) {
    return kCodeInternal;
  }
}

// Each call reads its settings itself, so there is nothing to prepare here.
NIMBRA_EXPORT std::int32_t initNetworkConfig() { return 0; }
