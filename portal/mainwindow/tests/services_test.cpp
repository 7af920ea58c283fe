// The main window's services to the container and the views' host form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTabWidget>

#include "brantle/frame.h"
#include "hosting/appcontainer.h"
#include "hosting/frmview.h"
#include "mainwindow/mainframe.h"
#include "qtapp.h"
#include "viewmodel/menumodel.h"
#include "win/widgets.h"

namespace corvell {
namespace {

class TStubbornForm : public QWidget {
 protected:
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

class MainFrameServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    f_ = CreateMainFrame();
    SetMainFrameServices(f_);
    HostState().gsFormTabsList.clear();
  }
  void TearDown() override { HostState().gsFormTabsList.clear(); }
  void AddTab(QWidget* page) {
    f_->pcWindows->addTab(page, "t");
    auto rec = std::make_unique<TFormTabRec>();
    rec->FormHandle = static_cast<std::uintptr_t>(win::HandleOf(page));
    HostState().gsFormTabsList.push_back(std::move(rec));
  }
  Tfrm_MainFrame* f_ = nullptr;
};

TEST_F(MainFrameServicesTest, CloseAllWindowsKeepsFormsThatRefuse) {
  EXPECT_EQ(f_->actCloseAllWindows->text().toStdString(), "关闭所有窗口");
  auto* stubborn = new TStubbornForm;
  AddTab(new QWidget);
  AddTab(stubborn);
  AddTab(new QWidget);
  MainFrameServices().CloseAllWorkForms();
  ASSERT_EQ(f_->pcWindows->count(), 1);
  EXPECT_EQ(f_->pcWindows->widget(0), stubborn);
  ASSERT_EQ(HostState().gsFormTabsList.size(), 1u);
  EXPECT_EQ(HostState().gsFormTabsList[0]->FormHandle, static_cast<std::uintptr_t>(win::HandleOf(stubborn)));
  // The form is shown again in its tab.
  AddTab(new QWidget);
  f_->pcWindows->setCurrentIndex(1);
  MainFrameServices().ShowFormAgain("02", win::HandleOf(stubborn));
  EXPECT_EQ(f_->pcWindows->currentWidget(), stubborn);
  MainFrameServices().CloseAllWorkTabs();
  EXPECT_EQ(f_->pcWindows->count(), 0);
  EXPECT_TRUE(HostState().gsFormTabsList.empty());
}

TEST_F(MainFrameServicesTest, BarsCaptionAndNotices) {
  f_->show();
  auto& s = MainFrameServices();
  brantle::GetMainFrameDataVO().setStringParameter("CurNavCaption", "申报");
  s.SetLeftMenuVisible(false);
  EXPECT_FALSE(f_->pnl_ListBox->isVisible());
  EXPECT_EQ(brantle::GetMainFrameDataVO().getStringParameter("CurNavCaption"), "首页");
  s.SetLeftMenuVisible(true);
  EXPECT_TRUE(f_->pnl_ListBox->isVisible());
  s.SetToolPanelVisible(false);
  EXPECT_FALSE(f_->pnlTools->isVisible());
  s.SetCaption("门户");
  EXPECT_EQ(f_->windowTitle().toStdString(), "门户");
  EXPECT_NE(s.ClientPanelHandle(), 0u);
  s.SubAppLoaded("02");
  s.SubAppLoaded("02");
  EXPECT_EQ(f_->loadedSubApps, std::vector<std::string>{"02"});
  f_->pendingMenuRefresh = {"02"};
  s.ClearPendingMenuRefresh();
  EXPECT_TRUE(f_->pendingMenuRefresh.empty());
}

TEST_F(MainFrameServicesTest, MenuPresenterShowsTheTreeAndCallsBack) {
  IMenuViewPresenter* p = MainFrameServices().GetMenuViewPresenter();
  ASSERT_NE(p, nullptr);
  TAppMenuNode root;
  root.AddChild()->Caption = "申报";
  root.AddChild()->Caption = "查询";
  TAppMenuNode* clicked = nullptr;
  p->SetAppPath("/x/Apps/02/");
  p->SetRoot(&root);
  p->SetOnMenuClick([&](TAppMenuNode* n) { clicked = n; });
  p->Refresh();
  auto* presenter = static_cast<TMenuViewPresenter*>(p);
  EXPECT_EQ(presenter->AppPath(), "/x/Apps/02/");
  EXPECT_EQ(presenter->Items(), (std::vector<std::string>{"申报", "查询"}));
  presenter->MenuClick(root.GetChild(1));
  EXPECT_EQ(clicked, root.GetChild(1));
  presenter->MenuSelected(root.GetChild(0));  // no callback bound: nothing happens
  p->SetRoot(nullptr);
}

TEST_F(MainFrameServicesTest, HostFormLiesOnTheClientPanel) {
  InstallFrmView();
  TFrmView* v = GetFrmView();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(GetFrmViewHost(), v);
  EXPECT_EQ(GetFrmView(), v);
  EXPECT_EQ(v->objectName().toStdString(), "ZevoFrmView");
  EXPECT_EQ(v->windowTitle().toStdString(), "视图基类");
  EXPECT_EQ(v->parentWidget(), f_->pnl_Client);
  auto* label = v->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "视图基类窗口");
  EXPECT_FALSE(label->isVisibleTo(v));
  new QWidget(v);
  v->FreeChildForms();
  EXPECT_EQ(v->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_NE(v->Handle(), 0u);
  // The host form goes with the main window; views then find none.
  delete f_;
  EXPECT_EQ(GetFrmViewHost(false), nullptr);
  EXPECT_EQ(MainFrame(), nullptr);
  SetFrmViewProvider({});
}

}  // namespace
}  // namespace corvell
