// Deployment on demand: the flow of an installation (application centre, confirmation,
// download or pre-downloaded package, the real installer, loading the new sub-application),
// its messages, the progress texts on the splash and the program's export.
#include <zip.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "appcentre/peer.h"
#include "brantle/frame.h"
#include "brantle/installpath.h"
#include "brantle/msgbox.h"
#include "brantle/splash.h"
#include "deploy/appcenter.h"
#include "deploy/appdeployment.h"
#include "deploy/downloadhelper.h"
#include "deploy/performdeployment.h"
#include "hosting/mainframeservices.h"
#include "hosting_fixture.h"
#include "startup/fileutil.h"
#include "win/ini.h"
#include "win/text.h"

namespace corvell::testing {
namespace {

namespace fs = std::filesystem;
using sim::appcentre::TAnswerKind;
using sim::appcentre::TAppAnswer;
using sim::appcentre::TAppCentrePeer;

// The same text as "desc" in the list below. The expected messages and splash texts spell it out
// again, so a change here has to be made in the list and in those texts too.
constexpr const char* kName = "申报应用";
// The one listed application. Its "url", "ver" and "md5" are unusable on purpose of the flow: a
// download can only work with the address and md5 of the centre's answer. "CENTER1" is the key
// under which the tests set that answer, and also the file name of a pre-downloaded package.
const char* const kList = R"({"appUrls":[
  {"id":"P01","appcode":"A1","desc":"申报应用","url":"old","ver":"0","md5":"x","AppCenterID":"CENTER1"}]})";

// Records message boxes in place of showing them. Confirmations go to questions and the other
// kinds to infos, so a test can tell "asked" from "told".
class TBoxes : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind kind, const std::string& text, const std::string&) override {
    (kind == brantle::TMsgBoxKind::Confirmation ? questions : infos).push_back(text);
    // The preset answer counts for confirmations alone; other boxes return true whatever answer
    // holds.
    return kind == brantle::TMsgBoxKind::Confirmation ? answer : true;
  }
  std::vector<std::string> questions, infos;
  bool answer = true;
};

// Records the splash texts in order, with the thread that delivered each one.
class TSplash : public brantle::ISplashPresenter {
 public:
  void ShowStatus(const std::string& text) override {
    texts.push_back(text);
    threads.push_back(std::this_thread::get_id());
  }
  // The close is kept as a marker among the texts, so a test can check that it came last. It adds
  // no thread id, so the two vectors match by index only up to the first close.
  void Close() override { texts.push_back("<close>"); }
  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;
};

