// The company-manager, device and security library bindings over fake libraries placed in
// a fixture's "Modules/" folder; control.txt sets their answers, calls.txt records calls.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "startup/corbelle.h"
#include "startup/initactions.h"
#include "startup/secdlls.h"
#include "test_support.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using startup_test::FreshDir;
using startup_test::ReadFile;
using startup_test::WriteFile;

// The library path functions choose by which files exist in "Modules/", so a test decides the
// outcome by what it places there and when. The fakes find the folder through STARTUP_FAKE_DIR,
// which is set again for each test.
class LibBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir("libbindings");
    setenv("STARTUP_FAKE_DIR", dir_.c_str(), 1);
    fs::create_directories(dir_ / "Modules");
  }
  void Place(const char* built, const std::string& name) {
    fs::copy_file(built, dir_ / "Modules" / (name + ".so"), fs::copy_options::overwrite_existing);
  }
  // The path functions take the folder as text with its separator at the end.
  std::string Folder() const { return dir_.string() + "/"; }
  // Replaces the earlier answers as a whole: after a nil result, new lines without it make the
  // fake hand out a service again.
  void Control(const std::string& lines) { WriteFile(dir_ / "control.txt", lines); }
  // Returns the whole history of the test, not just the calls since the last look; a missing file
  // counts as no calls.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    if (!fs::exists(dir_ / "calls.txt")) return out;
    std::istringstream in(ReadFile(dir_ / "calls.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path dir_;
};

TEST_F(LibBindingsTest, CompanyManagerIsQuillonWhenPresentElseCorbelle) {
  Place(FAKE_CORBELLE, "Corbelle");
  EXPECT_EQ(fs::path(CorbelleLibraryPath(Folder())), dir_ / "Modules/Corbelle.so");
  {
    auto c = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(Folder()));
    ASSERT_NE(c->Handle(), nullptr);
    Control("ChangeHYxx.result=0\n");
    EXPECT_EQ(c->ChangeIndustry("Q1", "H1", "行业"), 0);
  }
  // Corbelle.so stays in the folder, so the new path shows that Quillon takes precedence and is
  // not a mere fallback.
  Place(FAKE_QUILLON, "Quillon");
  EXPECT_EQ(fs::path(CorbelleLibraryPath(Folder())), dir_ / "Modules/Quillon.so");
  {
    auto c = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(Folder()));
    Control("ChangeHYxx.result=3\n");
    EXPECT_EQ(c->ChangeIndustry("Q2", "H2", "N2"), 3);
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Corbelle|ChangeHYxx|Q1,H1,行业", "Quillon|ChangeHYxx|Q2,H2,N2"}));
}

// The company-manager service of the portal-modules library: asked once and cached; no
// library, no export or no service answers false and asks again next time.
TEST_F(LibBindingsTest, CompanyServiceComesFromQuillonOnce) {
  sorrel::Ref<ICompanyInterface> service;
  EXPECT_FALSE(GetCorbelleService(Folder(), service));  // no library
  EXPECT_FALSE(service);
  // A library without the export (in a folder of its own: a loaded path stays loaded).
  fs::create_directories(dir_ / "other" / "Modules");
  // The Corbelle fake under the Quillon name is a library without NewCorbelleService; the lookup
  // has to fail with no call recorded.
  fs::copy_file(FAKE_CORBELLE, dir_ / "other" / "Modules" / "Quillon.so");
  EXPECT_FALSE(GetCorbelleService((dir_ / "other").string() + "/", service));
  EXPECT_TRUE(Calls().empty());

  Place(FAKE_QUILLON, "Quillon");
  Control("NewCorbelleService.result=nil\n");
  // This question does reach the library and is recorded, but its nil answer is not kept, so the
  // next lookup asks again.
  EXPECT_FALSE(GetCorbelleService(Folder(), service));
  Control("NewCorbelleService.mobile=13800000000\nNewCorbelleService.count=3\n");
  ASSERT_TRUE(GetCorbelleService(Folder(), service));
  std::string mobile;
  EXPECT_TRUE(service->GetMobileNumber(mobile));
  EXPECT_EQ(mobile, "13800000000");
  EXPECT_EQ(service->GetCompanyCount(), 3);
  sorrel::Ref<ICompanyInterface> again;
  ASSERT_TRUE(GetCorbelleService(Folder(), again));
  // Three lookups since the library was placed leave two NewCorbelleService entries, one for nil
  // and one for the service; the third returns the cached pointer.
  EXPECT_EQ(again.get(), service.get());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Quillon|NewCorbelleService|", "Quillon|NewCorbelleService|",
                                               "Quillon|GetMobileNumber|", "Quillon|GetCompanyCount|"}));
  // The service goes with its last reference.
  service.Reset();
  again.Reset();
  // The cache holds on to the service as well, so resetting both local references is not enough to
  // let it go.
  ReleaseCorbelleService();
  EXPECT_EQ(Calls().back(), "Quillon|CompanyService.Release|");
}

TEST_F(LibBindingsTest, CloudQuestionCutsTheInputAndReadsTheOutput) {
  Place(FAKE_CORBELLE, "Corbelle");
  auto c = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(Folder()));
  Control("IsTavrinCloudEnable.result=1\nIsTavrinCloudEnable.text=enabled=1;\n");
  std::string output = "prev";
  // Of the 2000 characters 1023 arrive, which with a closing zero fill 1024 bytes. The output text
  // goes in as well as out: the fake sees "prev" and the size 10240, then its own text replaces
  // it.
  EXPECT_TRUE(c->IsTavrinCloudEnable(std::string(2000, 'n'), output));
  EXPECT_EQ(output, "enabled=1;");
  Control("IsTavrinCloudEnable.result=0\n");
  output = "";
  EXPECT_FALSE(c->IsTavrinCloudEnable("", output));
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Corbelle|IsTavrinCloudEnable|" + std::string(1023, 'n') + ",prev,10240");
  EXPECT_EQ(calls[1], "Corbelle|IsTavrinCloudEnable|,,10240");
}

