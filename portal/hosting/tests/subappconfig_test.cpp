// A sub-application's configuration files loaded once; menu positions; dropping a record.
#include <gtest/gtest.h>

#include <string>

#include "hosting/funcconfig.h"
#include "hosting/subappconfig.h"
#include "hosting_fixture.h"
#include "startup/commonfuncs2.h"

namespace corvell::testing {
namespace {

// Loads the function and menu files of sub-applications and checks what remains after success,
// failure and removal. A counting reader is placed in front of LoadEncryptConfig, so a test can
// tell whether files were read again. The records live in the global frame tables, and a failed
// load takes its record out of them. Removal also has to clear the global pointers and the
// container's views that refer to the record.
class SubAppConfigTest : public HostingTest {
 protected:
  void SetUp() override {
    HostingTest::SetUp();
    brantle::FrameTables().gsAppFuncHash.Clear();
    // The reader counts the call and passes it on unchanged. It captures this, so it has to be
    // taken out again before the fixture goes away.
    SetEncryptConfigReader([this](std::string_view f, std::string& text, std::string& msg, int* code) {
      ++reads_;
      return LoadEncryptConfig(f, text, msg, code);
    });
  }
  void TearDown() override {
    auto& t = brantle::FrameTables();
    // These globals may point at records of the finished test, so they are cleared before the base
    // class tears down.
    t.gsMicroPortalInfo = nullptr;
    t.gsDefaultMicroPortalInfo = nullptr;
    HostState().gsCurSubAppInfo = nullptr;
    SetEncryptConfigReader(nullptr);
    t.gsAppFuncHash.Clear();
    HostingTest::TearDown();
  }
  // Adds a record that has not been loaded yet. The list takes ownership, and the returned pointer
  // is valid until the record is dropped.
  brantle::TSubAppInfo* AddRecord(const std::string& code, const std::string& fun, const std::string& menu) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->SubAppName = "Name " + code;
    rec->RootPath = "AppComs/Main";
    rec->FunConfig = fun;
    rec->MenuConfig = menu;
    rec->TagVO.setStringParameter("BaseAppPath", dir_.string());
    // With the value "none" the files are still to be read. A successful load changes it to
    // "load".
    rec->TagVO.setStringParameter("InnerTag_AppRefFuncsLoaded", "none");
    auto* p = rec.get();
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.push_back(std::move(rec));
    t.gsSubInfoIndexs.push_back(code);
    return p;
  }
  int reads_ = 0;
};

const char* kFuncs =
    "<FUNCTIONS><FUNCTION><CODE>F1</CODE><DISPLAY>功能一</DISPLAY></FUNCTION></FUNCTIONS>";
// Three entries that give two positions, because the POSITION element is passed over and POSTTION
// is the name that counts. F1 has no display name of its own, while F9 brings one and has an
// APPTYPE without CODEDEF.
const char* kMenu =
    "<MENU>"
    "<POSTTION><CODE> F1 </CODE><LEVEL>2</LEVEL><PARENT> P </PARENT><EVENT>1</EVENT>"
    "<APPTYPE CODEDEF=\"10,20\"/><DETAILTIPS>  tip  </DETAILTIPS><MENUFUNCPARAMS> a=1; </MENUFUNCPARAMS></POSTTION>"
    "<POSITION><CODE>X</CODE></POSITION>"
    "<POSTTION><CODE>F9</CODE><DISPLAYNAME>Own</DISPLAYNAME><APPTYPE/></POSTTION>"
    "</MENU>";

TEST_F(SubAppConfigTest, LoadsOnceAndFillsTheMenuPositions) {
  WriteApp("func.cfg", kFuncs);
  WriteApp("menu.cfg", kMenu);
  auto* rec = AddRecord("02", "func.cfg", "menu.cfg");
  std::string err;
  // The results used in these tests are 0 for loaded now, 1 for loaded before and 2 for failed.
  ASSERT_EQ(LoadSubAppConfig("02", err), 0) << err;
  EXPECT_EQ(rec->TagVO.getStringParameter("InnerTag_AppRefFuncsLoaded"), "load");
  ASSERT_EQ(rec->FuncConfigs.size(), 1u);
  ASSERT_EQ(rec->MenuPosConfigs.size(), 2u);
  const auto& m = *rec->MenuPosConfigs[0];
  EXPECT_EQ(m.Code.str(), "F1");
  // The menu entry has no name, so the one of function F1 from the function file is taken. The
  // functions therefore have to be known before the menu is filled.
  EXPECT_EQ(m.DisplayName.str(), "功能一");
  EXPECT_EQ(m.Level, 2);
  EXPECT_EQ(m.ParentCode.str(), "P");
  EXPECT_TRUE(m.HasEvent);
  EXPECT_FALSE(m.Flag1);
  EXPECT_TRUE(m.Flag2);
  EXPECT_EQ(m.CodeDef.str(), "10,20");
  // Codes lose their outer blanks, but the tips and the parameters keep theirs.
  EXPECT_EQ(m.DetailTips, "  tip  ");
  EXPECT_EQ(m.MenuFuncParams, " a=1; ");
  EXPECT_EQ(rec->MenuPosConfigs[1]->DisplayName.str(), "Own");
  EXPECT_EQ(rec->MenuPosConfigs[1]->CodeDef.str(), "");

  const int before = reads_;
  EXPECT_EQ(LoadSubAppConfig("02", err), 1);
  // The second load answers from the tag on the record and does not touch the files.
  EXPECT_EQ(reads_, before);
}

TEST_F(SubAppConfigTest, FailuresDropTheSubApplication) {
  std::string err;
  EXPECT_EQ(LoadSubAppConfig("77", err), 2);
  EXPECT_NE(err.find("没有找到"), std::string::npos) << err;

  WriteApp("func.cfg", kFuncs);
  WriteRaw("bad.cfg", "plain");
  struct Case {
    const char* menu;
    const char* expected;
  } cases[] = {{"", "子系统[Name 03]没有配置功能菜单设置文件路径！"},
               {"bad.cfg", "70017021"},
               {"missing.cfg", "70017021"}};
  for (const auto& c : cases) {
    // Each round registers F1 from the same file again, so the functions of the round before are
    // cleared first.
    brantle::FrameTables().gsAppFuncHash.Clear();
    // The same code can be added again in each round because the failed load before it removed the
    // record.
    AddRecord("03", "func.cfg", c.menu);
    EXPECT_EQ(LoadSubAppConfig("03", err), 2) << c.menu;
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    EXPECT_EQ(brantle::GetpSubAppInfo("03"), nullptr) << c.menu;
  }
  AddRecord("04", "nofunc.cfg", "menu.cfg");
  EXPECT_EQ(LoadSubAppConfig("04", err), 2);
  EXPECT_EQ(brantle::GetpSubAppInfo("04"), nullptr);
}

// Three globals point at the dropped record and would dangle if they stayed. The other record
// keeps its address, and the record list and code list keep equal lengths.
TEST_F(SubAppConfigTest, DroppingClearsTheGlobalsThatPointAtTheRecord) {
  auto* keep = AddRecord("05", "f", "m");
  auto* rec = AddRecord("06", "f", "m");
  auto& t = brantle::FrameTables();
  t.gsMicroPortalInfo = rec;
  t.gsDefaultMicroPortalInfo = rec;
  HostState().gsCurSubAppInfo = rec;
  HostState().gsCurSubAppCode = "06";
  DropSubApp("06");
  EXPECT_EQ(t.gsMicroPortalInfo, nullptr);
  EXPECT_EQ(t.gsDefaultMicroPortalInfo, nullptr);
  EXPECT_EQ(HostState().gsCurSubAppInfo, nullptr);
  EXPECT_EQ(HostState().gsCurSubAppCode, "");
  EXPECT_EQ(brantle::GetpSubAppInfo("05"), keep);
  EXPECT_EQ(t.gsSubAppInfoList.size(), t.gsSubInfoIndexs.size());
}

// A view that counts its release.
struct CountedView : TViewObject {
  // The count is kept outside the view, because it is read after the view has been destroyed.
  explicit CountedView(int& freed) : freed_(freed) {}
  ~CountedView() noexcept(false) override { ++freed_; }
  int& freed_;
};

TEST_F(SubAppConfigTest, DroppingFreesTheViewsOfTheRecord) {
  auto* keep = AddRecord("05", "f", "m");
  auto* rec = AddRecord("06", "f", "m");
  int freed = 0;
  // Stores a counted view under the key, tied to its owner record, and hands back what the
  // container's Add returns.
  auto add = [&](const char* key, brantle::TSubAppInfo* owner) {
    auto* v = new CountedView(freed);
    v->SubAppInfo = owner;
    return c_->SubAppViews->Add(key, v);
  };
  add("05", keep);
  c_->CurSubAppView = add("06", rec);
  c_->CurChildView = add("06-CV1", rec);
  DropSubApp("06");
  // The main view and the child view of "06" are both released, although the child has a longer
  // key. The current-view pointers are cleared with them, and the view of "05" stays.
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(c_->SubAppViews->Count(), 1);
  EXPECT_NE(c_->SubAppViews->Find("05"), nullptr);
  EXPECT_EQ(c_->CurSubAppView, nullptr);
  EXPECT_EQ(c_->CurChildView, nullptr);
}

}  // namespace
}  // namespace corvell::testing

namespace corvell::testing {
namespace {

// A function file and a menu file without entries are a valid configuration: the load answers 0
// and leaves both lists empty.
TEST_F(SubAppConfigTest, ShippedBaseFilesLoadWithoutEntries) {
  for (const char* f : {"FuncConfig.xml", "MenuConfig.xml"})
    std::filesystem::copy_file(std::string(CORVELL_STAGE_DIR) + "/" + f, Main() + f);
  auto* rec = AddRecord("01", "FuncConfig.xml", "MenuConfig.xml");
  std::string err;
  ASSERT_EQ(LoadSubAppConfig("01", err), 0) << err;
  EXPECT_TRUE(rec->FuncConfigs.empty());
  EXPECT_TRUE(rec->MenuPosConfigs.empty());
}

}  // namespace
}  // namespace corvell::testing