// A zip archive of the entries.
void MakeZip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // A failed ASSERT leaves this helper only, not the calling test. The macro also needs a function
  // returning void, which is why the helper hands nothing back.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, body] : entries) {
    // With 0 as the last argument libzip neither copies nor frees the buffer. The bodies must
    // therefore live until zip_close, which they do, because entries outlives the call.
    zip_source_t* source = zip_source_buffer(zip, body.data(), body.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
  }
  // libzip writes the archive on closing, so this result tells whether the file exists with its
  // entries.
  ASSERT_EQ(zip_close(zip), 0);
}

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the test.
std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a private installation with one listed application, local peers for the centre
// and the download, and recorders for boxes and splash. A test calls Offer to make the centre name
// a package, runs the deployment, then compares boxes, splash texts, request counts and the cached
// state.
class DeployFlowTest : public HostingTest {
 protected:
  // The base set-up comes first because the paths below build on dir_. The caches are dropped
  // before the list and the configuration are written, so that the test works from its own files
  // and not from those of the test before.
  void SetUp() override {
    HostingTest::SetUp();
    FreeDeploymentStatusCache();
    FreeAppUrlsHelper();
    FreeAppUrlCenterHelper();
    win::SetCommonRoot((dir_ / "common").string());
    SetDeploymentInstaller(CORVELL_SETUP_PROGRAM);
    boxes_ = std::make_shared<TBoxes>();
    // Setting a presenter returns the previous one; it is kept so that TearDown can put it back.
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    splash_ = std::make_shared<TSplash>();
    oldSplash_ = brantle::SetSplashPresenter(splash_);
    Write("AppComs/YYZX/AppUrls.json", kList);
    auto& company = brantle::GetCompanyInfoVO();
    company.setStringParameter("XZQHDM", "44");
    company.setStringParameter("QYSBH", "91440300MA5TEST01X");
    // Both centre addresses lead to the same local peer, and CAFile names that peer's certificate
    // file.
    WriteSysConfig("[SysCofig]\nCAFile=" + centre_.CaFile() + "\nAppCenterURL=" + centre_.UrlTemplate() +
                   "\nAppCenterURL2=" + centre_.UrlTemplate() + "\n");
    fs::create_directories(dir_ / "packages");
  }
  // Undoes SetUp. The splash is closed while the recorder is still in place, so the close does not
  // reach the presenter restored after it. The base class goes last, as its counterpart went
  // first.
  void TearDown() override {
    brantle::CloseSplash();
    brantle::SetSplashPresenter(oldSplash_);
    brantle::SetMsgBoxPresenter(oldBoxes_);
    SetDeploymentInstaller("");
    FreeDownloadHelper();
    FreeDeploymentStatusCache();
    FreeAppUrlsHelper();
    FreeAppUrlCenterHelper();
    // A plain pointer to a record that the list of sub-applications owns; it is cleared so that it
    // does not outlive that record.
    brantle::FrameTables().gsMicroPortalInfo = nullptr;
    win::SetCommonRoot("");
    HostingTest::TearDown();
  }
  // Writes relative to the test's directory, creates the folders on the way and replaces an
  // existing file.
  void Write(const std::string& relative, const std::string& bytes) const {
    const fs::path p = dir_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  void WriteSysConfig(const std::string& text) const { Write("SysConfig.ini", text); }
  // The package of sub-application "A1": its enciphered descriptor and a file.
  std::string Package() const {
    const std::string file = (dir_ / "packages" / "A1.zip").string();
    // Entry names are relative to the installation's root: "Apps/A1/readme.txt" ends up as that
    // path below dir_. The descriptor is enciphered with the key for configuration files, as the
    // loader expects.
    MakeZip(file, {{"AppComs/Main/A1.app", brantle::GetEncryptCfgMemToMem(Descriptor("A1"), brantle::ConfigFileKey())},
                   {"Apps/A1/readme.txt", "A1"}});
    return file;
  }
  // The centre names the package at the web peer's address.
  void Offer(const std::string& package, const std::string& md5 = {}) {
    sim::webpeer::TFileRoute route;
    // The bytes are read now; a later change to the package file would not reach the download.
    route.body = ReadFile(package);
    web_.SetFileRoute("/dl/A1.zip", route);
    TAppAnswer answer;
    answer.appUrl = web_.BaseUrl() + "/dl/A1.zip";
    answer.appVersion = "2.0";
    // Without an explicit md5 the package's real one is offered, so the downloaded file matches
    // the centre's answer.
    answer.md5Code = md5.empty() ? GetFileMD5(package) : md5;
    centre_.SetAnswer("CENTER1", answer);
  }
  static std::uint8_t State(const char* code) { return GetDeploymentStatusCache().GetStatus(code).state; }
  // The splash texts that start with the prefix, in order.
  std::vector<std::string> Texts(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& t : splash_->texts)
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }

  // The peers are built before SetUp runs, which needs the centre's address, and live until after
  // TearDown.
  TAppCentrePeer centre_;
  sim::webpeer::TWebPeer web_;
  std::shared_ptr<TBoxes> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  std::shared_ptr<TSplash> splash_;
  std::shared_ptr<brantle::ISplashPresenter> oldSplash_;
};

// An unlisted code is neither deployable nor worth a message, and a null code is answered like it.
// Once a record for it is registered, the same code counts as present.
TEST_F(DeployFlowTest, CodesThatAreNotListedOrAlreadyThere) {
  EXPECT_FALSE(NeedAppTobeInstalled("ZZ"));
  EXPECT_FALSE(PerformDeployment("ZZ"));
  EXPECT_FALSE(NeedAppTobeInstalled(nullptr));
  EXPECT_TRUE(boxes_->infos.empty());
  EXPECT_TRUE(boxes_->questions.empty());
  // Registered since the first question: present now.
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "ZZ";
  // The record list and the code list run in parallel, so both get their entry at the same
  // position.
  brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
  brantle::FrameTables().gsSubInfoIndexs.push_back("ZZ");
  // Lower case on purpose: the code is found without regard to case, and the earlier "not there"
  // answer does not stick.
  EXPECT_TRUE(PerformDeployment("zz"));
  EXPECT_EQ(State("ZZ"), kDeployPresent);
  // Neither the unlisted nor the registered code made the portal ask the centre.
  EXPECT_EQ(centre_.RequestCount(), 0);
  EXPECT_TRUE(NeedAppTobeInstalled("A1"));
}

