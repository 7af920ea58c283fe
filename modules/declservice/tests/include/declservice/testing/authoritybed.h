#pragma once
// The test bed of the declaration services that reach the authority through the real
// network component: a user configuration folder of the test's own, the sandbox's keyed
// database, the authority peer, a copy of the staged declaration folder "M7" that talks to
// the peer, the sub-application "M7" current and the test's service classes registered.
// TearDown undoes all of it in the reverse order.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "sorrel/testing/declfolder.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/text.h"

namespace declservice::testing {

struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};

inline const sorrel::TGUID* GuidOf(const sorrel::TGUID* iid) { return iid; }
inline const sorrel::TGUID* GuidOf(const sorrel::TGUID& iid) { return &iid; }

// The rows of a test's service table (rows holding the identifier or a pointer to it).
template <class Row, std::size_t N>
std::vector<TServiceRow> ServiceRows(const Row (&rows)[N]) {
  std::vector<TServiceRow> list;
  for (const Row& row : rows) list.push_back({GuidOf(row.iid), row.serviceClass});
  return list;
}

class TAuthorityBed {
 public:
  // name names the configuration folder; messagesJson is the message table (UTF-8) of the
  // copied folder. False and the reason when a step fails.
  bool SetUp(const std::string& name, std::vector<TServiceRow> rows, const std::string& messagesJson,
             const sim::authority::TPeerConfig& config, std::string& error) {
    namespace fs = std::filesystem;
    configDir_ = (fs::temp_directory_path() / (name + "_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(configDir_);
    fs::create_directories(configDir_);
    win::SetUserConfigDir(configDir_);
    sandbox = new sorrel::testdb::TSorrelSandbox();
    if (!sandbox->ok()) {
      error = sandbox->error();
      return false;
    }
    peer = new sim::authority::TAuthorityPeer(config);
    peer->ExpectTransport(sim::authority::TTransportKind::WinInet);
    m7 = fs::path(sandbox->Folder()) / "M7";
    if (!sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, m7.string(), peer->BaseUrl(),
                                               *win::Utf8ToGbk(messagesJson), error))
      return false;
    sandbox->Host()->SetSubAppPath("M7", m7.string() + "/");
    veyra::SetCurSubAppCode("M7");
    rows_ = std::move(rows);
    for (const TServiceRow& row : rows_) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
    return true;
  }

  void TearDown() {
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const TServiceRow& row : rows_) baseservice::UnregisterServiceClass(*row.iid);
    rows_.clear();
    veyra::SetCurSubAppCode("");
    delete peer;
    peer = nullptr;
    delete sandbox;
    sandbox = nullptr;
    win::SetUserConfigDir("");
    std::error_code ec;
    std::filesystem::remove_all(configDir_, ec);
  }

  sorrel::testdb::TSorrelSandbox* sandbox = nullptr;
  sim::authority::TAuthorityPeer* peer = nullptr;
  std::filesystem::path m7;

 private:
  std::string configDir_;
  std::vector<TServiceRow> rows_;
};

}  // namespace declservice::testing