TEST_F(LibBindingsTest, UpgradeCallsUseTheirBuffers) {
  Place(FAKE_CORBELLE, "Corbelle");
  auto c = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(Folder()));
  Control("UpgradeApp.result=7\nCheckIndivSubAppUpgrade.result=1\nCheckIndivSubAppUpgrade.text=done\n");
  std::string buffer = "NeedDownLoadErrHint=0";
  EXPECT_EQ(c->UpgradeApp(buffer), 7);
  // No text is set for UpgradeApp, so the buffer comes back as it went in, while the other call
  // returns "done" in place of the codes. The sizes passed differ: 10240 and 10250.
  EXPECT_EQ(buffer, "NeedDownLoadErrHint=0");
  std::string codes = "07,08";
  EXPECT_TRUE(c->CheckIndivSubAppUpgrade(codes));
  EXPECT_EQ(codes, "done");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Corbelle|UpgradeApp|NeedDownLoadErrHint=0,10240",
                                               "Corbelle|CheckIndivSubAppUpgrade|07,08,10250"}));
  // The library's exceptions reach the caller.
  Control("CheckIndivSubAppUpgrade.throw=1\n");
  EXPECT_THROW(c->CheckIndivSubAppUpgrade(codes), std::runtime_error);
}

TEST_F(LibBindingsTest, WithoutLibrariesNothingIsCalled) {
  auto c = TBaseDll::Create<TCorbelle>(CorbelleLibraryPath(Folder()));
  // Create still gives an object when no library is found; its handle is null, and the wrappers
  // below have to answer without calling through it.
  EXPECT_EQ(c->Handle(), nullptr);
  std::string text = "x";
  EXPECT_FALSE(c->IsTavrinCloudEnable("in", text));
  // A call that cannot be made leaves the caller's text alone.
  EXPECT_EQ(text, "x");
  EXPECT_FALSE(c->CheckIndivSubAppUpgrade(text));
  // Zero is an answer the library itself can give, so a missing library has to be told apart by
  // another value.
  EXPECT_NE(c->ChangeIndustry("a", "b", "c"), 0);
  c->UpgradeApp(text);
  auto w = TBaseDll::Create<TWardelDll>(WardelLibraryPath(Folder()));
  w->InitCurCompanyCryptType();
  auto io = TBaseDll::Create<TZevoIODll>(ZevoIOLibraryPath(Folder()));
  std::string conStr;
  EXPECT_FALSE(io->GetSubAppADOConStr("P1", "", conStr));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(LibBindingsTest, SecurityManagerBindsFromQuillonWhenPresent) {
  Place(FAKE_WARDEL, "Wardel");
  {
    auto w = TBaseDll::Create<TWardelDll>(WardelLibraryPath(Folder()));
    EXPECT_NE(w->InitCurCompanyCryptTypeProc, nullptr);
    // A missing export leaves its own pointer null; the binding and the export it did find stay
    // usable.
    EXPECT_EQ(w->DownloadRevenueCert, nullptr);  // not offered by the fake
    w->InitCurCompanyCryptType();
  }
  Place(FAKE_QUILLON, "Quillon");
  {
    auto w = TBaseDll::Create<TWardelDll>(WardelLibraryPath(Folder()));
    w->InitCurCompanyCryptType();
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Wardel|InitCurCompanyCryptType|", "Quillon|InitCurCompanyCryptType|"}));
}

TEST_F(LibBindingsTest, ConnectionStringsAreCachedOnSuccessOnly) {
  Place(FAKE_PORTWICK, "Portwick");
  EXPECT_EQ(fs::path(ZevoIOLibraryPath(Folder())), dir_ / "Modules/Portwick.so");
  auto io = TBaseDll::Create<TZevoIODll>(ZevoIOLibraryPath(Folder()));
  std::string conStr;
  Control("GetSubAppADOConStr.result=0\n");
  // A failed answer is not stored: the same pair P1,a is asked again below and makes the second
  // entry in the record.
  EXPECT_FALSE(io->GetSubAppADOConStr("P1", "a", conStr));
  Control("GetSubAppADOConStr.result=1\nGetSubAppADOConStr.text=Data Source=x.mdb;JET OLEDB:Database Password=k\n");
  for (int i = 0; i < 2; ++i) {
    // The first pass asks the library and the second is served from the cache; clearing the text
    // proves that the cached path fills it too.
    conStr.clear();
    EXPECT_TRUE(io->GetSubAppADOConStr("P1", "a", conStr));
    EXPECT_EQ(conStr, "Data Source=x.mdb;JET OLEDB:Database Password=k");
  }
  // The second argument is part of the cache key, so b goes to the library although P1,a is
  // already stored.
  EXPECT_TRUE(io->GetSubAppADOConStr("P1", "b", conStr));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Portwick|GetSubAppADOConStr|P1,a,204800",
                                               "Portwick|GetSubAppADOConStr|P1,a,204800",
                                               "Portwick|GetSubAppADOConStr|P1,b,204800"}));
}

TEST_F(LibBindingsTest, CryptTypeActionRunsWithoutLibrary) {
  TInitContext ctx;
  // The step reports success when there is no library to bind, so a missing one does not read as a
  // failed step.
  EXPECT_TRUE(DefaultInitActions().at("InitCurCompanyCryptType")(ctx));
}

}  // namespace
}  // namespace corvell