// The question comes after the centre's answer but before the download. A "no" leaves the package
// unrequested and the state at kDeployToInstall, so the application can still be installed later.
TEST_F(DeployFlowTest, DownloadQuestionDeclinedInstallsNothing) {
  Offer(Package());
  boxes_->answer = false;
  EXPECT_FALSE(PerformDeployment("A1"));
  ASSERT_EQ(boxes_->questions.size(), 1u);
  EXPECT_EQ(boxes_->questions[0], "您确定要下载并安装「申报应用」吗？");
  EXPECT_EQ(web_.RequestCount("/dl/A1.zip"), 0);
  EXPECT_EQ(State("A1"), kDeployToInstall);
  EXPECT_EQ(brantle::GetpSubAppInfo("A1"), nullptr);
}

// Both failures happen while the centre's data is refreshed, so the user is told but never asked.
// The second attempt shows the new answer's message, which proves that the first failure is not
// remembered.
TEST_F(DeployFlowTest, RefreshFailures) {
  TAppAnswer empty;
  // An answer without an address gets the portal's general text, built around the application's
  // name.
  empty.kind = TAnswerKind::EmptyUrl;
  centre_.SetAnswer("CENTER1", empty);
  EXPECT_FALSE(PerformDeployment("A1"));
  ASSERT_EQ(boxes_->infos.size(), 1u);
  EXPECT_EQ(boxes_->infos[0], "获取应用中心「申报应用」相关信息失败，请重试或联系服务提供商。");
  TAppAnswer refused;
  // A refusal by the centre is shown in the centre's own words, without any text around them.
  refused.kind = TAnswerKind::HeadError;
  refused.code = "2";
  refused.msg = "应用已下架";
  centre_.SetAnswer("CENTER1", refused);
  EXPECT_FALSE(PerformDeployment("A1"));
  EXPECT_EQ(boxes_->infos.back(), "应用已下架");
  EXPECT_TRUE(boxes_->questions.empty());
  EXPECT_EQ(State("A1"), kDeployToInstall);
}

TEST_F(DeployFlowTest, ClosedDownloadPortWithoutQuestion) {
  // No question when the micro portal's "NeedDownloadTip" says so.
  auto micro = std::make_unique<brantle::TSubAppInfo>();
  micro->SubAppCode = "MP";
  micro->RootPath = "Apps\\MP\\";
  // BaseAppPath, RootPath and SysConfigFile together lead to the Apps/MP/SysConfig.ini written
  // below.
  micro->TagVO.setStringParameter("BaseAppPath", dir_.string() + "/");
  micro->SysConfigFile = "SysConfig.ini";
  // Taken before the move. Moving the unique_ptr hands over ownership but leaves the record where
  // it is, so the pointer stays good while the list holds it.
  brantle::FrameTables().gsMicroPortalInfo = micro.get();
  brantle::FrameTables().gsSubAppInfoList.push_back(std::move(micro));
  brantle::FrameTables().gsSubInfoIndexs.push_back("MP");
  Write("Apps/MP/SysConfig.ini", "[individuation]\nNeedDownloadTip=0\n");

  // The peer is only started to learn a port number. It is gone at the end of the block, so the
  // download finds nobody listening there.
  int closedPort = 0;
  {
    sim::webpeer::TWebPeer gone;
    closedPort = gone.Port();
  }
  TAppAnswer answer;
  answer.appUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/dl/A1.zip";
  // Well formed, but it plays no part: the connection fails before there is a file to compare.
  answer.md5Code = "0123456789ABCDEF0123456789ABCDEF";
  centre_.SetAnswer("CENTER1", answer);
  EXPECT_FALSE(PerformDeployment("A1"));
  EXPECT_TRUE(boxes_->questions.empty());
  ASSERT_EQ(boxes_->infos.size(), 1u);
  EXPECT_EQ(boxes_->infos[0], "下载「申报应用」失败：下载失败[无法连接[12029]]");
  // The splash has to close after a failure too, or it would stay in front of the user.
  EXPECT_EQ(splash_->texts.back(), "<close>");
  EXPECT_EQ(State("A1"), kDeployToInstall);
}

