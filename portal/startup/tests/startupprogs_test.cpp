// The start-up programs on a fixture installation whose programs are small scripts that
// append their arguments to a record file; the run-once record, the special entries'
// settings files, the restart control, the company hooks and the plug-ins.
#include "startup/startupprogs.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brantle/aes.h"
#include "brantle/frame.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/strcipher.h"
#include "startup/asynccalls.h"
#include "startup/cmdline.h"
#include "startup/corbelle.h"
#include "startup/framework.h"
#include "startup/initactions.h"
#include "startup/inheritedcmdline.h"
#include "startup/paramstr.h"
#include "startup/startupconfig.h"
#include "test_support.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using startup_test::FreshDir;
using startup_test::ReadFile;
using startup_test::WriteFile;

// One entry of a StartupConfig.xml: the element texts by name.
struct TEntry {
  // Pairs in a vector, not a map, so the elements are written in the order a test gives them.
  std::vector<std::pair<std::string, std::string>> fields;
};

// Values go in unescaped, so a field's text has to be valid XML already.
std::string EntryXml(const TEntry& e) {
  std::string xml = "<app>";
  for (const auto& [k, v] : e.fields) xml += "<" + k + ">" + v + "</" + k + ">";
  return xml + "</app>";
}

// Gives each test a fresh installation folder and record file. The frame tables, the parameter bag
// and the device flag are process-wide, so set-up and tear-down both reset them, or one test's
// entries would leak into the next.
class StartupProgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir("progs");
    win::SetInstallDir(dir_.string());
    brantle::FreeZevoLog();
    record_ = dir_ / "record.txt";
    setenv("FAKE_STARTUP_RECORD", record_.c_str(), 1);
    setenv("STARTUP_FAKE_DIR", dir_.c_str(), 1);
    // "op 1" holds a blank on purpose: a test passes these arguments on to a started program.
    SetCommandLine({"/opt/Corvell", "FrameCode=A03", "UserName=op 1"});
    brantle::SetFrameAppCode("A03");
    brantle::FrameTables().gsAppVerTypeCode = "10";
    Bag().clear();
    // A pair of quotes as the list stands for the program folder itself; an empty string would
    // mean no folder, and nothing would run.
    Bag().setStringParameter("DLCS_ALLSubAppPathLst", "\"\"");
    brantle::GetCompanyInfoVO().clear();
  }
  void TearDown() override {
    brantle::SetQelvarDeviceForTests(false);
    brantle::FrameTables().gsSubAppInfoList.clear();
    brantle::FrameTables().gsSubInfoIndexs.clear();
    Bag().clear();
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }

  static brantle::TDataVO& Bag() { return brantle::GetMainFrameDataVO(); }
  std::string Dir() const { return dir_.string() + "/"; }
  // Tests also read this before any program has run, or after deleting the file, and then expect
  // an empty string.
  std::string Record() const { return ReadFile(record_); }
  std::string Log() const { return ReadFile(brantle::ZevoLog().CurrentFileName()); }

  // An executable script that records its name and arguments (and runs `extra` after).
  void Program(const std::string& rel, const std::string& extra = {}) {
    // The script gets no ".exe": entries name "Tool.exe" while the file is "Tool", so the tests
    // also cover that mapping.
    const fs::path p = dir_ / rel;
    const std::string name = p.filename().string();
    // "$*" joins the arguments with blanks, so a program without arguments records its name and a
    // trailing blank, as in "Once ". Appending keeps the order in which the programs ran.
    WriteFile(p, "#!/bin/sh\necho \"" + name + " $*\" >> '" + record_.string() + "'\n" + extra);
    // The script needs its execute bit, or it could not be started.
    fs::permissions(p, fs::perms::owner_all);
  }
  // An empty folderRel means the installation folder itself. A second call for the same folder
  // replaces its list.
  void Config(const std::string& folderRel, const std::vector<TEntry>& entries) {
    std::string xml = "<?xml version=\"1.0\"?>\n<root>";
    for (const TEntry& e : entries) xml += EntryXml(e);
    WriteFile(dir_ / folderRel / "Startup" / "StartupConfig.xml", xml + "</root>");
  }
  // Registers a sub-application under the test folder: BaseAppPath points there, and the root is
  // given relative to it with backslashes.
  void AddSubApp(const std::string& code, const std::string& root, const std::string& dbConfig = {}) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = root;
    rec->DBConfig = dbConfig;
    rec->TagVO.setStringParameter("BaseAppPath", Dir());
    auto& t = brantle::FrameTables();
    // Code and record are pushed together, so both lists keep the same length and order.
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }
  // Waits (up to a minute) until the record holds the text.
  bool WaitForRecord(const std::string& text) const {
    for (int i = 0; i < 6000; ++i) {
      // A match anywhere is enough, so this returns as soon as the script has written its first
      // line, even if it is still running.
      if (Record().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path dir_;
  fs::path record_;
};

TEST(StartupConfigTest, ReadsEntriesWithTheirDefaultsAndRules) {
  // The root and the entries carry arbitrary element names here (list, a, b, c): an entry is known
  // by its place, and only the names of its children matter.
  TStartupConfig c;
  std::string msg;
  const std::string xml =
      "<list><a><appname> One </appname><entrypath>x\\One.EXE</entrypath>"
      "<runparams>a=&amp;lt;b&amp;gt; &lt;c&gt; &quot;q&quot; &apos;s&apos;</runparams></a>"
      "<b><appname>Two</appname><entrypath>doc.pdf</entrypath><alwaysexc>false</alwaysexc>"
      "<waitforsingle>0</waitforsingle><runonqelvar>FALSE</runonqelvar><exerunoccasion>10</exerunoccasion>"
      "<framecode>A01,A03</framecode></b>"
      "<c><appname>Three</appname><alwaysexc>yes</alwaysexc><waitforsingle>TRUE</waitforsingle>"
      "<runonqelvar>1</runonqelvar><exerunoccasion>x1</exerunoccasion></c></list>";
  ASSERT_TRUE(c.LoadText(xml, "f.xml", msg)) << msg;
  ASSERT_EQ(c.EntryCount(), 3);
  TAppExtInfo e;
  ASSERT_TRUE(c.GetEntry(0, e));
  // The blanks around " One " are trimmed.
  EXPECT_EQ(e.Name, "One");
  // The extension is compared without regard to case: "x\One.EXE" counts as executable, while
  // "doc.pdf" below does not.
  EXPECT_TRUE(e.IsExe);
  // "&amp;" goes last, so an escaped entity stays an entity.
  EXPECT_EQ(e.RunParams, "a=&lt;b&gt; <c> \"q\" 's'");
  // The first entry leaves these elements out, so this pins the defaults: the three flags are true
  // and the occasion is 0.
  EXPECT_TRUE(e.AlwaysExc && e.WaitForSingle && e.RunOnQelvar);
  EXPECT_EQ(e.ExeRunOccasion, 0);
  ASSERT_TRUE(c.GetEntry(1, e));
  // "false", "0" and "FALSE" are all read as false.
  EXPECT_FALSE(e.IsExe || e.AlwaysExc || e.WaitForSingle || e.RunOnQelvar);
  EXPECT_EQ(e.ExeRunOccasion, 10);
  EXPECT_EQ(e.FrameCode, "A01,A03");
  // The lookup ignores case: "three" finds "Three".
  ASSERT_TRUE(c.FindEntry("three", e));
  EXPECT_TRUE(e.AlwaysExc && e.WaitForSingle && e.RunOnQelvar);  // "yes" is not a boolean here
  // "x1" is not a number and falls back to 0.
  EXPECT_EQ(e.ExeRunOccasion, 0);
  // Indexes run from 0 to 2 here, so 3 is the first one past the end.
  EXPECT_FALSE(c.GetEntry(3, e));
  EXPECT_FALSE(c.FindEntry("Four", e));

  c.AddDefaultBackupEntry();
  // The second call must add nothing: three loaded entries and one default make four.
  c.AddDefaultBackupEntry();
  ASSERT_EQ(c.EntryCount(), 4);
  ASSERT_TRUE(c.FindEntry("zevodbbackup", e));
  EXPECT_EQ(e.EntryPath, "Fennick.exe");
  EXPECT_TRUE(e.IsExe && e.AlwaysExc);
  EXPECT_FALSE(e.WaitForSingle || e.RunOnQelvar);
  EXPECT_EQ(e.ExeRunOccasion, 2);

  TStartupConfig bad;
  EXPECT_FALSE(bad.LoadText("", "e.xml", msg));
  // Empty text gets a general message without the file name; the parse error below names the file.
  EXPECT_EQ(msg, "配置文件格式不正确。");
  EXPECT_FALSE(bad.LoadText("<a><b>", "e.xml", msg));
  EXPECT_EQ(msg.rfind("解析文件e.xml出错：", 0), 0u) << msg;
}

TEST(StartupConfigTest, LoadsAFolderWithItsCommonFile) {
  const fs::path d = FreshDir("cfgfolder");
  TStartupConfig c;
  std::string msg;
  // The folder is passed with its trailing slash, and the message shows the full path that was
  // looked for.
  EXPECT_FALSE(c.LoadFolder(d.string() + "/", msg));
  EXPECT_EQ(msg, "配置文件[" + (d / "Startup" / "StartupConfig.xml").string() + "]不存在。");
  WriteFile(d / "Startup" / "StartupConfig.xml", "<r><a><appname>A</appname></a></r>");
  ASSERT_TRUE(c.LoadFolder(d.string() + "/", msg));
  EXPECT_EQ(c.EntryCount(), 1);
  WriteFile(d / "Startup" / "StartupConfig_Common.xml", "<r><a><appname>B</appname></a></r>");
  ASSERT_TRUE(c.LoadFolder(d.string() + "/", msg));
  // Loading replaces the earlier list: A from the first file and B from the common file make 2,
  // not 3 with the old A.
  EXPECT_EQ(c.EntryCount(), 2);
}

TEST(StartupConfigTest, FoldersOfTheList) {
  const std::string p = "/inst/";
  // An empty list gives no folder, which differs from the quoted empty entry on the next line.
  EXPECT_TRUE(StartupFolders("", p).empty());
  EXPECT_EQ(StartupFolders("\"\"", p), (std::vector<std::string>{p}));
  // The empty item before the comma is the program folder, so ",M7" gives "/inst/" and
  // "/inst/M7/".
  EXPECT_EQ(StartupFolders(",M7", p), (std::vector<std::string>{p, "/inst/M7/"}));
  // A blank separates items just as a comma does. Backslashes become slashes, and the closing
  // slash is added once whether or not the item has one.
  EXPECT_EQ(StartupFolders("Apps\\A1\\ M9", p), (std::vector<std::string>{"/inst/Apps/A1/", "/inst/M9/"}));
}

TEST_F(StartupProgsTest, FrameCodeOccasionAndRunOnce) {
  Program("Tool");
  Program("Other");
  Program("Once");
  Config("", {{{{"appname", "Tool"}, {"entrypath", "Tool.exe"}, {"runparams", "t"}, {"framecode", "A01,A03"}}},
              {{{"appname", "Other"}, {"entrypath", "Other.exe"}, {"exerunoccasion", "1"}}},
              {{{"appname", "Once"}, {"entrypath", "Once.exe"}, {"alwaysexc", "False"}}}});
  DoExcAppOnStartup(0);
  // The record can be read at once because entries wait for their program by default at occasion
  // 0. "Other" is missing since its occasion is 1.
  EXPECT_EQ(Record(), "Tool t\nOnce \n");
  const std::string appexc = Dir() + "Startup/appexc.ini";
  EXPECT_EQ(win::GetPrivateProfileString("Once", "excTag", "", appexc), "1");
  EXPECT_EQ(win::GetPrivateProfileString("Tool", "excTag", "", appexc), "1");  // every executable entry
  // Nineteen characters is the length of a date and time down to the second, as in "yyyy-mm-dd
  // hh:mm:ss".
  EXPECT_EQ(win::GetPrivateProfileString("Once", "excTime", "", appexc).size(), 19u);
  // The second start skips the run-once entry; under "A02" the limited entry is skipped.
  brantle::SetFrameAppCode("A02");
  DoExcAppOnStartup(0);
  // "Tool" carries the mark too but has alwaysexc at its default, so it is the frame code that
  // holds it back, as the log line confirms.
  EXPECT_EQ(Record(), "Tool t\nOnce \n");
  EXPECT_NE(Log().find("aAppInfo.name [Tool] framecode [A01,A03] not Allow Run in [A02]. "), std::string::npos);
  DoExcAppOnStartup(1);
  EXPECT_EQ(Record(), "Tool t\nOnce \nOther \n");
}

TEST_F(StartupProgsTest, WaitsAtOccasionZeroOnly) {
  // The program records its start, waits for the gate file, then records its end.
  const std::string gate = Dir() + "gate";
  // The script keeps polling for the gate file, so the test decides when the program ends.
  const std::string wait = "while [ ! -f '" + gate + "' ]; do sleep 0.05; done\necho done >> '" +
                           record_.string() + "'\n";
  Program("Slow", wait);
  Config("", {{{{"appname", "Slow"}, {"entrypath", "Slow.exe"}}},
              {{{"appname", "Slow10"}, {"entrypath", "Slow.exe"}, {"exerunoccasion", "10"}}}});
  // The gate has to be opened from another thread: the call below blocks until the script ends,
  // and the script ends only once the gate exists.
  std::thread opener([&] {
    if (WaitForRecord("Slow")) WriteFile(gate, "");
  });
  DoExcAppOnStartup(0);
  opener.join();
  EXPECT_EQ(Record(), "Slow \ndone\n");  // the start-up waited for the end
  // Without the gate the next run hangs again, and without the old record its "done" line cannot
  // be mistaken for a new one.
  fs::remove(gate);
  fs::remove(record_);
  DoExcAppOnStartup(10);
  EXPECT_EQ(Record().find("done"), std::string::npos);  // not waited for: the gate is still shut
  ASSERT_TRUE(WaitForRecord("Slow"));
  // Opening the gate lets the background script finish before the test leaves its folder.
  WriteFile(gate, "");
  EXPECT_TRUE(WaitForRecord("done"));
}

TEST_F(StartupProgsTest, PathsParametersScriptsAndFolders) {
  Program("M7/Sub");
  Program("Main");
  Program("Script.sh");
  // The batch file is there only so that the entry's path exists; the program that records itself
  // is Script.sh beside it.
  WriteFile(dir_ / "Script.bat", "@echo off");
  Config("", {{{{"appname", "Main"}, {"entrypath", "%ZevoPath%Main.exe"}, {"runparams", "%PARENTCMDPARAMS%x"}}},
              {{{"appname", "Script"}, {"entrypath", "Script.bat"}, {"alwaysexc", "False"}}}});
  Config("M7", {{{{"appname", "Sub"}, {"entrypath", "Sub.exe"}, {"runparams", "m7"}}}});
  // Replaces the fixture's quoted value by a truly empty one.
  Bag().setStringParameter("DLCS_ALLSubAppPathLst", "");
  DoExcAppOnStartup(0);
  EXPECT_EQ(Record(), "");  // no folder, nothing runs

  // Asks for the program folder (the empty item) and then M7.
  Bag().setStringParameter("DLCS_ALLSubAppPathLst", ",M7");
  DoExcAppOnStartup(0);
  // The program folder first, the relative path taken in its own folder; the parent's
  // arguments each followed by a blank (one with a blank stays one argument).
  ASSERT_TRUE(WaitForRecord("Script.sh"));
  const std::string r = Record();
  // The placeholder becomes "FrameCode=A03 " and "UserName=op 1 ", and the "x" follows directly.
  // The first item of the command line, the program path, is not passed on.
  EXPECT_EQ(r.find("Main FrameCode=A03 UserName=op 1 x\n"), 0u) << r;
  EXPECT_NE(r.find("Sub m7\n"), std::string::npos) << r;
  EXPECT_LT(r.find("Main"), r.find("Sub"));
  // A batch entry runs its shell sibling and is never marked.
  EXPECT_EQ(win::GetPrivateProfileString("Script", "excTag", "", Dir() + "Startup/appexc.ini"), "");
  // The mark goes into the Startup folder of the list that named the entry, here M7's, not the
  // program folder's.
  EXPECT_EQ(win::GetPrivateProfileString("Sub", "excTag", "", Dir() + "M7/Startup/appexc.ini"), "1");
}

TEST_F(StartupProgsTest, VersionTypeShortcutAndUsbKey) {
  Program("Plwy");
  Program("Short");
  Program("KeyOff");
  // The shortcut entry takes its area code from this file and puts it before its own parameters,
  // giving "areacode=3100 zevoportal30=1".
  WriteFile(dir_ / "AppComs" / "Main" / "ZevoStatic.cfg", "[StaticInfo]\nareaCode=3100\n");
  Config("", {{{{"appname", "PlwyStartupTool"}, {"entrypath", "Plwy.exe"}}},
              {{{"appname", "AppShortcut"}, {"entrypath", "Short.exe"}, {"runparams", "zevoportal30=1"}}},
              {{{"appname", "KeyOff"}, {"entrypath", "KeyOff.exe"}, {"runonqelvar", "False"}}}});
  DoExcAppOnStartup(0);
  // PlwyStartupTool is held back under version type "10". KeyOff runs because runonqelvar matters
  // only on the key.
  EXPECT_EQ(Record(), "Short areacode=3100 zevoportal30=1\nKeyOff \n");
  fs::remove(record_);
  brantle::FrameTables().gsAppVerTypeCode = "50";
  brantle::SetQelvarDeviceForTests(true);
  DoExcAppOnStartup(0);
  EXPECT_EQ(Record(), "Plwy \n");  // on the key: no shortcut, no entry that may not run there
}

TEST_F(StartupProgsTest, DataManagementToolSettings) {
  Program("Fennick");
  // With no entries of its own the list still gets the default backup entry, whose path is
  // Fennick.exe and whose occasion is 2.
  Config("", {});  // the program folder's list adds the tool itself
  AddSubApp("01", "Apps\\01\\");
  const std::string ini = Dir() + "ZevoDBBackup.ini";
  // Under "A03" the tool never runs.
  Bag().setStringParameter("RestoreParam", "kind=2;RestoreFile=/b/old.db;ExtraParams=e1");
  DoExcAppOnStartup(1);
  EXPECT_EQ(Record(), "");
  brantle::SetFrameAppCode("A01");
  DoExcAppOnStartup(1);
  ASSERT_TRUE(WaitForRecord("Fennick"));  // not waited for
  // The single argument selects the tool's mode: this one for a restore, "TavrinDBBackup" further
  // down for an automatic backup.
  EXPECT_EQ(Record(), "Fennick TavrinDBRestoreZevo20\n");
  EXPECT_EQ(win::GetPrivateProfileString("Restore", "ZevoPortal20DBPath", "", ini), "/b/old.db");
  // The key's spelling is part of the file's format, so it has to stay exactly as written.
  EXPECT_EQ(win::GetPrivateProfileString("Restore", "ZevoPoratalPath30", "", ini), brantle::GetSubAppUserPath("01"));
  EXPECT_EQ(win::GetPrivateProfileString("Restore", "ExternalParams", "", ini), "e1");
  EXPECT_EQ(win::GetPrivateProfileString("Restore", "IsOnQelvar", "", ini), "0");
  // Without a restore and without automatic backup: occasion 2, never called.
  fs::remove(record_);
  // With the restore request gone, the tool runs at occasion 1 only if automatic backup is
  // switched on, which the next two calls try without and with the file.
  Bag().deleteParameter("RestoreParam");
  DoExcAppOnStartup(1);
  EXPECT_EQ(Record(), "");
  WriteFile(dir_ / "AppComs" / "Main" / "AutoBackupConfig.ini", "[autoBakup]\nEnable=1\n");
  DoExcAppOnStartup(1);
  ASSERT_TRUE(WaitForRecord("Fennick"));
  EXPECT_EQ(Record(), "Fennick TavrinDBBackup\n");
  EXPECT_EQ(win::GetPrivateProfileString("AutoBakUP", "AutoBakUPFile", "", ini),
            Dir() + "AppComs/Main/AutoBackupConfig.ini");
}

TEST_F(StartupProgsTest, TransferToolConfiguration) {
  Program("PLWYTransfer");
  Config("", {{{{"appname", "PLWYTransfer"}, {"entrypath", "PLWYTransfer.exe"}}}});
  DoExcAppOnStartup(0);
  const std::string cfg = Dir() + "PLWYTransferCfg.ini";
  // A missing settings file is logged but does not stop the tool.
  EXPECT_NE(Log().find("文件未找到[" + cfg + "],请检查."), std::string::npos);
  EXPECT_EQ(Record(), "PLWYTransfer \n");  // started without preparation

  fs::create_directories(dir_ / "Modules");
  // The fake library is copied to the place and name under which the service is loaded.
  fs::copy_file(FAKE_QUILLON, dir_ / "Modules" / "Quillon.so");
  // The fake reads its answers from this file: a count of 1 here becomes CompanyCount "1" below.
  WriteFile(dir_ / "control.txt", "NewCorbelleService.count=1\n");
  WriteFile(cfg, "[Version]\nold=1\n");
  // The product list is split at commas, and each part becomes a key of the Version section:
  // "P1=1.0" is written as P1 with the value 1.0.
  Bag().setStringParameter("DLCS_UpdateProduct", "P1=1.0,P2=2.5");
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "9144");
  brantle::GetCompanyInfoVO().setStringParameter("QYMC", "公司");
  DoExcAppOnStartup(0);
  EXPECT_EQ(win::GetPrivateProfileString("Version", "P1", "", cfg), "1.0");
  EXPECT_EQ(win::GetPrivateProfileString("Version", "P2", "", cfg), "2.5");
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "AgencyType", "", cfg), "0");
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "Isqelvar", "", cfg), "0");
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "CompanyCount", "", cfg), "1");
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "RootPath", "", cfg), Dir());
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "nsrsbh", "", cfg), "9144");
  EXPECT_EQ(win::GetPrivateProfileString("Environment", "qymc", "", cfg), "公司");
  // The service came from a library in this test's folder, so it is given back before the fixture
  // moves on.
  ReleaseCorbelleService();
}

