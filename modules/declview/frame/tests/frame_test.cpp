// The view modules' frame in the test program, over a recording service factory: the view
// registry and its table, view creation by code, the accessors and the main window sends.
#include "declview/frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "veyra/veyra.h"

// The test of the cached references calls this directly, between two requests for the repository,
// to see the second one reach the factory again.
extern "C" void ServicesFinal_50F165E61988();

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Views of the test: a window each, and what they were created with.
std::vector<std::string> g_createdWith;
// Filled by CreateWindowView and emptied by TearDown, which destroys each window, so a view left
// open by one test does not reach the next.
std::vector<win::HWND> g_windows;

// Records the parameters before it makes the window, so g_createdWith holds one entry per call, in
// call order.
win::HWND CreateWindowView(QWidget*, std::string_view params) {
  g_createdWith.emplace_back(params);
  const win::HWND h = win::CreateWindowHandle("TTestView", "", nullptr);
  g_windows.push_back(h);
  return h;
}
// Stands for a view that fails with an exception: CreateViewByCode has to turn it into -1 and one
// error line carrying this text.
win::HWND CreateThrowingView(QWidget*, std::string_view) { throw std::runtime_error("视图创建失败"); }
// Stands for a view that fails quietly: the answer 0 has to become -1 with nothing logged.
win::HWND CreateNoWindow(QWidget*, std::string_view) { return 0; }

// Lookups are compared by the address of these objects. kFirst and kSecond share one creator, so
// only the address tells which of them the registry kept.
constexpr declview::ViewClass kFirst{"TFirstView", &CreateWindowView};
constexpr declview::ViewClass kSecond{"TSecondView", &CreateWindowView};
constexpr declview::ViewClass kThrowing{"TThrowingView", &CreateThrowingView};
constexpr declview::ViewClass kNoWindow{"TNoWindowView", &CreateNoWindow};

// The codes stand here without a prefix; lookups use the full key, so "02-01-00-00" is found as
// "dunlin_view_02-01-00-00".
constexpr declview::TViewRow kRows[] = {
    {"01-01-01-00", &kFirst},
    {"01-01-01-00", &kSecond},  // a second class under the key: the first stays
    {"02-01-00-00", &kSecond},
    {"02-02-00-00", &kSecond},  // one class under two codes
    {"09-00-00-01", &kThrowing},
    {"09-00-00-02", &kNoWindow},
};

// A user-interface service of the test.
class TFakeUIService final : public runtime_test::TObject<sorrel::IUIService> {
 public:
  void ShowInformation(std::string_view, int32_t) override {}
  void ShowError(std::string_view, int32_t) override {}
  bool AskQuestion(std::string_view, int32_t) override { return false; }
  // The test expects this 3 back, which shows that the call reached this object.
  int32_t AskYesNoCancel(std::string_view) override { return 3; }
  void ShowMessageBox(std::string_view, std::string_view, std::string_view) override {}
  void GetProgress(sorrel::Ref<sorrel::ICustomProgress>& progress) override { progress.Reset(); }
};
// Detach hands the reference to the caller as a plain pointer, so the local Ref no longer holds it
// when the function ends. Being noexcept, the function ends the program if the construction
// throws.
sorrel::IInterface* NewFakeUIService() noexcept {
  sorrel::Ref<sorrel::IUIService> object(new TFakeUIService());
  return object.Detach();
}
constexpr sorrel::TGUID kUIServiceIids[] = {sorrel::IUIService::IID};
const sorrel::ServiceClass FakeUIServiceClass{"TFakeUIService", &NewFakeUIService, kUIServiceIids};

