// The window-enable monitor, the modal-form watcher, the company file and the programs the
// background jobs start.
#include "startup/asyncexec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "brantle/frame.h"
#include "brantle/records.h"
#include "startup/maintenance.h"
#include "startup/modalwatcher.h"
#include "win/ini.h"
#include "win/paths.h"

// Declared in the global namespace and with Q_OBJECT, so its meta-object carries the plain name
// Tfrm_CustomProgress. Inside corvell the name would be qualified, and without the macro it would
// read QDialog.
class Tfrm_CustomProgress : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;
};

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Waits (without a fixed sleep as the condition) until pred holds; false after 30 s.
template <class Pred>
bool WaitFor(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred()) {
    // The deadline is looked at only after pred has failed, so a condition that already holds
    // succeeds at once. A pred that blocks is not interrupted.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// ---- the monitor ----

class MonitorTest : public ::testing::Test {
 protected:
  // The count is shared by the whole process, so it is cleared before and after each test to keep
  // one test's dialogs out of the next.
  void SetUp() override { ModalFormCount() = 0; }
  void TearDown() override { ModalFormCount() = 0; }
  // Lets the monitor run two more rounds, so it has seen the current state.
  void Settle(TMonitorWindowEnable& m) {
    // One round is not enough: the round under way when r is read may have looked at the count
    // before the test changed it. With r = 7, reaching 9 means that a whole round began after the
    // change.
    const auto r = m.Rounds();
    // A failed ASSERT leaves only Settle; the calling test goes on.
    ASSERT_TRUE(WaitFor([&] { return m.Rounds() >= r + 2; }));
  }
  // The clock the monitor is given. It moves only when a test sets it, so the expected sums are
  // exact; it is atomic because the monitor reads it while the test writes.
  std::atomic<std::uint32_t> ticks_{1000};
};

TEST_F(MonitorTest, SumsModalPeriodsAndCountsAnOpenOneUpToTheRead) {
  TMonitorWindowEnable m(0, [this] { return ticks_.load(); });
  Settle(m);
  EXPECT_EQ(m.GetModalTime(), 0u);
  ModalFormCount() = 1;  // a dialog opens at 1000
  // The opening must be seen while the clock still says 1000. Without this wait the monitor might
  // first notice the dialog at 1500 and count nothing.
  Settle(m);
  // The clock moves before the count drops, so the monitor cannot notice the closing while the
  // time is still 1000.
  ticks_ = 1500;
  ModalFormCount() = 0;  // and closes at 1500
  Settle(m);
  EXPECT_EQ(m.GetModalTime(), 500u);
  ticks_ = 2000;
  ModalFormCount() = 1;  // a second one opens at 2000
  Settle(m);
  ticks_ = 2300;
  // 500 from the closed period plus 2300 - 2000 = 300 from the open one. No Settle is needed, as
  // the read itself adds the open part.
  EXPECT_EQ(m.GetModalTime(), 800u);  // still open: counted up to now
  m.Terminate();
  EXPECT_FALSE(m.Running());
}

TEST_F(MonitorTest, TheStartupMonitorAnswersItsTimeWhenTerminated) {
  EXPECT_EQ(TerminateWindowEnableMonitor(), 0u);  // none runs
  StartWindowEnableMonitor();
  EXPECT_EQ(TerminateWindowEnableMonitor(), 0u);  // no dialog was open
  // The monitor was ended by the call before, so this is again the case where none runs. An answer
  // of 0 therefore does not tell "no monitor" from "no modal time".
  EXPECT_EQ(TerminateWindowEnableMonitor(), 0u);
}

// ---- the watcher ----

TEST(ModalWatcher, CountsShownApplicationModalWindowsButNotProgressForms) {
  ModalFormCount() = 0;
  InstallModalFormWatcher();
  QDialog a, b;
  Tfrm_CustomProgress progress;
  QDialog modeless;
  // Set before show(), because Qt does not apply a changed modality to a window that is already
  // visible. The modeless dialog is left out on purpose.
  for (QDialog* d : {&a, &b, static_cast<QDialog*>(&progress)}) d->setWindowModality(Qt::ApplicationModal);
  progress.show();
  modeless.show();
  // Two different reasons give 0 here: progress is application modal but of the excepted class,
  // and modeless is an ordinary dialog without the modality.
  EXPECT_EQ(ModalFormCount().load(), 0);
  a.show();
  b.show();
  EXPECT_EQ(ModalFormCount().load(), 2);
  a.show();  // shown again: still one
  EXPECT_EQ(ModalFormCount().load(), 2);
  a.hide();
  EXPECT_EQ(ModalFormCount().load(), 1);
  {
    // Destroyed while still visible and without a hide() by the test, so the count has to fall
    // from 2 to 1 through the destruction alone.
    QDialog gone;
    gone.setWindowModality(Qt::ApplicationModal);
    gone.show();
    EXPECT_EQ(ModalFormCount().load(), 2);
  }
  EXPECT_EQ(ModalFormCount().load(), 1);
  b.hide();
  progress.hide();
  EXPECT_EQ(ModalFormCount().load(), 0);
}

// ---- the company file and the started programs ----

class CompanyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/corvell-asyncexec-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "common");
    // Both roots are set with a trailing slash, while the entries in the company file carry the
    // folder without it; see AppPath.
    win::SetInstallDir((dir_ / "app").string() + "/");
    win::SetCommonRoot((dir_ / "common").string() + "/");
    brantle::SetFrameAppCode("A01");
    brantle::GetCompanyInfoVO().clear();
  }
  void TearDown() override {
    // The settings changed here are global to the process and would otherwise reach the next test.
    // The folder goes last, and the error_code overload keeps a failed removal from throwing.
    brantle::SetQelvarDeviceForTests(false);
    brantle::GetCompanyInfoVO().clear();
    brantle::SetFrameAppCode("");
    win::SetInstallDir("");
    win::SetCommonRoot("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string File() const { return TVCompanyFile(); }
  std::string Value(const std::string& section, const std::string& key) const {
    return win::GetPrivateProfileString(section, key, "<none>", File());
  }
  std::string AppPath() const { return (dir_ / "app").string(); }
  void SetCompany() {
    brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91N1");
    brantle::GetCompanyInfoVO().setStringParameter("QYMC", "公司一");
  }
  fs::path dir_;
};

TEST_F(CompanyFileTest, WithoutACompanyOnlyTheProgramFolderIsWritten) {
  DoSyncCompanyToTVCommon("");
  EXPECT_EQ(File(), (dir_ / "common" / "Tavrin" / "Common" / "TvCompany.ini").string());
  // The whole list of sections is compared, so a company section written without a company would
  // fail here.
  EXPECT_EQ(win::GetPrivateProfileSectionNames(File()), std::vector<std::string>{"NsrPathLQMH31"});
  const std::string entry = Value("NsrPathLQMH31", AppPath());
  // rfind with position 0 tests only the start of the text. The date changes daily, so it is
  // checked by length alone: 19 characters before it and 10 for it make 29.
  EXPECT_EQ(entry.rfind("isPLWY=0;LoginTime=", 0), 0u) << entry;
  EXPECT_EQ(entry.size(), std::string("isPLWY=0;LoginTime=yyyy-mm-dd").size());
}

TEST_F(CompanyFileTest, ANormalUpdateListsTheCompanyAndItsFolder) {
  SetCompany();
  DoSyncCompanyToTVCommon("");
  EXPECT_EQ(Value("QyList", "91N1").size(), 14u);
  EXPECT_EQ(Value("NsrsbhRunPath", "91N1"), AppPath());
  EXPECT_EQ(Value("LastNsrInfo", "Nsrsbh"), "<none>");
}

TEST_F(CompanyFileTest, TheCloseRecordsTheLastCompany) {
  SetCompany();
  // This text switches what is written: LastNsrInfo is filled and QyList left alone, where the
  // empty text of the test above does the reverse.
  DoSyncCompanyToTVCommon("RecordLoginNsr=0");
  EXPECT_EQ(Value("LastNsrInfo", "Nsrsbh"), "91N1");
  EXPECT_EQ(Value("LastNsrInfo", "Nsrmc"), "公司一");
  EXPECT_EQ(Value("LastNsrInfo", "isRunOnQelvar"), "0");
  EXPECT_EQ(Value("LastNsrInfo", "AppPath"), AppPath());
  EXPECT_EQ(Value("QyList", "91N1"), "<none>");
}

TEST_F(CompanyFileTest, TheA03FrameMarksItselfAndWritesNoRunPath) {
  brantle::SetFrameAppCode("A03");
  SetCompany();
  DoSyncCompanyToTVCommon("");
  EXPECT_EQ(Value("NsrPathLQMH31", AppPath()).rfind("isPLWY=1;", 0), 0u);
  EXPECT_NE(Value("QyList", "91N1"), "<none>");
  // A03 still lists the company but gets no run path, although the same company under A01 gets
  // one.
  EXPECT_EQ(Value("NsrsbhRunPath", "91N1"), "<none>");
}

TEST_F(CompanyFileTest, OnTheKeyDeviceNeitherFolderIsWritten) {
  brantle::SetQelvarDeviceForTests(true);
  SetCompany();
  DoSyncCompanyToTVCommon("");
  EXPECT_EQ(Value("NsrPathLQMH31", AppPath()), "<none>");
  EXPECT_EQ(Value("NsrsbhRunPath", "91N1"), "<none>");
  // Only the two entries that hold a folder are dropped on the device; the company itself is still
  // listed.
  EXPECT_NE(Value("QyList", "91N1"), "<none>");
  DoSyncCompanyToTVCommon("RecordLoginNsr=0");
  EXPECT_EQ(Value("LastNsrInfo", "isRunOnQelvar"), "1");
}

TEST_F(CompanyFileTest, WritersOfTwoProcessesLoseNoKey) {
  const std::string file = File();
  // The function answers an error text, and an empty string means success. The checks below and
  // the child's count rely on that.
  EXPECT_EQ(WriteTVCompanyWithMutex("", "S", {{"k", "v"}}), "文件路径不允许为空！");
  constexpr int kKeys = 40;
  // Two processes write the same section at once. Each adds one key per call, so a write based on
  // an outdated copy of the file would drop a key of the other.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A failed EXPECT in the child would be recorded only in the child's memory, so failures are
    // counted and handed over as the exit status. _exit also keeps the child from running on into
    // TearDown, which deletes the shared folder, and into the remaining tests.
    int failed = 0;
    for (int i = 0; i < kKeys; ++i)
      failed += !WriteTVCompanyWithMutex(file, "QyList", {{"child" + std::to_string(i), "1"}}).empty();
    ::_exit(failed == 0 ? 0 : 1);
  }
  for (int i = 0; i < kKeys; ++i)
    EXPECT_EQ(WriteTVCompanyWithMutex(file, "QyList", {{"parent" + std::to_string(i), "1"}}), "");
  int status = 0;
  // The child must have ended before the keys are read, or its last ones could still be missing.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < kKeys; ++i) {
    EXPECT_EQ(Value("QyList", "child" + std::to_string(i)), "1") << i;
    EXPECT_EQ(Value("QyList", "parent" + std::to_string(i)), "1") << i;
  }
}

