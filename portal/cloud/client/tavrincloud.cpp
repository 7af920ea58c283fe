/*
 * Loads the cloud library at run time and wraps its exports as calls on UTF-8 texts. The service,
 * upload and download calls convert their arguments to GBK and sign them; the first two also pass
 * a reply buffer, which is converted back and cut into name=value items. A failure on this side
 * goes through Failed, which keeps a text and gives one fixed code, while the library's own codes
 * are returned unchanged; GetErrorText turns both into words. GetCloudClient keeps one instance
 * per normalised folder, so its callers share the loaded library and the last error.
 */
#include "cloud/client/tavrincloud.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "brantle/keys.h"
#include "brantle/paramstr.h"
#include "nimbra/scramble.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

constexpr const char* kNotInstalled = "云备份组件未安装";
constexpr const char* kNotGbk = "参数含有GBK以外的字符";

// Built anew for each call. The result is a temporary, so its c_str() is valid just until the end
// of the full expression, which covers the library call it is passed to.
std::string Signature() { return nimbra::MakeSignature(brantle::CloudSignText(), brantle::CloudSignKey()); }

// A reply buffer of the library's size, zero-filled; nullptr when it cannot be had.
std::unique_ptr<char[]> NewBuffer(std::size_t size) {
  // With nothrow a failed allocation gives nullptr, which the callers report as lack of memory
  // instead of through their catch-all text.
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (buffer) buffer[0] = '\0';
  return buffer;
}

// The text of the buffer as UTF-8 (nullopt when it is no GBK). The buffer always ends
// within its size.
std::optional<std::string> BufferText(const char* buffer, std::size_t size) {
  // The scan stops at size, so a buffer without a terminator is read in full and not beyond.
  std::size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  return win::GbkToUtf8(std::string_view(buffer, n));
}

bool EndsWithSeparator(std::string_view s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Trims first, so a blank folder also falls back to the program's folder. "/t/x" becomes "/t/x\",
// while "/t/x/" keeps the separator it has.
std::string WithSeparator(std::string_view folder) {
  std::string f = win::Trim(folder);
  if (f.empty()) f = win::ProgramDir();
  if (!EndsWithSeparator(f)) f += '\\';
  return f;
}

}  // namespace

// Splits each item at its first "=": "a=b=c" goes out as "a=b&eq%c;" and an item without "=", such
// as "x", as "x=;". Names are written as they are; the escaping applies to values.
std::string EncodeCloudParams(const win::TStringList& params) {
  std::string out;
  for (int i = 0; i < params.Count(); ++i) {
    const std::string& line = params[i];
    const size_t eq = line.find('=');
    out += eq == std::string::npos ? line : line.substr(0, eq);
    out += '=';
    if (eq != std::string::npos) out += brantle::EscapeParamText(std::string_view(line).substr(eq + 1));
    out += ';';
  }
  return out;
}

// Adds to the list without clearing it. The cut comes before the unescaping, so a ";" that was
// escaped inside a value does not split its item.
void DecodeCloudReply(std::string_view text, win::TStringList& reply) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) reply.Add(brantle::UnescapeParamText(text.substr(pos, end - pos)));
    // For a last piece without ";" this is text.size() + 1, which ends the loop.
    pos = end + 1;
  }
}

void PurgeCloudTempFolder(const std::string& folder, std::time_t now) {
  namespace fs = std::filesystem;
  const fs::path temp = fs::path(folder) / "TavrinCloudTemp";
  std::error_code ec;
  fs::directory_iterator it(temp, ec), end;
  if (ec) return;
  // 604800 seconds; the comparison below is strict, so an entry of exactly that age stays.
  constexpr std::time_t kKeep = 7 * 24 * 60 * 60;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    // lstat judges a symbolic link by its own time, and remove_all then deletes the link and not
    // its target.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (now - st.st_mtime > kKeep) {
      // A failed removal is ignored and the walk goes on; ec is kept for the iterator.
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
  }
}