// Each test gets its own host and starts with the frame's getters reset. The host is a member, so
// it exists before SetUp runs and until after TearDown; both resets therefore happen while it is
// alive.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declview::ResetFrameGetters();
    g_createdWith.clear();
  }
  // The getters are reset here as well as in SetUp, so that no reference cached during the test
  // outlasts this test's host.
  void TearDown() override {
    declview::ResetFrameGetters();
    for (win::HWND h : g_windows) win::DestroyWindow(h);
    g_windows.clear();
  }
  // The class repository of the base service module becomes creatable.
  void OfferRepository() {
    // Left out of SetUp on purpose of the tests that need a missing repository; they can also call
    // it midway to make the class appear later.
    host.factory->classList->Add(sorrel::GUIDToString(baseservice::IClassRepository::IID),
                                 &baseservice::ClassRepositoryServiceClass);
  }
  // The prefix matches both kinds of entry, "Error:" and "ErrorW:", and keeps the order of the
  // calls.
  std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const std::string& call : host.Calls())
      if (call.rfind("Error", 0) == 0) lines.push_back(call);
    return lines;
  }

  runtime_test::FakeHost host;
};

// Covers the key rules: a lookup ignores case, the first class under a key stays, and one class
// may serve several codes.
TEST_F(FrameTest, RegistryKeepsTheFirstClassIgnoresCaseAndServesSeveralCodes) {
  OfferRepository();
  declview::InstallViewTable(kRows);
  // The table holds "01-01-01-00" twice, so this also shows that a duplicate key is passed over
  // without an error line.
  EXPECT_TRUE(ErrorLines().empty());
  EXPECT_EQ(declview::FindViewClass("dunlin_view_01-01-01-00"), &kFirst);
  EXPECT_EQ(declview::FindViewClass("DUNLIN_VIEW_01-01-01-00"), &kFirst);
  EXPECT_EQ(declview::FindViewClass("dunlin_view_02-01-00-00"), &kSecond);
  EXPECT_EQ(declview::FindViewClass("dunlin_view_02-02-00-00"), &kSecond);
  EXPECT_EQ(declview::FindViewClass("dunlin_view_03-00-00-00"), nullptr);

  // The same rule outside the table: the key differs from the registered one only in case, so it
  // counts as taken and kFirst stays.
  declview::RegisterViewClass(&kSecond, "Dunlin_View_01-01-01-00");
  EXPECT_EQ(declview::FindViewClass("dunlin_view_01-01-01-00"), &kFirst);
  declview::RegisterViewClass(&kFirst, "dunlin_view_05-00-00-00");
  EXPECT_EQ(declview::FindViewClass("dunlin_view_05-00-00-00"), &kFirst);
  EXPECT_EQ(declview::ViewKey("01-01-01-00"), "dunlin_view_01-01-01-00");
}

// Follows a table installed before the repository exists: one error line at installation, failing
// lookups meanwhile, and registration of the waiting rows once the repository can be created.
TEST_F(FrameTest, TableRefusedAtLoadIsLoggedOnceAndRegisteredOnFirstNeed) {
  declview::InstallViewTable(kRows);
  EXPECT_THAT(ErrorLines(), ::testing::ElementsAre("ErrorW:[RegisterViewClass]创建ClassRepositoryService接口失败！"));

  // Still no repository: the lookup fails with the accessor's text and the table waits.
  try {
    declview::FindViewClass("dunlin_view_01-01-01-00");
    // FAIL returns from the test body, so the code after the try block runs only when the expected
    // exception was caught.
    FAIL() << "no repository yet";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建ClassRepositoryService接口失败！");
  }
  // The same missing repository gives -1 here, where FindViewClass throws.
  EXPECT_EQ(declview::CreateViewByCode("01-01-01-00", ""), -1);

  OfferRepository();
  // The table is not installed a second time; this lookup itself has to bring in the waiting rows.
  EXPECT_EQ(declview::FindViewClass("dunlin_view_01-01-01-00"), &kFirst);
  EXPECT_EQ(declview::FindViewClass("dunlin_view_02-02-00-00"), &kSecond);
  const std::vector<std::string> errors = ErrorLines();
  // Counts the exact line instead of all errors, because the failed CreateViewByCode above may log
  // under its own label.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "ErrorW:[RegisterViewClass]创建ClassRepositoryService接口失败！"), 1);
}

