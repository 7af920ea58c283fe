// The staged portal started as the operator starts it, in a copy of the staged installation
// whose declaration client talks to the simulated authority, with the base application's
// module "01099" listed: its login step runs the declaration client's start-up, driven by
// the preloaded driver library from a script. The three runs share one copy and one peer,
// in order: the fresh registration road, a wrong then the right login password, and a
// closed login dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "brantle/cfgcipher.h"
#include "brantle/db.h"
#include "brantle/keys.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnitNumber = "91320100MA00000001";
constexpr const char* kUnitName = "青松示范科技有限公司";
constexpr const char* kSeedPassword = "123456";  // the demo seed's declaration password
constexpr const char* kNewPassword = "Qs2026ab";
constexpr const char* kLoginPassword = "e2eLogin1";
// SHA-256 of kLoginPassword, as the local operator table keeps it.
constexpr const char* kLoginDigest = "cfe532a8de3b06de98b1b4799562f68bc5cff6709c1bbb9201c5e0373748c82b";

// The base application's module "01099", which the portal's start-up calls.
constexpr const char* kBaseModuleEntry =
    "<MODULES>\n"
    "    <MODULE>\n"
    "      <MODULECODE>01099</MODULECODE>\n"
    "      <MODULENAME>基础模块</MODULENAME>\n"
    "      <DLL_NAME>Modules\\BaseModule.dll</DLL_NAME>\n"
    "      <TYPE>DLL</TYPE>\n"
    "      <VISIBLE>false</VISIBLE>\n"
    "      <ENABLE>true</ENABLE>\n"
    "    </MODULE>\n"
    "  </MODULES>";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out) << p;
}

// The sanitizer runtime this program runs with, if it is a shared library ("" otherwise):
// a preloaded library comes after it.
std::string SanitizerRuntime() {
  std::istringstream maps(ReadAll("/proc/self/maps"));
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    if (at == std::string::npos) continue;
    const std::string path = line.substr(at);
    const std::string name = fs::path(path).filename().string();
    if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0 || name.rfind("libtsan", 0) == 0 ||
        name.find("clang_rt.asan") != std::string::npos)
      return path;
  }
  return {};
}

