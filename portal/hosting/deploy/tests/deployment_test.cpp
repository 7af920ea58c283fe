// Package download and silent install: the package format, the installer program, the
// progress block and the deployment steps (with the real installer and with stand-ins).
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "deploy/deployment.h"
#include "deploy/downloadhelper.h"
#include "deploy/package.h"
#include "deploy/setupargs.h"
#include "deploy/sharemem.h"
#include "startup/fileutil.h"
#include "webpeer/peer.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/text.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

struct TZipItem {
  std::string name;
  std::string body;
  // Octal: 0100644 is a regular file that its owner may write. Tests pass 0100755 for an
  // executable, 040755 for a folder and 0120777 for a symbolic link, whose body is then the link
  // target.
  std::uint32_t mode = 0100644;  // unix type and mode
};

// A zip archive of the items (folders end in "/").
void MakeZip(const std::string& file, const std::vector<TZipItem>& items) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // A fatal assertion leaves only this helper, not the calling test, which goes on with a missing
  // or incomplete archive.
  ASSERT_NE(zip, nullptr);
  for (const auto& item : items) {
    zip_int64_t index;
    if (!item.name.empty() && item.name.back() == '/') {
      index = zip_dir_add(zip, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close,
      // so the items must stay alive and unchanged until then.
      zip_source_t* source = zip_source_buffer(zip, item.body.data(), item.body.size(), 0);
      // The name goes in as given, "../evil" included, which is how the hostile packages are
      // built. A repeated name replaces the earlier entry instead of failing.
      index = zip_file_add(zip, item.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << item.name;
    // With the unix system id, the upper 16 bits of the attributes hold the mode: 0100755 is
    // 0x81ED and becomes 0x81ED0000. The field is unsigned, so the shift cannot overflow a sign
    // bit.
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, item.mode << 16);
  }
  // The archive is written to disk only here, so write errors show up in this result and not in
  // the calls above.
  ASSERT_EQ(zip_close(zip), 0);
}

// A file that cannot be opened also gives an empty string, so an empty result does not prove that
// the file exists.
std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TEvent {
  int phase, state, percent;
};

class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep test processes running side by side apart. A leftover folder
    // from an earlier process with the same id is removed before use.
    dir_ = fs::temp_directory_path() / ("deployment_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "install");
    fs::create_directories(dir_ / "packages");
    win::SetInstallDir((dir_ / "install").string());
    // The debug flag and the two environment variables outlive a test within one process, so each
    // test starts by resetting them.
    brantle::SetDebug(false);
    ::unsetenv("CORVELL_FAKE_SETUP");
    ::unsetenv("CORVELL_FAKE_SETUP_RECORD");
  }
  void TearDown() override {
    FreeDownloadHelper();
    brantle::SetDebug(false);
    win::SetInstallDir("");
    // The overload with an error code does not throw, so a failed cleanup cannot turn a passed
    // test into a failed one.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Install() const { return (dir_ / "install").string(); }
  std::string Package(const std::string& name) const { return (dir_ / "packages" / name).string(); }
  void Record(TCustomDeployment& d) {
    // Events are appended and never cleared here. A test that runs several deployments must empty
    // the vector between them.
    d.OnProgress = [this](int phase, int state, int percent) { events_.push_back({phase, state, percent}); };
  }
  // A pre-downloaded package with its MD5.
  TAppDeploymentStatus PackageStatus(const std::string& file) const {
    TAppDeploymentStatus status;
    // Source 1 goes with a package already on disk at packagePath. The download tests use source 3
    // with a url instead.
    status.source = 1;
    status.packagePath = file;
    // The hash belongs to the content at this moment, so a change to the file after this call
    // makes Install refuse it.
    status.md5 = GetFileMD5(file);
    return status;
  }

  fs::path dir_;
  std::vector<TEvent> events_;
};

TEST(PackageNamesTest, UnsafeNamesAreRefused) {
  // Only a whole ".." component is refused, so "..a" passes, while "a/.." fails although it would
  // stay inside the folder. The name with a NUL needs the explicit length 3, or it would end after
  // "a" and be accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.txt", true},   {"bin/tool", true},   {"a/./b", true}, {"..a", true},
      {"", false},       {"/etc/passwd", false}, {"../evil", false}, {"a/../../b", false},
      {"a/..", false},   {"a\\b", false},      {"C:x", false},  {std::string("a\0b", 3), false}};
  for (const auto& [name, ok] : cases) EXPECT_EQ(IsSafeEntryName(name), ok) << name;
}

