// Deployment statuses: what the first question about a code finds (installed, listed, not
// installable), the cache, the application centre's refresh, the USB key's store and the
// pre-download folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "appcentre/peer.h"
#include "brantle/frame.h"
#include "brantle/installpath.h"
#include "deploy/appdeployment.h"
#include "deploy_fixture.h"
#include "startup/fileutil.h"
#include "win/ini.h"
#include "win/text.h"

namespace corvell::deploy_test {
namespace {

using sim::appcentre::TAnswerKind;
using sim::appcentre::TAppAnswer;
using sim::appcentre::TAppCentrePeer;

// A1 is complete, so its status can be filled from the list alone. EM is listed with an empty id,
// which must not be enough to make it installable.
const char* const kList = R"({"appUrls":[
  {"id":"P01","appcode":"A1","desc":"申报应用","url":"https://x.invalid/a1.zip","ver":"1.0","md5":"x","AppCenterID":"CENTER1"},
  {"id":"","appcode":"EM","desc":"No id","AppCenterID":"CENTER2"}]})";

class AppDeploymentTest : public DeployTest {
 protected:
  // The status cache is process-wide and would otherwise still hold answers from the previous
  // test's list. The common root is moved below the test folder, so what is written there
  // disappears with that folder.
  void SetUp() override {
    DeployTest::SetUp();
    FreeDeploymentStatusCache();
    win::SetCommonRoot((Dir() / "common").string());
    WriteList(kList);
    auto& company = brantle::GetCompanyInfoVO();
    company.setStringParameter("XZQHDM", "44");
    company.setStringParameter("QYSBH", "91440300MA5TEST01X");
  }
  // The USB key switch and the common root are process-wide as well and would change the results
  // of later tests if left set.
  void TearDown() override {
    brantle::SetQelvarDeviceForTests(false);
    FreeDeploymentStatusCache();
    win::SetCommonRoot("");
    DeployTest::TearDown();
  }
  // Adds the code and the record at the same position of the two tables, so they have to be
  // extended together. The list takes ownership of the record.
  void AddRecord(const std::string& code, const std::string& product) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->ProductCode = product;
    auto& t = brantle::FrameTables();
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }
  void Configure(const TAppCentrePeer& peer) const {
    WriteSysConfig("[SysCofig]\nCAFile=" + peer.CaFile() + "\nAppCenterURL=" + peer.UrlTemplate() +
                   "\nAppCenterURL2=" + peer.UrlTemplate() + "\n");
  }
  // The pre-download folder of the install-path file, holding a file of those bytes.
  std::string PreDownload(const std::string& name, const std::string& bytes) const {
    const auto folder = Dir() / "pre";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before a caller computes the file's MD5.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    EXPECT_TRUE(win::WritePrivateProfileString("46920300080000", "DownloadDir", folder.string(),
                                               brantle::GetInstallPathFile()));
    return (folder / name).string();
  }
};

