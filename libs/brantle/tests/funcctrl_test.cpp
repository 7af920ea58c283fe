// The function controller over the test module library (testmodule.cpp), the buffer
// allocator and the company cache.
#include "brantle/funcctrl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/funcexec.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "tempinstall.h"

namespace {

namespace fs = std::filesystem;
using brantle::FrameTables;
using brantle::GetFuncParamsValue;

// The name on disk. The module record made in SetUp says .dll instead, so a successful load also
// proves that the ending is mapped to the platform's.
constexpr const char* kModuleFile = "FuncCtrlTestModule.so";

// Sets up one sub-application, T1, with one module, T1M, whose library is copied into a temporary
// installation. The library writes a line to a log for its loading, its unloading and the export
// calls; tests act through the controller and compare those lines. The frame tables are
// process-wide, so SetUp fills them and TearDown must empty them again.
class FuncCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library learns its log file from the environment, so the variable is set before a load
    // can happen; otherwise the "loaded" line would be lost.
    logFile_ = inst.path("calls.log");
    ::setenv("FUNCCTRL_TEST_LOG", logFile_.c_str(), 1);
    fs::create_directories(inst.path("App"));
    // Copied because the loader accepts libraries inside the sub-application's folder, not from
    // where the build left them.
    fs::copy_file(FUNCCTRL_TEST_MODULE, inst.path(std::string("App/") + kModuleFile));
    // 77 comes back as the second field of the recorded export calls.
    brantle::SetModuleAppHandle(77);
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "T1";
    // Written with a backslash on purpose of the lookup: BaseAppPath uses slashes, so the joined
    // path mixes both and must still resolve.
    rec->RootPath = "App\\";
    rec->TagVO.setStringParameter("BaseAppPath", inst.dir() + "/");
    // Taken before the move; the object stays where it is when the list takes over ownership.
    app_ = rec.get();
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    // Goes in at the same position as the record in gsSubAppInfoList, so both lists have to grow
    // and be cleared together.
    FrameTables().gsSubInfoIndexs.push_back("T1");
    AddModule("T1M", "FuncCtrlTestModule.dll");
  }
  void TearDown() override {
    // Libraries go first: their handles live in the module records, which the clear below
    // destroys.
    for (auto& app : FrameTables().gsSubAppInfoList)
      for (auto& m : app->Modules) brantle::FreeModuleLibrary(*m);
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    FrameTables().gsAppFuncHash.Clear();
    // Also empties the company cache, which would otherwise reach the next test.
    brantle::FreeControler();
    brantle::GetCompanyInfoVO().clear();
    ::unsetenv("FUNCCTRL_TEST_LOG");
  }

  // Registers a module with T1 without loading it. The returned pointer stays usable while further
  // modules are added, because the list holds pointers and not the records themselves.
  brantle::ModuleRec* AddModule(const std::string& code, const std::string& dll) {
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = code;
    m->DllName = dll;
    m->AppCode = "T1";
    m->LibraryPath = inst.dir() + "/" + app_->RootPath.str() + dll;
    app_->Modules.push_back(std::move(m));
    return app_->Modules.back().get();
  }
  // Adds the configuration record alone. A function code is found through the hash, so
  // ResetFuncConfigHash must run afterwards before the code can be executed.
  void AddFunc(const std::string& code, const std::string& funcName, const std::string& stype = "",
               const std::string& module = "T1M") {
    auto f = std::make_unique<brantle::TFuncConfig>();
    f->CODE = code;
    f->FUNC_NAME = funcName;
    f->STYPE = stype;
    f->MODULECODE = module;
    f->APPCODE = "T1";
    f->VISIBLE = true;
    app_->FuncConfigs.push_back(std::move(f));
  }
  // Loads T1M on the first call and returns the kept handle later; 0 stands for a refused load,
  // which tests check before using it.
  std::uintptr_t Loaded() {
    brantle::ModuleRec* rec = brantle::LoadAppMoudle("T1", "T1M");
    return rec ? rec->Handle : 0;
  }
  // Reads the whole log anew, one entry per line, so the result covers the test so far and not
  // just the latest step.
  std::vector<std::string> Calls() const {
    std::istringstream in(brantle::testing::ReadFile(logFile_));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string LastCall() const {
    auto c = Calls();
    return c.empty() ? std::string() : c.back();
  }

  // As a member it is destroyed after TearDown, so the folder is still there while the libraries
  // are unloaded and the log is written.
  brantle::testing::TempInstall inst;
  // Borrowed from gsSubAppInfoList; invalid once TearDown has cleared that list.
  brantle::TSubAppInfo* app_ = nullptr;
  std::string logFile_;
};