TEST(SetupArgumentsTest, SwitchesInAnyCaseAndQuotesDropped) {
  TSetupArguments a;
  std::string error;
  ASSERT_TRUE(ParseSetupArguments({"/p/x.zip", "/log=\"/l/x.log\"", "/fromwlx", "/verysilent", "/Dir=\"/opt/c\""}, a, error));
  EXPECT_EQ(a.package, "/p/x.zip");
  EXPECT_EQ(a.logFile, "/l/x.log");
  EXPECT_EQ(a.folder, "/opt/c");
  EXPECT_TRUE(a.fromWlx);
  EXPECT_TRUE(a.verySilent);
  // In order: no arguments, no folder, an empty folder, an unknown switch and a second package.
  // The object still holds /opt/c from the good call, so refusing the lone package also shows that
  // an old folder is not reused.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"/p/x.zip"}, {"/p/x.zip", "/DIR="}, {"/p/x.zip", "/DIR=/d", "/NOPE"}, {"/p/x.zip", "/DIR=/d", "y.zip"}};
  for (const auto& args : bad) EXPECT_FALSE(ParseSetupArguments(args, a, error)) << args.size();
}

TEST(InstallerBlockTest, NameRule) {
  EXPECT_EQ(InstallerBlockName("C:\\X\\p.zip").rfind("inno_c__", 0), 0u);
  // Letters become lower case, the colon turns into one underscore and the backslash after it into
  // another, hence the double underscore after "c".
  EXPECT_EQ(InstallerBlockName("C:\\X\\p.zip"), "inno_c__x_p.zip");
  // A run of separators of either kind gives a single underscore: "//" and the three backslashes
  // each shrink to one. The leading slash adds its own after the prefix.
  EXPECT_EQ(InstallerBlockName("/Opt//A\\\\\\B/p.ZIP"), "inno__opt_a_b_p.zip");
}

TEST(InstallerBlockTest, BlockIsSharedAndZeroFilledWithItsEvent) {
  // The block is found by name across processes, so the process id keeps parallel runs from
  // sharing it.
  const std::string name = "inno_test_" + std::to_string(::getpid());
  TShareMemoryFile first(name, kShareMemWrite, kInstallerBlockSize);
  EXPECT_FALSE(first.GetExisted());
  EXPECT_EQ(first.ReadText(), "");
  TShareMemoryFile second(name, kShareMemWrite, kInstallerBlockSize);
  EXPECT_TRUE(second.GetExisted());
  second.WriteText("Per=42");
  EXPECT_EQ(first.ReadText(), "Per=42");
  // The first wait uses up the initial signal, so the second one with a zero timeout fails.
  // Signalling through the other object then wakes this one, which shows that both share one
  // event.
  EXPECT_TRUE(first.WaitFor(0));  // created signalled
  EXPECT_FALSE(first.WaitFor(0));
  second.Signal();
  EXPECT_TRUE(first.WaitFor(1000));
}

TEST_F(DeploymentTest, UniqueNameIsFiveBase32DigitsAndSkipsTakenNames) {
  const std::string folder = (dir_ / "packages").string();
  EXPECT_EQ(UniqueDeployFileName(folder, "M7.zip", 0), folder + "/00001M7.zip");
  // The number used is the start value plus one, in base 32: 1022 + 1 = 1023 = 31 * 32 + 31,
  // written as VV and padded to five digits.
  EXPECT_EQ(UniqueDeployFileName(folder, "M7.zip", 32 * 32 - 2), folder + "/000VVM7.zip");
  // Five digits of five bits hold 25 bits, so the number after the highest one wraps around to
  // 00000.
  EXPECT_EQ(UniqueDeployFileName(folder, "M7.zip", (1u << 25) - 1), folder + "/00000M7.zip");
  std::ofstream(folder + "/00001M7.zip") << "x";
  EXPECT_EQ(UniqueDeployFileName(folder, "M7.zip", 0), folder + "/00002M7.zip");
  EXPECT_TRUE(std::regex_match(UniqueDeployFileName(folder, "M7.zip"), std::regex(".*/[0-9A-V]{5}M7\\.zip")));
}