TEST_F(AppDeploymentTest, FirstQuestionFindsInstalledListedOrNothing) {
  AddRecord("M7", "PM7");
  TDeploymentStatusCache& cache = GetDeploymentStatusCache();
  // The record is "M7" but the question says "m7": it is found ignoring case, and the status keeps
  // the spelling of the question.
  const TAppDeploymentStatus& installed = cache.GetStatus("m7");
  EXPECT_EQ(installed.appCode, "m7");
  EXPECT_EQ(installed.state, kDeployPresent);
  EXPECT_EQ(installed.productCode, "PM7");

  // This reference is held while further codes are added and is compared by address later, so the
  // cache must not move its entries when it grows.
  const TAppDeploymentStatus& listed = cache.GetStatus("a1");
  EXPECT_EQ(listed.state, kDeployToInstall);
  EXPECT_EQ(listed.source, kSourceAppCenter);
  EXPECT_EQ(listed.productCode, "P01");
  EXPECT_EQ(listed.version, "1.0");
  EXPECT_EQ(listed.url, "https://x.invalid/a1.zip");
  ASSERT_TRUE(listed.entry);
  EXPECT_EQ(listed.entry->Get_desc(), "申报应用");
  EXPECT_TRUE(listed.packagePath.empty());

  // A code listed with an empty id, an unlisted code and an empty code all end in the same state.
  for (const char* code : {"EM", "ZZ", ""}) {
    const TAppDeploymentStatus& none = cache.GetStatus(code);
    EXPECT_EQ(none.state, kDeployNotInstallable) << code;
    EXPECT_EQ(none.source, kSourceNone) << code;
  }
  // Two codes found and three not found make five: negative answers are cached too.
  EXPECT_EQ(cache.Count(), 5);
  // Later questions answer from the cache (any case), without reading the list again.
  std::filesystem::remove(Dir() / "AppComs/YYZX/AppUrls.json");
  // With the file removed and the loader dropped, any new read would find no list, so a correct
  // answer now can only come from the cache.
  FreeAppUrlsHelper();
  EXPECT_EQ(&cache.GetStatus("A1"), &listed);
  EXPECT_EQ(cache.GetStatus("A1").state, kDeployToInstall);
  EXPECT_EQ(cache.Count(), 5);
  // The base class's refresh changes nothing.
  TDeploymentStatusCache plain;
  std::string error = "kept";
  TAppDeploymentStatus& s = plain.GetStatus("A1");
  EXPECT_EQ(s.state, kDeployNotInstallable);  // the list is gone now
  // The object here is of the base type itself: its refresh reports success without touching the
  // error text. The shared cache used in the next tests asks the application centre instead.
  EXPECT_TRUE(plain.Refresh(s, error));
  EXPECT_EQ(error, "kept");
}

TEST_F(AppDeploymentTest, UsbKeyStoreWithoutThePackageKeepsTheDownload) {
  // Pretends that the key is plugged in. Its store holds no package for A1, so the status must
  // equal the one given without a key.
  brantle::SetQelvarDeviceForTests(true);
  const TAppDeploymentStatus& s = GetDeploymentStatusCache().GetStatus("A1");
  EXPECT_EQ(s.state, kDeployToInstall);
  EXPECT_EQ(s.source, kSourceAppCenter);
  EXPECT_TRUE(s.packagePath.empty());
}