TEST_F(FuncCtrl, LoadsTheLibraryOnceAndKeepsIt) {
  // Lower case on purpose: codes are matched without regard to case.
  brantle::ModuleRec* rec = brantle::LoadAppMoudle("t1", "t1m");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->Loaded);
  EXPECT_NE(rec->Handle, 0u);
  EXPECT_EQ(brantle::LoadAppMoudle("T1", "T1M"), rec);
  // A single entry after two calls: the second returned the kept record without opening the
  // library again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"loaded"}));
  EXPECT_EQ(brantle::LoadAppMoudle("T1", "NONE"), nullptr);
  EXPECT_EQ(brantle::LoadAppMoudle("T2", "T1M"), nullptr);

  brantle::FreeModuleLibrary(*rec);
  EXPECT_FALSE(rec->Loaded);
  EXPECT_EQ(rec->Handle, 0u);
  // The library writes this as it leaves the process, so the handle was really released and not
  // just set to 0.
  EXPECT_EQ(LastCall(), "unloaded");
}

TEST_F(FuncCtrl, LoadsOnlyLibrariesInsideTheSubApplicationFolder) {
  // Copies that would load if the path were taken as it stands.
  fs::copy_file(FUNCCTRL_TEST_MODULE, inst.path(kModuleFile));
  brantle::testing::TempInstall outside;
  fs::copy_file(FUNCCTRL_TEST_MODULE, outside.path(kModuleFile));
  const std::string outsideFile = outside.path(kModuleFile);
  // Creating the second TempInstall may have moved the installation folder, so it is set to the
  // fixture's again before the loads.
  win::SetInstallDir(inst.dir());

  // The refusals must come from the path check, since the copies made above are loadable. The
  // first case leaves App but stays inside the installation, which is still not allowed. In the
  // second, substr(1) drops the leading slash so that the outside path becomes a relative one
  // behind parent elements.
  struct Case {
    const char* what;
    std::string dll;
  } cases[] = {
      {"parent element landing inside", "../" + std::string(kModuleFile)},
      {"parent elements leaving", "..\\..\\" + outsideFile.substr(1)},
      {"absolute name", outsideFile},
      {"drive name", "C:\\" + std::string(kModuleFile)},
  };
  for (const Case& c : cases) {
    // The index of the case makes the codes BAD0 to BAD3, so a lookup cannot return the record of
    // an earlier case.
    brantle::ModuleRec* m = AddModule(std::string("BAD") + std::to_string(&c - cases), c.dll);
    EXPECT_EQ(brantle::LoadAppMoudle("T1", m->ModuleCode.str()), nullptr) << c.what;
    EXPECT_FALSE(m->Loaded) << c.what;
  }
  // A library path that a record carries outside the base folder.
  brantle::ModuleRec* m = AddModule("ABS", kModuleFile);
  // DllName is an ordinary name here; just the finished path points outside, so it has to be
  // checked as well.
  m->LibraryPath = outsideFile;
  EXPECT_EQ(brantle::LoadAppMoudle("T1", "ABS"), nullptr);
  // Opening a library would have logged "loaded", so the refusals happened before the file was
  // touched.
  EXPECT_TRUE(Calls().empty());

  // The proper module still loads, which rules out a broken setup as the cause of the refusals.
  EXPECT_NE(Loaded(), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"loaded"}));
}