TEST_F(CompanyFileTest, TheEmergencyToolAndTheCAScriptStartInTheirFolders) {
  // Without the programs nothing starts.
  RunEmergencyTool();
  DoCARegister();
  const fs::path tool = dir_ / "app" / "Carrowby";
  const fs::path mark = dir_ / "tool.txt";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is started.
  std::ofstream(tool) << "#!/bin/sh\npwd > '" << mark.string() << "'\n";
  // The tool needs the execute permission. The CA script below gets neither that nor a "#!" line,
  // so it can only start through a shell.
  fs::permissions(tool, fs::perms::owner_all);
  RunEmergencyTool();
  // Spelled TavRin here but Tavrin in the company file's path; on a case-sensitive file system
  // these are two folders.
  const fs::path ca = dir_ / "common" / "TavRin" / "CommonFiles" / "tavrinCA";
  fs::create_directories(ca);
  const fs::path caMark = dir_ / "ca.txt";
  std::ofstream(ca / "autorun.sh") << "pwd > '" << caMark.string() << "'\n";
  DoCARegister();
  auto firstLine = [](const fs::path& p) {
    std::string line;
    std::ifstream in(p);
    std::getline(in, line);
    return line;
  };
  // Waits for a line of text and not just for the files: the shell creates the target of ">"
  // before pwd has written into it.
  ASSERT_TRUE(WaitFor([&] { return !firstLine(mark).empty() && !firstLine(caMark).empty(); }));
  // canonical() resolves links, so two spellings of the same folder compare as equal.
  EXPECT_EQ(fs::canonical(firstLine(mark)), fs::canonical(dir_ / "app"));
  EXPECT_EQ(fs::canonical(firstLine(caMark)), fs::canonical(ca));
}