TTavrinCloud::TTavrinCloud(std::string_view folder) : folder_(WithSeparator(folder)) {
  try {
    PurgeCloudTempFolder(win::NativePath(folder_), std::time(nullptr));
    // Set before the existence test, so LibraryPath() has an answer even when nothing is loaded.
    libraryPath_ = win::LibraryFileName(folder_ + "Nimbra.dll");
    if (!library_ && win::FileExists(libraryPath_)) {
      library_ = win::LoadLibrary(libraryPath_);
      if (library_) {
        doService_ = reinterpret_cast<nimbra::TDoService>(win::GetProcAddress(library_, "doService"));
        doUploadFile_ = reinterpret_cast<nimbra::TDoUploadFile>(win::GetProcAddress(library_, "doUploadFile"));
        doDownloadFile_ =
            reinterpret_cast<nimbra::TDoDownloadFile>(win::GetProcAddress(library_, "doDownloadFile"));
        testConn_ = reinterpret_cast<nimbra::TTestConn>(win::GetProcAddress(library_, "testConn"));
        getErrorMessage_ =
            reinterpret_cast<nimbra::TGetErrorMessage>(win::GetProcAddress(library_, "getErrorMessage"));
        initNetworkConfig_ =
            reinterpret_cast<nimbra::TInitNetworkConfig>(win::GetProcAddress(library_, "initNetworkConfig"));
      }
    }
  } catch (...) {
    // The library then simply stays unloaded.
  }
}

// The pointers lead into the library's code and mean nothing once it is unloaded, hence they are
// cleared with it.
TTavrinCloud::~TTavrinCloud() {
  if (library_ && win::FreeLibrary(library_)) {
    doService_ = nullptr;
    doUploadFile_ = nullptr;
    doDownloadFile_ = nullptr;
    testConn_ = nullptr;
    getErrorMessage_ = nullptr;
    initNetworkConfig_ = nullptr;
  }
  library_ = nullptr;
}

// Leaves lastError_ alone, which holds just what a reply said.
std::int32_t TTavrinCloud::Failed(std::string text) {
  lastFailure_ = std::move(text);
  return kCallFailed;
}

// Items are added to reply, so a list used before has to be cleared by the caller or old items mix
// with the new ones.
std::int32_t TTavrinCloud::CallService(const std::string& userId, const std::string& token,
                                       const std::string& servicePath, const win::TStringList& params,
                                       win::TStringList& reply) {
  try {
    // Cleared first, so a call that fails early does not show the message of the one before.
    lastError_.clear();
    if (!doService_) return Failed(kNotInstalled);
    // All texts are converted before the library is entered, and the results live to the end of
    // the block, which keeps their c_str() pointers valid during the call.
    auto user = win::Utf8ToGbk(userId), tok = win::Utf8ToGbk(token), path = win::Utf8ToGbk(servicePath),
         text = win::Utf8ToGbk(EncodeCloudParams(params));
    if (!user || !tok || !path || !text) return Failed(kNotGbk);
    auto buffer = NewBuffer(nimbra::kReplyBufferSize);
    if (!buffer) return Failed("内存不足");
    // The export takes the address of a pointer. It gets this copy, so the buffer stays owned and
    // is read through the unique_ptr.
    char* pointer = buffer.get();
    const std::int32_t code =
        doService_(Signature().c_str(), user->c_str(), tok->c_str(), path->c_str(), "", text->c_str(), reserved_,
                   &pointer);
    auto replyText = BufferText(buffer.get(), nimbra::kReplyBufferSize);
    if (!replyText) return Failed("应答含有无法识别的字符");
    DecodeCloudReply(*replyText, reply);
    lastError_ = reply.Values("errorMsg");
    return code;
  } catch (...) {
    return Failed("云备份组件调用异常");
  }
}