TEST_F(AppDeploymentTest, RefreshTakesTheCentresPackageOrItsError) {
  TAppCentrePeer peer;
  Configure(peer);
  TAppAnswer answer;
  answer.appUrl = "https://downloads.invalid/a1-2.zip";
  answer.appVersion = "2.0";
  answer.md5Code = "0123456789ABCDEF0123456789ABCDEF";
  peer.SetAnswer("CENTER1", answer);
  TDeploymentStatusCache& cache = GetDeploymentStatusCache();
  // A reference into the cache, which Refresh changes in place. It starts with version 1.0 and the
  // list's address, and both must give way to the centre's values.
  TAppDeploymentStatus& s = cache.GetStatus("A1");
  std::string error;
  ASSERT_TRUE(cache.Refresh(s, error)) << error;
  EXPECT_EQ(s.url, "https://downloads.invalid/a1-2.zip");
  EXPECT_EQ(s.version, "2.0");
  EXPECT_EQ(s.md5, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(s.source, kSourceAppCenter);
  EXPECT_EQ(s.productCode, "P01");

  // A failing centre: its message, or "" when it named none.
  FreeAppUrlCenterHelper();
  TAppAnswer refused;
  refused.kind = TAnswerKind::HeadError;
  refused.code = "2";
  refused.msg = "应用已下架";
  peer.SetAnswer("CENTER1", refused);
  EXPECT_FALSE(cache.Refresh(s, error));
  EXPECT_EQ(error, "应用已下架");
  FreeAppUrlCenterHelper();
  TAppAnswer empty;
  empty.kind = TAnswerKind::EmptyUrl;
  peer.SetAnswer("CENTER1", empty);
  // Set beforehand so that the empty result is seen to be written by Refresh. An answer without an
  // address sets no LastError, and the helper is new, so there is no older text to report.
  error = "x";
  EXPECT_FALSE(cache.Refresh(s, error));
  EXPECT_EQ(error, "");
}

TEST_F(AppDeploymentTest, PreDownloadedPackageWithTheCentresMd5ReplacesTheDownload) {
  // The file is named after the centre id and not after the product id or the code.
  const std::string file = PreDownload("CENTER1.zip", "package bytes");
  const std::string md5 = GetFileMD5(file);
  TAppCentrePeer peer;
  Configure(peer);
  TAppAnswer answer;
  answer.appUrl = "https://downloads.invalid/dl/a1-2.ZIP";
  answer.appVersion = "2.0";
  answer.md5Code = md5;
  peer.SetAnswer("CENTER1", answer);
  // The extension comes from the address: ".ZIP" names "CENTER1.ZIP", found in any case.
  TDeploymentStatusCache& cache = GetDeploymentStatusCache();
  TAppDeploymentStatus& s = cache.GetStatus("A1");
  std::string error;
  ASSERT_TRUE(cache.Refresh(s, error)) << error;
  EXPECT_EQ(s.source, kSourcePreDownloaded);
  // The version belongs to the download, so it is emptied when the local file takes its place,
  // although the centre did answer 2.0.
  EXPECT_EQ(s.version, "");
  EXPECT_EQ(std::filesystem::path(s.packagePath), std::filesystem::path(file));

  // Another MD5 leaves the download.
  FreeAppUrlCenterHelper();
  answer.md5Code = "0123456789ABCDEF0123456789ABCDEF";
  peer.SetAnswer("CENTER1", answer);
  ASSERT_TRUE(cache.Refresh(s, error)) << error;
  // The same status was pre-downloaded a moment ago, so Refresh has to reset the source, bring
  // back the version and empty the package path, not merely leave them alone.
  EXPECT_EQ(s.source, kSourceAppCenter);
  EXPECT_EQ(s.version, "2.0");
  EXPECT_TRUE(s.packagePath.empty());
}

TEST_F(AppDeploymentTest, PreDownloadLookup) {
  std::string file;
  // No install-path file, then one without the folder.
  EXPECT_FALSE(FindPreDownloadedPackage("https://h/p.zip", "C1", "", file));
  // The install-path file now exists, but the folder is set in a section that the lookup does not
  // read.
  ASSERT_TRUE(win::WritePrivateProfileString("Other", "DownloadDir", "/nowhere", brantle::GetInstallPathFile()));
  EXPECT_FALSE(FindPreDownloadedPackage("https://h/p.zip", "C1", "", file));
  const std::string plain = PreDownload("C1", "bytes");
  const std::string zipped = PreDownload("C1.zip", "zip bytes");
  // The name looked for is the centre id plus the extension of the address. The dot in "dir.v2"
  // belongs to a folder, so that address names plain "C1". An address ending in ".zip" is compared
  // with "C1.zip" only, so the MD5 of "C1" finds nothing. The MD5 may be in either letter case,
  // and backslashes also separate folders.
  struct Case {
    const char* url;
    std::string md5;
    std::string found;
  } cases[] = {
      {"https://h/dir/p.zip", GetFileMD5(zipped), zipped},
      {"https://h/dir/p.zip", win::AsciiLower(GetFileMD5(zipped)), zipped},
      {"https://h\\dir\\p.zip", GetFileMD5(zipped), zipped},
      {"https://h/dir.v2/p", GetFileMD5(plain), plain},
      {"https://h/dir/p.zip", GetFileMD5(plain), ""},
      {"https://h/dir/p.7z", GetFileMD5(zipped), ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(FindPreDownloadedPackage(k.url, "C1", k.md5, file), !k.found.empty()) << k.url;
    // The output is emptied on a miss: the fourth case leaves a path in it and the fifth expects
    // an empty string.
    EXPECT_EQ(file, k.found) << k.url;
  }
}

}  // namespace
}  // namespace corvell::deploy_test