TEST_F(DeployFlowTest, InstallerRefusingThePackage) {
  // A package the installer refuses (an entry outside the target folder): it exits nonzero.
  const std::string bad = (dir_ / "packages" / "bad.zip").string();
  MakeZip(bad, {{"../outside.txt", "x"}});
  // The md5 is taken from the bad package itself, so the download passes and the failure comes
  // from the installer.
  Offer(bad);
  EXPECT_FALSE(PerformDeployment("A1"));
  ASSERT_EQ(boxes_->infos.size(), 1u);
  // rfind with position 0 is a "starts with" test. Only the start is compared, as the rest carries
  // the reason of the failure.
  EXPECT_EQ(boxes_->infos[0].rfind("安装「申报应用」失败：", 0), 0u) << boxes_->infos[0];
  EXPECT_EQ(State("A1"), kDeployToInstall);
  EXPECT_FALSE(fs::exists(dir_ / "outside.txt"));
  EXPECT_EQ(splash_->texts.back(), "<close>");
}

// The whole way once: question, download, installation, loading, and a second call that has
// nothing left to do.
TEST_F(DeployFlowTest, DownloadInstallAndLoadWithProgressOnTheSplash) {
  const std::string package = Package();
  Offer(package);
  EXPECT_TRUE(NeedAppTobeInstalled("A1"));
  // On failure the last message box text is printed, since it usually names the step that went
  // wrong.
  ASSERT_TRUE(PerformDeployment("A1")) << (boxes_->infos.empty() ? "" : boxes_->infos.back());
  EXPECT_EQ(boxes_->questions.size(), 1u);
  EXPECT_TRUE(boxes_->infos.empty());
  EXPECT_EQ(web_.RequestCount("/dl/A1.zip") > 0, true);
  // Installed into the installation and loaded into the running portal.
  EXPECT_EQ(ReadFile((dir_ / "Apps/A1/readme.txt").string()), "A1");
  ASSERT_NE(brantle::GetpSubAppInfo("A1"), nullptr);
  EXPECT_EQ(State("A1"), kDeployPresent);
  EXPECT_FALSE(NeedAppTobeInstalled("A1"));
  // Download texts, then installation texts, each only when it changed; the splash closes.
  const auto downloads = Texts("正在下载「申报应用」 ");
  const auto installs = Texts("正在安装「申报应用」 ");
  ASSERT_FALSE(downloads.empty());
  ASSERT_FALSE(installs.empty());
  EXPECT_EQ(installs.back(), "正在安装「申报应用」 100%");
  // Finds the last download text and the first installation text. With downloads at 0 and 1 and
  // installations at 2 and 3, lastDownload ends at 1 and firstInstall at 2, so the order holds.
  // The starting values would mislead if a kind were absent, which the two assertions above rule
  // out.
  std::size_t lastDownload = 0, firstInstall = splash_->texts.size();
  for (std::size_t i = 0; i < splash_->texts.size(); ++i) {
    if (splash_->texts[i].rfind("正在下载", 0) == 0) lastDownload = i;
    if (splash_->texts[i].rfind("正在安装", 0) == 0) firstInstall = std::min(firstInstall, i);
    if (i > 0) EXPECT_NE(splash_->texts[i], splash_->texts[i - 1]);
  }
  EXPECT_LT(lastDownload, firstInstall);
  EXPECT_EQ(Texts("正在初始化「申报应用」").size(), 1u);
  EXPECT_EQ(splash_->texts.back(), "<close>");
  // The splash may only be touched on the GUI thread, here the test's own.
  for (std::thread::id id : splash_->threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A second open finds it present and installs nothing.
  const int requests = web_.RequestCount("/dl/A1.zip");
  EXPECT_TRUE(PerformDeployment("A1"));
  // Compared with the count taken just before, not with 1, because one download may need several
  // requests.
  EXPECT_EQ(web_.RequestCount("/dl/A1.zip"), requests);
  EXPECT_EQ(boxes_->questions.size(), 1u);
}

// The least a view host can be: a nonzero handle, no widget, and nothing to show or free.
class TViewHost : public IFrmViewHost {
 public:
  win::HWND Handle() override { return 77; }
  QWidget* Widget() override { return nullptr; }
  void ShowHost() override {}
  void FreeChildForms() override {}
};

// A listed application with a view module: the admission deploys it, and the switch then
// shows its main view through its own module.
TEST_F(DeployFlowTest, AdmissionDeploysAndTheSwitchShowsTheNewApplication) {
  // The test's view module writes its calls to the file named by VIEWMODULE_LOG; that file is the
  // proof below that the view was really shown.
  const std::string log = (dir_ / "calls.log").string();
  ::setenv("VIEWMODULE_LOG", log.c_str(), 1);
  TViewHost host;
  // The provider refers to a local object, so it must be removed again before the test ends.
  SetFrmViewProvider([&host](bool) { return &host; });
  // Names the exports for start, show and free, and the two files which the package brings in
  // Apps/A1.
  const std::string mainView =
      "<MAINVIEW><MODULECODE>A1001</MODULECODE><EXPORTNAMEINIT>InitSubApp</EXPORTNAMEINIT>"
      "<EXPORTNAMESHOW>ShowView</EXPORTNAMESHOW><EXPORTNAMEFREE>FreeView</EXPORTNAMEFREE></MAINVIEW>\n"
      "<FUNCONFIG>func.cfg</FUNCONFIG><MENUCONFIG>menu.cfg</MENUCONFIG>\n";
  const auto enciphered = [](const std::string& plain) {
    return brantle::GetEncryptCfgMemToMem(plain, brantle::ConfigFileKey());
  };
  const std::string package = (dir_ / "packages" / "A1.zip").string();
  // Everything the application needs comes in the package. Its library is a copy of the test's
  // view module, under the name that the descriptor gives for the code A1.
  MakeZip(package,
          {{"AppComs/Main/A1.app", enciphered(Descriptor("A1", mainView))},
           {"Apps/A1/func.cfg", enciphered("<FUNCTIONS><FUNCTION><CODE>A1-01</CODE><DISPLAY>F</DISPLAY></FUNCTION></FUNCTIONS>")},
           {"Apps/A1/menu.cfg", enciphered("<MENU><POSTTION><CODE>A1-01</CODE><LEVEL>1</LEVEL></POSTTION></MENU>")},
           {"Apps/A1/libA1.so", ReadFile(VIEW_TEST_MODULE)}});
  Offer(package);
  // The admission check itself runs the deployment, so a true result means that A1 is already
  // installed and loaded.
  ASSERT_TRUE(CheckSubAppCanLoad("A1")) << (boxes_->infos.empty() ? "" : boxes_->infos.back());
  EXPECT_EQ(State("A1"), kDeployPresent);
  bool canSelect = false;
  c_->SwitchSubApp("A1", canSelect, true);
  EXPECT_TRUE(canSelect);
  EXPECT_EQ(HostState().gsCurSubAppCode, "A1");
  EXPECT_NE(ReadFile(log).find("ShowView|"), std::string::npos) << ReadFile(log);
  // Opened again: nothing more is fetched or asked.
  const int requests = web_.RequestCount("/dl/A1.zip");
  EXPECT_TRUE(CheckSubAppCanLoad("A1"));
  EXPECT_EQ(web_.RequestCount("/dl/A1.zip"), requests);
  EXPECT_EQ(boxes_->questions.size(), 1u);
  // The container goes first, while the host still exists, and only then the provider that returns
  // it.
  FreeAppContainer();
  SetFrmViewProvider({});
  ::unsetenv("VIEWMODULE_LOG");
}

TEST_F(DeployFlowTest, PreDownloadedPackageIsInstalledWithoutADownload) {
  const std::string package = Package();
  fs::create_directories(dir_ / "pre");
  // The file is found by its centre id, "CENTER1", not by the application's code "A1".
  fs::copy_file(package, dir_ / "pre" / "CENTER1.zip");
  ASSERT_TRUE(win::WritePrivateProfileString("46920300080000", "DownloadDir", (dir_ / "pre").string(),
                                             brantle::GetInstallPathFile()));
  // The download would work as well, so zero requests show that the local file was preferred. The
  // centre's answer is still needed for the md5 to compare with.
  Offer(package);
  ASSERT_TRUE(PerformDeployment("A1")) << (boxes_->infos.empty() ? "" : boxes_->infos.back());
  EXPECT_EQ(web_.RequestCount("/dl/A1.zip"), 0);
  EXPECT_TRUE(boxes_->questions.empty());  // nothing to download, nothing to ask
  const TAppDeploymentStatus& s = GetDeploymentStatusCache().GetStatus("A1");
  EXPECT_EQ(s.source, kSourcePreDownloaded);
  // The centre offers version "2.0", but it is not recorded for a package taken from the folder.
  EXPECT_EQ(s.version, "");
  EXPECT_NE(brantle::GetpSubAppInfo("A1"), nullptr);
}

// The file has the right name but not the md5 the centre gives, so it is passed over and the
// download runs. It is not even an archive, so using it would fail the installation.
TEST_F(DeployFlowTest, PreDownloadedPackageWithAnotherMd5IsIgnored) {
  const std::string package = Package();
  Write("pre/CENTER1.zip", "an older package");
  ASSERT_TRUE(win::WritePrivateProfileString("46920300080000", "DownloadDir", (dir_ / "pre").string(),
                                             brantle::GetInstallPathFile()));
  Offer(package);
  ASSERT_TRUE(PerformDeployment("A1")) << (boxes_->infos.empty() ? "" : boxes_->infos.back());
  EXPECT_GT(web_.RequestCount("/dl/A1.zip"), 0);
  EXPECT_EQ(GetDeploymentStatusCache().GetStatus("A1").source, kSourceAppCenter);
}

// Download and installation show a percentage, the store phase shows the device's display name
// instead. Started and failed states, and no phase at all, give an empty text.
TEST_F(DeployFlowTest, ProgressTexts) {
  WriteSysConfig("[SysCofig]\nQelvarDisplayName=钥匙\n");
  TDeploymentProcess p(kName);
  struct Case {
    int phase, state, percent;
    const char* text;
  } cases[] = {
      {kPhaseDownload, kStateRunning, 40, "正在下载「申报应用」 40%"},
      {kPhaseInstall, kStateDone, 100, "正在安装「申报应用」 100%"},
      {kPhaseStore, kStateRunning, 0, "正往钥匙添加「申报应用」"},
      {kPhaseDownload, kStateStarted, 0, ""},
      {kPhaseInstall, kStateFailed, 0, ""},
      {kPhaseNone, kStateRunning, 5, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(p.ProgressText(k.phase, k.state, k.percent), k.text) << k.text;
  // The same object now gives the default name, so the display name is read for each text and not
  // kept from the start.
  WriteSysConfig("");
  EXPECT_EQ(p.ProgressText(kPhaseStore, kStateDone, 0), "正往安全U盾添加「申报应用」");
}

// A text is shown only if it differs from the last one, and an empty text resets that memory. So
// 10% twice is shown once, but 10% after the empty text is shown again, which makes two.
TEST_F(DeployFlowTest, ProgressShowsChangesOnlyAndWorkerTextsOnTheGuiThread) {
  TDeploymentProcess p("App");
  p.HandleProgress(kPhaseDownload, kStateRunning, 10);
  p.HandleProgress(kPhaseDownload, kStateRunning, 10);
  p.HandleProgress(kPhaseDownload, kStateStarted, 0);  // no text: nothing shown
  EXPECT_EQ(splash_->texts, std::vector<std::string>{"正在下载「App」 10%"});
  EXPECT_EQ(p.LastText(), "");
  p.HandleProgress(kPhaseDownload, kStateRunning, 10);
  EXPECT_EQ(splash_->texts.size(), 2u);

  // The same text in another letter case is not shown again.
  WriteSysConfig("[SysCofig]\nQelvarDisplayName=Key\n");
  splash_->texts.clear();
  p.HandleProgress(kPhaseStore, kStateRunning, 0);
  WriteSysConfig("[SysCofig]\nQelvarDisplayName=KEY\n");
  p.HandleProgress(kPhaseStore, kStateRunning, 0);
  // The first spelling stays on the splash; "KEY" counts as no change.
  EXPECT_EQ(splash_->texts, std::vector<std::string>{"正往Key添加「App」"});

  // From a worker thread: shown once the GUI thread serves its queue.
  splash_->texts.clear();
  splash_->threads.clear();
  // The worker is joined before any event is processed, so HandleProgress must queue the text and
  // return. If it waited for the GUI thread, the join would never end.
  std::thread worker([&p] { p.HandleProgress(kPhaseDownload, kStateRunning, 70); });
  worker.join();
  // The limit keeps a lost event from hanging the test; normally the loop ends with the first
  // text.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (splash_->texts.empty() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(splash_->texts, std::vector<std::string>{"正在下载「App」 70%"});
  EXPECT_EQ(splash_->threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace corvell::testing