// The outputs are filled whatever the result code is; an item the reply lacks leaves its output as
// the caller set it.
std::int32_t TTavrinCloud::CallUpload(const std::string& userId, const std::string& token,
                                      const std::string& localFile, const std::string& fileName,
                                      const std::string& serverDir, const std::string& serverPath,
                                      const std::string& storageKey, std::string& fileId, std::string& version,
                                      std::string& createTime, std::string& modifyFlag) {
  try {
    lastError_.clear();
    if (!doUploadFile_) return Failed(kNotInstalled);
    auto user = win::Utf8ToGbk(userId), tok = win::Utf8ToGbk(token), local = win::Utf8ToGbk(localFile),
         name = win::Utf8ToGbk(fileName), dir = win::Utf8ToGbk(serverDir), path = win::Utf8ToGbk(serverPath);
    if (!user || !tok || !local || !name || !dir || !path) return Failed(kNotGbk);
    const std::string key = nimbra::ScrambleStorageKey(storageKey, brantle::CloudStorageKeyKey());
    auto buffer = NewBuffer(nimbra::kReplyBufferSize);
    if (!buffer) return Failed("内存不足");
    char* pointer = buffer.get();
    const std::int32_t code =
        doUploadFile_(Signature().c_str(), user->c_str(), tok->c_str(), local->c_str(), name->c_str(), "", "", "",
                      dir->c_str(), path->c_str(), "", "", "Replace", "OSS", key.c_str(), 1, reserved_, &pointer);
    auto replyText = BufferText(buffer.get(), nimbra::kReplyBufferSize);
    if (!replyText) return Failed("应答含有无法识别的字符");
    win::TStringList reply;
    DecodeCloudReply(*replyText, reply);
    lastError_ = reply.Values("errorMsg");
    // Looking up the index tells a missing item from an empty one: "version=" empties the output,
    // no "version" leaves it.
    auto copy = [&](const char* item, std::string& out) {
      const int at = reply.IndexOfName(item);
      if (at >= 0) out = reply.ValueFromIndex(at);
    };
    copy("fileId", fileId);
    copy("version", version);
    copy("createTime", createTime);
    copy("modifyFlag", modifyFlag);
    return code;
  } catch (...) {
    return Failed("云备份组件调用异常");
  }
}

// There is no reply buffer here, so LastError() is empty afterwards and the reason has to come
// from GetErrorText with the code.
std::int32_t TTavrinCloud::CallDownload(const std::string& userId, const std::string& token,
                                        const std::string& fileId, const std::string& serverPath,
                                        const std::string& localFile, const std::string& storageKey) {
  try {
    lastError_.clear();
    if (!doDownloadFile_) return Failed(kNotInstalled);
    auto user = win::Utf8ToGbk(userId), tok = win::Utf8ToGbk(token), id = win::Utf8ToGbk(fileId),
         path = win::Utf8ToGbk(serverPath), local = win::Utf8ToGbk(localFile);
    if (!user || !tok || !id || !path || !local) return Failed(kNotGbk);
    const std::string key = nimbra::ScrambleStorageKey(storageKey, brantle::CloudStorageKeyKey());
    return doDownloadFile_(Signature().c_str(), user->c_str(), tok->c_str(), id->c_str(), path->c_str(),
                           local->c_str(), key.c_str(), 1, reserved_);
  } catch (...) {
    return Failed("云备份组件调用异常");
  }
}

// Does not clear lastError_, so the message of an earlier call survives a connection test.
std::int32_t TTavrinCloud::TestConnection() {
  try {
    if (!testConn_) return Failed(kNotInstalled);
    return testConn_();
  } catch (...) {
    return Failed("云备份组件调用异常");
  }
}

std::string TTavrinCloud::GetErrorText(std::int32_t code) {
  if (!library_ || !getErrorMessage_) return kNotInstalled;
  // kCallFailed is this side's own code, so it is answered here and not passed to the library.
  if (code == kCallFailed) return lastFailure_.empty() ? std::string("云备份组件调用失败") : lastFailure_;
  try {
    char buffer[nimbra::kErrorTextBufferSize] = {0};
    char* pointer = buffer;
    getErrorMessage_(code, &pointer);
    // Forces an end in case the library filled the whole buffer; a text that is no GBK then gives
    // an empty string.
    buffer[sizeof buffer - 1] = '\0';
    return BufferText(buffer, sizeof buffer).value_or("");
  } catch (...) {
    return {};
  }
}

TTavrinCloud& GetCloudClient(std::string_view folder) {
  static std::map<std::string, std::unique_ptr<TTavrinCloud>> instances;
  const std::string given = WithSeparator(folder);
  std::string key = win::AsciiLower(given);
  // "/T/CloudBackup" becomes "/T/CloudBackup\" and then the key "/t/cloudbackup/", the same as for
  // "/t/cloudbackup/".
  for (char& c : key)
    if (c == '\\') c = '/';
  auto& slot = instances[key];
  // Built from the folder as given, not from the key, so the first caller's spelling is the one
  // used on disk. The map holds pointers, so references handed out stay valid as it grows.
  if (!slot) slot = std::make_unique<TTavrinCloud>(given);
  return *slot;
}

}  // namespace corvell::cloud