TEST_F(FuncCtrl, TextExportsAnswerWithTheModulesText) {
  const std::uintptr_t h = Loaded();
  ASSERT_NE(h, 0u);
  // A recorded call reads export, application handle, text received, buffer capacity. An empty
  // export name counts as success with no call and the text unchanged. A missing one fails with a
  // message. A module's refusal returns its text as it stands, and an exception is turned into
  // false with the exception's text.
  struct Case {
    const char* exportName;
    bool ok;
    std::string msgOut;
    std::string call;  // the module's record of the call, "" for none
  } cases[] = {
      {"", true, "hello", ""},
      {"NoSuchExport", false, "未找到导出方法[NoSuchExport]", ""},
      {"InitSubApp", true, "init ok", "InitSubApp|77|hello|5120"},
      {"InitFails", false, "ResultMsgStr=init refused;", "InitFails|77|hello|5120"},
      {"InitThrows", false, "module broke", "InitThrows|77|hello|5120"},
  };
  using Loader = bool (*)(std::uintptr_t, std::string&, std::string_view);
  // The four loaders share a signature and must behave alike, so the same cases run through each
  // of them.
  const Loader loaders[] = {&brantle::LoadInitView, &brantle::LoadInitCompany, &brantle::LoadFreeView,
                            &brantle::LoadFreeCompany};
  for (Loader load : loaders) {
    for (const Case& c : cases) {
      // The log grows over all loaders and cases, so a call is recognised by the growth and not by
      // the total.
      const std::size_t before = Calls().size();
      std::string msg = "hello";
      EXPECT_EQ(load(h, msg, c.exportName), c.ok) << c.exportName;
      EXPECT_EQ(msg, c.msgOut) << c.exportName;
      EXPECT_EQ(Calls().size(), before + (c.call.empty() ? 0 : 1)) << c.exportName;
      if (!c.call.empty()) {
        EXPECT_EQ(LastCall(), c.call);
      }
    }
  }
  std::string msg;
  // Handle 0, as a failed load gives, is answered like a missing export.
  EXPECT_FALSE(brantle::LoadInitView(0, msg, "InitSubApp"));
  EXPECT_EQ(msg, "未找到导出方法[InitSubApp]");
}

TEST_F(FuncCtrl, BuffersHoldTheTextAndModulesWriteBelowTheirCapacity) {
  const std::uintptr_t h = Loaded();
  // Longer than the usual 5120 bytes, so the buffer grows to the text plus its terminator: 6000 +
  // 1 = 6001.
  std::string msg(6000, 'a');
  EXPECT_TRUE(brantle::LoadInitView(h, msg, "InitSubApp"));
  EXPECT_EQ(LastCall(), "InitSubApp|77|" + std::string(6000, 'a') + "|6001");

  msg = "short";
  EXPECT_TRUE(brantle::LoadInitView(h, msg, "FillBuffer"));
  // One byte of the capacity is kept for the terminator, so the longest answer is one shorter than
  // the buffer.
  EXPECT_EQ(msg, std::string(brantle::kModuleTextBufferSize - 1, 'x'));

  msg = "in";
  EXPECT_TRUE(brantle::LoadInitView(h, msg, "ReplaceBuffer"));
  EXPECT_EQ(msg, "replaced");
}

TEST_F(FuncCtrl, ShowExportsGetTheHostFormAndTheChildView) {
  const std::uintptr_t h = Loaded();
  std::string params = "a=1";
  EXPECT_TRUE(brantle::LoadShowFrmView("T1", h, 55, params, "ShowView", "CV1"));
  // The child view is appended to the parameters behind a semicolon; with an empty one, as below,
  // the text goes through unchanged.
  EXPECT_EQ(LastCall(), "ShowView|77|55|a=1;ChildViewID=CV1|5120");
  // The parameters are passed by reference and may have been changed by the call, so they are set
  // afresh.
  params = "a=1";
  EXPECT_TRUE(brantle::LoadShowFrmView("T1", h, 55, params, "ShowView", ""));
  EXPECT_EQ(LastCall(), "ShowView|77|55|a=1|5120");

  const std::size_t calls = Calls().size();
  params = "a=1";
  // As with the text exports, no export name means success without a call, even though a child
  // view is given.
  EXPECT_TRUE(brantle::LoadShowFrmView("T1", h, 55, params, "", "CV1"));
  EXPECT_FALSE(brantle::LoadShowFrmView("T1", h, 55, params, "NoShow", ""));
  // The show call has no separate message argument, so the reason is put among the parameters as
  // ResultMsgStr.
  EXPECT_EQ(GetFuncParamsValue(params, "ResultMsgStr"), "未找到导出方法[NoShow]");
  EXPECT_EQ(Calls().size(), calls);

  std::string url, webArg;
  params = "b=2";
  EXPECT_TRUE(brantle::LoadBrowseWebPage("T1", h, url, webArg, params, "ShowWeb", "CV2"));
  // The record ends in three capacities: two large buffers of 524288 bytes and one of the usual
  // 5120.
  EXPECT_EQ(LastCall(), "ShowWeb|77|b=2;ChildViewID=CV2|524288|524288|5120");
  EXPECT_EQ(url, "http://127.0.0.1/view");
  EXPECT_EQ(webArg, "arg=1");
  EXPECT_FALSE(brantle::LoadBrowseWebPage("T1", h, url, webArg, params, "NoWeb", ""));
}

