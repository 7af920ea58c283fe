/*
 * Extends the widget test ground with a peer that plays the authority over a local address. The
 * environment starts the peer once; the fixture replaces the sub-application folder with a staged
 * copy that points at the peer's address, and clears what the peer received and was told to
 * answer. Tests script an answer, act on a page and then count the requests. The free functions
 * build the answer bodies, and the portal host supplies account operations from a file in the same
 * folder.
 */
#pragma once
// For Ashlow's tests that reach the authority peer: the Ashlow environment plus the peer,
// the network and rule services and a user configuration folder of its own; a platform
// host that answers the portal's operations from a list of the test's own; a fixture with
// the staged "M7" folder copied to talk to the peer, the regional switches "yzfs" and
// "CAsfxsmmsrk", and the peer's payer answers.
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <memory>

#include "AshlowTestEnv.h"
#include "authority/peer.h"
#include "baseservice/base64.h"
#include "baseservice/dictionaries.h"
#include "baseservice/netcommobj.h"
#include "brantle/portalaccounts.h"
#include "common/CompanyRules.h"
#include "framework/ConfigUtil.h"
#include "security/CaVerify.h"
#include "sorrel/testing/declfolder.h"
#include "win/paths.h"
#include "win/text.h"

namespace ashlow::testing {

namespace fs = std::filesystem;
using sim::authority::TAuthorityPeer;

// Null until the environment's SetUp has run and again after its TearDown, so it may be used only
// from within tests and fixtures.
inline sim::authority::TAuthorityPeer*& Peer() {
  static sim::authority::TAuthorityPeer* peer = nullptr;
  return peer;
}
inline std::string& ConfigDir() {
  static std::string dir;
  return dir;
}
inline const std::string kQuery = "/dkdj/rw/0023";

// Kept as UTF-8 here and converted to GBK when the folder is copied. Tests see these wordings in
// place of the text that an error answer carries.
inline const char* kPeerMessages = R"({"xjxx":[{"code":"E001","message":"申报密码不正确"},{"code":"E002","message":"单位不存在"}],"hxxx":[]})";

// These are registered next to the base list but are not part of it, so ForgetServices sets no
// null singleton for them.
inline const TServiceRow kExtraRows[] = {
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&baseservice::ICskzGz::IID, &baseservice::CskzGzServiceClass},
    {&baseservice::ITzggDao::IID, &baseservice::TzggDaoServiceClass},
    {&baseservice::ITzggService::IID, &baseservice::TzggServiceServiceClass},
};

