/*
 * Sets up and tears down the state a cloud test runs against, part on disk and part in
 * process-wide objects such as the frame tables, the current company and the sent events. The
 * folders come first, because UseCloudPeer copies the library into the CloudBackup folder that
 * MakeInstallFolders creates and writes the address of an already started peer beside it.
 * EventValues and EventItems then read back what was reported. Because the shared objects outlive
 * a test, ResetCloudWorld has to run between tests.
 */
#include "testing/cloudtestbed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "brantle/dbconnection.h"
#include "brantle/frame.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "client/cloudbackup.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "win/paths.h"

namespace corvell::cloud::testbed {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only exceptions derived from std::exception are turned into text; anything else thrown by f
// passes through to the caller.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X characters inside the string's own buffer, so afterwards pattern holds
  // the real name. It has no trailing slash.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  // MakeTempFolder answers "" on failure, and a teardown may pass that straight on.
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void MakeInstallFolders(const std::string& install, const std::vector<std::string>& subSystems, bool withCommon) {
  std::vector<std::string> dirs = {"Log", "CloudBackup"};
  dirs.insert(dirs.end(), subSystems.begin(), subSystems.end());
  dirs.push_back("AppComs/Main");
  dirs.push_back("AppModules/DUNLIN/Data");
  if (withCommon) dirs.push_back("AppModules/DUNLIN/Common");
  // Plain concatenation, so install must end with a slash: "/tmp/x/" gives "/tmp/x/Log", while
  // "/tmp/x" would give "/tmp/xLog". Parents such as AppComs are made on the way, and existing
  // folders are no error.
  for (const std::string& dir : dirs) fs::create_directories(install + dir);
}

void SetFrameSubSystems(const std::vector<std::string>& codes, bool enabled) {
  brantle::SetFrameAppCode("A01");
  auto& t = brantle::FrameTables();
  t.gsFrameInnerVer = 30;
  t.gsBaseAppProductCode = "P01";
  // Both lists grow in step, so a code and its record share a position. Entries are appended, not
  // replaced: a second call without a reset adds to the first.
  for (const std::string& code : codes) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = code + "\\";
    rec->Enabled = enabled;
    t.gsSubAppInfoList.push_back(std::move(rec));
    t.gsSubInfoIndexs.push_back(code);
  }
}

void SetTestCompany(const std::string& qysbh, const std::string& djxh, const std::string& qymc,
                    const std::string& areaCode, const std::string& hymc, const std::string& hydm) {
  auto& c = brantle::GetCompanyInfoVO();
  // Clearing first keeps an earlier company's HYMC or HYDM from surviving when this one gives
  // none.
  c.clear();
  c.setStringParameter("QYSBH", qysbh);
  c.setStringParameter("DJXH", djxh);
  c.setStringParameter("QYMC", qymc);
  c.setStringParameter("XZQHDM", areaCode);
  if (!hymc.empty()) c.setStringParameter("HYMC", hymc);
  if (!hydm.empty()) c.setStringParameter("HYDM", hydm);
}

std::unique_ptr<sim::cloud::TCloudPeer> StartCloudPeer(const std::string& folder) {
  return std::make_unique<sim::cloud::TCloudPeer>(sim::cloud::TCloudPeerConfig{folder, 0});
}

void UseCloudPeer(const std::string& install, const sim::cloud::TCloudPeer& peer) {
  // copy_file throws when the target already exists, so this works once per installation folder.
  fs::copy_file(std::string(CORVELL_STAGE_DIR) + "/CloudBackup/Nimbra.so", install + "CloudBackup/Nimbra.so");
  // The stream is a temporary, closed at the end of the statement, so the settings are fully
  // written on return.
  std::ofstream(install + "CloudBackup/Nimbra.ini")
      << "[Server]\nUrl=" << peer.BaseUrl() << "\nTimeoutMs=60000\nConnectTimeoutMs=3000\n";
}