// Adds one function code for each route the executor can take: a plain call, a web call, an empty
// name, an unknown module (ZZ), a missing export, a refusal and an exception.
class FuncCodes : public FuncCtrl {
 protected:
  void SetUp() override {
    // Must come first: AddFunc writes through app_, which the base class sets.
    FuncCtrl::SetUp();
    AddFunc("F_WIN", "FuncWin");
    AddFunc("F_WEB", "FuncWeb", "WEB");
    AddFunc("F_EMPTY", "");
    AddFunc("F_NOMOD", "FuncWin", "", "ZZ");
    AddFunc("F_NOEXP", "Missing");
    AddFunc("F_FAIL", "FuncWinFails");
    AddFunc("F_THROW", "FuncWinThrows");
    // Builds the lookup nodes from the records just added; without it the codes would be unknown.
    brantle::ResetFuncConfigHash("T1");
  }
};

TEST_F(FuncCodes, RunTheExportOfTheFunctionsModule) {
  std::string url = "u0", webArg = "w0", params = "x=1";
  // The leading blank and the part from ^ on are ignored when the code is looked up, but the
  // module receives the text unaltered as funccode.
  EXPECT_TRUE(brantle::ExecuteFuncA(9, " F_WIN^extra", url, webArg, params));
  EXPECT_EQ(LastCall(), "FuncWin|77|9|x=1;funccode= F_WIN^extra|5120");
  EXPECT_EQ(GetFuncParamsValue(params, "answer"), "42");
  // A function that is not of the WEB kind leaves the address as it was.
  EXPECT_EQ(url, "u0");

  params = "y=2";
  // The WEB kind selects another export signature: the module gets the current address u0 as well,
  // and its answers replace both url and webArg.
  EXPECT_TRUE(brantle::ExecuteFuncA(9, "F_WEB", url, webArg, params));
  EXPECT_EQ(LastCall(), "FuncWeb|77|u0|y=2;funccode=F_WEB|524288|524288");
  EXPECT_EQ(url, "http://127.0.0.1/func");
  EXPECT_EQ(webArg, "w=2");
}

TEST_F(FuncCodes, AnEmptyFunctionNameIsNothingToRun) {
  std::string url = "u", webArg = "w", params = "p=1";
  // Neither funccode nor a message is added to the parameters, unlike in a real call.
  EXPECT_TRUE(brantle::ExecuteFuncA(9, "F_EMPTY", url, webArg, params));
  EXPECT_EQ(params, "p=1");
  EXPECT_EQ(url, "u");
  EXPECT_EQ(webArg, "w");
  EXPECT_TRUE(Calls().empty());  // the library was not even loaded
}

TEST_F(FuncCodes, FailuresAnswerFalseWithTheReason) {
  // The same failures go through three entry points. ExecuteFuncA and ExecuteFunc answer false and
  // put the reason in ExecuteMsg; ExecuteFuncEx answers with a nonzero code and puts it in
  // ResultMsgStr.
  struct Case {
    const char* code;
    std::string reason;  // "" = any non-empty text
  } cases[] = {
      {"UNKNOWN", ""},
      {"", ""},
      {"F_NOMOD", ""},
      {"F_NOEXP", "未找到导出方法[Missing]"},
      {"F_THROW", "function broke"},
  };
  for (const Case& c : cases) {
    std::string url, webArg, params = "p=1";
    EXPECT_FALSE(brantle::ExecuteFuncA(9, c.code, url, webArg, params)) << c.code;
    // Kept as the yardstick for the other two entry points, so they are compared even where the
    // table gives no fixed text.
    const std::string reason = GetFuncParamsValue(params, "ExecuteMsg");
    EXPECT_FALSE(reason.empty()) << c.code;
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason) << c.code;
    }
    // The caller's own parameters survive a failure; the reason is added beside them.
    EXPECT_EQ(GetFuncParamsValue(params, "p"), "1") << c.code;

    std::string buffer = "p=1";
    EXPECT_FALSE(brantle::ExecuteFunc(9, c.code, buffer)) << c.code;
    EXPECT_EQ(GetFuncParamsValue(buffer, "ExecuteMsg"), reason) << c.code;
    buffer = "p=1";
    EXPECT_NE(brantle::ExecuteFuncEx("T1", c.code, buffer), 0) << c.code;
    EXPECT_EQ(GetFuncParamsValue(buffer, "ResultMsgStr"), reason) << c.code;
  }
  // A module's own refusal keeps its text.
  std::string buffer = "p=1";
  EXPECT_NE(brantle::ExecuteFuncEx("T1", "F_FAIL", buffer), 0);
  EXPECT_EQ(GetFuncParamsValue(buffer, "ResultMsgStr"), "declined");
  buffer = "p=1";
  EXPECT_FALSE(brantle::ExecuteFunc(9, "F_FAIL", buffer));
}

