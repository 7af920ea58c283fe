// The bulletin window over a stand-in main window with a work area and a splitter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "mainwindow/formtabs.h"
#include "mainwindow/popups/bulletin.h"
#include "qtapp.h"
#include "startup/bulletinform.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Builds a main window whose layout margins set the work area off from the window's own edges.
// With the geometry granted as asked and no frame, the area starts at (105, 110) and measures 990
// by 650, so docking to the window instead of the area would be noticed.
class BulletinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureQApplication();
    main_ = new QWidget;
    main_->setGeometry(100, 80, 1000, 700);
    auto* layout = new QVBoxLayout(main_);
    layout->setContentsMargins(5, 30, 5, 20);
    edge_ = new QWidget(main_);
    edge_->setObjectName("pnlAppEdge");
    layout->addWidget(edge_);
    auto* splitter = new QSplitter(edge_);
    splitter->setObjectName("AppSplitter");
    main_->show();
    // Lets the layout run, so that edge_ has its final place before a test measures it.
    QApplication::processEvents();
  }
  void TearDown() override {
    delete main_;  // takes the bulletin window with it
    ResetFormTabHooks();
  }
  // The bulletin window is placed in screen coordinates, so the work area is mapped to them before
  // comparing.
  QRect EdgeOnScreen() const { return QRect(edge_->mapToGlobal(QPoint(0, 0)), edge_->size()); }
  QWidget* main_ = nullptr;
  QWidget* edge_ = nullptr;
};

TEST_F(BulletinTest, CreatedHiddenAtTheNormalSizeInStateOne) {
  Tfrm_bulletin* b = InstallBulletinForm(main_);
  EXPECT_EQ(BulletinForm(), b);
  EXPECT_EQ(GetBulletinForm(), b);
  // A second installation returns the existing window and creates no other.
  EXPECT_EQ(InstallBulletinForm(main_), b);
  EXPECT_EQ(b->size(), QSize(645, 463));
  EXPECT_EQ(b->ShowState(), 1);
  EXPECT_EQ(b->LastFloatingState(), 1);
  // Half of the fixture's window height of 700.
  EXPECT_EQ(b->HalfHeight(), 350);
  EXPECT_TRUE(b->isHidden());
  EXPECT_TRUE(b->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(b->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(b->tab_bulletin->count(), 1);
  EXPECT_EQ(b->tab_bulletin->tabText(0).toStdString(), "公告资讯");
  EXPECT_EQ(b->sp_bulletinClose->toolTip().toStdString(), "关闭窗口");
  // States 0 and 1 keep the buttons and become the last floating state.
  b->SetShowState(0);
  EXPECT_EQ(b->LastFloatingState(), 0);
  EXPECT_FALSE(b->sp_bulletinMax->isHidden());
  EXPECT_TRUE(b->sp_bulletinForm->isHidden());
}

// Maximize acts in state 2 and leads to state 3, the docked one; in state 1 it changes nothing.
TEST_F(BulletinTest, MaximiseOnlyFloatingDocksOverTheWorkAreaAndFollowsIt) {
  Tfrm_bulletin* b = InstallBulletinForm(main_);
  b->ShowForm();
  b->Maximize();  // state 1: nothing
  EXPECT_EQ(b->ShowState(), 1);
  b->SetShowState(2);
  b->Maximize();
  EXPECT_EQ(b->ShowState(), 3);
  EXPECT_TRUE(b->sp_bulletinMax->isHidden());
  EXPECT_FALSE(b->sp_bulletinForm->isHidden());
  EXPECT_EQ(b->geometry(), EdgeOnScreen());
  // The main window grows (maximised): the docked window follows.
  main_->setGeometry(0, 0, 1400, 900);
  // The move and resize events must be delivered before the geometries are compared.
  QApplication::processEvents();
  EXPECT_EQ(b->geometry(), EdgeOnScreen());
  main_->move(40, 30);
  QApplication::processEvents();
  EXPECT_EQ(b->geometry(), EdgeOnScreen());
  // Restore centres it at the normal size, floating.
  b->Restore();
  EXPECT_EQ(b->ShowState(), 2);
  const QRect m = main_->geometry();
  // With the window at (40, 30) and 1400 by 900 this gives left 40 + 377 = 417 and top 30 + 218 =
  // 248.
  EXPECT_EQ(b->geometry(), QRect(m.left() + (m.width() - 645) / 2, m.top() + (m.height() - 463) / 2, 645, 463));
  EXPECT_FALSE(b->sp_bulletinMax->isHidden());
  EXPECT_TRUE(b->sp_bulletinForm->isHidden());
}

TEST_F(BulletinTest, NeverClosesOnlyHides) {
  Tfrm_bulletin* b = InstallBulletinForm(main_);
  b->ShowForm();
  // A refused close returns false and leaves the window visible; only its own button hides it.
  EXPECT_FALSE(b->close());  // Alt+F4 and WM_CLOSE come here
  EXPECT_TRUE(b->isVisible());
  win::SendMessage(b->Handle(), win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(b->isVisible());
  EXPECT_EQ(BulletinForm(), b);
  b->sp_bulletinClose->click();
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(BulletinForm(), b);
}

TEST_F(BulletinTest, DockedItHidesOnAWorkFormRegistration) {
  Tfrm_bulletin* b = InstallBulletinForm(main_);
  b->SetShowState(2);
  b->ShowForm();
  // The hook checks the state: it leaves the window alone in state 2 and hides it once docked.
  FormTabHooks().closeDockedBulletin();  // floating: stays
  EXPECT_TRUE(b->isVisible());
  b->Maximize();
  FormTabHooks().closeDockedBulletin();
  EXPECT_TRUE(b->isHidden());
}

TEST_F(BulletinTest, EmbeddedFormsAreFreedTheOwnControlsStay) {
  Tfrm_bulletin* b = InstallBulletinForm(main_);
  auto* f1 = new QWidget(b);
  auto* f2 = new QWidget(b);
  // Runs while f2 is being destroyed and expects f1 to be still a child, so the forms have to be
  // freed in reverse order of creation.
  QObject::connect(f2, &QObject::destroyed, [&] { EXPECT_TRUE(BulletinForm()->findChildren<QWidget*>().contains(f1)); });
  b->FreeEmbeddedForms();
  EXPECT_FALSE(b->findChildren<QWidget*>().contains(f1));
  EXPECT_NE(b->findChild<QWidget*>("pnl_tab"), nullptr);
  EXPECT_NE(b->findChild<QWidget*>("sp_bulletinMax"), nullptr);
}

TEST_F(BulletinTest, GoesWithTheMainWindow) {
  InstallBulletinForm(main_);
  delete main_;
  // TearDown deletes main_ again, which is harmless only for a null pointer.
  main_ = nullptr;
  EXPECT_EQ(BulletinForm(), nullptr);
  EXPECT_EQ(GetBulletinForm(), nullptr);
}

TEST(BulletinBounds, CentredOverTheMainWindow) {
  // Left is 100 + (1000 - 645) / 2 = 277 and top is 50 + (700 - 463) / 2 = 168. In the second case
  // the window is smaller than the bulletin, and integer division rounds toward zero: -45 / 2
  // gives -22 and -63 / 2 gives -31.
  EXPECT_EQ(BulletinRestoreBounds({100, 50, 1100, 750}), (win::TRect{277, 168, 922, 631}));
  EXPECT_EQ(BulletinRestoreBounds({0, 0, 600, 400}), (win::TRect{-22, -31, 623, 432}));
}

}  // namespace
}  // namespace corvell
