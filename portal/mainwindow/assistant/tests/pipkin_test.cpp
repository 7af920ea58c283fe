// The assistant wrapper over the stand-in library: buffers, missing exports and failures.
#include "mainwindow/assistant/pipkin.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "stubpipkin.h"
#include "win/paths.h"

namespace corvell {
namespace {

// mkdtemp overwrites the six X characters inside the string's own buffer, so pattern holds the
// real path afterwards. A failure gives an empty string.
std::string MakeTempDir(const char* name) {
  std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The log object is released before its file is read. The current file name is then asked for
// again, not remembered from earlier.
std::string ReadLog() {
  brantle::FreeZevoLog();
  std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "(nothing)" stands for a call that returned normally, so a missing exception shows up as a text
// mismatch. Exceptions not derived from std::exception pass through.
std::string ThrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing)";
}

// The tests share one directory and one loaded stub. Recorded calls, armed failures and replies
// would therefore leak between them, which is why SetUp clears the stub.
class PipkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist first, since the stub's constructor copies the library into it.
    dir_ = new std::string(MakeTempDir("pipkin_test"));
    stub_ = new testing::TStubPipkin(*dir_);
  }
  static void TearDownTestSuite() {
    // The library is let go before its directory is deleted. The error_code overload keeps a
    // failed removal from throwing out of the teardown.
    delete stub_;
    std::error_code ec;
    std::filesystem::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override {
    // Must come before Clear(), which calls through a pointer that is null when the stub did not
    // load. A fatal failure here also keeps the test body from running.
    ASSERT_TRUE(stub_->Ok());
    stub_->Clear();
    brantle::FreeZevoLog();
    // Points the wrapper at the directory that holds the copied stub; TearDown takes the setting
    // back.
    win::SetInstallDir(*dir_);
  }
  void TearDown() override {
    brantle::FreeZevoLog();
    win::SetInstallDir("");
  }
  // Loading already makes one call into the library, SetApplicationHandleEx. It is cleared here so
  // that a test sees just the calls it makes itself.
  std::unique_ptr<TPipkin> Loaded() {
    auto p = std::make_unique<TPipkin>();
    p->LoadDLL(77);
    stub_->Clear();
    return p;
  }
  static std::string* dir_;
  static testing::TStubPipkin* stub_;
};
std::string* PipkinTest::dir_ = nullptr;
testing::TStubPipkin* PipkinTest::stub_ = nullptr;

TEST(CutUtf8, NeverSplitsACharacter) {
  // max counts bytes, not characters. For "中文" (6 bytes) and 5, the second character would need
  // byte 6, so the cut falls back to 3 bytes.
  const struct {
    std::string text;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"a中b", 3, "a"},  // "中" is 3 bytes: 1 + 3 does not fit in 3
      {"a中b", 4, "a中"},
      {"中文", 5, "中"},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST_F(PipkinTest, WithoutTheLibraryEveryOperationTakesTheMissingPath) {
  win::SetInstallDir(MakeTempDir("pipkin_empty"));
  // Read back from InstallDir() because the expected log line below is built from that form of the
  // path.
  const std::string empty = win::InstallDir();
  {
    // The inner scope ends the wrapper's life before the log is read.
    TPipkin p;
    p.LoadDLL();
    EXPECT_FALSE(p.Loaded());
    std::string params = "a=1";
    // For a missing export the integer call gives -1 and the message is added to the text: after a
    // semicolon when the text holds something, without one when it is empty, as the
    // CheckFuncDisplay case shows.
    EXPECT_EQ(p.ExecAppRegFuncByCode(0, 0, "x", params), -1);
    EXPECT_EQ(params, "a=1;ResultStrMsg=未找到导出方法 ExecAppRegFuncByCode");
    std::string reply;
    EXPECT_FALSE(p.CheckFuncDisplay("x", reply));
    EXPECT_EQ(reply, "ResultStrMsg=未找到导出方法 CheckFuncDisplay");
    reply.clear();
    EXPECT_EQ(p.ExecFuncode(0, "x", reply), -1);
    // Operations without a result text stay quiet when their export is missing, and those with a
    // plain integer result give 0.
    EXPECT_NO_THROW(p.ShowPipkin(1));
    EXPECT_NO_THROW(p.ClosePipkin());
    EXPECT_EQ(p.SetApplicationHandle(1, 2), 0);
    EXPECT_EQ(p.ShowPipkinDialogEx(true, "t", {"a"}), 0);
  }
  const std::string log = ReadLog();
  EXPECT_NE(log.find("TPipkin.Create Err Can not Find Path: " + empty + "Pipkin\\Pipkin.dll"), std::string::npos);
  EXPECT_NE(log.find("warning  TPipkin.LoadDLL Err handle: 0,LastErr:"), std::string::npos);
  // The fixture's stub is still loaded at this point, so an empty list shows that the wrapper did
  // not reach it by another way.
  EXPECT_EQ(stub_->Calls(), "");
  win::SetInstallDir("");
  std::error_code ec;
  std::filesystem::remove_all(empty, ec);
}

TEST_F(PipkinTest, LoadingAnnouncesTheApplicationHandles) {
  // The application handle is global state. It is put back straight after loading, before an
  // expectation can fail, so later tests see the old value.
  const std::intptr_t oldApp = brantle::GetModuleAppHandle();
  brantle::SetModuleAppHandle(4242);
  TPipkin p;
  p.LoadDLL(77);
  brantle::SetModuleAppHandle(oldApp);
  EXPECT_TRUE(p.Loaded());
  // 4242 is the module's application handle and 77 the argument of LoadDLL. "zeroed" is the stub's
  // finding that byte 499 of the buffer is reachable and zero.
  EXPECT_EQ(stub_->Calls(), "SetApplicationHandleEx 4242 77 ImpMode=local zeroed\n");
  p.Unload();
  EXPECT_FALSE(p.Loaded());
  stub_->Clear();
  p.ShowPipkin(1);  // after unloading: as a missing export
  EXPECT_EQ(stub_->Calls(), "");
}

TEST_F(PipkinTest, TextsReachTheLibraryAndComeBack) {
  auto p = Loaded();
  std::string params = "k=v";
  // The reply stays set, so the following calls with an in/out text get the same answer.
  stub_->SetReply("Answer=1");
  EXPECT_EQ(p->ExecAppRegFuncByCode(1, 2, "f1", params), 7);
  EXPECT_EQ(params, "Answer=1");
  std::string reply;
  EXPECT_TRUE(p->CheckFuncDisplay("c", reply));
  EXPECT_EQ(reply, "Answer=1");
  std::string list = "L";
  p->GetAppRegProductList(list);
  EXPECT_EQ(list, "Answer=1");
  p->ShowPipkinDialogEx(true, "title", {"x", "y", "z"});
  p->AddFixedOptions("topic", "{}");
  p->ChangePipkinStyle("", "Style=2");
  p->MovePipkin(3, 4, 1);
  // The record shows the input texts, "k=v" and "L", as they were before the reply replaced them.
  // An empty topic leaves two spaces in the ChangePipkinStyle line, and three dialog texts give
  // the last index 2.
  EXPECT_EQ(stub_->Calls(),
            "ExecAppRegFuncByCode 1 2 f1 k=v codebytes=2\n"
            "CheckFuncDisplay c\n"
            "GetAppRegProductList L\n"
            "ShowPipkinDialogEx 1 title 2|x|y|z\n"
            "AddFixedOptions topic {}\n"
            "ChangePipkinStyle  Style=2\n"
            "MovePipkin 3 4 1\n");
}

TEST_F(PipkinTest, ALongCodeIsCutToItsBuffer) {
  auto p = Loaded();
  std::string params;
  // The code is 300 bytes long and the stub measures what reaches it with strlen: 254 bytes
  // arrive.
  p->ExecAppRegFuncByCode(0, 0, std::string(300, 'c'), params);
  EXPECT_NE(stub_->Calls().find("codebytes=254"), std::string::npos) << stub_->Calls();
}

TEST_F(PipkinTest, MissingExportsDoNothing) {
  auto p = Loaded();
  std::string id = "keep";
  // The stub leaves out these three exports. The calls must return quietly, leave id alone and add
  // nothing to the record.
  EXPECT_NO_THROW(p->HidePipkin());
  EXPECT_NO_THROW(p->ShowPipkinCG(1));
  EXPECT_NO_THROW(p->GetItemIDByCode("c", id));
  EXPECT_EQ(id, "keep");
  EXPECT_EQ(stub_->Calls(), "");
}

TEST_F(PipkinTest, ReportedErrorsFollowTheFailureRules) {
  auto p = Loaded();
  // Operations without a result text: the error is raised, wrapped or unchanged.
  const struct {
    // The export to fail, which is also the name that opens a wrapped message. Four of the
    // operations wrap the text as "name  执行异常 boom"; the other five raise "boom" unchanged.
    const char* name;
    std::function<void(TPipkin&)> call;
    std::string want;
  } raised[] = {
      {"ShowPipkin", [](TPipkin& q) { q.ShowPipkin(1); }, "ShowPipkin  执行异常 boom"},
      {"AddFixedOptions", [](TPipkin& q) { q.AddFixedOptions("t", "o"); }, "AddFixedOptions  执行异常 boom"},
      {"StartAppMonitor", [](TPipkin& q) { q.StartAppMonitor(1, 2); }, "StartAppMonitor  执行异常 boom"},
      {"ChangePipkinStyle", [](TPipkin& q) { q.ChangePipkinStyle("", ""); }, "ChangePipkinStyle  执行异常 boom"},
      {"ClosePipkin", [](TPipkin& q) { q.ClosePipkin(); }, "boom"},
      {"RefreshPipkin", [](TPipkin& q) { q.RefreshPipkin(); }, "boom"},
      {"SetApplicationHandle", [](TPipkin& q) { q.SetApplicationHandle(1, 2); }, "boom"},
      {"SetApplicationHandleEx", [](TPipkin& q) { q.SetApplicationHandleEx(1, 2, nullptr); }, "boom"},
      {"NotifyAppRegItemClickInfo", [](TPipkin& q) { q.NotifyAppRegItemClickInfo(1, 2); }, "boom"},
  };
  for (const auto& c : raised) {
    // Clearing first drops the failure armed for the previous row, so only the export under test
    // can fail.
    stub_->Clear();
    stub_->FailOn(c.name, "boom");
    EXPECT_EQ(ThrownBy([&] { c.call(*p); }), c.want) << c.name;
  }
  // Operations with a result text: the text carries the error and the call returns.
  stub_->Clear();
  stub_->FailOn("CheckFuncDisplay", "boom");
  std::string reply = "a=1";
  EXPECT_FALSE(p->CheckFuncDisplay("c", reply));
  EXPECT_EQ(reply, "a=1;ResultStrMsg=CheckFuncDisplay 执行异常 boom");
  // The error text contains "=" and ";", the characters that separate parameters. Reading it back
  // whole shows that the wrapper stores it in a form ReadParamValue can undo.
  stub_->FailOn("ExecAppRegFuncByCode", "x=y;z");
  std::string params;
  // A reported error gives 0 here, while a missing export gives -1. ExecFuncode gives -1 in both
  // cases.
  EXPECT_EQ(p->ExecAppRegFuncByCode(0, 0, "f", params), 0);
  EXPECT_EQ(brantle::ReadParamValue(params, "ResultStrMsg"), "ExecAppRegFuncByCode 执行异常 x=y;z");
  stub_->FailOn("ExecFuncode", "boom");
  reply.clear();
  EXPECT_EQ(p->ExecFuncode(0, "f", reply), -1);
  EXPECT_EQ(reply, "ResultStrMsg=ExecFuncode 执行异常 boom");
  stub_->FailOn("InitMonitor", "boom");
  params = "p=1";
  // The callbacks are empty because only the message added to params matters in this case.
  p->InitMonitor(1, params, PipkinCallbacks{});
  EXPECT_EQ(params, "p=1;ResultStrMsg=InitMonitor 执行异常 boom");
}

}  // namespace
}  // namespace corvell