void RegisterCloudAccount(const TTestAccount& account) {
  std::string p = brantle::SetParamValue("", "qysbh", account.qysbh);
  p = brantle::SetParamValue(p, "djxh", account.djxh);
  p = brantle::SetParamValue(p, "Account", "001");
  p = brantle::SetParamValue(p, "Password", account.password);
  std::string msg;
  sorrel::Ref<ITavrinCloudInf> intf;
  GetCloudInfOf(account.subSys, p, msg, intf);
  // A failing ASSERT only leaves this function; the calling test goes on unless it checks for the
  // failure itself.
  ASSERT_TRUE(intf) << msg << ReadAll(CloudLogFileName());
  ASSERT_TRUE(intf->RegisterCloudUser(true, account.mobile, "001", account.password, msg)) << msg;
  // A disabled account is first registered as enabled, then switched off by a second call, so it
  // exists with its password.
  if (!account.enabled) {
    ASSERT_TRUE(intf->RegisterCloudUser(false, account.disableMobile, "001", account.password, msg)) << msg;
  }
}

void CreateCompanyTable(const std::string& connection, bool withRow) {
  std::string msg;
  brantle::db::TDBConnection* c = brantle::db::GetDBConnection(connection, msg);
  ASSERT_NE(c, nullptr) << msg;
  // There is no "if not exists", so a second call on the same database fails the test.
  ASSERT_TRUE(c->DB().Execute("create table KJYWRXXB (DJXH TEXT, KJYWRBM TEXT, KJYWRMC TEXT)"));
  if (withRow) {
    ASSERT_TRUE(c->DB().Execute("insert into KJYWRXXB values ('1001', '91X', '甲公司')"));
  }
}

namespace {

// Gives one inner list per matching report, in the order reported. An event without parameters
// still adds an empty list, so the outer size is the number of events sent.
template <class F>
std::vector<std::vector<std::string>> EachEvent(const std::string& event, F item) {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : brantle::WendlowReports()) {
    if (r.eventKey != event) continue;
    // parse throws on text that is not JSON, so a broken payload surfaces instead of being
    // skipped.
    const auto body = nlohmann::json::parse(brantle::ReadParamValue(r.params, "gatherData"));
    std::vector<std::string> items;
    for (const auto& param : body["body"]["params"]["param"]) items.push_back(item(param));
    out.push_back(items);
  }
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> EventValues(const std::string& event) {
  // get<std::string> does not convert: a value sent as a number throws rather than being turned
  // into text.
  return EachEvent(event, [](const nlohmann::json& p) { return p["value"].get<std::string>(); });
}

std::vector<std::vector<std::string>> EventItems(const std::string& event) {
  return EachEvent(event,
                   [](const nlohmann::json& p) { return p["key"].get<std::string>() + "=" + p["value"].get<std::string>(); });
}

// Leaves the disk and any running peer alone; folders go through RemoveFolder and the peer ends
// with its owner's pointer.
void ResetCloudWorld() {
  ResetCloudInfForTests();
  brantle::db::CloseDBConnections();
  PubDataStore().ResetForTests();
  CloudBackupCommon().SetTicksForTests(nullptr);
  auto& t = brantle::FrameTables();
  t.gsSubAppInfoList.clear();
  t.gsSubInfoIndexs.clear();
  t.gsFrameInnerVer = 0;
  t.gsBaseAppProductCode.clear();
  brantle::GetCompanyInfoVO().clear();
  brantle::ClearWendlowReports();
  brantle::SetFrameAppCode("");
  win::SetInstallDir("");
  win::SetCommonRoot("");
}

// Returns at once, so no test waits for a click. Shown texts and questions go to separate lists,
// so their order relative to each other is not kept.
bool TBoxRecorder::Show(brantle::TMsgBoxKind, const std::string& text, const std::string&) {
  shown.push_back(text);
  return false;
}

brantle::TMsgAnswer TBoxRecorder::Ask(const std::string& text, const std::string&, const brantle::TQuestionStyle&) {
  asked.push_back(text);
  return brantle::TMsgAnswer::Cancel;
}

}  // namespace corvell::cloud::testbed