// Each successful call makes a new window, and -1 covers an unknown code, a creator that returns
// no window and one that throws.
TEST_F(FrameTest, ViewByCodeCreatesANewViewEachTimeOrAnswersMinusOne) {
  OfferRepository();
  declview::InstallViewTable(kRows);

  EXPECT_EQ(declview::CreateViewByCode("03-00-00-00", "a=1;"), -1);
  // An unknown code must fail before any creator is called.
  EXPECT_TRUE(g_createdWith.empty());

  const std::intptr_t first = declview::CreateViewByCode("01-01-01-00", "nsrsbh=1;");
  const std::intptr_t second = declview::CreateViewByCode("01-01-01-00", "nsrsbh=2;");
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  EXPECT_NE(first, second);
  // The number returned is the window's handle, so it can be cast back and checked.
  EXPECT_TRUE(win::IsWindow(static_cast<win::HWND>(first)));
  EXPECT_THAT(g_createdWith, ::testing::ElementsAre("nsrsbh=1;", "nsrsbh=2;"));
  EXPECT_TRUE(ErrorLines().empty());

  EXPECT_EQ(declview::CreateViewByCode("09-00-00-02", ""), -1);  // no window
  EXPECT_EQ(declview::CreateViewByCode("09-00-00-01", ""), -1);
  // Exactly one line for the two failures: the view without a window logged nothing, and only the
  // exception's text was written.
  EXPECT_THAT(ErrorLines(), ::testing::ElementsAre("ErrorW:[InternalViewCenter]视图创建失败"));
}

// No table is installed, yet the error names the repository and not the code. The text is the
// accessor's own, behind the label of the view call.
TEST_F(FrameTest, ViewByCodeWithoutRepositoryAnswersMinusOneAndLogs) {
  EXPECT_EQ(declview::CreateViewByCode("01-01-01-00", ""), -1);
  EXPECT_THAT(ErrorLines(), Contains("ErrorW:[InternalViewCenter]创建ClassRepositoryService接口失败！"));
}

// Each accessor throws while its class cannot be created. A failed request is not remembered: the
// repository is obtained as soon as its class is offered.
TEST_F(FrameTest, AccessorsFailWithTheirTexts) {
  sorrel::Ref<baseservice::ICskzGz> rules;
  try {
    declview::GetCskzGz(rules);
    FAIL() << "no rules class is registered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建平台组件接口失败！");
  }
  sorrel::Ref<baseservice::IClassRepository> repository;
  EXPECT_THROW(declview::GetClassRepository(repository), std::runtime_error);
  OfferRepository();
  declview::GetClassRepository(repository);
  ASSERT_TRUE(repository);
  sorrel::Ref<baseservice::IClassRepository> again;
  declview::GetClassRepository(again);
  EXPECT_EQ(again.get(), repository.get());  // one instance
  EXPECT_EQ(declview::InterfaceToPointer(again), repository.get());
  // An empty reference gives a null pointer and no exception.
  EXPECT_EQ(declview::InterfaceToPointer(sorrel::Ref<baseservice::IClassRepository>()), nullptr);
}

// The first successful request leaves both a search for the instance named "Default" and its
// registration in the factory's calls; the second returns the same object.
TEST_F(FrameTest, UIServiceIsTheNamedDefaultInstance) {
  sorrel::Ref<sorrel::IUIService> ui;
  try {
    declview::GetUIService(ui);
    FAIL() << "no user-interface class is registered";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建通用界面管理接口失败！");
  }
  // Added only after the failing request, so the success below also shows that the earlier failure
  // did not stick.
  host.factory->classList->Add(sorrel::GUIDToString(sorrel::IUIService::IID), &FakeUIServiceClass);
  declview::GetUIService(ui);
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->AskYesNoCancel("?"), 3);
  sorrel::Ref<sorrel::IUIService> again;
  declview::GetUIService(again);
  EXPECT_EQ(again.get(), ui.get());
  EXPECT_THAT(host.factory->calls, Contains("GetNamedSingleton:Default"));
  EXPECT_THAT(host.factory->calls, Contains("RegisterNamedSingleton:Default"));
}

