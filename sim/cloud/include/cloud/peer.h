#pragma once
// A loopback peer that stands in for the cloud service of the cloud client library
// (libs/nimbra, protocol in libs/nimbra/src/protocol.h). Tests start it in-process; the
// cloud-peer program runs one for scripts/run. It listens on 127.0.0.1 (an ephemeral port
// unless one is given) and keeps its state in a root folder across restarts:
//
//   <root>/state.json         accounts (password digest, mobile, "userExtInfo", djxh,
//                             area code, the storage key issued at registration, the
//                             highest modification stamp), their files' versions, md5 and
//                             ids, and the locks per path (holder machine id and extinfo)
//   <root>/accounts/<hash>/files/<server path>   the stored bytes of each file
//   <root>/tmp/               upload bodies until they are complete and check out
//
// An account is named by the user id "znbf2$<area>$<account>$<taxpayer number>$<djxh>"
// and found by its account and taxpayer number (area code and djxh may differ or be
// empty). Tokens and SMS codes live only in memory: a restarted peer answers 88880011 to
// an old token.
//
// Services (POST /<path>, JSON as protocol.h describes), with their failure codes:
//   sfs/login             88880006 unknown account, 88880041 wrong password
//   sfs/reginfo           88880005 already registered
//   sfs/getValidCode      88880006; issues a 6-digit code (LastValidCode)
//   sfs/resetPwd          88880006, 88880042 wrong SMS code
//   sfs/updatePwd         88880006, 88880041
//   sfs/updateMobile      88880006, 88880041, 88880042
//   sfs/obtainMobile, sfs/obtainUserStatus   88880006
//   sfs/listSubDirtAndFile, sfs/lock, sfs/updateUserExtInfo, sfs/log, and the transfers
//                         88880011 for a token that is not the account's; listing:
//                         88880004 when no file lies under the listed folders; lock:
//                         88000001 when another machine holds the path and force is not
//                         "True", with the holder's "machineId" and "extinfo"
//   sfs/upload (PUT), sfs/download (GET), sfs/ping (GET)
//   GET /17mr/staticPage/views/index.html   the data service agreement page (title
//                         kAgreementPageTitle)
// An upload body goes to a temporary file; only a complete body whose SHA-256 matches the
// digest header replaces the file, and only then do its version and the account's stamp
// rise by one.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace sim::cloud {

inline constexpr char kAgreementPagePath[] = "/17mr/staticPage/views/index.html";
inline constexpr char kAgreementPageTitle[] = "数据服务协议";
inline constexpr char kAgreementPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>数据服务协议</title></head>"
    "<body><h1>数据服务协议</h1><p>云备份服务为您保存办税数据的备份。</p></body></html>";

struct TCloudPeerConfig {
  std::string root;  // required; created when missing
  int port = 0;      // 0 takes an ephemeral one
};

class TCloudPeer {
 public:
  explicit TCloudPeer(TCloudPeerConfig config);
  ~TCloudPeer();
  TCloudPeer(const TCloudPeer&) = delete;
  TCloudPeer& operator=(const TCloudPeer&) = delete;

  int Port() const;
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>/"
  void Stop();

  // Scripts. The next `times` requests of a service path ("sfs/login", "sfs/upload", ...)
  // answer code and text without being served (for a download: status 400 with that
  // answer).
  void Script(const std::string& service, int times, int code, const std::string& text);
  // Requests of a service are answered that many milliseconds late (0: at once).
  void SetDelay(const std::string& service, int milliseconds);
  // The next `times` uploads (-1: every one) stop reading the body after `bytes` bytes
  // and drop the connection; nothing is stored.
  void DropUploadAfter(std::size_t bytes, int times = -1);
  // The next `times` downloads (-1: every one) send only `bytes` bytes of the body and
  // drop the connection.
  void DropDownloadAfter(std::size_t bytes, int times = -1);
  // While on, the port refuses connections (the listener is closed; state stays).
  void SetRefuse(bool on);
  void ClearScripts();

  // What tests read. Requests received per service path (scripted ones too).
  int Calls(const std::string& service) const;
  // The last SMS code issued for the account of a user id ("" when none).
  std::string LastValidCode(const std::string& userId) const;
  // The texts of "sfs/log" received, "<logType>|<log>".
  std::vector<std::string> Logs() const;
  // The file holding the stored bytes of a server path of the account ("" when none).
  std::string StoredFile(const std::string& userId, const std::string& serverPath) const;
  // The storage key issued to the account ("" for an unknown one).
  std::string StorageKeyOf(const std::string& userId) const;
  // The params of the last request of a service (JSON text, "" when none came).
  std::string LastParams(const std::string& service) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace sim::cloud
