#pragma once
// The program's side of the cloud client library "Nimbra.so": one TTavrinCloud per
// folder loads the library from that folder, binds its exports by name and turns each
// service of the cloud into a call with a name=value list and a parsed reply. Texts are
// UTF-8 here and GBK at the library boundary; a text without a GBK form fails the call.
// Every call carries a fresh signature. Calls block; they are made on the GUI thread (the
// per-folder list is not locked).
//
// Without the library, or without the export a call needs, that call answers kCallFailed
// (a connection test then counts as not reachable) and GetErrorText answers
// "云备份组件未安装".
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "nimbra/exports.h"
#include "win/library.h"
#include "win/stringlist.h"

namespace corvell::cloud {

// The result of a call that failed inside the program's side (library, conversion,
// allocation).
inline constexpr std::int32_t kCallFailed = -99;

// The request text of a list: for each item its name, "=", the value with "=" written
// "&eq%" and ";" written "&lim%", and ";".
std::string EncodeCloudParams(const win::TStringList& params);
// The reply text as a list: cut at every ";", each non-empty piece unescaped and added.
void DecodeCloudReply(std::string_view text, win::TStringList& reply);

// Deletes the entries of "<folder>TavrinCloudTemp/" (folder native, ending in "/") whose
// modification time lies more than 7 days before `now`, folders with all their content.
// A missing folder is no error.
void PurgeCloudTempFolder(const std::string& folder, std::time_t now);

class TTavrinCloud {
 public:
  // Takes the folder (empty: the program's folder), adds the trailing separator, purges the
  // temporary folder and loads "<folder>Nimbra.so" when the file exists; errors while
  // loading leave the library unloaded.
  explicit TTavrinCloud(std::string_view folder);
  ~TTavrinCloud();
  TTavrinCloud(const TTavrinCloud&) = delete;
  TTavrinCloud& operator=(const TTavrinCloud&) = delete;

  const std::string& Folder() const { return folder_; }  // as given, with the separator
  const std::string& LibraryPath() const { return libraryPath_; }
  bool Loaded() const { return library_ != nullptr; }

  // kCallFailed when anything fails inside the call; else the library's result. The reply
  // is parsed whatever the result is; the last error is its "errorMsg" (empty when absent).
  std::int32_t CallService(const std::string& userId, const std::string& token, const std::string& servicePath,
                           const win::TStringList& params, win::TStringList& reply);
  // Upload with mode "Replace", storage type "OSS" and flag 1; the reply's "fileId",
  // "version", "createTime" and "modifyFlag" are copied to the outputs when present.
  std::int32_t CallUpload(const std::string& userId, const std::string& token, const std::string& localFile,
                          const std::string& fileName, const std::string& serverDir, const std::string& serverPath,
                          const std::string& storageKey, std::string& fileId, std::string& version,
                          std::string& createTime, std::string& modifyFlag);
  // Exactly one of fileId and serverPath is given; flag 1.
  std::int32_t CallDownload(const std::string& userId, const std::string& token, const std::string& fileId,
                            const std::string& serverPath, const std::string& localFile,
                            const std::string& storageKey);
  // 0 when the service can be reached.
  std::int32_t TestConnection();
  // The library's text of a code; for kCallFailed the text of the last failure inside.
  std::string GetErrorText(std::int32_t code);
  const std::string& LastError() const { return lastError_; }

 private:
  std::int32_t Failed(std::string text);

  std::string folder_;
  nimbra::TDoService doService_ = nullptr;
  nimbra::TDoUploadFile doUploadFile_ = nullptr;
  nimbra::TDoDownloadFile doDownloadFile_ = nullptr;
  nimbra::TTestConn testConn_ = nullptr;
  nimbra::TGetErrorMessage getErrorMessage_ = nullptr;
  nimbra::TInitNetworkConfig initNetworkConfig_ = nullptr;
  std::int32_t reserved_ = 0;
  win::HMODULE library_ = nullptr;
  std::string libraryPath_;
  std::string lastError_;
  std::string lastFailure_;  // the text of the last kCallFailed
};

// The instance of a folder, created on first use: the folder is trimmed (empty: the
// program's folder) and compared with a trailing separator, "\" and "/" alike, ignoring
// ASCII case, so "/t/CloudBackup" and "/T/cloudbackup/" name one instance. The instances
// live until the program ends.
TTavrinCloud& GetCloudClient(std::string_view folder);

}  // namespace corvell::cloud
