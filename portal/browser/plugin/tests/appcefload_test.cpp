/*
 * Checks the table of page-callable functions kept by AppCefLoadMgr: filling it from a name list
 * or JSON text, finding entries whatever their case, and carrying calls by name to the program's
 * own plug-in or to one in a library. The manager outlives each test, so the fixture clears it on
 * both sides and gives every test an installation folder of its own. Calls enter through
 * AppExternalInvokFunc or InvokeExternal, and the answer comes back in a web value the test
 * supplies.
 */
#include "browser/appcefload.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "browser/plugin/browsepluginbase.h"
#include "browser/plugin/webvalues.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;
using corvell::AppCefLoadMgr;

class AppCefLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/appcefload-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The closing slash matters: the tests append names such as "plug" directly to dir_.
    dir_ = std::string(tmpl) + "/";
    win::SetInstallDir(dir_);
    AppCefLoadMgr().Clear();
  }
  void TearDown() override {
    // Entries go first, while the folder their libraries may have been loaded from still exists.
    AppCefLoadMgr().Clear();
    win::SetInstallDir("");
    fs::remove_all(dir_);
  }
  // In module mode the text is a comma-separated list of names that belong to the given module;
  // otherwise it is JSON and no module is needed.
  int Load(const std::string& text, std::string& error, bool moduleMode = false, win::HMODULE module = nullptr) {
    return AppCefLoadMgr().LoadConfig(module, text, error, moduleMode);
  }
  std::string dir_;
};

