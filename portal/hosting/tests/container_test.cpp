/*
 * Checks the application container and its helpers through the process-wide tables they share. A
 * test puts records, main-view entities or tabs into FrameTables and HostState, calls the
 * container, and reads both the result and the tables back; a few tests call the busy guard, the
 * version comparison or the message pump directly. The lists own the records while the plain
 * pointers in the tables only borrow them, so the order in which either is cleared matters. A test
 * that frees the container must then null c_ or fetch a new one, because the old pointer is dead.
 */
#include <stdexcept>

#include "brantle/splash.h"
#include "brantle/versioncmp.h"
#include "hosting_fixture.h"
#include "menu/menumodel.h"

namespace corvell::testing {
namespace {

using brantle::FrameTables;

// The list takes ownership and the returned pointer is borrowed. It stays valid when the list
// grows, since only the owning pointers move, not the records. The code goes into the index list
// in the same step, so both lists keep the same order.
brantle::TSubAppInfo* AddRecord(const std::string& code, bool micro, bool enabled, bool visible) {
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = code;
  rec->MicroPortal = micro;
  rec->Kind = micro ? 1 : 2;
  rec->Enabled = enabled;
  rec->Visible = visible;
  rec->Version = "1.0";
  rec->TagVO.setStringParameter("BaseAppPath", brantle::GetAppPath());
  auto* raw = rec.get();
  FrameTables().gsSubInfoIndexs.push_back(code);
  FrameTables().gsSubAppInfoList.push_back(std::move(rec));
  return raw;
}

TEST(BusyGuard, SecondEntryIsRefusedUntilLeft) {
  ASSERT_TRUE(TryEnterBusyState());
  EXPECT_FALSE(TryEnterBusyState());
  EXPECT_EQ(brantle::SplashText(), "系统正忙，请稍候重试...");
  // One leave is enough after one accepted and one refused entry, so a refusal does not nest. The
  // leave also takes down the splash that the refusal put up.
  LeaveBusyState();
  EXPECT_FALSE(brantle::IsSplashShown());
  EXPECT_TRUE(TryEnterBusyState());
  // The busy state is process-wide and would otherwise make later tests fail to enter.
  LeaveBusyState();
}

// The records pile up, so each new answer has to beat the ones added before it: base, visible
// only, enabled and visible, micro portal.
TEST_F(HostingTest, DefaultSubAppCode) {
  AddRecord("01", false, true, true);
  EXPECT_EQ(c_->GetDefaultSubAppCode(), "01");
  AddRecord("A1", false, false, true);
  EXPECT_EQ(c_->GetDefaultSubAppCode(), "A1");  // visible only
  AddRecord("B1", false, true, true);
  EXPECT_EQ(c_->GetDefaultSubAppCode(), "B1");  // enabled and visible
  AddRecord("M1", true, false, false);
  EXPECT_EQ(c_->GetDefaultSubAppCode(), "M1");  // a disabled micro portal still wins
}

TEST_F(HostingTest, DefaultSubAppCodeWithoutVisibleRecordsIsBase) {
  AddRecord("01", false, true, true);
  // Enabled but hidden: this does not displace the base application.
  AddRecord("A1", false, true, false);
  EXPECT_EQ(c_->GetDefaultSubAppCode(), "01");
}

// Parts compare as numbers, so 2.10 is above 2.9. Missing parts count as zero, leading zeros and a
// leading V in either case are ignored, and a letter suffix still decides. The twenty-digit part
// exceeds 64 bits and must still rank above 2.
TEST(CompareVersions, Table) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {{"2.10.0", "2.9.0", 1}, {"2.1.5", "2.1.10", -1}, {"3.1", "3.1.0", 0}, {"V01.2.003", "1.2.3", 0},
              {"v2", "V2.0", 0},      {"1.2a", "1.2b", -1},   {"", "0", 0},         {"1.0.99999999999999999999", "1.0.2", 1}};
  for (const auto& r : rows) {
    EXPECT_EQ(brantle::CompareVersions(r.a, r.b), r.expected) << r.a << " vs " << r.b;
    // Swapping the operands must flip the sign; rows that expect 0 stay 0.
    EXPECT_EQ(brantle::CompareVersions(r.b, r.a), -r.expected) << r.b << " vs " << r.a;
  }
}

TEST_F(HostingTest, CheckFrameVersion) {
  brantle::TSubAppInfo* base = AddRecord("01", false, true, true);
  brantle::TSubAppInfo* sub = AddRecord("A1", false, true, true);
  FrameTables().gsMainFrameInfo = base;
  struct Row {
    const char* frame;
    const char* low;
    bool ok;
  } rows[] = {{"2.10.0", "2.9.0", true}, {"2.1.5", "2.1.10", false}, {"3.1", "3.1.0", true}, {"1.0", "", true}};
  for (const auto& r : rows) {
    base->Version = r.frame;
    sub->FrameLowVersion = r.low;
    std::string v, fv, lv;
    // Blanks around the code are ignored, and both versions are handed back even on refusal: frame
    // 2.1.5 against the required 2.1.10 gives false with both filled in. An empty requirement
    // accepts any of the frames tried.
    EXPECT_EQ(c_->CheckFrameVersion(" A1 ", v, fv, lv), r.ok) << r.frame << " / " << r.low;
    EXPECT_EQ(fv, r.frame);
    EXPECT_EQ(lv, r.low);
  }
  // A preset value shows that an unknown or empty code leaves the version output alone.
  std::string v = "keep", fv, lv;
  EXPECT_FALSE(c_->CheckFrameVersion("ZZ", v, fv, lv));
  EXPECT_FALSE(c_->CheckFrameVersion("", v, fv, lv));
  EXPECT_EQ(v, "keep");
  // The pointer borrows a record owned by the list, so it is dropped before the list can be
  // emptied.
  FrameTables().gsMainFrameInfo = nullptr;
}

TEST_F(HostingTest, MainViewEntityNeedsMicroPortalSettings) {
  AddRecord("A1", false, true, true);
  FrameTables().gsAppMainViewCfgHash.Add("A1", std::make_unique<brantle::TAppViewEntity>());
  // The plain main-view entry alone is not enough: the call gives null and stores nothing, so the
  // count stays at 1.
  EXPECT_EQ(c_->GetAppMainViewEntity("A1", true), nullptr);
  EXPECT_EQ(FrameTables().gsAppMainViewCfgHash.Count(), 1);

  // With settings in the sub-application's system configuration one entity is stored.
  std::filesystem::create_directories(dir_ / "Apps");
  brantle::GetpSubAppInfo("A1")->RootPath = "Apps\\";
  ASSERT_TRUE(win::WritePrivateProfileString("MircoPortal", "DefaultViewIDNormal", "CV1",
                                             (dir_ / "Apps" / "SysConfig.ini").string()));
  ASSERT_TRUE(win::WritePrivateProfileString("MircoPortal", "ToolBarVisible", "1",
                                             (dir_ / "Apps" / "SysConfig.ini").string()));
  brantle::GetpSubAppInfo("A1")->SysConfigFile = "SysConfig.ini";
  brantle::TAppViewEntity* e = c_->GetAppMainViewEntity("A1", true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->DefaultChildViewID, "CV1");
  EXPECT_TRUE(e->ToolBarVisible);
  // No key was written for this one, so it is true without a setting.
  EXPECT_TRUE(e->NavToolBarVisible);
  // The new entity is stored beside the plain one. Further calls return the same pointer and add
  // nothing, whichever flag is passed.
  EXPECT_EQ(FrameTables().gsAppMainViewCfgHash.Count(), 2);
  // AddRecord set the kind to 2; building the entity changes it.
  EXPECT_EQ(brantle::GetpSubAppInfo("A1")->Kind, 4);
  EXPECT_EQ(brantle::GetAppMainViewCfgHash("A1")->DefaultChildViewID, "CV1");
  EXPECT_EQ(c_->GetAppMainViewEntity("A1", true), e);
  EXPECT_EQ(FrameTables().gsAppMainViewCfgHash.Count(), 2);
  EXPECT_EQ(c_->GetAppMainViewEntity("A1", false), e);
}

TEST_F(HostingTest, ActiveMicroPortalNeedsAUsableView) {
  brantle::TSubAppInfo* m = AddRecord("M1", true, true, true);
  auto main = std::make_unique<brantle::TAppViewEntity>();
  main->ViewModuleCode = "M1001";
  FrameTables().gsAppMainViewCfgHash.Add("M1", std::move(main));
  FrameTables().gsMicroPortalInfo = m;
  EXPECT_EQ(c_->GetActiveMicroPortalInfo(), nullptr);  // nothing built yet
  // The table pointer alone does not make the portal active. The entity has to be built first,
  // here without an ini file.
  ASSERT_NE(c_->GetAppMainViewEntity("M1", true), nullptr);
  EXPECT_EQ(c_->GetActiveMicroPortalInfo(), m);
}

TEST_F(HostingTest, MenuRightsReadTheMicroPortalsProductType) {
  // RefProductType admits only the listed types and deRefProductType shuts out the listed ones.
  // With type P1, "P0,P1" in the second refuses and "P2" lets it through.
  TAppViewMenuModelMaker maker(nullptr);
  const auto allowed = [&](const std::string& params) {
    return maker.CheckMenuRights(TExecPropModel("", kExecFunction, params));
  };
  EXPECT_FALSE(allowed("RefProductType=P1"));  // no micro portal: no product type
  brantle::TSubAppInfo* m = AddRecord("M1", true, true, true);
  m->ParamVO.setStringParameter("ProductType", "P1");
  FrameTables().gsMicroPortalInfo = m;
  EXPECT_FALSE(allowed("deRefProductType=P0,P1"));
  EXPECT_TRUE(allowed("deRefProductType=P2"));
  EXPECT_TRUE(allowed("RefProductType=P1"));
  EXPECT_FALSE(allowed("RefProductType=P2,P3"));
  FrameTables().gsMicroPortalInfo = nullptr;
}

class ThrowingView : public TViewObject {
 public:
  explicit ThrowingView(int* freed) : freed_(freed) {}
  // Destructors are noexcept by default, so without noexcept(false) the throw would end the
  // process. It counts before it throws, so the failing view is included in the total.
  ~ThrowingView() noexcept(false) override {
    ++*freed_;
    throw std::runtime_error("view failed");
  }