TEST_F(StartupProgsTest, RepairToolParameterFile) {
  Program("Repair/RepaireSqliteDB");
  // Each sub-application names its own database file, so the parameter file must list two paths.
  AddSubApp("M7", "Apps\\M7\\", "dbc.cfg");
  AddSubApp("M9", "Apps\\M9\\", "db9.cfg");
  WriteFile(dir_ / "cookie.ini", "[QYXX]\nQYSBH=9133\n");
  // The stale keys show that both sections are rebuilt: the exact comparison of dbcList below
  // would fail if one survived.
  WriteFile(dir_ / "Repair" / "RepaireSqliteDB_Param.ini", "[dbcList]\nstale=1\n[SubApp]\nstale=1\n");
  Config("", {{{{"appname", "RepaireSqliteDB"}, {"entrypath", "Repair\\RepaireSqliteDB.exe"}}}});
  DoExcAppOnStartup(0);
  const std::string file = Dir() + "Repair/RepaireSqliteDB_Param.ini";
  win::TIniFile ini(file);
  EXPECT_EQ(ini.ReadSection("dbcList"),
            (std::vector<std::string>{brantle::GetSubAppPath("M7") + "dbc.cfg", brantle::GetSubAppPath("M9") + "db9.cfg"}));
  // The same database path is the key in both sections; SubApp maps it to the code and dbcList to
  // the user folder.
  EXPECT_EQ(ini.ReadString("SubApp", brantle::GetSubAppPath("M9") + "db9.cfg", ""), "M9");
  EXPECT_EQ(ini.ReadString("dbcList", brantle::GetSubAppPath("M7") + "dbc.cfg", ""), brantle::GetSubAppUserPath("M7"));
  EXPECT_EQ(ini.ReadString("ZevoPortal", "Path", ""), Dir());
  // The number comes from cookie.ini, where it is stored as QYSBH.
  EXPECT_EQ(ini.ReadString("ZevoPortal", "Nsrsbh", ""), "9133");
  const std::string cmd = ini.ReadString("ZevoPortal", "CmdParam", "");
  // The command line is stored enciphered; deciphering it with the token key must give back
  // exactly what a child program would inherit.
  EXPECT_EQ(brantle::Aes::DecryptString(cmd, brantle::TokenKey(), 0, 0), BuildInheritedCmdLine());
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The file existed before with the mode WriteFile gave it, so the mode must be set on an
  // existing file too. The mask drops the file type bits and leaves the permissions: read and
  // write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Record(), "RepaireSqliteDB \n");
}