TEST_F(AppCefLoad, ModuleModeListsTheModulesNames) {
  std::string error;
  // Of "x,B" just B meets a loaded name, again ignoring case, so b gets isAsync and a does not.
  AppCefLoadMgr().SetSyncFuncs("x,B");
  ASSERT_EQ(Load("A,b", error, true, reinterpret_cast<win::HMODULE>(0x10)), 0);
  ASSERT_EQ(AppCefLoadMgr().Count(), 2);
  EXPECT_EQ(AppCefLoadMgr().Items(0)->funcName, "a");
  EXPECT_EQ(AppCefLoadMgr().Items(1)->funcName, "b");
  const corvell::TAppCefLoad* a = AppCefLoadMgr().FindEntry("A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isLibrary);
  EXPECT_TRUE(a->keepLibrary);
  EXPECT_FALSE(a->isAsync);
  EXPECT_TRUE(AppCefLoadMgr().FindEntry("b")->isAsync);  // "B" in the sync list
  // The name is already taken, so the first entry wins: the count stays 2 and the handle stays
  // 0x10, not 0x20.
  ASSERT_EQ(Load("a", error, true, reinterpret_cast<win::HMODULE>(0x20)), 0);
  EXPECT_EQ(AppCefLoadMgr().Count(), 2);
  EXPECT_EQ(AppCefLoadMgr().FindEntry("a")->library, reinterpret_cast<win::HMODULE>(0x10));
  // Entries handed a library keep it: clearing frees nothing of theirs (the handles above
  // are no libraries at all).
}

TEST_F(AppCefLoad, JsonConfigurations) {
  std::string error;
  // The array mixes two accepted forms of an element: an object, and a text that itself holds the
  // JSON of an object. The text gives neither domain nor webfile, so the defaults "app" and
  // "index.html" must appear.
  ASSERT_EQ(Load(R"({"webpath":"web","apps":[{"funcname":"Alpha","comments":"c"},)"
                 R"("{\"funcname\":\"Beta\",\"dllname\":\"p.dll\"}"]})",
                 error),
            0);
  EXPECT_EQ(AppCefLoadMgr().Domain(), "app");
  EXPECT_EQ(AppCefLoadMgr().WebFile(), "index.html");
  EXPECT_EQ(AppCefLoadMgr().WebPath(), "web");
  ASSERT_EQ(AppCefLoadMgr().Count(), 2);
  const corvell::TAppCefLoad* alpha = AppCefLoadMgr().FindEntry("alpha");
  ASSERT_NE(alpha, nullptr);
  // Naming a dllname is what makes an entry a library entry. Alpha has none and keeps an empty
  // path; Beta has one without a modulepath and gets the program's folder.
  EXPECT_FALSE(alpha->isLibrary);
  EXPECT_EQ(alpha->comments, "c");
  EXPECT_EQ(alpha->modulePath, "");
  const corvell::TAppCefLoad* beta = AppCefLoadMgr().FindEntry("BETA");
  ASSERT_NE(beta, nullptr);
  EXPECT_TRUE(beta->isLibrary);
  EXPECT_EQ(beta->modulePath, win::ProgramDir());

  // "apps" as a text holding the array; the page settings given.
  AppCefLoadMgr().Clear();
  ASSERT_EQ(Load(R"({"domain":"d","webfile":"w.html","apps":"[{\"funcname\":\"G\"}]"})", error), 0);
  EXPECT_EQ(AppCefLoadMgr().Domain(), "d");
  EXPECT_EQ(AppCefLoadMgr().WebFile(), "w.html");
  EXPECT_NE(AppCefLoadMgr().FindEntry("g"), nullptr);

  // "apps" not an array: success without entries; a top-level array keeps the settings.
  AppCefLoadMgr().Clear();
  ASSERT_EQ(Load(R"({"domain":"d2","apps":{"funcname":"x"}})", error), 0);
  EXPECT_EQ(AppCefLoadMgr().Count(), 0);
  // There is no Clear before this load, so "d2" can only be left from the one above; the domain
  // inside the array element is not taken.
  ASSERT_EQ(Load(R"([{"domain":"other"}])", error), 0);
  EXPECT_EQ(AppCefLoadMgr().Domain(), "d2");
  EXPECT_EQ(AppCefLoadMgr().Count(), 0);
}

TEST_F(AppCefLoad, TextsThatAreNoConfigurationFail) {
  // The last two texts are well-formed outside and broken inside a nested text; that alone must
  // fail the whole load.
  for (const char* text : {"", "  ", "{nope", R"({"apps":["{broken"]})", R"({"apps":"[x"})"}) {
    // Clearing on each pass ties the count of 0 below to this text alone.
    AppCefLoadMgr().Clear();
    std::string error;
    EXPECT_EQ(Load(text, error), -1) << text;
    EXPECT_EQ(error, "解析CEF配置文件出错。") << text;
    EXPECT_EQ(AppCefLoadMgr().Count(), 0) << text;
  }
  std::string error;
  // Module mode refuses an empty name list with the same error text as broken JSON.
  EXPECT_EQ(Load("", error, true), -1);
  EXPECT_EQ(error, "解析CEF配置文件出错。");
}

TEST_F(AppCefLoad, LibraryPluginsInsideTheInstallationOnly) {
  fs::create_directories(dir_ + "plug");
  // The file is stored as testplugin.so while the configuration names testplugin.dll, so loading
  // has to map the one ending to the other.
  fs::copy_file(TEST_PLUGIN_LIBRARY, dir_ + "plug/testplugin.so");
  fs::copy_file(NOEXPORT_PLUGIN_LIBRARY, dir_ + "plug/noexport.so");
  // A library beside the installation folder, named through "..": refused before loading.
  const std::string outside = fs::path(dir_).parent_path().filename().string() + "/plug/testplugin.dll";
  std::string error;
  // The load answers 0 although two of the three entries can give no plug-in; that shows later,
  // when they are asked for. For a dir_ of /tmp/appcefload-abc/ the Escape entry combines
  // /tmp/appcefload-abc/../ with appcefload-abc/plug/testplugin.dll. A library does exist there,
  // so its refusal comes from the path and not from a missing file.
  ASSERT_EQ(Load(R"({"apps":[{"funcname":"PlugEcho","dllname":"testplugin.dll","modulepath":")" + dir_ +
                     R"(plug/"},{"funcname":"Silent","dllname":"noexport.dll","modulepath":")" + dir_ +
                     R"(plug/"},{"funcname":"Escape","dllname":")" + outside + R"(","modulepath":")" + dir_ +
                     R"(../"}]})",
                 error),
            0)
      << error;

  auto args = corvell::NewWebValues();
  args->Add("x")->SetStringValue("hi");
  auto result = corvell::NewResultWebValue();
  EXPECT_TRUE(corvell::AppExternalInvokFunc("PlugEcho", args.get(), result.get(), nullptr, nullptr));
  EXPECT_EQ(result->GetStringValue(), "lib:hi");
  corvell::TAppCefLoad* entry = AppCefLoadMgr().FindEntry("plugecho");
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->library, nullptr);
  // GetProcAddress gives an untyped address; the cast must match the exported function exactly,
  // here no arguments and an int answer.
  auto initBytes = reinterpret_cast<int (*)()>(win::GetProcAddress(entry->library, "TestPluginInitBytes"));
  ASSERT_NE(initBytes, nullptr);
  EXPECT_EQ(initBytes(), 256);
  // The library keeps a registry of its own: the program's plug-in does not know the name.
  auto own = corvell::DefaultBrowsePlugin();
  EXPECT_EQ(own->InvokFunc("PlugEcho", args.get(), result.get(), nullptr, nullptr), -1);

  // No export, or a path out of the installation: no plug-in, served with no result.
  for (const char* name : {"Silent", "Escape"}) {
    // A fresh result for each name, because the one above already holds "lib:hi" and could not
    // show that nothing was stored.
    auto r = corvell::NewResultWebValue();
    EXPECT_FALSE(AppCefLoadMgr().GetPlugin(name)) << name;
    EXPECT_TRUE(corvell::AppExternalInvokFunc(name, args.get(), r.get(), nullptr, nullptr)) << name;
    EXPECT_TRUE(r->IsUndefined()) << name;
  }
  EXPECT_EQ(AppCefLoadMgr().FindEntry("escape")->library, nullptr);
  // A name with no entry counts as served.
  EXPECT_TRUE(corvell::AppExternalInvokFunc("nobody", args.get(), result.get(), nullptr, nullptr));
}