// ---- the close's backup, the recorded versions, the temporary folders ----

class MaintenanceTest : public CompanyFileTest {
 protected:
  void SetUp() override {
    // The base part runs first because it creates dir_, which the lines below use.
    CompanyFileTest::SetUp();
    brantle::FrameTables().Const_BaseAppCode = "01";
    ::setenv("STARTUP_FAKE_DIR", dir_.c_str(), 1);
    // The probe reads fixed_ at each call, so a test can change the drive's answer midway. It
    // holds this, which is why TearDown takes it out before the fixture is destroyed.
    SetFixedDriveProbe([this](const std::string&) { return fixed_; });
  }
  void TearDown() override {
    SetFixedDriveProbe(nullptr);
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    brantle::GetMainFrameDataVO().deleteParameter("DLCS_silence");
    ::unsetenv("STARTUP_FAKE_DIR");
    CompanyFileTest::TearDown();
  }
  // A sub-application with its two configuration files.
  void AddApp(const std::string& code, const std::string& use, const std::optional<std::string>& user,
              const std::string& version = "1.0") {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->Version = version;
    rec->RootPath = "Apps/" + code + "/";
    rec->TagVO.setStringParameter("BaseAppPath", (dir_ / "app").string() + "/");
    rec->SysConfigFile = "Sys.ini";
    rec->UserConfigFile = "User.ini";
    const fs::path folder = dir_ / "app" / "Apps" / code;
    fs::create_directories(folder);
    std::ofstream(folder / "Sys.ini") << "[individuation]\nUseAutoBackupLocalDB=" << use << "\nCheckEnv=1\n";
    if (user) std::ofstream(folder / "User.ini") << "[DBBackup]\nAutoDBBackup=" << *user << "\n";
    // The list takes ownership of the record, and the index gets its code at the same position.
    // The two must be filled and cleared together.
    brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    brantle::FrameTables().gsSubInfoIndexs.push_back(code);
  }
  void InstallQuillon(const std::string& answer) {
    fs::create_directories(dir_ / "app" / "Modules");
    fs::copy_file(FAKE_QUILLON, dir_ / "app" / "Modules" / "Quillon.so", fs::copy_options::overwrite_existing);
    // Tells the fake library what its backup function is to return; its calls are read back from
    // calls.txt in the same folder.
    std::ofstream(dir_ / "control.txt") << "BackupAppDBOnAuto.result=" << answer << "\n";
  }
  std::string Calls() const {
    // A missing file reads as an empty text, so "no call was made" needs no separate check.
    std::ifstream in(dir_ / "calls.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool fixed_ = true;
};

TEST_F(MaintenanceTest, TheFirstDecidingSubApplicationDecidesAndTheBaseApplicationComesLast) {
  EXPECT_FALSE(NeedAutoBackupLocalDB());  // nobody decides
  AddApp("11", "", std::string("1"));     // does not decide
  AddApp("12", "2", std::nullopt);        // "2" without the key: the default "0"
  // Would say yes, but 12 has already said no, so the result below stays false.
  AddApp("13", "1", std::string("1"));
  EXPECT_FALSE(NeedAutoBackupLocalDB());
  brantle::FrameTables().gsSubAppInfoList.clear();
  brantle::FrameTables().gsSubInfoIndexs.clear();
  AddApp("12", "2", std::string(""));  // "2" with the key present and empty
  EXPECT_TRUE(NeedAutoBackupLocalDB());
  // The applications still say yes, as the line above shows; the silent setting overrides them.
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "1");
  EXPECT_FALSE(NeedAutoBackupLocalDB());
  brantle::GetMainFrameDataVO().deleteParameter("DLCS_silence");
  // The base application (appended last) decides only when no sub-application does.
  brantle::FrameTables().gsSubAppInfoList.clear();
  brantle::FrameTables().gsSubInfoIndexs.clear();
  AddApp("11", "", std::string("1"));
  // 01 is the base code set in SetUp. 11 has an empty setting and so leaves the decision to it,
  // even though its own user value is "1".
  AddApp("01", "1", std::string("1"));
  EXPECT_TRUE(NeedAutoBackupLocalDB());
}

TEST_F(MaintenanceTest, TheCloseBacksUpThroughTheLibraryOnlyFromAFixedDrive) {
  AddApp("12", "1", std::string("1"));
  EXPECT_EQ(AutoBackupLocalDB(), -1);  // no library
  InstallQuillon("7");
  // 7 is the library's own result passed through, whereas -1 means that no backup was called.
  EXPECT_EQ(AutoBackupLocalDB(), 7);
  EXPECT_NE(Calls().find("Quillon|BackupAppDBOnAuto|5120"), std::string::npos);
  fixed_ = false;
  // Clears the record of the earlier call, so that an empty text afterwards proves there was no
  // new one.
  fs::remove(dir_ / "calls.txt");
  EXPECT_EQ(AutoBackupLocalDB(), -1);
  EXPECT_EQ(Calls(), "");  // not even loaded
  fixed_ = true;
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_silence", "1");
  EXPECT_EQ(AutoBackupLocalDB(), -1);
  brantle::GetMainFrameDataVO().deleteParameter("DLCS_silence");
  // The key device's frames back up on their own.
  brantle::SetFrameAppCode("A02");
  EXPECT_EQ(AutoBackupLocalDB(), 0);
  brantle::SetFrameAppCode("A01");
  brantle::SetQelvarDeviceForTests(true);
  EXPECT_EQ(AutoBackupLocalDB(), 0);
}

TEST_F(MaintenanceTest, RecordedVersionsOnlyGoUp) {
  AddApp("12", "", std::nullopt, "1.9.0");
  AddApp("13", "", std::nullopt, "1.9.0");
  AddApp("14", "", std::nullopt, "1.10.0");
  // Compared as text, "1.9.0" is greater than "1.10.0" and would overwrite this entry. The parts
  // have to be compared as numbers.
  brantle::SetSubAppUserConfigParam("12", "upgradeinfo", "Version", "1.10.0");  // higher: stays
  brantle::SetSubAppUserConfigParam("14", "upgradeinfo", "Version", "1.9.0");   // lower: replaced
  WriteSubAppVerInfo();  // not on the key device: nothing
  // 13 has no recorded version at all, so any write by the first call would show here.
  EXPECT_EQ(brantle::GetSubAppUserConfigParam("13", "upgradeinfo", "Version"), "");
  brantle::SetQelvarDeviceForTests(true);
  WriteSubAppVerInfo();
  EXPECT_EQ(brantle::GetSubAppUserConfigParam("12", "upgradeinfo", "Version"), "1.10.0");
  EXPECT_EQ(brantle::GetSubAppUserConfigParam("13", "upgradeinfo", "Version"), "1.9.0");
  EXPECT_EQ(brantle::GetSubAppUserConfigParam("14", "upgradeinfo", "Version"), "1.10.0");
}

TEST_F(MaintenanceTest, TheCommonTemporaryFoldersGoAndMissingOnesAreSkipped) {
  ClearTavrinTempDir();  // none exists
  const fs::path temp = dir_ / "common" / "Tavrin" / "ZevoPortalTemp" / "x";
  fs::create_directories(temp);
  // A file inside a nested folder, so the removal has to be recursive.
  std::ofstream(temp / "f.txt") << "x";
  const fs::path kept = dir_ / "common" / "Tavrin" / "Common";
  fs::create_directories(kept);
  ClearTavrinTempDir();
  EXPECT_FALSE(fs::exists(dir_ / "common" / "Tavrin" / "ZevoPortalTemp"));
  EXPECT_TRUE(fs::exists(kept));
}

TEST(FixedDrive, AFolderOfThisMachineIsReadAndAMissingOneCountsAsFixed) {
  EXPECT_TRUE(IsOnFixedDrive("/nonexistent/folder"));
  IsOnFixedDrive("/tmp");  // whatever the machine says, no failure
}

}  // namespace
}  // namespace corvell

int main(int argc, char** argv) {
  // The offscreen platform lets the dialogs be shown without a display. It must be set before
  // QApplication is built, which picks the platform then; a value from the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

#include "asyncexec_test.moc"
