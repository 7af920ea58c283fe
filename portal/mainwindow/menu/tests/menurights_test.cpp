// The availability of menu entries and the lifetime of the nodes a rebuild detaches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "viewmodel/execprop.h"
#include "win/paths.h"
#include "menu/menumodel.h"

namespace {

namespace fs = std::filesystem;
using brantle::FrameTables;
using corvell::TAppMenuNode;
using corvell::TAppViewMenuModelMaker;
using corvell::TExecPropModel;

// The frame tables are shared by the whole process, so each test starts from the same set: A1 can
// be used, A0 cannot, the functions E1, E2 and CHK are enabled and D1 is disabled. Codes such as
// X1 or NOPE are in no table and stand for unknown ones.
class MenuRights : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVer_ = FrameTables().gsAppVerTypeCode;
    AddApp("A1", true);
    AddApp("A0", false);
    Func("E1", true);
    Func("E2", true);
    Func("D1", false);
    Func("CHK", true);
  }
  // Hooks and tables outlive a test, so anything left here would change the verdicts of the next
  // one. The version code is put back rather than emptied, because VersionType overwrites it.
  void TearDown() override {
    corvell::SetMenuRightsHooks({});
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    FrameTables().gsAppFuncHash.Clear();
    FrameTables().gsAppVerTypeCode = savedVer_;
  }
  // The record list and the code list grow together, so the same position in both belongs to the
  // same sub-application.
  static void AddApp(const std::string& code, bool enabled) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->Enabled = enabled;
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back(code);
  }
  static void Func(const std::string& code, bool enabled) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetENABLE(enabled);
    // Visible for every function, so that the enabled flag is the one thing in which the seeded
    // functions differ.
    node->SetVISIBLE(true);
    FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
  // The maker is built without a sub-application, so a verdict depends on the code and parameters
  // given here, on the tables and on the hooks.
  bool Check(const std::string& appCode, const std::string& params) {
    const TExecPropModel exec(appCode, corvell::kExecFunction, params);
    return maker_.CheckMenuRights(exec);
  }

  std::string savedVer_;
  TAppViewMenuModelMaker maker_{nullptr};
};

// The rows also fix how rules combine. With no application code, reffunccodes=X1,X2 alone would
// refuse, yet the later defunccodes=X1 makes the entry available again because X1 is unknown. In
// its three rows DecheckAuthfunccodes=E1 turns the verdict reached before it around: A1 goes from
// true to false, A0 from false to true, and the refusal by checkAuthfunccodes=X1 becomes true.
TEST_F(MenuRights, FunctionListsAndSubApplication) {
  struct Case {
    const char* appCode;
    const char* params;
    bool available;
  } cases[] = {
      {"", "", true},
      {"A1", "", true},
      {"A0", "", false},  // the sub-application cannot be used
      {"NOPE", "", false},
      {"A1", "reffunccodes=X1,X2", false},  // every listed code unknown
      {"A1", "reffunccodes=D1,E1", true},
      {"A1", "reffunccodes= ", true},  // empty after trimming
      {"", "reffunccodes=X1,X2;defunccodes=X1", true},
      {"A1", "reffunccodes=X1;defunccodes=E1", false},
      {"A1", "defunccodes=D1", true},
      {"A0", "defunccodes=E1", false},  // the second check of the sub-application wins
      {"A0", "DecheckAuthfunccodes=E1", true},
      {"A1", "refAllfunccodes=E1,D1", false},
      {"A1", "refAllfunccodes=E1,E2", true},
      {"A1", "checkAuthfunccodes=D1", false},
      {"A1", "checkAuthfunccodes=E1", true},
      {"A1", "DecheckAuthfunccodes=E1", false},
      {"", "checkAuthfunccodes=X1;DecheckAuthfunccodes=E1", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.appCode, c.params), c.available) << c.appCode << " " << c.params;
}

TEST_F(MenuRights, ProductType) {
  // The first hook, the one that runs a check function, stays empty; the second gives P1 as the
  // product type for all the expectations below.
  corvell::SetMenuRightsHooks({{}, [] { return std::string("P1"); }});
  EXPECT_FALSE(Check("", "deRefProductType=,P1,"));
  EXPECT_FALSE(Check("", "deRefProductType=P0,P1"));
  EXPECT_TRUE(Check("", "deRefProductType=P2"));
  EXPECT_FALSE(Check("", "RefProductType=P2,P3"));
  EXPECT_TRUE(Check("", "RefProductType=P2,P1"));
  // List entries are compared whole: P11 begins with P1 but does not match it.
  EXPECT_FALSE(Check("", "RefProductType=P11"));
}