TEST_F(FuncCodes, ExecuteFuncSKeepsToTheSizeAndExecuteFuncBDoesNot) {
  AddFunc("F_LONG", "FuncWinLong");
  // F_LONG came after the fixture had built the hash, so it has to be rebuilt.
  brantle::ResetFuncConfigHash("T1");
  // ExecuteFuncS takes no parent window, so this value shows up as the third field of its calls.
  brantle::SetFuncExecuteParent(31);
  // 7 + 13 = 20 characters: too long for the size 10 below, but within 64.
  const std::string answer = "answer=" + std::string(13, 'x');

  std::string text = "q=1";
  // The caller's size limits the answer, not the call. The module receives q=1;funccode=F_LONG, 19
  // characters, so its buffer has 20 bytes although 10 were asked for. The 20-character answer
  // does not fit into 10, so the call fails and text is left alone.
  EXPECT_NE(brantle::ExecuteFuncS("T1", "F_LONG", text, 10), 0);
  EXPECT_EQ(text, "q=1");
  EXPECT_EQ(LastCall(), "FuncWinLong|77|31|q=1;funccode=F_LONG|20");  // room for the text it got
  // Can reuse text because the failed call left it at q=1. 64 is more than the 20 bytes needed, so
  // it is the capacity the module sees.
  EXPECT_EQ(brantle::ExecuteFuncS("T1", "F_LONG", text, 64), 0);
  EXPECT_EQ(text, answer);
  EXPECT_EQ(LastCall(), "FuncWinLong|77|31|q=1;funccode=F_LONG|64");

  text = "q=1";
  EXPECT_EQ(brantle::ExecuteFuncS("T1", "F_WIN", text, 64), 0);
  EXPECT_EQ(GetFuncParamsValue(text, "answer"), "42");

  text = "q=1";
  // Has no size argument, so the answer returns in full.
  EXPECT_EQ(brantle::ExecuteFuncB({}, "F_LONG", text), 0);
  EXPECT_EQ(text, answer);
  text = "p=1";
  EXPECT_NE(brantle::ExecuteFuncB({}, "F_NOEXP", text), 0);
  EXPECT_EQ(GetFuncParamsValue(text, "ResultMsgStr"), "未找到导出方法[Missing]");
  text = "p=1";
  EXPECT_NE(brantle::ExecuteFuncS("T1", "F_FAIL", text, 64), 0);
  EXPECT_EQ(GetFuncParamsValue(text, "ResultMsgStr"), "declined");
}

TEST_F(FuncCodes, AttatchToOtherAppFormIsAStandIn) {
  EXPECT_FALSE(brantle::AttatchToOtherAppForm(5, 6, 7));
  // The log is the sole trace of the call besides its false, so the file is read back.
  const std::string log = brantle::testing::ReadFile(brantle::ZevoLog().CurrentFileName());
  EXPECT_NE(log.find("stand-in: AttatchToOtherAppForm"), std::string::npos) << log;
  // The logger is shared by the process and is dropped here so that it does not carry over into a
  // test with another folder.
  brantle::FreeZevoLog();
}

TEST_F(FuncCodes, ExecuteFuncExUsesTheExecuteParent) {
  // 31 serves calls that name no parent. ExecuteFunc below passes 12 itself, and that value is
  // used instead.
  brantle::SetFuncExecuteParent(31);
  std::string buffer = "q=1";
  EXPECT_EQ(brantle::ExecuteFuncEx("T1", "F_WIN", buffer), 0);
  EXPECT_EQ(LastCall(), "FuncWin|77|31|q=1;funccode=F_WIN|5120");
  buffer = "q=1";
  EXPECT_TRUE(brantle::ExecuteFunc(12, "F_WIN", buffer));
  EXPECT_EQ(LastCall(), "FuncWin|77|12|q=1;funccode=F_WIN|5120");
}