TEST_F(StartupProgsTest, RestartControlStopsOneStart) {
  // Preset to a value other than 0, so the check below proves that the call writes it.
  std::uint8_t start = 9;
  EXPECT_TRUE(CheckSystemInit(start));
  EXPECT_EQ(start, 0);
  const fs::path ctl = dir_ / "UpdateCtrl.ini";
  WriteFile(ctl, "[Control]\nReStartExe=1\n");
  // A value of 1 lets the start go on, but the file is consumed all the same.
  EXPECT_TRUE(CheckSystemInit(start));
  EXPECT_FALSE(fs::exists(ctl));
  WriteFile(ctl, "[Control]\nReStartExe=0\n");
  // A value of 0 stops this start. Because the file is deleted in the same call, the next start
  // finds none and goes on.
  EXPECT_FALSE(CheckSystemInit(start));
  EXPECT_FALSE(fs::exists(ctl));
  EXPECT_TRUE(CheckSystemInit(start));
}

TEST_F(StartupProgsTest, CompanyHooksCallOnlyLibrariesOfTheInstallation) {
  fs::create_directories(dir_ / "Hooks");
  fs::copy_file(FAKE_STARTUP_LIB, dir_ / "Hooks" / "Hook.so");
  const fs::path outside = FreshDir("outside");
  fs::copy_file(FAKE_STARTUP_LIB, outside / "x.so");
  // A relative path that climbs out of the installation with ".." and leads to a library that does
  // exist, so only its location can be the reason for not calling it.
  const std::string rel = fs::relative(outside / "x.so", dir_).string();
  // Five hooks, of which the last alone may run: the others point outside, to a missing library,
  // to an empty procedure name and to an unknown one. The last also checks that a backslash and
  // ".dll" are mapped to the real "Hooks/Hook.so".
  WriteFile(dir_ / "AppComs" / "Main" / "otherProc.xml",
            "<procs><p name=\"" + rel + "\" proc=\"OtherProc\"/><p name=\"Hooks/Missing.so\" proc=\"OtherProc\"/>"
            "<p name=\"Hooks/Hook.so\" proc=\"\"/><p name=\"Hooks/Hook.so\" proc=\"NoSuch\"/>"
            "<p name=\"Hooks\\Hook.dll\" proc=\"OtherProc\"/></procs>");
  // A blank second argument means there is no company, so no hook runs at all.
  DoExecOtherProc("Q1", " ");
  EXPECT_EQ(Record(), "");
  DoExecOtherProc("Q1", "9144");
  EXPECT_EQ(Record(), "OtherProc Q1|9144|buffer\n");  // once: the outside library is not loaded
}