// The log lines the check function's rule writes, one per check.
class MenuRightsLog : public MenuRights {
 protected:
  // The install directory is changed before the log is freed, so that the log opened by the next
  // write lands in the temporary directory. The process id in its name keeps test processes
  // running side by side apart.
  void SetUp() override {
    MenuRights::SetUp();
    dir_ = fs::temp_directory_path() / ("menurights_log_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::SetInstallDir(dir_.string());
    brantle::FreeZevoLog();
  }
  // The log is freed before its directory is removed, and the error_code overload keeps a failed
  // removal from throwing out of the teardown.
  void TearDown() override {
    brantle::FreeZevoLog();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
    MenuRights::TearDown();
  }
  // A log file that does not exist yet reads as an empty string, so the size taken before the
  // first check is simply 0.
  static std::string LogText() {
    std::ifstream in(brantle::ZevoLog().CurrentFileName(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(MenuRightsLog, CheckFunctionThroughTheContainer) {
  std::string seenCode, seenParams;
  int answer = 0;
  std::string out;
  bool raise = false;
  // The hook captures the locals by reference, so each row steers it by assigning answer, out and
  // raise. The output parameters are written before the throw, which is why the raising row still
  // expects ChannelCanVisible=1 in its log line.
  corvell::SetMenuRightsHooks({[&](std::string_view code, std::string& params) {
                                 seenCode = std::string(code);
                                 seenParams = params;
                                 params = out;
                                 if (raise) throw std::runtime_error("broken");
                                 return answer;
                               },
                               {}});
  struct Case {
    const char* params;
    int answer;
    const char* out;
    bool raise;
    bool available;
    const char* ran;  // the code the container ran ("" none)
    const char* log;  // the line's text ("" none)
  } cases[] = {
      {"CheckVisibleByFunccode=CHK;HideMenu=1", 0, "ChannelCanVisible=1", false, true, "CHK",
       "CheckVisibleByFunccode :CHK,sCheckVisibleFuncParams:ChannelCanVisible=1, 该功能点校验返回值为true."},
      {"CheckVisibleByFunccode=CHK", 0, "ChannelCanVisible=0", false, false, "CHK",
       "CheckVisibleByFunccode :CHK,sCheckVisibleFuncParams:ChannelCanVisible=0, 该功能点校验返回值为true."},
      {"CheckVisibleByFunccode=CHK", -1, "ChannelCanVisible=1;RetMsg=no", false, false, "CHK",
       "CheckVisibleByFunccode :CHK,sCheckVisibleFuncParams:ChannelCanVisible=1;RetMsg=no, "
       "RetMsg:ChannelCanVisible=1;RetMsg=no,RetVal:-1, 该功能点校验返回值为false."},
      {"CheckVisibleByFunccode=CHK", 0, "ChannelCanVisible=1", true, false, "CHK",
       "ExecuteFuncEx  Err! funcode :CHK,sCheckVisibleFuncParams:ChannelCanVisible=1,err:broken 该功能点校验返回值为false."},
      // A check function that cannot be used is not run: the entry stays as it was.
      {"CheckVisibleByFunccode=UNKNOWN", 0, "", false, true, "",
       "CheckVisibleByFunccode :UNKNOWN, 该功能点未授权,不可用,校验逻辑将取消."},
      // Not reached once an earlier rule made the entry unavailable.
      {"CheckVisibleByFunccode=CHK;reffunccodes=X1", 0, "ChannelCanVisible=1", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    seenCode.clear();
    seenParams.clear();
    answer = c.answer;
    out = c.out;
    raise = c.raise;
    // The log keeps growing over the rows; the length noted here separates the text this check
    // adds from that of the earlier ones.
    const std::size_t logged = LogText().size();
    EXPECT_EQ(Check("", c.params), c.available);
    EXPECT_EQ(seenCode, c.ran);
    // The first row passes HideMenu=1 and expects 0 here as well, so the check function must be
    // given a HideMenu of 0 whatever the entry says.
    if (*c.ran) EXPECT_EQ(brantle::GetFuncParamsValue(seenParams, "HideMenu"), "0");
    const std::string added = LogText().substr(logged);
    if (*c.log) {
      const std::string line = std::string(" ") + c.log + "\n";
      // Must stop the test when the text is too short: the subtraction below is unsigned and would
      // wrap, and substr would then throw. Whatever the log writes in front of the message is not
      // compared.
      ASSERT_GE(added.size(), line.size());
      EXPECT_EQ(added.substr(added.size() - line.size()), line);
      EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1);
    } else {
      EXPECT_EQ(added, "");
    }
  }
}

// Code 50 is accepted by MUL but not by normal or agency, 100 is accepted by the pair
// normal,Agency, and 7 by none of the three names. An empty list sets no limit.
TEST_F(MenuRights, VersionType) {
  FrameTables().gsAppVerTypeCode = "50";
  EXPECT_FALSE(Check("", "AppTypeVer=normal,agency"));
  EXPECT_TRUE(Check("", "AppTypeVer=MUL"));
  FrameTables().gsAppVerTypeCode = "100";
  EXPECT_TRUE(Check("", "AppTypeVer=normal,Agency"));
  FrameTables().gsAppVerTypeCode = "7";
  EXPECT_FALSE(Check("", "AppTypeVer=normal,agency,mul"));
  EXPECT_TRUE(Check("", "AppTypeVer="));
}

TEST(MenuRebuild, DetachedNodesLiveUntilTheNextClear) {
  // Counts are taken relative to this value, since the instance counter is shared by the whole
  // process.
  const int before = TAppMenuNode::Instances();
  {
    TAppMenuNode root;
    TAppViewMenuModelMaker maker(nullptr);
    maker.SetRoot(&root);
    TAppMenuNode* old = root.AddChild();
    old->Caption = "old";
    old->AddChild();
    maker.Clear();
    EXPECT_EQ(root.GetChildCount(), 0);
    root.AddChild()->Caption = "new";
    EXPECT_EQ(old->GetCaption(), "old");  // still readable after the rebuild
    EXPECT_EQ(old->GetParent(), nullptr);
    // Root, old, the child of old and new make four. The second Clear deletes old and its child
    // and detaches new, which leaves root and new.
    EXPECT_EQ(TAppMenuNode::Instances(), before + 4);
    maker.Clear();  // frees the first tree, keeps the second
    EXPECT_EQ(TAppMenuNode::Instances(), before + 2);
  }
  // The maker is declared after the root and so is destroyed first; it deletes new, then the root
  // goes.
  EXPECT_EQ(TAppMenuNode::Instances(), before);  // the maker frees what it kept
}

}  // namespace