// A copy of the staged installation in a temporary folder: the declaration client's
// authority is the peer, its polls wait no time, the base application lists "01099".
class TInstallation {
 public:
  explicit TInstallation(const std::string& peerUrl) {
    std::string tmpl = (fs::temp_directory_path() / "corvell_e2e_XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    const fs::path stage = CORVELL_STAGE_DIR;
    for (const auto& e : fs::directory_iterator(stage)) {
      if (e.path().extension() == ".so") fs::create_symlink(e.path(), dir_ / e.path().filename());
      else fs::copy(e.path(), dir_ / e.path().filename(), fs::copy_options::recursive);
    }
    const fs::path m7 = dir_ / "AppModules/DUNLIN/M7/AppComs";
    nlohmann::json differ = nlohmann::json::parse(ReadAll(m7 / "Difference/Differ.json"));
    for (auto& d : differ["differs"])
      if (d["code"] == "host") d["default"] = peerUrl + "/";
    differ["differs"].push_back({{"code", "yzfs"}, {"type", "1"}, {"default", "1"}, {"areas", nlohmann::json::array()}});
    WriteAll(m7 / "Difference/Differ.json", differ.dump());
    WriteAll(m7 / "Task/Task.xml",
             std::regex_replace(ReadAll(m7 / "Task/Task.xml"), std::regex("<(Delay|Interval)>[0-9]+<"), "<$1>0<"));
    // The base application with its module.
    std::string base = ReadAll(std::string(CORVELL_SOURCE_DIR) + "/install/AppComs/Main/Base.app.plain");
    if (base.find("<MODULECODE>01099</MODULECODE>") == std::string::npos) {
      const size_t at = base.find("<MODULES></MODULES>");
      EXPECT_NE(at, std::string::npos);
      if (at != std::string::npos) base.replace(at, std::string("<MODULES></MODULES>").size(), kBaseModuleEntry);
    }
    WriteAll(dir_ / "AppComs/Main/Base.app", brantle::GetEncryptCfgMemToMem(base, brantle::ConfigFileKey()));
    // The network time asks a loopback port nobody serves: no answer, local time.
    WriteAll(dir_ / "AppComs/Main/ZevoCommon.ini",
             "[SysCofig]\nTimeSvcURL=http://127.0.0.1:9/\nTimeSvcURL2=http://127.0.0.1:9/\n"
             "TimeSvcDefaultURL=http://127.0.0.1:9/\n");
    fs::create_directory(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~TInstallation() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& Dir() const { return dir_; }
  fs::path Database() const { return dir_ / "AppModules/DUNLIN/Data/data.db"; }

 private:
  fs::path dir_;
};

struct TRun {
  int exitCode = -1;
  std::vector<std::string> report;          // the driver's lines
  std::map<std::string, std::string> bag;   // the company bag at the main window
  bool Saw(const std::string& line) const {
    for (const std::string& l : report)
      if (l == line || l.rfind(line + " ", 0) == 0) return true;
    return false;
  }
  std::string peer;                         // what the authority received meanwhile
  std::string Text() const {
    std::string all;
    for (const std::string& l : report) all += l + "\n";
    return all + peer;
  }
};

// Starts the portal with the driver and the script and waits (five minutes at most) for it
// to end.
TRun RunPortal(sim::authority::TAuthorityPeer& peer, const TInstallation& inst, const std::string& name,
             const std::string& script) {
  peer.ClearReceived();
  const fs::path scriptFile = inst.Dir() / (name + ".script");
  const fs::path reportFile = inst.Dir() / (name + ".report");
  const fs::path bagFile = inst.Dir() / (name + ".bag");
  std::ofstream(scriptFile, std::ios::binary) << script;
  const std::string runtime = SanitizerRuntime();
  ::setenv("LD_PRELOAD", ((runtime.empty() ? "" : runtime + ":") + std::string(E2E_DRIVER)).c_str(), 1);
  ::setenv("CORVELL_E2E_SCRIPT", scriptFile.c_str(), 1);
  ::setenv("CORVELL_E2E_REPORT", reportFile.c_str(), 1);
  ::setenv("CORVELL_E2E_BAG", bagFile.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_RUNTIME_DIR", (inst.Dir() / "run").c_str(), 1);
  ::setenv("CORVELL_COMMON_ROOT", (inst.Dir() / "common").c_str(), 1);
  const win::DWORD pid = win::CreateProcess((inst.Dir() / "Corvell").string(), {"FrameCode=A01", "-DEBUG"});
  for (const char* v : {"LD_PRELOAD", "CORVELL_E2E_SCRIPT", "CORVELL_E2E_REPORT", "CORVELL_E2E_BAG"}) ::unsetenv(v);
  TRun run;
  EXPECT_NE(pid, 0u);
  if (pid == 0) return run;
  if (!win::WaitForProcess(pid, 300000, run.exitCode)) {
    ADD_FAILURE() << name << ": the portal did not end within five minutes";
    win::TerminateProcess(pid, 1);
    win::WaitForProcess(pid, win::INFINITE, run.exitCode);
  }
  for (const auto& r : peer.Received()) {
    run.peer += "peer " + r.path;
    for (const std::string& p : r.problems) run.peer += " [" + p + "]";
    run.peer += "\n";
  }
  std::istringstream lines(ReadAll(reportFile));
  for (std::string line; std::getline(lines, line);) run.report.push_back(line);
  std::istringstream bag(ReadAll(bagFile));
  for (std::string line; std::getline(bag, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) run.bag[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return run;
}

int CountRows(const TInstallation& inst, const std::string& table) {
  std::string error;
  auto db = brantle::db::Database::OpenReadOnly(inst.Database().string(), brantle::DatabaseKey(), error);
  if (!db) {
    ADD_FAILURE() << error;
    return -1;
  }
  brantle::db::Result result;
  if (!db->Query("select count(*) from " + table, {}, result) || result.rows.empty()) {
    ADD_FAILURE() << db->LastError();
    return -1;
  }
  return static_cast<int>(brantle::db::ToInt64(result.rows[0][0]));
}

TEST(StartupE2E, RegistrationRoadThenLoginPasswordThenCancelledLogin) {
  // The peer answers from its seeded state (the declaration password included).
  sim::authority::TAuthorityPeer peer;
  peer.ExpectTransport(sim::authority::TTransportKind::WinInet);
  TInstallation inst(peer.BaseUrl());

  // 1: a fresh operator (no login password) registers the demo unit: its number, the seed's
  // declaration password, a new one twice and the relation tick.
  const std::string fresh = std::string("wait TfrmAddCompany\n") +
                            "set edtNsrsbh " + kUnitNumber + "\n" +
                            "set edtReNsrsbh " + kUnitNumber + "\n" +
                            "click btn_Next\n"
                            "wait TfrmCheckPwd\n" +
                            "set edtPassword " + kSeedPassword + "\n" +
                            "click btn_Next\n"
                            "wait TfrmModifyPwd\n" +
                            "set edtNewPassword " + kNewPassword + "\n" +
                            "set edtConfirmPassword " + kNewPassword + "\n" +
                            "click btn_Next\n"
                            "wait TfrmGlgxqr\n"
                            "click chkConfirm\n"
                            "click btn_Next\n";
  const TRun first = RunPortal(peer, inst, "fresh", fresh);
  EXPECT_EQ(first.exitCode, 0) << first.Text();
  for (const char* form : {"form TfrmAddCompany", "form TfrmCheckPwd", "form TfrmModifyPwd", "form TfrmGlgxqr", "main"})
    EXPECT_TRUE(first.Saw(form)) << form << "\n" << first.Text();
  EXPECT_EQ(first.bag.count("QYSBH") ? first.bag.at("QYSBH") : "", kUnitNumber) << first.Text();
  EXPECT_EQ(first.bag.count("QYMC") ? first.bag.at("QYMC") : "", kUnitName);
  EXPECT_EQ(CountRows(inst, "KJYWRXXB"), 1);
  ASSERT_EQ(first.exitCode, 0);

  // The operator now has a login password.
  {
    std::string error;
    auto db = brantle::db::Database::Open(inst.Database().string(), brantle::DatabaseKey(), error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->Execute("delete from CZYXXB")) << db->LastError();
    ASSERT_TRUE(db->Execute("insert into CZYXXB (MM, SFJZMM, SFQY, XM) values (?, 0, 1, 'e2e')",
                            {brantle::db::Value(std::string(kLoginDigest))}))
        << db->LastError();
  }

  // 2: a wrong login password, then the right one; the company's declaration password is
  // the new one, its relation is confirmed.
  const std::string login = std::string("wait TfrmPwdLogin\n") +
                            "set edtPassword x\n"
                            "click btnLogin\n"
                            "set edtPassword " + kLoginPassword + "\n" +
                            "click btnLogin\n"
                            "wait TfrmCheckPwd\n" +
                            "set edtPassword " + kNewPassword + "\n" +
                            "click btn_Next\n";
  const TRun second = RunPortal(peer, inst, "login", login);
  EXPECT_EQ(second.exitCode, 0) << second.Text();
  EXPECT_TRUE(second.Saw("box 密码错误。")) << second.Text();
  EXPECT_TRUE(second.Saw("form TfrmCheckPwd")) << second.Text();
  EXPECT_TRUE(second.Saw("main")) << second.Text();
  EXPECT_FALSE(second.Saw("form TfrmGlgxqr")) << second.Text();
  EXPECT_EQ(second.bag.count("QYSBH") ? second.bag.at("QYSBH") : "", kUnitNumber);

  // 3: the login dialog closed: no main window, exit code 1.
  const TRun third = RunPortal(peer, inst, "cancelled", "wait TfrmPwdLogin\nclose\n");
  EXPECT_EQ(third.exitCode, 1) << third.Text();
  EXPECT_TRUE(third.Saw("form TfrmLogin")) << third.Text();
  EXPECT_FALSE(third.Saw("main")) << third.Text();
}

}  // namespace