 private:
  int* freed_;
};

class PlainView : public TViewObject {
 public:
  explicit PlainView(int* freed) : freed_(freed) {}
  ~PlainView() override { ++*freed_; }

 private:
  int* freed_;
};

TEST_F(HostingTest, DestructionGoesOnAfterAFailingView) {
  int freed = 0;
  c_->SubAppViews->Add("A1", new ThrowingView(&freed));
  c_->SubAppViews->Add("B1", new PlainView(&freed));
  c_->CurSubAppView = c_->SubAppViews->Find("A1");
  AddRecord("A1", true, true, true);
  FrameTables().gsMicroPortalInfo = FrameTables().gsSubAppInfoList[0].get();
  FrameTables().gsAppMainViewCfgHash.Add("A1", std::make_unique<brantle::TAppViewEntity>());
  HostState().gsFormTabsList.push_back(std::make_unique<TFormTabRec>());
  HostState().gsFormTabsList.push_back(std::make_unique<TFormTabRec>());
  EXPECT_TRUE(c_->HasOtherWorkTabs());
  brantle::GetMainFrameDataVO().setStringParameter("DLCS_ALLAppCodeLst", "A1");
  FreeAppContainer();
  // The container is gone; the null keeps later code from using the dead pointer.
  c_ = nullptr;
  // Both destructors ran, so the exception from one view did not stop the other view or the table
  // clean-up checked below.
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(FrameTables().gsSubAppInfoList.empty());
  EXPECT_TRUE(FrameTables().gsSubInfoIndexs.empty());
  EXPECT_EQ(FrameTables().gsMicroPortalInfo, nullptr);
  EXPECT_EQ(FrameTables().gsAppMainViewCfgHash.Count(), 0);
  EXPECT_TRUE(HostState().gsFormTabsList.empty());
  EXPECT_FALSE(brantle::GetMainFrameDataVO().exists("DLCS_ALLAppCodeLst"));
}

TEST_F(HostingTest, CreationResetsState) {
  // Stale values are planted before the container is freed, so the checks show that a new one does
  // not inherit them.
  HostState().gsCurSubAppCode = "A1";
  HostState().gsActiveTabPageIndex = 3;
  FreeAppContainer();
  c_ = GetAppContainer();
  EXPECT_TRUE(HostState().gsCurSubAppCode.empty());
  EXPECT_EQ(HostState().gsActiveTabPageIndex, -1);
  EXPECT_TRUE(c_->CurAppCfg.IsCurrent);
  EXPECT_EQ(c_->CurAppCfg.AppFrameCode, "A01");
  EXPECT_EQ(c_->BaseAppCode, "01");
  EXPECT_FALSE(c_->MultiTab);
  EXPECT_EQ(c_, GetAppContainer());
}

TEST_F(HostingTest, CreationKeepsTheWindowsHandle) {
  FreeAppContainer();
  // Set between freeing and creating, so that creation itself would be what overwrites it.
  brantle::SetMainFrameHandle(4711);  // a main window that came first
  c_ = GetAppContainer();
  EXPECT_EQ(brantle::GetMainFrameHandle(), 4711u);
  brantle::SetMainFrameHandle(0);
}

// A view that looks whether its record still exists when it goes.
class RecordProbeView : public TViewObject {
 public:
  explicit RecordProbeView(bool* recordAlive) : recordAlive_(recordAlive) {}
  // The order of the tests matters: SubAppInfo is dereferenced only after the table has returned
  // the same pointer, so a record already freed yields false instead of a read of dead memory.
  ~RecordProbeView() override {
    *recordAlive_ = SubAppInfo && brantle::GetpSubAppInfo("A1") == SubAppInfo && SubAppInfo->SubAppCode.str() == "A1";
  }

 private:
  bool* recordAlive_;
};

TEST_F(HostingTest, DestructionFreesTheViewsBeforeTheirRecords) {
  // Starts false, so the test also fails if the view is never destroyed.
  bool recordAlive = false;
  auto* view = new RecordProbeView(&recordAlive);
  view->SubAppInfo = AddRecord("A1", false, true, true);
  c_->SubAppViews->Add("A1", view);
  c_->CurSubAppView = view;
  FreeAppContainer();
  c_ = nullptr;
  EXPECT_TRUE(recordAlive);
  EXPECT_TRUE(FrameTables().gsSubAppInfoList.empty());
}

TEST(PumpMessages, RunsTheInstalledPumpNTimes) {
  int n = 0;
  SetMessagePump([&] { ++n; });
  PumpMessages(3);
  PumpMessages(0);
  PumpMessages(-1);
  // The pump captures the local n by reference and must not outlive this test.
  SetMessagePump(nullptr);
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace corvell::testing