TEST_F(StartupProgsTest, PluginLoaderEdgeCases) {
  fs::create_directories(dir_ / "plugins");
  fs::copy_file(FAKE_STARTUP_LIB, dir_ / "plugins" / "p.so");
  TAppFrameWork& fw = GetAppFrameWork();
  // A missing configuration file is logged and ends the loading without an error.
  fw.PluginLoader();
  EXPECT_NE(Log().find("未找到待加载的插件配置文件[" + Dir() + "plugin.dat],当前操作将取消!"), std::string::npos);
  // An array instead of an object, a "plugin" that is not an array, and text that is not JSON: all
  // three must lead to the same message.
  for (const char* bad : {"[1,2]", "{\"plugin\":{}}", "not json"}) {
    WriteFile(dir_ / "plugin.dat", bad);
    fw.PluginLoader();
  }
  const std::string format = "插件配置文件[" + Dir() + "plugin.dat],格式非法,当前操作将取消!";
  std::string log = Log();
  size_t n = 0;
  // Counts the occurrences by searching again from one character past the last hit; one message
  // for each bad file makes three.
  for (size_t p = log.find(format); p != std::string::npos; p = log.find(format, p + 1)) ++n;
  EXPECT_EQ(n, 3u);

  // A throwing synchronous handler is logged and the next element still runs; an element
  // without handler loads its library and says so.
  WriteFile(dir_ / "plugin.dat",
            "{\"plugin\":[{\"path\":\"plugins/p.so\",\"handler\":\"PlugThrow\",\"sync\":\"1\"},"
            "{\"path\":\"plugins/p.so\",\"handler\":\"PlugRecord\",\"sync\":\"1\"},"
            "{\"path\":\"plugins/p.so\",\"sync\":\"1\"}]}");
  fw.PluginLoader();
  // The record holds PlugRecord although the element before it threw.
  EXPECT_EQ(Record(), "PlugRecord\n");
  log = Log();
  EXPECT_NE(log.find("执行dll[" + Dir() + "plugins/p.so]导出方法[PlugThrow]出现异常,请检查"), std::string::npos);
  EXPECT_NE(log.find("配置文件中发现 handler 参数为空,请检查!"), std::string::npos);

  // A library outside the installation is refused.
  const fs::path outside = FreshDir("plugout");
  fs::copy_file(FAKE_STARTUP_LIB, outside / "p.so");
  const std::string rel = fs::relative(outside / "p.so", dir_).string();
  // The library exists at this path, so -1 comes from its location and not from a missing file.
  EXPECT_EQ(fw.DoExcutePlugin("{\"path\":\"" + rel + "\",\"handler\":\"PlugSecond\"}"), -1);
  EXPECT_EQ(fw.DoExcutePlugin("{\"path\":\"../p.so\",\"handler\":\"PlugSecond\"}"), -1);
  // Error 5 is the Windows code for access denied, which sets a refusal apart from a file that was
  // not found.
  EXPECT_NE(Log().find(" load Library Fail:[" + Dir() + "../p.so],lastError:[5]"), std::string::npos);
  EXPECT_EQ(fw.DoExcutePlugin("{\"path\":\"plugins/p.so\",\"handler\":\"NoSuch\"}"), -1);
  EXPECT_EQ(fw.DoExcutePlugin("{\"path\":\"plugins/p.so\",\"handler\":\"PlugSecond\"}"), 0);
  // DoExcutePlugin is called directly here, so the handler's line is expected as soon as it
  // returns, even though the element has no "sync".
  EXPECT_EQ(Record(), "PlugRecord\nPlugSecond\n");
}