TEST_F(AppCefLoad, InvokeExternalFromAWorkerRunsOnTheGuiThread) {
  std::thread::id ranOn;
  auto info = std::make_shared<corvell::TAppCefClassInfo>();
  info->className = "TWhere";
  info->create = [] { return std::make_unique<corvell::TAppCefInterface>(); };
  // The lambda holds ranOn by reference, so the function must be unregistered before this test
  // returns.
  info->methods.push_back({"WhereAmI", {corvell::TReturnKind::Integer, [&](corvell::TAppCefInterface&, const auto&) {
                                          ranOn = std::this_thread::get_id();
                                          return corvell::TWebVariant(std::int32_t(11));
                                        }}});
  corvell::RegisterBrowseFunction("WhereAmI", 0, info);
  std::string error;
  // The entry has no dllname, so the call is served from the program's own registry, where
  // WhereAmI was just put.
  ASSERT_EQ(Load(R"({"apps":[{"funcname":"WhereAmI"}]})", error), 0);

  auto args = corvell::NewWebValues();
  auto result = corvell::NewResultWebValue();
  std::atomic<bool> done{false};
  bool ok = false;
  // The test's own thread plays the GUI thread here, and the worker's call returns once that
  // thread has run it.
  std::thread worker([&] {
    ok = AppCefLoadMgr().InvokeExternal("WhereAmI", args.get(), nullptr, nullptr, result.get());
    done = true;
  });
  // Messages must be dispatched while waiting. Going straight to join would block both threads,
  // each waiting for the other.
  while (!done) {
    win::DispatchSentMessages();
    std::this_thread::yield();
  }
  // After join the plain bool ok can be read without a lock, since the worker's writes are
  // complete and visible.
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(result->GetIntValue(), 11);
  // On the GUI thread itself the call runs at once.
  EXPECT_TRUE(AppCefLoadMgr().InvokeExternal("WhereAmI", args.get(), nullptr, nullptr, result.get()));
  corvell::UnregisterBrowseFunction("WhereAmI");
}

}  // namespace