// The Ashlow environment plus the peer and a user configuration folder of its own.
class TPeerEnvironment : public TAshlowEnvironment {
 public:
  void SetUp() override {
    // The process id keeps test programs that run at the same time apart. A folder left by an
    // earlier process with the same id is removed first.
    ConfigDir() = (fs::temp_directory_path() / ("ashlow_peer_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(ConfigDir());
    fs::create_directories(ConfigDir());
    // Set before the base environment starts the sandbox, so the services come up with the test's
    // own folder.
    win::SetUserConfigDir(ConfigDir());
    TAshlowEnvironment::SetUp();
    for (const auto& row : kExtraRows) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
    Peer() = new TAuthorityPeer();
    Peer()->ExpectTransport(sim::authority::TTransportKind::WinInet);
  }
  // The peer outlives the services and the sandbox that talk to it. The folder is removed last,
  // when the setting no longer points there.
  void TearDown() override {
    for (const auto& row : kExtraRows) baseservice::UnregisterServiceClass(*row.iid);
    TAshlowEnvironment::TearDown();
    delete Peer();
    Peer() = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(ConfigDir());
  }
};

// The portal's answers from a list of the test's own.
class TPortalHost final : public sorrel::IPlatformHost {
 public:
  explicit TPortalHost(const std::string& file) : accounts(file) {}
  // Clears the output before the identifier is checked, so a refused query leaves null and not an
  // old pointer. A null output is an error of its own.
  sorrel::HRESULT QueryInterface(const sorrel::TGUID& iid, void** object) noexcept override {
    if (!object) return sorrel::E_POINTER;
    *object = nullptr;
    if (iid != sorrel::IInterface::IID && iid != sorrel::IPlatformHost::IID) return sorrel::E_NOINTERFACE;
    *object = static_cast<sorrel::IPlatformHost*>(this);
    return sorrel::S_OK;
  }
  // The counts are constants and Release never deletes: the fixture's unique_ptr owns the object,
  // whatever references others take.
  int32_t AddRef() noexcept override { return 2; }
  int32_t Release() noexcept override { return 1; }
  // The operations from here on that return false leave their output untouched.
  bool GetAreaCode(std::string&) override { return false; }
  bool GetRunEnvCode(std::string&) override { return false; }
  bool GetCompanyNsrsbh(std::string&) override { return false; }
  bool GetCompanyName(std::string&) override { return false; }
  bool GetPlatformPath(std::string&) override { return false; }
  bool GetSubAppPath(std::string_view, std::string&) override { return false; }
  bool GetSubAppVersion(std::string_view, std::string&) override { return false; }
  bool GetSubAppUserConfigFile(std::string_view, std::string&) override { return false; }
  bool GetProxyParams(sorrel::TProxySettings&) override { return false; }
  uint64_t GetMainWindow() override { return 0; }
  // The return value says only that the operation was handled; the outcome travels in the output
  // parameter. The other account operations work the same way.
  bool GetPortalCompanyId(std::string_view key, int32_t& id) override {
    id = accounts.CompanyId(key);
    return true;
  }
  bool SetPortalCurCompany(int32_t id, int32_t, bool& done) override {
    done = accounts.SetCurrentCompany(id);
    return true;
  }
  bool FindPortalUser(std::string_view params, bool& found, int32_t& id) override {
    found = accounts.FindUser(params, id);
    return true;
  }
  bool AddPortalUser(std::string_view params, int32_t& result) override {
    // Counts every call, also one whose result reports a failure.
    ++userAdds;
    result = accounts.AddUser(params);
    return true;
  }
  bool RegisterPortalCompany(std::string_view params, int32_t& result) override {
    result = accounts.RegisterCompany(params);
    return true;
  }
  bool RemovePortalCompany(std::string_view params, int32_t& result) override {
    result = accounts.RemoveCompany(params);
    return true;
  }
  bool ShowNetSetting(bool&) override { return false; }
  bool DecryptStoredText(std::string_view, bool&, std::string&) override { return false; }
  brantle::TPortalAccounts accounts;
  int userAdds = 0;
};

// One number fills both nsrsbh and shxydm: Unit("D1", "91N1", "深圳二厂") carries 91N1 twice. The
// texts go into the JSON without escaping, so quotes in them would break it.
inline std::string Unit(const std::string& djxh, const std::string& nsrsbh, const std::string& nsrmc,
                 const std::string& glqr = "0") {
  return R"({"jcxx":{"djxh":")" + djxh + R"(","nsrsbh":")" + nsrsbh + R"(","shxydm":")" + nsrsbh +
         R"(","nsrmc":")" + nsrmc + R"(","djrq":"2020-01-01"},"kzxx":{"glqr":")" + glqr + R"("}})";
}
inline std::string QueryAnswer(const std::vector<std::string>& units) {
  std::string list;
  // A comma goes in front of every unit but the first. No units at all gives {"qylist":[]}, a
  // valid answer without companies.
  for (const std::string& u : units) list += (list.empty() ? "" : ",") + u;
  return TAuthorityPeer::ReadyAnswer(R"({"qylist":[)" + list + "]}");
}

// The three texts of a relation are not used in order: the third is written first as zgswjgMc,
// then the first as sbjbjgMc and the second as dwsbbm.
inline std::string RelationAnswer(const std::vector<std::array<std::string, 3>>& relations) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><service><code>00000</code><message></message><dwDjxxList>";
  for (const auto& r : relations)
    xml += "<dwDjxx><zgswjgMc>" + r[2] + "</zgswjgMc><dwCbxxList><dwCbxx><sbjbjgMc>" + r[0] + "</sbjbjgMc><dwsbbm>" +
           r[1] + "</dwsbbm></dwCbxx></dwCbxxList></dwDjxx>";
  xml += "</dwDjxxList></service>";
  // The XML travels as Base64 inside a JSON string, hence the added quotes.
  return TAuthorityPeer::ReadyAnswer("\"" + baseservice::EncodeBase64Text(xml) + "\"");
}