TEST_F(StartupProgsTest, AsynchronousPluginsRunAtMostTwoAtATime) {
  fs::create_directories(dir_ / "plugins");
  fs::copy_file(FAKE_STARTUP_LIB, dir_ / "plugins" / "gated.so");
  // Without "sync" the loader queues the element instead of running it in place.
  const std::string one = "{\"path\":\"plugins/gated.so\",\"handler\":\"PlugGated\"}";
  WriteFile(dir_ / "plugin.dat", "{\"plugin\":[" + one + "," + one + "," + one + "]}");
  // Loading the same path again gives the same library instance, so the gate the test controls is
  // the one the queued handlers wait at.
  win::HMODULE lib = win::LoadLibrary((dir_ / "plugins" / "gated.so").string());
  ASSERT_NE(lib, nullptr);
  auto reset = reinterpret_cast<void (*)()>(win::GetProcAddress(lib, "FakeResetGate"));
  auto waitStarted = reinterpret_cast<int (*)(int)>(win::GetProcAddress(lib, "FakeWaitStarted"));
  auto openGate = reinterpret_cast<void (*)()>(win::GetProcAddress(lib, "FakeOpenGate"));
  auto waitIdle = reinterpret_cast<int (*)()>(win::GetProcAddress(lib, "FakeWaitIdle"));
  ASSERT_TRUE(reset && waitStarted && openGate && waitIdle);
  reset();
  // The helper is shared by the whole process and may have counted calls from earlier tests, so
  // only the difference is compared.
  const int before = GetAsyncCallsHelper().AddedCount();
  GetAppFrameWork().PluginLoader();  // returns with all three queued
  EXPECT_EQ(GetAsyncCallsHelper().AddedCount(), before + 3);
  EXPECT_EQ(waitStarted(2), 2);  // two run, the third waits for a free thread
  openGate();
  // The third handler can start only after the open gate has let one of the first two finish.
  EXPECT_EQ(waitStarted(3), 3);
  EXPECT_EQ(waitIdle(), 2);
  win::FreeLibrary(lib);
}