// Counts the factory's requests around the stop of the module: unchanged while the reference is
// cached, higher after the stop.
TEST_F(FrameTest, StoppingTheModuleReleasesItsCachedReferences) {
  OfferRepository();
  declview::InstallViewTable(kRows);
  sorrel::Ref<baseservice::IClassRepository> repository;
  declview::GetClassRepository(repository);
  // Taken after the first request, so whatever that one cost the factory is not part of the
  // comparison.
  const int asked = host.factory->gets;
  declview::GetClassRepository(repository);
  EXPECT_EQ(host.factory->gets, asked);  // cached
  ServicesFinal_50F165E61988();
  declview::GetClassRepository(repository);
  EXPECT_GT(host.factory->gets, asked);  // asked again: the cache was let go
}

// Before SetActive(true), the enter and data calls leave no entry while LogText still writes. A
// text that starts with a bracketed name goes out as "ErrorW", a plain one as "Error".
TEST(FrameHelpers, TraceHelpersWriteOnlyWhereTheRuntimeWould) {
  runtime_test::FakeHost host;
  declview::LogEnter("TView.Load");
  declview::LogData("data");
  declview::LogText("plain");
  declview::LogText("[TView.Load]broken");
  host.SetActive(true);
  declview::LogEnter("TView.Load", "src");
  declview::LogLeave("TView.Load");
  declview::LogData("data");
  EXPECT_THAT(host.Calls(), ::testing::ElementsAre("Error:plain", "ErrorW:[TView.Load]broken",
                                                   "EnterMethod:TView.Load|src", "LeaveMethod:TView.Load",
                                                   "Log:data"));
}

TEST(FrameHelpers, SaveTextToFileWritesTheBytesAsTheyAre) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("declview-frame-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // Neither folder exists at this point, so SaveTextToFile has to create "sub" and its parent
  // itself.
  const std::string file = (dir / "sub" / "out.txt").string();
  const std::string bytes = std::string("\xEF\xBB\xBF", 3) + "申报\r\n\0x";
  // The first text is the longer one: if the second call did not cut the file, the old tail would
  // show up in the comparison.
  ASSERT_TRUE(declview::SaveTextToFile("old text that is longer", file));
  ASSERT_TRUE(declview::SaveTextToFile(bytes, file));
  std::ifstream in(file, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, bytes);
  std::filesystem::remove_all(dir);
}

// ---- the main window ----

// A private runtime folder, so no main window of another process of the user is found.
class MainFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "declview-rt-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's
    // writable buffer.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    ::chmod(tmpl.c_str(), 0700);
    runtimeDir_ = tmpl;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The server is stopped before the folder it may still be using is removed.
    win::StopMessageServer();
    std::filesystem::remove_all(runtimeDir_);
  }
  void TearDown() override {
    // An empty provider takes back the handle one of the tests supplies, so the other tests search
    // by class again.
    veyra::SetVeyraProvider({});
    if (mainFrame_) win::DestroyWindow(mainFrame_);
  }
  // A window of class "Tfrm_MainFrame" answering 1296 and 1366 as the portal's does.
  win::HWND CreateMainFrame() {
    // The handler captures the fixture, so TearDown must destroy the window before the fixture
    // goes away.
    mainFrame_ = win::CreateWindowHandle(declview::kMainFrameClassName, "门户", [this](win::HWND, win::UINT msg,
                                                                                   win::WPARAM wp, win::LPARAM lp) {
      received.push_back(msg);
      // WParam carries the routine's address and LParam its argument. The answer is the routine's
      // result, or -1 for a zero address or an exception, which must not leave the handler.
      if (msg == declview::CONST_WM_USER_RUN_IN_MAIN_THREAD) {
        if (wp == 0) return win::LRESULT(-1);
        onGuiThread = win::IsGuiThread();
        try {
          return reinterpret_cast<declview::TMainThreadProc>(wp)(lp);
        } catch (...) {
          return win::LRESULT(-1);
        }
      }
      // The two answers differ so that a test can tell which branch replied: message 2000 gets 7.
      return win::LRESULT(msg == declview::CONST_WM_USER_EXEC_HELP_FUNC ? 1 : 7);
    });
    return mainFrame_;
  }
  // Runs the call on a worker while this (GUI) thread serves its sends.
  template <class F>
  win::LRESULT FromWorker(F call) {
    std::atomic<bool> done{false};
    win::LRESULT result = 0;
    std::thread worker([&] {
      result = call();
      done = true;
    });
    while (!done) {
      win::DispatchSentMessages();
      std::this_thread::yield();
    }
    worker.join();
    return result;
  }

  std::vector<win::UINT> received;
  bool onGuiThread = false;

 private:
  win::HWND mainFrame_ = 0;
  static inline std::string runtimeDir_;
};

