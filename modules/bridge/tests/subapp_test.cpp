/*
 * Checks that InitServiceLib starts the service library once, tries again after a failed load, and
 * keeps the answer of a start that got past loading. The test moves a library file and a
 * configuration file in and out of the program folder and reads the result through the factory,
 * the platform manager and captured debug lines. Its steps build on each other: CheckChannelTable
 * needs the first successful start, and the portal calls at the end need the last one. The fakes
 * take their answers from two globals set for each table row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/kjywr.h"
#include "brantle/portalaccounts.h"
#include "bridge/commands.h"
#include "bridge/subapp.h"
#include "sorrel/object.h"
#include "sorrel/interfaces.h"
#include "win/debugout.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;

// Guards g_lines, which the debug sink appends to and DebugLines reads.
std::mutex g_mutex;
std::vector<std::string> g_lines;

// Returns a copy made under the lock, so a test can index the lines while the sink goes on adding
// to the original.
std::vector<std::string> DebugLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

// A payer service whose withholding-client folder the test sets, and regional switches.
std::string g_dkdFolder;
// The answer TFakeSysDiffer gives for "showDKDJChannel".
std::string g_channel;

// Only GetDKDPath gives a configurable answer. The other methods return false and leave their
// output arguments untouched.
class TFakeKjywrService final : public sorrel::TInterfacedObject<baseservice::IKjywrService> {
 public:
  bool getData(baseservice::TKjywrList&, std::string&, std::string_view, std::string_view, std::string_view) override {
    return false;
  }
  bool addOrUpdateData(const baseservice::TKjywrEntity&, std::string&) override { return false; }
  bool delData(std::string_view, std::string&) override { return false; }
  bool hasData(std::string_view) override { return false; }
  bool getDKDJData(baseservice::TKjywrList&) override { return false; }
  // An empty g_dkdFolder means failure: the output becomes empty and the result is false, which is
  // how the last table row plays a payer service without a folder.
  bool GetDKDPath(std::string& folder) override {
    folder = g_dkdFolder;
    return !g_dkdFolder.empty();
  }
  bool queryData(std::string_view, std::string_view, baseservice::TKjywrList&, std::string&) override { return false; }
  bool downloadCompany(std::string_view, std::string_view, std::string&) override { return false; }
  bool loginSBPwd(std::string_view, std::string_view, std::string_view, bool&, std::string&) override { return false; }
  bool modifySBPwd(std::string_view, std::string_view, std::string_view, std::string_view, std::string&) override {
    return false;
  }
  bool verifySBPwd(std::string_view, std::string_view, std::string_view, std::string&) override { return false; }
  bool getGlgx(std::string_view, std::string_view, std::string&, std::string&) override { return false; }
  bool commitGlgx(std::string_view, std::string_view, std::string&) override { return false; }
  bool loginByWtmm_JS(std::string_view, std::string_view, std::string&) override { return false; }
  bool checkDwbh(std::string_view, std::string_view, std::string&) override { return false; }
  bool getDataJson(std::string&, std::string&) override { return false; }
};

// Answers one switch code from g_channel and gives an empty string for other codes. The second
// argument is ignored.
class TFakeSysDiffer final : public sorrel::TInterfacedObject<baseservice::ISysDiffer> {
 public:
  std::string GetValue(std::string_view code, std::string_view) override {
    return code == "showDKDJChannel" ? g_channel : std::string();
  }
};

// Creator function of kFakeKjywrClass. It is noexcept, so a failed allocation ends the process
// instead of throwing into the library that calls it.
sorrel::IInterface* CreateFakeKjywr() noexcept {
  auto* service = new TFakeKjywrService();
  service->AddRef();  // the factory adopts the creation's reference
  return static_cast<baseservice::IKjywrService*>(service);
}
constexpr sorrel::TGUID kKjywrIids[] = {baseservice::IKjywrService::IID};
// Ties the creator to the interface ids it serves. The class list receives the address of this
// record, so it must have static storage rather than live inside CheckChannelTable.
constexpr sorrel::ServiceClass kFakeKjywrClass{"TFakeKjywrService", &CreateFakeKjywr, kKjywrIids};

// The withholding channel's switch, with the service library started.
void CheckChannelTable() {
  baseservice::Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  // A failed ASSERT leaves only this helper, not the test that called it. The check keeps a null
  // factory from being used below.
  ASSERT_TRUE(factory);
  // No payer service registered.
  EXPECT_FALSE(bridge::WithholdingChannelVisible());
  baseservice::Ref<sorrel::INamedClassList> classes;
  baseservice::GetServiceClassList(classes);
  ASSERT_TRUE(classes);
  // The class is listed under the text form of the interface id, while the singleton below is
  // registered under the id itself.
  classes->Add(sorrel::GUIDToString(baseservice::IKjywrService::IID), &kFakeKjywrClass);
  sorrel::Ref<baseservice::ISysDiffer> differ(new TFakeSysDiffer());
  factory->RegisterSingleton(baseservice::ISysDiffer::IID, differ.get());
  // The folder exists on disk during all the rows, so a false answer comes from the switch or from
  // the empty folder name, not from a missing directory.
  const fs::path folder = fs::path(win::ProgramDir()) / "dkdj";
  fs::create_directories(folder);
  struct Row {
    std::string folder;
    std::string channel;
    bool visible;
  } rows[] = {
      {folder.string() + "/", "01", true},
      {folder.string() + "/", "00", false},
      {folder.string() + "/", "", false},
      {"", "01", false},
  };
  // The service and the switch are registered once; the rows only change the two globals. Row one
  // (folder, "01") is visible, "00" and an empty switch hide the channel, and "01" with no folder
  // hides it too.
  for (const Row& r : rows) {
    g_dkdFolder = r.folder;
    g_channel = r.channel;
    EXPECT_EQ(bridge::WithholdingChannelVisible(), r.visible) << r.folder << " " << r.channel;
  }
  factory->RegisterSingleton(baseservice::ISysDiffer::IID, nullptr);
  fs::remove_all(folder);
}


// One test: the cases share the program folder and the loaded library.
TEST(InitServiceLib, StartsOnceRetriesAFailedLoadAndKeepsTheFirstStartsAnswer) {
  win::SetDebugOutputSink([](std::string_view line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(line);
  });
  const fs::path common = fs::path(win::ProgramDir()) / "AppModules/DUNLIN/Common";
  // Clears what an earlier, aborted run may have left, since the first call below must find no
  // library.
  fs::remove_all(fs::path(win::ProgramDir()) / "AppModules");

  // No service library: false with a debug line naming the loader's reason.
  EXPECT_FALSE(bridge::InitServiceLib());
  std::vector<std::string> lines = DebugLines();
  // ASSERT rather than EXPECT, because lines[0] is read next. The rfind with position 0 is a
  // prefix test.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[InitServiceLib]", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Sorrel"), std::string::npos) << lines[0];
  baseservice::Ref<sorrel::IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  EXPECT_FALSE(factory);

  // The library in place: the next call starts it.
  fs::create_directories(common);
  // The library goes into Common, its configuration one level higher, in DUNLIN.
  fs::copy_file(SORREL_FILE, common / "Sorrel.so", fs::copy_options::overwrite_existing);
  { std::ofstream(common.parent_path() / "ServiceConfig.app") << "<ServiceConfig></ServiceConfig>\n"; }
  // The stream above is a temporary, closed at the end of its statement, so the configuration is
  // completely written before this start reads it.
  EXPECT_TRUE(bridge::InitServiceLib());
  baseservice::GetServiceFactory(factory);
  ASSERT_TRUE(factory);
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  ASSERT_TRUE(pm);
  EXPECT_EQ(pm->GetSubAppCode(), "M7");
  // A bare address kept for the identity comparison below; it is not dereferenced.
  sorrel::IServiceFactory* first = factory.get();

  // Once loaded, a later call answers at once: the library is not loaded again and the
  // factory stays.
  fs::remove(common / "Sorrel.so");
  EXPECT_TRUE(bridge::InitServiceLib());
  baseservice::GetServiceFactory(factory);
  EXPECT_EQ(factory.get(), first);
  // Still the single line from the failed load at the start: neither successful call added one.
  EXPECT_EQ(DebugLines().size(), 1u);
  CheckChannelTable();
  // Taken after the channel checks, so lines they may have written do not count against the later
  // starts.
  const std::size_t lineCount = DebugLines().size();

  // A start whose service configuration fails answers false, and so do later calls, even
  // once the configuration is readable; they neither load the library nor read it again.
  bridge::ResetServiceLibForTests();
  const fs::path config = common.parent_path() / "ServiceConfig.app";
  fs::remove(config);
  // The library was deleted above. With it back in place, loading can succeed and the absent
  // configuration is what makes the start fail.
  fs::copy_file(SORREL_FILE, common / "Sorrel.so", fs::copy_options::overwrite_existing);
  EXPECT_FALSE(bridge::InitServiceLib());
  { std::ofstream(config) << "<ServiceConfig></ServiceConfig>\n"; }
  EXPECT_FALSE(bridge::InitServiceLib());
  fs::remove(common / "Sorrel.so");
  EXPECT_FALSE(bridge::InitServiceLib());

  // A fresh start with both in place answers true, and so do the calls after it.
  bridge::ResetServiceLibForTests();
  // The previous step deleted the library again, and after a reset it has to be loaded from this
  // path.
  fs::copy_file(SORREL_FILE, common / "Sorrel.so", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(bridge::InitServiceLib());
  fs::remove(config);
  EXPECT_TRUE(bridge::InitServiceLib());
  // The count was taken before the start with the missing configuration, so that failure added no
  // line either.
  EXPECT_EQ(DebugLines().size(), lineCount);  // no load failure

  // The platform manager's portal operations reach the portal's own list through the
  // bridge's host.
  const fs::path list = fs::path(win::InstallDir()) / "AppComs/Main/PortalAccounts.json";
  // Deleting the file is not enough: the shared account list lives in memory, and Reload makes it
  // match the disk, so the ids below begin at 1.
  fs::remove(list);
  brantle::TPortalAccounts::Default().Reload();
  // Fetched again because the reference held so far came from a start before the resets.
  baseservice::GetPlatformManager(pm);
  ASSERT_TRUE(pm);
  int32_t id = 0;
  // With no user the lookup fails; the same call succeeds with id 1 once the account is added. The
  // company calls below rely on that id as UserId=1.
  EXPECT_FALSE(pm->FindPortalUser("", id));
  EXPECT_EQ(pm->AddPortalUser("SyncType=2;Mobile=00000000000;Account=admin;Name=系统管理员"), 0);
  ASSERT_TRUE(pm->FindPortalUser("", id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(pm->RegisterPortalCompany("UserId=1;Nsrsbh=91A;Nsrmc=甲"), 0);
  EXPECT_EQ(pm->GetPortalCompanyId("91A"), 1);
  // An unknown tax number gives -1, while "91A" got id 1 from the registration above.
  EXPECT_EQ(pm->GetPortalCompanyId("91B"), -1);
  EXPECT_TRUE(pm->SetPortalCurCompany(1, 0));
  // Company 5 was never registered, so it cannot become the current one.
  EXPECT_FALSE(pm->SetPortalCurCompany(5, 0));
  EXPECT_EQ(pm->RemovePortalCompany("UserId=1;Qyid=1"), 0);
  // Removing the same company twice shows both answers: 0 when it was there, -1 when it is already
  // gone.
  EXPECT_EQ(pm->RemovePortalCompany("UserId=1;Qyid=1"), -1);
  EXPECT_TRUE(fs::exists(list));
  fs::remove(list);
  // Empties the in-memory list after its file is deleted, so nothing is carried over to code that
  // uses the shared list later.
  brantle::TPortalAccounts::Default().Reload();
  win::SetDebugOutputSink({});
  fs::remove_all(fs::path(win::ProgramDir()) / "AppModules");
}

}  // namespace