TEST_F(FuncCodes, ResetRecreatesOneApplicationsNodes) {
  // Two nodes without a configuration record: one of another application, which must survive, and
  // one of T1 spelled t1, which must go. The latter shows that the owner is compared without
  // regard to case.
  auto other = std::make_unique<brantle::TFuncNode>();
  other->SetAPPCODE("T2");
  FrameTables().gsAppFuncHash.Add("OTHER", std::move(other));
  auto stale = std::make_unique<brantle::TFuncNode>();
  stale->SetAPPCODE("t1");
  FrameTables().gsAppFuncHash.Add("STALE", std::move(stale));
  // The front record is F_WIN, the first one added. Its node is a copy made earlier and shows the
  // new name after the reset.
  app_->FuncConfigs.front()->FUNC_NAME = "Changed";

  brantle::ResetFuncConfigHash("T1");
  EXPECT_EQ(brantle::GetFuncConfigHash("F_WIN")->GetFUNCNAME(), "Changed");
  EXPECT_EQ(brantle::GetFuncConfigHash("F_WEB")->GetSTYPE(), "WEB");
  EXPECT_EQ(brantle::GetFuncConfigHash("STALE"), nullptr);
  EXPECT_NE(brantle::GetFuncConfigHash("OTHER"), nullptr);
  brantle::ResetFuncConfigHash("NOAPP");  // nothing to do
  EXPECT_NE(brantle::GetFuncConfigHash("F_WIN"), nullptr);
}