win::LRESULT Double(win::LPARAM value) { return value * 2; }
win::LRESULT Fail(win::LPARAM) { throw std::runtime_error("routine failed"); }

// With no window to find, both forms that answer give -1 and SendToMainFrame just returns.
// RunInMainThread does not fall back to calling the routine here, which would give 42.
TEST_F(MainFrameTest, WithoutAMainWindowNothingIsSent) {
  EXPECT_EQ(declview::FindMainFrame(), 0u);
  EXPECT_EQ(declview::SendToMainFrameEx(declview::CONST_WM_USER_EXEC_HELP_FUNC, 0, 0), -1);
  declview::SendToMainFrame(declview::CONST_WM_USER_EXEC_HELP_FUNC);
  EXPECT_EQ(declview::RunInMainThread(&Double, 21), -1);
}

TEST_F(MainFrameTest, FoundByClassWhenTheHelperKnowsNoHandle) {
  const win::HWND mainFrame = CreateMainFrame();
  EXPECT_EQ(veyra::GetMainFrameHandle(), 0u);
  EXPECT_EQ(declview::FindMainFrame(), mainFrame);
  declview::SendToMainFrame(declview::CONST_WM_USER_EXEC_HELP_FUNC);
  EXPECT_EQ(declview::SendToMainFrameEx(2000, 1, 2), 7);
  // Both sends reached the window, in order, including the one that returns no answer.
  EXPECT_THAT(received, ::testing::ElementsAre(declview::CONST_WM_USER_EXEC_HELP_FUNC, 2000u));
}

// Both windows exist, so the answer shows the choice: 42 comes from the provider's window, while 7
// would come from the one found by class.
TEST_F(MainFrameTest, TheHelpersHandleWins) {
  CreateMainFrame();
  const win::HWND other = win::CreateWindowHandle("TOtherFrame", "", [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    return win::LRESULT(42);
  });
  veyra::TVeyraProvider provider;
  provider.mainFrameHandle = [other] { return other; };
  veyra::SetVeyraProvider(provider);
  EXPECT_EQ(declview::SendToMainFrameEx(2000, 0, 0), 42);
  EXPECT_TRUE(received.empty());
  win::DestroyWindow(other);
}

TEST_F(MainFrameTest, RunInMainThreadFromAWorkerAnswersTheRoutinesResult) {
  CreateMainFrame();
  // Double runs inside the window's handler on the GUI thread, and 21 * 2 = 42 travels back to the
  // worker as the answer to its send.
  EXPECT_EQ(FromWorker([] { return declview::RunInMainThread(&Double, 21); }), 42);
  EXPECT_TRUE(onGuiThread);
  // Fail's exception is caught in the handler, so the worker sees -1 and no exception.
  EXPECT_EQ(FromWorker([] { return declview::RunInMainThread(&Fail, 1); }), -1);
  const size_t sent = received.size();
  EXPECT_EQ(declview::RunInMainThread(nullptr, 5), -1);  // never sent: WParam 0 means another call
  EXPECT_EQ(received.size(), sent);
  // No worker and no dispatch loop here: a call from the GUI thread has to complete by itself,
  // giving 4 * 2 = 8.
  EXPECT_EQ(declview::RunInMainThread(&Double, 4), 8);   // on the GUI thread itself
}

}  // namespace
