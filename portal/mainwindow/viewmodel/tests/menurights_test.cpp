// The availability of menu entries and the lifetime of the nodes a rebuild detaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "brantle/funcctrl.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "viewmodel/execprop.h"
#include "viewmodel/menumodel.h"

namespace {

namespace fs = std::filesystem;
using brantle::FrameTables;
using corvell::TAppMenuNode;
using corvell::TAppViewMenuModelMaker;
using corvell::TExecPropModel;

// Fills the shared frame tables with one usable and one disabled sub-application, three usable
// functions and one disabled. X1, X2, NOPE and UNKNOWN are left out on purpose, to stand for
// unknown codes.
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
  // The tables and hooks outlive a test, so they are reset here. Dropping the hooks also matters
  // because a test's lambdas may capture its locals by reference.
  void TearDown() override {
    corvell::SetMenuRightsHooks({});
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    FrameTables().gsAppFuncHash.Clear();
    FrameTables().gsAppVerTypeCode = savedVer_;
  }
  // The record and its code go to the same position in two parallel lists, so both must be
  // appended together.
  static void AddApp(const std::string& code, bool enabled) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->Enabled = enabled;
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back(code);
  }
  // Visibility is always on, so a function differs only in its enabled flag.
  static void Func(const std::string& code, bool enabled) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetENABLE(enabled);
    node->SetVISIBLE(true);
    FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
  // Builds a fresh command for each call, so no case inherits parameters from the one before.
  bool Check(const std::string& appCode, const std::string& params) {
    const TExecPropModel exec(appCode, corvell::kExecFunction, params);
    return maker_.CheckMenuRights(exec);
  }

  std::string savedVer_;
  TAppViewMenuModelMaker maker_{nullptr};
};

// One usable code is enough for reffunccodes (D1,E1 passes), while refAllfunccodes needs all of
// them (E1,D1 fails). With E1 usable, DecheckAuthfunccodes turns the result round: A1 goes from
// available to unavailable, A0 the other way.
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

// deRefProductType hides the entry for the listed types, RefProductType shows it only for them.
// Entries are compared whole, so P11 does not match P1, and the stray commas in ",P1," do no harm.
TEST_F(MenuRights, ProductType) {
  corvell::SetMenuRightsHooks({{}, [] { return std::string("P1"); }});
  EXPECT_FALSE(Check("", "deRefProductType=,P1,"));
  EXPECT_FALSE(Check("", "deRefProductType=P0,P1"));
  EXPECT_TRUE(Check("", "deRefProductType=P2"));
  EXPECT_FALSE(Check("", "RefProductType=P2,P3"));
  EXPECT_TRUE(Check("", "RefProductType=P2,P1"));
  EXPECT_FALSE(Check("", "RefProductType=P11"));
}

// The entry is available only if the hook returns without throwing, its answer is not negative and
// it leaves ChannelCanVisible at "1" in the parameters.
TEST_F(MenuRights, CheckFunctionThroughTheContainer) {
  std::string seenCode, seenParams;
  int answer = 0;
  std::string visible = "1";
  bool raise = false;
  corvell::SetMenuRightsHooks({[&](std::string_view code, std::string& params) {
                                 seenCode = std::string(code);
                                 // Taken before the parameters are changed, so it shows what the
                                 // checker passed in.
                                 seenParams = params;
                                 if (raise) throw std::runtime_error("broken");
                                 params = brantle::SetFuncParamsValue(params, "ChannelCanVisible", visible);
                                 return answer;
                               },
                               {}});
  EXPECT_TRUE(Check("", "CheckVisibleByFunccode=CHK;HideMenu=1"));
  EXPECT_EQ(seenCode, "CHK");
  // The entry's own HideMenu=1 reaches the function as "0".
  EXPECT_EQ(brantle::GetFuncParamsValue(seenParams, "HideMenu"), "0");
  visible = "0";
  EXPECT_FALSE(Check("", "CheckVisibleByFunccode=CHK"));
  visible = "1";
  // A negative answer outweighs the visible flag, which is "1" again here.
  answer = -1;
  EXPECT_FALSE(Check("", "CheckVisibleByFunccode=CHK"));
  answer = 0;
  // The exception must not escape from the check; it counts as unavailable.
  raise = true;
  EXPECT_FALSE(Check("", "CheckVisibleByFunccode=CHK"));
  // A check function that cannot be used is not run: the entry stays as it was.
  seenCode.clear();
  EXPECT_TRUE(Check("", "CheckVisibleByFunccode=UNKNOWN"));
  EXPECT_EQ(seenCode, "");
  // Not run once an earlier rule made the entry unavailable.
  EXPECT_FALSE(Check("A0", "CheckVisibleByFunccode=CHK"));
  // Still empty from the clear above, which proves that the disabled sub-application A0 stopped
  // the check before the hook.
  EXPECT_EQ(seenCode, "");
}

// Code 50 passes for MUL but not for normal or agency, and 100 passes for the normal and agency
// list. Code 7 fits none of the three names, yet an empty list sets no condition.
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

// Clear detaches the current tree but keeps it until the following Clear, so a caller still
// holding a node can read it during a rebuild.
TEST(MenuRebuild, DetachedNodesLiveUntilTheNextClear) {
  // Counts are taken relative to this value, so nodes alive elsewhere do not matter.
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
    // Root, the old node, its child and the new node make four.
    EXPECT_EQ(TAppMenuNode::Instances(), before + 4);
    // The old node and its child go; root and the detached new node remain, which makes two.
    maker.Clear();  // frees the first tree, keeps the second
    EXPECT_EQ(TAppMenuNode::Instances(), before + 2);
  }
  // The maker is declared after root and so is destroyed first, taking the second detached tree
  // with it.
  EXPECT_EQ(TAppMenuNode::Instances(), before);  // the maker frees what it kept
}

}  // namespace
