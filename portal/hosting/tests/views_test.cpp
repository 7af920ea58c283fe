// Sub-application views: loading, init, company, show, free and the menu path.
#include "views_fixture.h"

namespace corvell::testing {
namespace {

using ViewsTestV = ViewsTest;

TEST_F(ViewsTestV, GetSubAppViewLoadsOnceAndShowsThroughTheModule) {
  AddApp("02", "Second");
  TSubAppView* v = c_->GetSubAppView("02", "");
  ASSERT_NE(v, nullptr);
  // A second request for the same code and an empty child view must hand back the same object, and
  // both lookups must find it too, because the container keeps one view per key.
  EXPECT_EQ(c_->GetSubAppView("02", ""), v);
  EXPECT_EQ(c_->FindChildView("02", ""), v);
  EXPECT_EQ(c_->FindSubAppView("02"), v);
  ASSERT_NE(v->ModuleRec, nullptr);
  EXPECT_EQ(v->ViewKey(), "02");
  std::string params;
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_TRUE(v->ModuleRec->Loaded);
  const std::uintptr_t handle = v->ModuleRec->Handle;
  // Clearing Displayed sends the second ShowView through the module's show export again, so
  // "ShowView" is counted twice while the handle and the "InitSubApp" count stay as they were.
  v->Displayed = false;
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_EQ(v->ModuleRec->Handle, handle);  // loaded once
  EXPECT_EQ(Count("InitSubApp"), 1);        // init once
  EXPECT_EQ(Count("ShowView"), 2);
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
  EXPECT_GE(host_.shown, 1);
  EXPECT_NE(std::find(services_.calls.begin(), services_.calls.end(), "SubAppLoaded|02"), services_.calls.end());
}

TEST_F(ViewsTestV, ChildViewOfAnInitialisedMainViewIsMarkedWithoutACall) {
  AddApp("02", "Second");
  AddEntity("02", "C1", "0201");
  TSubAppView* main = c_->GetSubAppView("02", "");
  // The main view is initialised first. The child view then takes over that state: its
  // CallInitView succeeds and sets Initialised, but "InitSubApp" is still counted once.
  ASSERT_TRUE(main->CallInitView());
  TSubAppView* child = c_->GetSubAppView("02", "C1");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ViewKey(), "02-C1");
  EXPECT_EQ(child->ChildViewID(), "C1");
  ASSERT_TRUE(child->CallInitView());
  EXPECT_TRUE(child->Initialised);
  EXPECT_EQ(Count("InitSubApp"), 1);
  c_->SetViewShown("02", "C1", true, 55);
  EXPECT_TRUE(child->Displayed);
  EXPECT_EQ(child->FormHandle, 55u);
}

TEST_F(ViewsTestV, CompanyExportRunsOncePerTaxpayer) {
  AddApp("02", "Second");
  TSubAppView* v = c_->GetSubAppView("02", "");
  // The taxpayer number decides whether the company export runs: two shows under T1 give one call,
  // and the change to T2 gives the second, although the last show passes no company text.
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "T1");
  std::string params;
  ASSERT_TRUE(v->ShowView(params, nullptr, "company=1"));
  ASSERT_TRUE(v->ShowView(params, nullptr, "company=1"));
  EXPECT_EQ(Count("InitCompany"), 1);
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "InitCompany|company=1"), Calls().end());
  brantle::GetCompanyInfoVO().setStringParameter("QYSBH", "T2");
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_EQ(Count("InitCompany"), 2);
}

TEST_F(ViewsTestV, ForcedShowAndReShowThroughTheMainWindow) {
  AddApp("02", "Second");
  TSubAppView* v = c_->GetSubAppView("02", "");
  // With CanCallShow off, ShowView still reports success but leaves the show export alone.
  // "ForceCallShow=1" in the parameters overrides the flag.
  v->CanCallShow = false;
  std::string params;
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_EQ(Count("ShowView"), 0);
  params = "ForceCallShow=1";
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_EQ(Count("ShowView"), 1);
  EXPECT_TRUE(v->Displayed);
  // Once the view is displayed and has a form handle, showing it goes to the main window with that
  // handle, and the export count stays at 1.
  v->FormHandle = 9;
  ASSERT_TRUE(v->ShowView(params, nullptr, {}));
  EXPECT_EQ(Count("ShowView"), 1);
  EXPECT_EQ(services_.calls.back(), "ShowFormAgain|02|9");
}