TEST_F(StartupProgsTest, MessageCentreIsClearedOnce) {
  const fs::path common = win::CommonRoot();
  // The common folder lies outside the fixture's folder, so marks from an earlier run have to be
  // removed, or nothing would be cleared.
  fs::remove_all(common / "TavRin");
  const fs::path data = common / "TavRin" / "MessageCenter" / "data";
  WriteFile(data / "a.db", "x");
  WriteFile(data / "b.DB", "x");
  WriteFile(data / "keep.txt", "x");
  ClearMsgCenterDB();
  EXPECT_FALSE(fs::exists(data / "a.db"));
  // The extension is matched without regard to case, and files with another extension stay.
  EXPECT_FALSE(fs::exists(data / "b.DB"));
  EXPECT_TRUE(fs::exists(data / "keep.txt"));
  // The mark is kept in a Common folder beside MessageCenter, apart from the files it speaks for.
  const std::string marker = (common / "TavRin" / "Common" / "MsgUserConfig.ini").string();
  EXPECT_EQ(win::GetPrivateProfileString("ClearMsgDB", "Result", "", marker), "1");
  EXPECT_EQ(win::GetPrivateProfileString("ClearMsgDB", "Time", "", marker).size(), 19u);
  EXPECT_EQ(win::GetPrivateProfileString("ClearMsgDB", "Path", "", marker), Dir());
  EXPECT_NE(Log().find("Delete File:[" + (data / "a.db").string() + "], ok!"), std::string::npos);
  WriteFile(data / "c.db", "x");
  ClearMsgCenterDB();
  // The mark written by the first call makes the second leave new files alone; the log line below
  // gives the reason.
  EXPECT_TRUE(fs::exists(data / "c.db"));
  EXPECT_NE(Log().find("ClearMsgCenterDB MsgPath:[" + data.string() + "/] Has been Cleared Already! "),
            std::string::npos);

  // On the USB key: the base application's user folder (the base application is "01").
  brantle::SetQelvarDeviceForTests(true);
  ASSERT_EQ(brantle::FrameTables().Const_BaseAppCode, "01");
  // On the key the data and the mark both sit under the base application's folder. The mark left
  // in the common folder therefore does not count, and this first clearing still takes place.
  AddSubApp("01", "Base\\");
  WriteFile(dir_ / "Base" / "MessageCenter" / "data" / "k.db", "x");
  ClearMsgCenterDB();
  EXPECT_FALSE(fs::exists(dir_ / "Base" / "MessageCenter" / "data" / "k.db"));
  EXPECT_EQ(win::GetPrivateProfileString("ClearMsgDB", "Result", "", Dir() + "Base/MsgUserConfig.ini"), "1");
}