TEST_F(DeploymentTest, CorvellSetupPlacesFilesWithExecuteBitsAndReportsProgress) {
  const std::string package = Package("app.zip");
  // The archive has no entry for "data/", so the installer has to create that parent folder itself
  // to place readme.txt.
  MakeZip(package, {{"bin/", "", 040755},
                    {"bin/tool", "#!/bin/sh\necho hi\n", 0100755},
                    {"data/readme.txt", "hello", 0100644},
                    {"top.txt", std::string(5000, 't'), 0100600}});
  // An older, shorter file of the same name is in place beforehand, so the run also covers
  // replacing an existing file.
  std::ofstream(Install() + "/top.txt") << "old";
  TAppDeploymentStatus status = PackageStatus(package);
  TDiskDeployment d(&status, CORVELL_SETUP_PROGRAM);
  Record(d);
  ASSERT_TRUE(d.Install()) << d.ErrorText();
  EXPECT_EQ(d.State(), kStateDone);
  EXPECT_EQ(Read(Install() + "/bin/tool"), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(Read(Install() + "/data/readme.txt"), "hello");
  EXPECT_EQ(Read(Install() + "/top.txt"), std::string(5000, 't'));
  // No temporary file with this suffix may stay beside the replaced one.
  EXPECT_FALSE(fs::exists(Install() + "/top.txt.~new"));
  EXPECT_NE(fs::status(Install() + "/bin/tool").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(Install() + "/data/readme.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
  ASSERT_FALSE(events_.empty());
  // Starts at 1 because each event is compared with the one before it. Equal percents are allowed,
  // a step back is not.
  for (std::size_t i = 1; i < events_.size(); ++i) EXPECT_GE(events_[i].percent, events_[i - 1].percent);
  EXPECT_EQ(events_.back().phase, 2);
  EXPECT_EQ(events_.back().state, 3);
  EXPECT_EQ(events_.back().percent, 100);
}

TEST_F(DeploymentTest, RefusedPackagesWriteNothing) {
  // Each package starts with a harmless entry. If the installer wrote while it was still checking,
  // ok.txt would already have created the target folder, so all names and types must be checked
  // before the first write.
  const std::vector<std::vector<TZipItem>> refused = {
      {{"ok.txt", "x"}, {"../evil", "bad"}},
      {{"ok.txt", "x"}, {"link", "/etc/passwd", 0120777}},
      {{"ok.txt", "x"}, {"/abs", "bad"}}};
  int n = 0;
  for (const auto& items : refused) {
    SCOPED_TRACE(n);
    // The counter moves on here, so the first round uses bad0.zip but the target folder t1. The
    // part after the loop relies on bad0.zip still being there.
    const std::string package = Package("bad" + std::to_string(n++) + ".zip");
    MakeZip(package, items);
    const std::string target = (dir_ / ("t" + std::to_string(n))).string();
    const win::DWORD pid = win::CreateProcess(CORVELL_SETUP_PROGRAM, {package, "/VERYSILENT", "/DIR=" + target});
    ASSERT_NE(pid, 0u);
    int code = -1;
    ASSERT_TRUE(win::WaitForProcess(pid, 60000, code));
    EXPECT_EQ(code, kSetupBadPackage);
    EXPECT_FALSE(fs::exists(target));
    // From the target t1, "../evil" would land in the test folder itself, which is where this
    // looks.
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
  }
  // Through the deployment the refusal is a failed installation.
  const std::string package = Package("bad0.zip");
  TAppDeploymentStatus status = PackageStatus(package);
  TDiskDeployment d(&status, CORVELL_SETUP_PROGRAM);
  EXPECT_FALSE(d.Install());
  EXPECT_EQ(d.State(), kStateFailed);
  // The number in the text is the installer's exit code, the same one the loop above expects as
  // kSetupBadPackage.
  EXPECT_EQ(d.ErrorText(), "安装包[" + package + "]安装失败，退出码：2");
}

TEST_F(DeploymentTest, CorvellSetupArgumentErrorsAndUnreadablePackage) {
  const std::string garbage = Package("garbage.zip");
  std::ofstream(garbage) << "not a zip";
  // The garbage file without a folder gives the argument error and not the package error, so the
  // arguments are judged before the archive is opened. A missing archive and an unreadable one
  // share one code.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, kSetupBadArguments},
      {{garbage}, kSetupBadArguments},
      {{garbage, "/DIR=" + Install()}, kSetupBadPackage},
      {{Package("missing.zip"), "/DIR=" + Install()}, kSetupBadPackage}};
  for (const auto& [args, expected] : cases) {
    const win::DWORD pid = win::CreateProcess(CORVELL_SETUP_PROGRAM, args);
    ASSERT_NE(pid, 0u);
    int code = -1;
    ASSERT_TRUE(win::WaitForProcess(pid, 60000, code));
    EXPECT_EQ(code, expected) << args.size();
  }
}

TEST_F(DeploymentTest, StandInInstallers) {
  const std::string package = Package("p.zip");
  std::ofstream(package) << "package bytes";
  struct Case {
    const char* mode;
    bool ok;
    int anyPercent;  // a percent seen during the waits (-1: only 0)
  };
  // An installer that reports nothing but exits with 0 still counts as a success, since the exit
  // code decides. In the last case it exits with 3, which the error text must repeat.
  for (const Case& c : {Case{"per50", true, 50}, Case{"nothing", true, -1}, Case{"exit3", false, -1}}) {
    SCOPED_TRACE(c.mode);
    events_.clear();
    ::setenv("CORVELL_FAKE_SETUP", c.mode, 1);
    const std::string record = (dir_ / (std::string(c.mode) + ".rec")).string();
    ::setenv("CORVELL_FAKE_SETUP_RECORD", record.c_str(), 1);
    TAppDeploymentStatus status = PackageStatus(package);
    status.md5 = win::AsciiLower(status.md5);  // letter case does not matter
    TDiskDeployment d(&status, CORVELL_FAKE_SETUP_PROGRAM);
    Record(d);
    EXPECT_EQ(d.Install(), c.ok) << d.ErrorText();
    EXPECT_EQ(d.State(), c.ok ? kStateDone : kStateFailed);
    ASSERT_GE(events_.size(), 2u);
    bool sawPercent = false;
    // Leaves out the last event, which carries the outcome. Writing i + 1 < size avoids the
    // unsigned wrap that size - 1 has on an empty vector.
    for (std::size_t i = 0; i + 1 < events_.size(); ++i) {
      EXPECT_EQ(events_[i].state, kStateRunning);
      if (c.anyPercent < 0) {
        EXPECT_EQ(events_[i].percent, 0);
      }
      if (events_[i].percent == c.anyPercent) sawPercent = true;
    }
    if (c.anyPercent >= 0) {
      EXPECT_TRUE(sawPercent);
    }
    // Success ends at 100 even if the installer never reported a percent, and failure ends at 0.
    EXPECT_EQ(events_.back().percent, c.ok ? 100 : 0);
    if (!c.ok) {
      EXPECT_EQ(d.ErrorText(), "安装包[" + package + "]安装失败，退出码：3");
    }
    const std::string args = Read(record);
    // The record holds the working folder, then one argument per line. Matching them as one block
    // with the line ends fixes their order, shows that no further switch such as /FromWLX stands
    // between them, and that the installer runs in the package's folder.
    EXPECT_NE(args.find("cwd=" + (dir_ / "packages").string() + "\n" + package + "\n/VERYSILENT\n/DIR=" + Install() + "\n"),
              std::string::npos)
        << args;
  }
}

TEST_F(DeploymentTest, PackageIsCheckedRightBeforeTheInstallerStarts) {
  const std::string package = Package("p.zip");
  std::ofstream(package) << "package bytes";
  const std::string record = (dir_ / "rec").string();
  ::setenv("CORVELL_FAKE_SETUP_RECORD", record.c_str(), 1);
  // The first round changes the file after its hash was taken. The second hashes the changed file
  // afresh but clears the MD5, so an empty value must lead to refusal and not to a skipped check.
  for (const bool emptyMd5 : {false, true}) {
    TAppDeploymentStatus status = PackageStatus(package);
    if (emptyMd5) {
      status.md5.clear();
    } else {
      // The temporary stream closes at the end of this statement, so the added bytes are on disk
      // before Install hashes the file.
      std::ofstream(package, std::ios::app) << "changed";
    }
    TDiskDeployment d(&status, CORVELL_FAKE_SETUP_PROGRAM);
    EXPECT_FALSE(d.Install());
    EXPECT_EQ(d.State(), kStateFailed);
    EXPECT_EQ(d.ErrorText(), "安装包[" + package + "]Md5校验失败。");
    EXPECT_FALSE(fs::exists(record));
  }
}

TEST_F(DeploymentTest, MissingPackageGivesNoEvent) {
  TAppDeploymentStatus status;
  status.source = 1;
  status.packagePath = Package("missing.zip");
  // The value cannot match a real MD5, yet the expected text is about the missing file: existence
  // is checked before the hash.
  status.md5 = "00";
  TDiskDeployment d(&status, CORVELL_FAKE_SETUP_PROGRAM);
  Record(d);
  EXPECT_FALSE(d.Install());
  EXPECT_EQ(d.ErrorText(), "安装包[" + status.packagePath + "]不存在。");
  EXPECT_EQ(d.State(), kStateFailed);
  EXPECT_TRUE(events_.empty());
}

TEST_F(DeploymentTest, DownloadWithoutUrlFailsWithoutText) {
  TAppDeploymentStatus status;
  status.source = 3;
  TDiskDeployment d(&status);
  Record(d);
  EXPECT_FALSE(d.Download());
  EXPECT_EQ(d.State(), kStateFailed);
  // This failure leaves no text, so a caller has to go by the return value or the state and not by
  // the error text.
  EXPECT_EQ(d.ErrorText(), "");
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().state, 4);
  EXPECT_EQ(events_.back().percent, 0);
}

TEST_F(DeploymentTest, DownloadChecksTheMd5AndStoresUnderTempDeploy) {
  sim::webpeer::TWebPeer peer;
  sim::webpeer::TFileRoute file;
  file.body = std::string(100000, 'p');
  peer.SetFileRoute("/dl/M7.zip", file);
  // The expected hash comes from a reference file with the same bytes, hashed by the same function
  // as the download. The stream is closed before the path is returned, so the content is complete.
  const std::string expected = GetFileMD5([&] {
    const std::string f = Package("ref");
    std::ofstream(f, std::ios::binary) << file.body;
    return f;
  }());
  std::string downloaded;
  {
    TAppDeploymentStatus status;
    status.source = 3;
    status.url = peer.BaseUrl() + "/dl/M7.zip";
    status.md5 = win::AsciiLower(expected);
    TDiskDeployment d(&status);
    Record(d);
    ASSERT_TRUE(d.Download()) << d.ErrorText();
    downloaded = d.DownloadedFile();
    // The install path may contain characters with a meaning in a regular expression, such as a
    // dot. Each is replaced by a backslash and itself before the path goes into the pattern.
    EXPECT_TRUE(std::regex_match(downloaded, std::regex(std::regex_replace(Install(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                                                        "/TempDeploy/[0-9A-V]{5}M7\\.zip")))
        << downloaded;
    EXPECT_EQ(Read(downloaded), file.body);
    EXPECT_EQ(d.State(), kStateDone);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().phase, 1);
    EXPECT_EQ(events_.back().state, 3);
    EXPECT_EQ(events_.back().percent, 100);
  }
  EXPECT_FALSE(fs::exists(downloaded));  // deleted with the deployment

  // A mismatch keeps the file and reports it; debug mode keeps a good download.
  {
    TAppDeploymentStatus status;
    status.source = 3;
    status.url = peer.BaseUrl() + "/dl/M7.zip";
    status.md5 = "0123456789ABCDEF0123456789ABCDEF";
    TDiskDeployment d(&status);
    Record(d);
    EXPECT_FALSE(d.Download());
    EXPECT_EQ(d.State(), kStateFailed);
    // After a mismatch the path is given only in the error text, so a caller cannot take the
    // rejected file for a finished download.
    EXPECT_EQ(d.DownloadedFile(), "");
    EXPECT_EQ(d.ErrorText().rfind("下载文件[" + Install() + "/TempDeploy/", 0), 0u) << d.ErrorText();
    EXPECT_NE(d.ErrorText().find("]Md5校验失败。"), std::string::npos);
    EXPECT_EQ(events_.back().percent, 0);
  }
  brantle::SetDebug(true);
  {
    TAppDeploymentStatus status;
    status.source = 3;
    status.url = peer.BaseUrl() + "/dl/M7.zip";
    status.md5 = expected;
    TDiskDeployment d(&status);
    ASSERT_TRUE(d.Download());
    downloaded = d.DownloadedFile();
  }
  EXPECT_TRUE(fs::exists(downloaded));
  // The peer is a local object and is gone before TearDown runs, so the helper is released here
  // while the server still exists. The second call in TearDown does no harm.
  FreeDownloadHelper();
}

TEST_F(DeploymentTest, DownloadedPackageInstallsThroughTheInstaller) {
  const std::string source = Package("app.zip");
  MakeZip(source, {{"sub/app.txt", "app"}});
  sim::webpeer::TWebPeer peer;
  sim::webpeer::TFileRoute file;
  file.body = Read(source);
  peer.SetFileRoute("/dl/app.zip", file);
  TAppDeploymentStatus status;
  status.source = 3;
  status.url = peer.BaseUrl() + "/dl/app.zip";
  status.md5 = GetFileMD5(source);
  TDiskDeployment d(&status, CORVELL_SETUP_PROGRAM);
  // No packagePath is set: Install takes the file that this same object has just downloaded, so
  // the order of the two calls matters.
  ASSERT_TRUE(d.Download()) << d.ErrorText();
  ASSERT_TRUE(d.Install()) << d.ErrorText();
  EXPECT_EQ(Read(Install() + "/sub/app.txt"), "app");
  FreeDownloadHelper();
}

TEST_F(DeploymentTest, UsbKeyDeploymentPassesFromWlxAndLogsTheFailedStoreStep) {
  const std::string package = Package("p.zip");
  std::ofstream(package) << "package bytes";
  const std::string record = (dir_ / "rec").string();
  ::setenv("CORVELL_FAKE_SETUP_RECORD", record.c_str(), 1);
  brantle::SetQelvarDeviceForTests(true);
  TAppDeploymentStatus status = PackageStatus(package);
  TWLXDeployment d(&status, CORVELL_FAKE_SETUP_PROGRAM);
  Record(d);
  const bool ok = d.Install();
  // The flag is process-wide and TearDown does not reset it, so it goes back right after Install,
  // before the results are checked.
  brantle::SetQelvarDeviceForTests(false);
  EXPECT_TRUE(ok) << d.ErrorText();
  EXPECT_NE(Read(record).find("/FromWLX\n"), std::string::npos);
  // The store does not exist here: the store step fails, the installation still counts.
  EXPECT_EQ(d.Phase(), kPhaseStore);
  // Install returned true although the state says failed: for this deployment the two can differ,
  // and the state describes the last step.
  EXPECT_EQ(d.State(), kStateFailed);
  EXPECT_EQ(events_.back().phase, 3);
  std::string version, md5, path;
  GetPackageFromWLX("P1", version, md5, path);
  EXPECT_EQ(path, "");
}

}  // namespace
}  // namespace corvell