TEST_F(ViewsTestV, FailingInitKeepsThePreviousSubApplication) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  // The export name is replaced before the view for "03" is first requested, so its one init call
  // goes to the failing export. The current code must still be "02" afterwards.
  brantle::GetAppMainViewCfgHash("03")->ExportNameInit = "InitFails";
  std::string params;
  ASSERT_TRUE(c_->GetSubAppView("02", "")->ShowView(params, nullptr, {}));
  EXPECT_FALSE(c_->GetSubAppView("03", "")->ShowView(params, nullptr, {}));
  EXPECT_EQ(HostState().gsCurSubAppCode, "02");
  EXPECT_EQ(Count("InitFails"), 1);
}

TEST_F(ViewsTestV, ViewWithoutModuleRecordRefusesWithoutTouchingTheGlobals) {
  AddApp("02", "Second");
  // No module record exists under "0299", so the view is created with a null ModuleRec. Both calls
  // must then fail before the current code is changed from "01".
  brantle::GetAppMainViewCfgHash("02")->ViewModuleCode = "0299";
  TSubAppView* v = c_->GetSubAppView("02", "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->ModuleRec, nullptr);
  HostState().gsCurSubAppCode = "01";
  std::string params;
  EXPECT_FALSE(v->ShowView(params, nullptr, {}));
  EXPECT_FALSE(v->CallInitView());
  EXPECT_EQ(HostState().gsCurSubAppCode, "01");
}

TEST_F(ViewsTestV, FreeAllViewsGoesOnPastAFailingExport) {
  AddApp("02", "Second");
  AddApp("03", "Third");
  // Only "02" gets the throwing export. "03" must still be freed after it, which is why "FreeView"
  // is counted once although the overall result is false.
  brantle::GetAppMainViewCfgHash("02")->ExportNameFree = "FreeThrows";
  for (const char* code : {"02", "03"}) ASSERT_TRUE(c_->GetSubAppView(code, "")->CallInitView());
  EXPECT_FALSE(c_->FreeAllViews());
  EXPECT_EQ(Count("FreeThrows"), 1);
  EXPECT_EQ(Count("FreeView"), 1);
  EXPECT_FALSE(c_->FindSubAppView("03")->Initialised);
  EXPECT_TRUE(c_->FreeAllViews());  // nothing initialised any more
}

TEST_F(ViewsTestV, FreeModuleDllLetsTheModuleCleanUpFirst) {
  AddApp("02", "Second");
  brantle::ModuleRec* m = brantle::LoadAppMoudle("02", "0201");
  ASSERT_NE(m, nullptr);
  const std::uintptr_t handle = m->Handle;
  // The record gives up its handle before the library is freed, and the saved copy is passed on,
  // so that nothing can use the record's handle after the unload.
  m->Handle = 0;
  m->Loaded = false;
  brantle::FreeModuleDll(handle);
  const auto calls = Calls();
  // Two entries are needed before the index size() - 2 is valid. The last two calls prove the
  // order: the module's own clean-up runs while it is still loaded, then it is unloaded.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].rfind("FreeDLLProc|", 0), 0u);
  EXPECT_EQ(calls.back(), "unloaded");
}

TEST_F(ViewsTestV, ExportNamesMissingEmptyOrThrowing) {
  AddApp("02", "Second");
  const std::uintptr_t h = brantle::LoadAppMoudle("02", "0201")->Handle;
  struct Case {
    const char* name;
    bool ok;
    const char* msg;
  } cases[] = {{"NoSuchExport", false, "未找到导出方法[NoSuchExport]"}, {"", true, ""}, {"FreeThrows", false, "free failed"}};
  // An empty export name counts as success because there is nothing to call. A missing export and
  // a throwing one both fail and must explain themselves in the message.
  for (const auto& c : cases) {
    std::string msg;
    EXPECT_EQ(brantle::LoadFreeView(h, msg, c.name), c.ok) << c.name;
    if (*c.msg) {
      EXPECT_NE(msg.find(c.msg), std::string::npos) << c.name << ": " << msg;
    }
  }
}

TEST_F(ViewsTestV, LibrariesOutsideTheFolderAreNotLoaded) {
  AddApp("04", "Up", "../x.so", false);
  // One library path climbs out with ".." and the other is absolute. In both cases the view and
  // its module record exist, but initialising must fail with the module left unloaded.
  AddApp("05", "Abs", (dir_ / "Apps" / "05" / "View.so").string());
  for (const char* code : {"04", "05"}) {
    TSubAppView* v = c_->GetSubAppView(code, "");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->CallInitView()) << code;
    EXPECT_FALSE(v->ModuleRec->Loaded) << code;
  }
  EXPECT_EQ(Count("InitSubApp"), 0);
}