TEST_F(StartupProgsTest, IconIsTheFirstExistingFile) {
  std::string applied;
  // The hook keeps a reference to the local variable, so it has to be reset before the test
  // returns.
  SetStartupProgramHooks({{}, [&](const std::string& f) { applied = f; }});
  WriteFile(dir_ / "SysConfig.ini", "[SysCofig]\nlogoico=sys.ico\n[individuation]\nappIco=\n");
  // sys.ico is named in the settings but not yet on disk, and appIco is empty, so neither
  // candidate counts.
  EXPECT_EQ(ChooseAppIcon(), "");
  ApplyAppIcon();
  EXPECT_EQ(applied, "");  // nothing found, nothing set
  WriteFile(dir_ / "sys.ico", "i");
  EXPECT_EQ(ChooseAppIcon(), Dir() + "sys.ico");  // the empty individuation value is skipped
  WriteFile(dir_ / "SysConfig.ini", "[SysCofig]\nlogoico=sys.ico\n[individuation]\nappIco=app.ico\n");
  EXPECT_EQ(ChooseAppIcon(), Dir() + "sys.ico");  // app.ico does not exist
  WriteFile(dir_ / "app.ico", "i");
  // Once both files exist, the individuation icon wins over the general one.
  EXPECT_EQ(ChooseAppIcon(), Dir() + "app.ico");
  ApplyAppIcon();
  EXPECT_EQ(applied, Dir() + "app.ico");
  SetStartupProgramHooks({});
}