TEST_F(FuncCtrl, FreeModuleDllLetsTheModuleCleanUpFirst) {
  brantle::ModuleRec* rec = brantle::LoadAppMoudle("T1", "T1M");
  ASSERT_NE(rec, nullptr);
  // The handle is taken out and the record marked as not loaded, so that TearDown does not release
  // the same library again.
  const std::uintptr_t h = rec->Handle;
  rec->Handle = 0;  // the library is handed over
  rec->Loaded = false;
  brantle::FreeModuleDll(h);
  // FreeDLLProc is called with an empty text while the library is still loaded, and the unloading
  // follows.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"loaded", "FreeDLLProc|77||5120", "unloaded"}));
  const std::string file = inst.path(std::string("App/") + kModuleFile);
  // RTLD_NOLOAD returns a handle just when the library is already in the process, so null proves
  // that the last reference is gone.
  EXPECT_EQ(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  brantle::FreeModuleDll(0);  // nothing
}

TEST(ModuleBuffers, SizesAreKnownOnlyForThePortalsOwnBuffers) {
  char* b = VuskGetMem(10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(VuskMemSize(b), 10u);
  EXPECT_EQ(std::string(b, 10), std::string(10, '\0'));
  char foreign[8] = {};
  // A pointer the allocator did not hand out has size 0, which sets it apart from its own buffers.
  EXPECT_EQ(VuskMemSize(foreign), 0u);
  EXPECT_EQ(VuskMemSize(nullptr), 0u);
  // The array lives on the stack, so passing it on to a real free would corrupt memory.
  VuskFreeMem(foreign);  // ignored
  VuskFreeMem(nullptr);
  VuskFreeMem(b);
  // The address is merely looked up here, not read.
  EXPECT_EQ(VuskMemSize(b), 0u);
  char* one = VuskGetMem(0);
  // A request for 0 bytes still yields a buffer of 1, so the pointer can be told from a foreign
  // one by its size.
  EXPECT_EQ(VuskMemSize(one), 1u);
  VuskFreeMem(one);
}

TEST(CompanyCache, RemembersInitialisationPerApplicationAndTaxpayer) {
  brantle::TZevoGlobalCache& c = brantle::CompanyGlobalCache();
  // The cache is one object for the process, so what earlier tests left is removed first.
  c.Clear();
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "91110000X");
  // The current taxpayer is not set on the cache; it is read from QYSBH in the company bag.
  EXPECT_EQ(c.GetCurNsrsbh(), "91110000X");

  EXPECT_FALSE(c.isSubAppInit("a1"));
  c.SetRealSubAppInitFlag("a1", true);
  EXPECT_TRUE(c.isSubAppInit("A1"));
  EXPECT_FALSE(c.IsSubAppCompanyInit("A1", "N1"));
  c.SetSubAppCompanyInit("A1", "N1", true);
  EXPECT_TRUE(c.IsSubAppCompanyInit("a1", "N1"));
  EXPECT_FALSE(c.IsSubAppCompanyInit("A1", "N2"));
  EXPECT_FALSE(c.IsSubAppCompanyInit("A2", "N1"));
  c.SetSubAppCompanyInit("A1", "N1", false);
  EXPECT_FALSE(c.IsSubAppCompanyInit("A1", "N1"));

  // A sub-application set back to not initialised starts without companies.
  c.SetSubAppCompanyInit("A1", "N1", true);
  // A second application with the same taxpayer, to show that resetting A1 forgets the companies
  // of A1 and no others.
  c.SetSubAppCompanyInit("A2", "N1", true);
  c.SetRealSubAppInitFlag("A1", false);
  EXPECT_FALSE(c.isSubAppInit("A1"));
  EXPECT_FALSE(c.IsSubAppCompanyInit("A1", "N1"));
  EXPECT_TRUE(c.IsSubAppCompanyInit("A2", "N1"));

  brantle::FreeControler();
  EXPECT_FALSE(c.IsSubAppCompanyInit("A2", "N1"));
  brantle::GetCompanyInfoVO().clear();
}

TEST(CompanyCache, KeepsACompanyContextPerTaxpayerAndSwitchesBetweenThem) {
  brantle::TZevoGlobalCache& c = brantle::CompanyGlobalCache();
  c.Clear();
  brantle::TDataVO& vo = brantle::GetCompanyInfoVO();
  vo.clear();
  vo.setStringParameter("QYSBH", "N1");
  vo.setStringParameter("QYMC", "One");
  // N1 is current in the bag but has no stored context until the switch below leaves it.
  EXPECT_FALSE(c.IsCompanyCacheExist("N1"));
  EXPECT_FALSE(c.IsCompanyCacheExist(""));

  // A company not cached yet starts empty; the one left is kept.
  c.SwitchCompanyCacheByNsrsbh("N2");
  EXPECT_EQ(vo.getStringParameter("QYSBH"), "N2");
  EXPECT_EQ(vo.getStringParameter("QYMC"), "");
  EXPECT_TRUE(c.IsCompanyCacheExist("N1"));
  EXPECT_TRUE(c.IsCompanyCacheExist("N2"));
  vo.setStringParameter("QYMC", "Two");

  // Leaving N2 stores the bag first, which is why the name Two, set after the switch, is back when
  // N2 is resumed.
  EXPECT_TRUE(c.ResumeCurCompanyCache("N1"));
  EXPECT_EQ(vo.getStringParameter("QYMC"), "One");
  EXPECT_TRUE(c.ResumeCurCompanyCache("N2"));
  EXPECT_EQ(vo.getStringParameter("QYMC"), "Two");
  EXPECT_FALSE(c.ResumeCurCompanyCache("N9"));
  // An unknown taxpayer is refused before the bag is changed, so N2 stays current.
  EXPECT_EQ(vo.getStringParameter("QYSBH"), "N2");

  // Dropping a context that is not current changes nothing else; dropping the current one
  // goes back to the company before the switch.
  c.SwitchCompanyCacheByNsrsbh("N3");
  c.DeleteCompanyCachebyNsrsbh("N1");
  EXPECT_FALSE(c.IsCompanyCacheExist("N1"));
  EXPECT_EQ(vo.getStringParameter("QYSBH"), "N3");
  // N3 was entered from N2, so dropping it restores N2 with its stored name.
  c.DeleteCompanyCachebyNsrsbh("N3");
  EXPECT_FALSE(c.IsCompanyCacheExist("N3"));
  EXPECT_EQ(vo.getStringParameter("QYSBH"), "N2");
  EXPECT_EQ(vo.getStringParameter("QYMC"), "Two");

  c.Clear();
  EXPECT_FALSE(c.IsCompanyCacheExist("N2"));
  vo.clear();
}

TEST(CompanyCache, TheLoginModeIsTheMainFrameBagsValue) {
  // The bag is shared by the process; a value left by another test would hide the default of 0.
  brantle::GetMainFrameDataVO().deleteParameter("LoginMode");
  EXPECT_EQ(brantle::GetLoginMode(), 0);
  brantle::GetMainFrameDataVO().setStringParameter("LoginMode", "1");
  // The text "1" is read as a number.
  EXPECT_EQ(brantle::GetLoginMode(), 1);
  brantle::GetMainFrameDataVO().deleteParameter("LoginMode");
}

}  // namespace