TEST_F(ViewsTestV, MenuPathFromTheTopLevelDown) {
  AddApp("02", "Second");
  TSubAppView* v = c_->GetSubAppView("02", "");
  // The tree is built by hand, one node at level 0 and one below it, so the expected path holds
  // one " >> caption=id" part per level, starting at the top.
  TAppMenuNode* top = v->MenuRoot->AddChild();
  top->Caption = "申报";
  top->Id = "M1";
  top->SetLevel(0);
  TAppMenuNode* node = top->AddChild();
  node->Caption = "月报";
  node->Id = "F1";
  node->SetLevel(1);
  EXPECT_EQ(v->GetMenuPath("F1"), " >> 申报=M1 >> 月报=F1");
  EXPECT_EQ(v->GetMenuPath("nothing"), "");
  // The container's own GetMenuPath asks its current view first, so that view has to be set before
  // the same path can be expected.
  c_->CurSubAppView = v;
  EXPECT_EQ(c_->GetMenuPath("F1"), " >> 申报=M1 >> 月报=F1");
}

TEST_F(ViewsTestV, ViewFreesItsMenuTreeAndCountedReferencesFreeNothing) {
  AddApp("02", "Second");
  const int before = TAppMenuNode::Instances();
  TSubAppView* v = c_->GetSubAppView("02", "");
  ASSERT_NE(v, nullptr);
  TAppMenuNode* top = v->MenuRoot->AddChild();
  top->AddChild();
  // The three new nodes are the view's menu root, the top node and its child.
  EXPECT_EQ(TAppMenuNode::Instances(), before + 3);
  IAction* held = top;
  held->AddRef();
  EXPECT_EQ(held->Release(), 0);  // the holder's last reference leaves the node in its tree
  EXPECT_EQ(v->MenuRoot->GetChild(0), top);
  EXPECT_EQ(TAppMenuNode::Instances(), before + 3);
  c_->FreeSubAppViewHash();
  EXPECT_EQ(TAppMenuNode::Instances(), before);  // the view freed its root and the tree
}

TEST_F(ViewsTestV, FirstTabViewEntityAndBaseView) {
  EXPECT_EQ(c_->GetFirstTabViewEntity(), nullptr);
  OpenTabs(2);
  HostState().gsFormTabsList.front()->ViewEntity = brantle::GetAppMainViewCfgHash("01");
  EXPECT_EQ(c_->GetFirstTabViewEntity(), brantle::GetAppMainViewCfgHash("01"));
  // Looking up the base view does not create it: it is null until GetSubAppView has been called
  // for "01".
  EXPECT_EQ(c_->GetBaseAppView(), nullptr);
  TSubAppView* base = c_->GetSubAppView("01", "");
  EXPECT_EQ(c_->GetBaseAppView(), base);
}

}  // namespace
}  // namespace corvell::testing