TEST_F(StartupProgsTest, ProxySettingsAreCopiedWithTheirPasswordEnciphered) {
  const fs::path common = win::CommonRoot();
  const fs::path net = common / "Tavrin" / "Common" / "NetWork.ini";
  const std::string target = Dir() + "AppComs/Main/UserConfig.ini";
  // The two names differ only in case and are separate folders on a case-sensitive file system, so
  // both are removed to make sure that no settings are found.
  fs::remove_all(common / "Tavrin");
  fs::remove_all(common / "TavRin");
  WriteFile(target, "[NetWork]\nOld=1\n[Other]\nk=v\n");
  CopyProxySettings();
  // Without source settings the old NetWork section is dropped from the target, while other
  // sections stay.
  EXPECT_FALSE(win::TIniFile(target).SectionExists("NetWork"));
  EXPECT_EQ(win::GetPrivateProfileString("Other", "k", "", target), "v");

  // The source password is in a different cipher from the target's, so copying means deciphering
  // with this key and enciphering again with EncryptStr.
  const std::string secret = brantle::Aes::EncryptString("pw1", brantle::ProxyPasswordKey(), 1, 0);
  WriteFile(net, "[NetWork]\nUseProxy=1\nproxyPASSWORD=" + secret + "\nProxyHost=h\n");
  CopyProxySettings();
  EXPECT_EQ(win::GetPrivateProfileString("NetWork", "ProxyHost", "", target), "h");
  // Keys keep their order and spelling, although "proxyPASSWORD" is recognised as the password
  // whatever its case.
  EXPECT_EQ(win::TIniFile(target).ReadSection("NetWork"),
            (std::vector<std::string>{"UseProxy", "proxyPASSWORD", "ProxyHost"}));
  // The "(*)" prefix marks an enciphered value. Comparing texts works because EncryptStr gives the
  // same result for the same input.
  EXPECT_EQ(win::GetPrivateProfileString("NetWork", "proxyPASSWORD", "", target), "(*)" + brantle::EncryptStr("pw1"));
  // An empty password is written enciphered too; a broken one empty.
  EXPECT_EQ(CopiedProxyValue("ProxyPassword", ""), "(*)" + brantle::EncryptStr(""));
  EXPECT_EQ(CopiedProxyValue("ProxyPassword", "not a cipher"), "");
  // The key decides the treatment: the same text under another key is copied unchanged.
  EXPECT_EQ(CopiedProxyValue("ProxyHost", "not a cipher"), "not a cipher");
}

TEST_F(StartupProgsTest, BusinessConfigurationLoader) {
  const std::string lib = Dir() + "Tradwin.so";
  LoadBusinessConfig();
  EXPECT_NE(Log().find("文件[" + lib + "]未找到，加载DLL 失败"), std::string::npos);
  // The file now exists but cannot be loaded, which must give a different message from the missing
  // file above.
  WriteFile(lib, "not a library");
  LoadBusinessConfig();
  EXPECT_NE(Log().find("装载DLL[" + lib + "] 出现异常，请检查，LastErr:"), std::string::npos);
  // A library without the export (in a folder of its own: a loaded path stays loaded).
  const fs::path other = FreshDir("tradwin-other");
  fs::copy_file(FAKE_QUILLON, other / "Tradwin.so");
  win::SetInstallDir(other.string());
  LoadBusinessConfig();
  EXPECT_NE(Log().find("DLL[" + (other / "Tradwin.so").string() + "] 未找到相关的导出方法[DoRegConfig]"),
            std::string::npos);
  win::SetInstallDir(dir_.string());
  // The text file has to go first, because copy_file fails when its target exists.
  fs::remove(lib);
  AddSubApp("M7", "Apps\\M7\\");
  AddSubApp("M9", "Apps\\M9\\");
  // Only M7 gets a configuration file. The export must therefore be called once, with M7's path,
  // while M9 is just logged as having nothing to load.
  WriteFile(dir_ / "Apps" / "M7" / "Tradwin.ini", "x");
  fs::copy_file(FAKE_STARTUP_LIB, lib);
  LoadBusinessConfig();
  const std::string m7 = brantle::GetSubAppPath("M7") + "Tradwin.ini";
  EXPECT_EQ(Record(), "DoRegConfig " + m7 + "\n");
  const std::string log = Log();
  EXPECT_NE(log.find("开始加业务配置文件[" + m7 + "]"), std::string::npos);
  EXPECT_NE(log.find("结束加载业务配置文件[" + m7 + "]"), std::string::npos);
  EXPECT_NE(log.find("未找到业务配置文件[" + brantle::GetSubAppPath("M9") + "Tradwin.ini]，无须加载。"),
            std::string::npos);
}

}  // namespace
}  // namespace corvell