// The fixture.
class TPeerTest : public TAshlowTest {
 protected:
  void SetUp() override {
    TAshlowTest::SetUp();
    std::string error;
    // The base fixture has already made this folder with a small switch file. It is removed whole,
    // so that the staged copy starts from nothing and no file of an earlier test remains.
    fs::remove_all(subApp);
    ASSERT_TRUE(sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, subApp.string(), Peer()->BaseUrl(),
                                                      *win::Utf8ToGbk(kPeerMessages), error))
        << error;
    // Has to follow the copy, because it edits the switch file that came with it. It also forgets
    // the services, so they do not go on with what they read before.
    SetSwitches("1", "");
    portal = std::make_unique<TPortalHost>(subApp.string() + "/PortalAccounts.json");
    host->SetPlatformHost(portal.get());
    host->SetAreaCode("4403");
    // The peer lives as long as the program, so requests and scripts of the previous test are
    // cleared here.
    Peer()->ClearReceived();
    Peer()->ClearScripts();
    // A fixed argument list keeps the test runner's own arguments out of the code under test.
    SetStartupArgsSource([] { return std::vector<std::string>{"prog"}; });
  }
  void TearDown() override {
    // Widgets already waiting for deletion go while the portal host is still attached.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The host holds a plain pointer to the portal, which is destroyed with the fixture, so the
    // pointer is taken back first.
    host->SetPlatformHost(nullptr);
    host->SetAreaCode("");
    declview::SetCertDeviceFactory({});
    SetStartupArgsSource({});
    TAshlowTest::TearDown();
  }
  // The regional switches "yzfs" and "CAsfxsmmsrk" ("" leaves one out).
  void SetSwitches(const std::string& yzfs, const std::string& ca) {
    // The file must exist and hold valid JSON, since parse throws otherwise. Other switches in it
    // are kept.
    const fs::path file = subApp / "AppComs/Difference/Differ.json";
    nlohmann::json differ = nlohmann::json::parse(ashlow::testing::ReadFile(file.string()));
    auto& list = differ["differs"];
    // erase returns the next position, so the loop advances only when it keeps an entry. Old
    // entries go before new ones are added, so a switch never appears twice: ("1", "") leaves yzfs
    // with "1" and no CAsfxsmmsrk.
    for (auto it = list.begin(); it != list.end();)
      it = ((*it)["code"] == "yzfs" || (*it)["code"] == "CAsfxsmmsrk") ? list.erase(it) : it + 1;
    if (!yzfs.empty()) list.push_back({{"code", "yzfs"}, {"type", "1"}, {"default", yzfs}, {"areas", nlohmann::json::array()}});
    if (!ca.empty()) list.push_back({{"code", "CAsfxsmmsrk"}, {"type", "1"}, {"default", ca}, {"areas", nlohmann::json::array()}});
    ashlow::testing::WriteFile(file, differ.dump());
    ForgetServices();
  }
  // Must be called before the step that logs in. The flag is placed in the answer as text,
  // together with the fixed token "T".
  void ScriptLogin(const std::string& sflsmm) {
    Peer()->SetPolledTask("/dkdj/rw/0024", "/dkdj/rw/0024/jg", 0,
                          TAuthorityPeer::ReadyAnswer(R"({"sflsmm":")" + sflsmm + R"(","token":"T"})"));
  }
  // The value starts empty and the result of Get is not looked at, so a text that was not found
  // reads as "".
  static std::string Config(const std::string& section, const std::string& key) {
    std::string value;
    TConfigUtil::Get(section, key, value);
    return value;
  }
  // Counts the bodies received on exactly this path since the last ClearReceived.
  size_t Requests(const std::string& path) { return Peer()->Bodies(path).size(); }

  std::unique_ptr<TPortalHost> portal;
};

}  // namespace ashlow::testing
