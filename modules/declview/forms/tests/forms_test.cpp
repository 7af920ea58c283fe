// The dialog bases offscreen: the title bar of Tfrm_DlgBase, the shadow of
// Tfrm_CustomedDlg following its dialog, and the module's Tfrm_CustomDlgNew (help, skin,
// creation and modal showing from a worker thread).
#include "win/qtestenvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "brantle/frame.h"
#include "brantle/mainframeglobals.h"
#include "forms/CustomDlgNew.h"
#include "forms/CustomedDlg.h"
#include "forms/DlgBase.h"
#include "veyra/veyra.h"
#include "win/widgets.h"

namespace dunmere {
namespace {

// Tests three layers of dialog: the title bar of the base dialog, the shadow that follows a
// dialog, and the module's own dialog with its help, skin and cross-thread creation. Title bar
// tests send mouse events straight to the panel and compare the window state and the recorded
// messages. Shadow tests wait for the shadow, which catches up through the event loop. The last
// group registers a window as the main frame; it collects messages and carries calls from a worker
// to the GUI thread. Provider and main frame handle are global, so they are reset after use.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("declview_forms_tests");

// The system command message; its wParam carries the command, which the drag check compares with
// SC_DRAGMOVE.
constexpr win::UINT kSysCommand = 0x0112;

// A dialog that records its window messages and names its title picture.
class RecordingDlg : public Tfrm_DlgBase {
 public:
  std::vector<std::pair<win::UINT, win::WPARAM>> seen;
  std::string titleFile;
  win::LRESULT WndProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) override {
    // Recorded before the base class handles the message, which keeps its normal effect.
    seen.emplace_back(m, w);
    return Tfrm_DlgBase::WndProc(h, m, w, l);
  }
  // The tests set titleFile after construction and before show, so the dialog has to ask for the
  // name no earlier than when it is shown.
  void GetTitleImageFile(std::string& fileName) override { fileName = titleFile; }
};

// Mouse events straight to the widget (no double-click synthesis from press timing).
void Send(QWidget* w, QEvent::Type type) {
  const QPointF at(50, 10);
  // In a release event the buttons still held exclude the released one, hence NoButton, as Qt
  // itself would send it.
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns after the widget has handled the event, so a test can check the effect on
  // the next line.
  QApplication::sendEvent(w, &e);
}
void DoubleClick(QWidget* w) { Send(w, QEvent::MouseButtonDblClick); }
void Press(QWidget* w) {
  Send(w, QEvent::MouseButtonPress);
  Send(w, QEvent::MouseButtonRelease);
}

QRect WorkArea(QWidget* w) { return (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry(); }

TEST(DlgBase, Design) {
  Tfrm_DlgBase d;
  EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(d.size(), QSize(604, 463));
  EXPECT_EQ(d.font().pixelSize(), 11);
  EXPECT_EQ(d.pnl_Titile->height(), 35);
  EXPECT_EQ(d.pnl_Bottom->maximumHeight(), 50);
  EXPECT_EQ(d.pnlSysTools->maximumWidth(), 100);
  EXPECT_EQ(d.lblSysTitle->text(), QString::fromUtf8("标题"));
  // The dialog is never shown in this test, so isHidden is used; it reports a button's own state
  // whatever its parent's.
  EXPECT_TRUE(d.btn_Max->isHidden());
  EXPECT_TRUE(d.btn_Restore->isHidden());
  EXPECT_TRUE(d.btn_SysTitile->isHidden());
  EXPECT_FALSE(d.btn_Close->isHidden());
  EXPECT_EQ(d.pnlBackground->palette().color(QPalette::Window), QColor(0xF0, 0xF3, 0xF7));
}

TEST(DlgBase, DoubleClickTogglesOnlyWithAVisibleButton) {
  RecordingDlg d;
  d.show();
  // Set after showing, so that the geometry saved as normal is not one chosen by the showing
  // itself.
  d.setGeometry(120, 90, 300, 200);
  const QRect normal = d.geometry();
  DoubleClick(d.pnl_Titile);
  EXPECT_FALSE(d.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(d.geometry(), normal);

  // The visible button is the switch: the same double click that did nothing above now maximises.
  d.btn_Max->show();
  DoubleClick(d.pnl_Titile);
  EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(d.geometry(), WorkArea(&d));
  EXPECT_TRUE(d.btn_Max->isHidden());
  EXPECT_FALSE(d.btn_Restore->isHidden());
  // No drag while maximised.
  d.seen.clear();
  Press(d.pnl_Titile);
  EXPECT_TRUE(d.seen.empty());

  d.btn_Restore->click();
  EXPECT_FALSE(d.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(d.geometry(), normal);
  EXPECT_FALSE(d.btn_Max->isHidden());
  EXPECT_TRUE(d.btn_Restore->isHidden());
  // In the normal state the title asks for the drag.
  Press(d.pnl_Titile);
  // The list has not been cleared since the maximised press, so the single entry also shows that
  // the restore click recorded nothing.
  EXPECT_EQ(d.seen, (std::vector<std::pair<win::UINT, win::WPARAM>>{{kSysCommand, Tfrm_DlgBase::SC_DRAGMOVE}}));
}

TEST(DlgBase, TitlePictureFromTheNamedFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    RecordingDlg d;
    // Taken before showing, as the reference for a load that fails.
    const QImage design = d.pnl_Titile->Picture();
    ASSERT_FALSE(design.isNull());
    d.titleFile = QDir(dir.path()).filePath("missing.png").toStdString();
    d.show();
    EXPECT_EQ(d.pnl_Titile->Picture(), design);
  }
  {
    // A file that is no picture keeps the design picture too.
    const QString bad = QDir(dir.path()).filePath("bad.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    RecordingDlg d;
    const QImage design = d.pnl_Titile->Picture();
    d.titleFile = bad.toStdString();
    d.show();
    EXPECT_EQ(d.pnl_Titile->Picture(), design);
  }
  {
    // As high as the title bar's 35 pixels and in one colour, so any pixel proves the replacement.
    QImage red(4, 35, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString good = QDir(dir.path()).filePath("title.png");
    ASSERT_TRUE(red.save(good));
    RecordingDlg d;
    d.titleFile = good.toStdString();
    d.show();
    EXPECT_EQ(d.pnl_Titile->Picture().pixelColor(1, 1), QColor(Qt::red));
  }
}

// ---- Tfrm_CustomedDlg and its shadow ----

class CustomedDlgTest : public ::testing::Test {
 protected:
  bool WaitShadowAt(Tfrm_CustomedDlg& d, const QRect& r) {
    // The shadow moves only after its dialog's events are handled, so this polls for up to three
    // seconds until it is both visible and in place.
    return QTest::qWaitFor([&] { return d.Shadow->isVisible() && d.Shadow->geometry() == r; }, 3000);
  }
  static int VisibleShadows() {
    int n = 0;
    // Finds shadows by object name among all top-level windows, so it also notices one that has
    // outlived its dialog.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == "FormShadow" && w->isVisible();
    return n;
  }
};

TEST_F(CustomedDlgTest, DesignAndShadowLifecycle) {
  // Created on the heap so that the test can delete the dialog and then count the shadows once
  // more.
  auto* d = new Tfrm_CustomedDlg;
  EXPECT_EQ(d->windowTitle(), "frm_CustomedDlg");
  ASSERT_NE(d->Shadow, nullptr);
  EXPECT_FALSE(d->Shadow->WantActive());
  EXPECT_EQ(d->shp1->height(), 1);
  EXPECT_TRUE(d->pnl_Titile->Picture().isNull());
  d->show();
  EXPECT_TRUE(d->Shadow->WantActive());
  d->setGeometry(100, 100, 300, 200);
  // The shadow reaches 16 pixels beyond each side: 100 - 16 = 84, 300 + 32 = 332, 200 + 32 = 232.
  ASSERT_TRUE(WaitShadowAt(*d, QRect(84, 84, 332, 232)));
  const int builds = d->Shadow->BuildCount();
  d->move(150, 120);
  ASSERT_TRUE(WaitShadowAt(*d, QRect(134, 104, 332, 232)));
  EXPECT_EQ(d->Shadow->BuildCount(), builds);  // a move builds nothing
  d->move(100, 100);
  d->Shadow->SetOffset(4);
  // The offset shifts the shadow without resizing it: 100 - 16 + 4 = 88. It is set back to 0
  // afterwards because the later rectangles expect 84.
  ASSERT_TRUE(WaitShadowAt(*d, QRect(88, 88, 332, 232)));
  d->Shadow->SetOffset(0);

  d->showMinimized();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !d->Shadow->isVisible(); }, 3000));
  d->showNormal();
  d->setGeometry(100, 100, 300, 200);
  ASSERT_TRUE(WaitShadowAt(*d, QRect(84, 84, 332, 232)));
  // Without a visible maximise button the double click would be ignored, and the shadow would
  // never have to hide.
  d->btn_Max->show();
  d->pnl_TitileDblClick();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !d->Shadow->isVisible(); }, 3000));
  d->pnl_TitileDblClick();
  ASSERT_TRUE(WaitShadowAt(*d, QRect(84, 84, 332, 232)));

  d->btn_Close->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(VisibleShadows(), 0);
  delete d;
  EXPECT_EQ(VisibleShadows(), 0);
}

TEST_F(CustomedDlgTest, CentredOnTheMainWindow) {
  // Frameless, so frame and client geometry agree. The centre of 800 by 600 at (200, 150) is (599,
  // 449) in QRect's integer terms; a frameless 300 by 200 dialog centred there starts at (450,
  // 350).
  QWidget main(nullptr, Qt::FramelessWindowHint);
  main.setGeometry(200, 150, 800, 600);
  main.show();
  veyra::TVeyraProvider p;
  const win::HWND mh = win::HandleOf(&main);
  p.mainFrameHandle = [mh] { return mh; };
  veyra::SetVeyraProvider(p);
  {
    Tfrm_CustomedDlg d;
    d.resize(300, 200);
    d.show();
    EXPECT_EQ(d.frameGeometry().center(), main.frameGeometry().center());
  }
  // The dialog's block has ended, so it is destroyed before the provider it may ask is taken away.
  veyra::SetVeyraProvider({});
}

// ---- the module's Tfrm_CustomDlgNew ----

class CustomDlgNewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = win::CreateWindowHandle("Tfrm_MainFrame", "", [this](win::HWND, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
      // This message carries a call meant for the main thread; passing it on is what lets the
      // worker test create its dialog. Everything else is only recorded and answered with 0.
      if (m == brantle::kMainThreadProcMsg) return brantle::HandleMainThreadProcMsg(w, l);
      received.push_back(m);
      return 0;
    });
    brantle::SetMainFrameHandle(main_);
  }
  void TearDown() override {
    veyra::SetVeyraProvider({});
    brantle::SetMainFrameHandle(0);
    // The help test destroys the window itself and sets the handle to 0, so it is not destroyed
    // twice.
    if (main_) win::DestroyWindow(main_);
  }
  int Count(win::UINT msg) const {
    int n = 0;
    for (win::UINT m : received) n += m == msg;
    return n;
  }
  win::HWND main_ = 0;
  std::vector<win::UINT> received;
};

TEST_F(CustomDlgNewTest, DesignAndModuleEnvironment) {
  veyra::TVeyraProvider p;
  p.curFuncCode = [] { return std::string("M7300-01-01"); };
  p.appPath = [] { return std::string("/opt/corvell/"); };
  p.skinScheme = [] { return std::string("blue"); };
  // Must come before the dialog is constructed: the fields checked below are filled without the
  // dialog being shown.
  veyra::SetVeyraProvider(p);
  Tfrm_CustomDlgNew d;
  EXPECT_EQ(d.objectName(), "frm_CustomDlgNew");
  EXPECT_EQ(d.size(), QSize(843, 526));
  EXPECT_EQ(d.font().pixelSize(), 12);
  EXPECT_EQ(d.pnl_Titile->height(), 44);
  EXPECT_EQ(d.lblSysTitle->font().pixelSize(), 13);
  EXPECT_EQ(d.pnl_bottom->maximumHeight(), 50);
  EXPECT_EQ(d.curFuncCode, "M7300-01-01");
  EXPECT_EQ(d.funcCode, "M7300-01-01");
  EXPECT_EQ(d.FuncCodeText, "M7300-01-01");
  EXPECT_EQ(d.appPath, "/opt/corvell/");
  EXPECT_EQ(d.skinScheme, "blue");
  EXPECT_FALSE(d.CanMaximize);
  ASSERT_NE(d.shadow, nullptr);
}

TEST_F(CustomDlgNewTest, F1SendsTheHelpMessageToTheMainWindow) {
  Tfrm_CustomDlgNew d;
  d.show();
  QTest::keyClick(&d, Qt::Key_F1);
  EXPECT_EQ(Count(1296), 1);
  // Without a main window nothing is sent and nothing fails.
  win::DestroyWindow(main_);
  main_ = 0;
  // The globally registered handle is cleared too, since it would otherwise still name the
  // destroyed window.
  brantle::SetMainFrameHandle(0);
  received.clear();
  QTest::keyClick(&d, Qt::Key_F1);
  EXPECT_TRUE(received.empty());
}

TEST_F(CustomDlgNewTest, RefreshSkinMessageAppliesTheSkinOnce) {
  std::atomic<int> asked{0};
  veyra::TVeyraProvider p;
  p.skinValues = [&asked] {
    ++asked;
    veyra::TSkinValues v;
    v.fontColor = 0x112233;
    v.backColor = 0xFFFFFF;
    return v;
  };
  veyra::SetVeyraProvider(p);
  Tfrm_CustomDlgNew d;
  EXPECT_EQ(asked, 1);  // at creation
  // SendMessage returns after the dialog has handled the message, so the second request for values
  // can be checked at once.
  win::SendMessage(d.Handle(), corvell::WM_FORM_SKIN, 0, 0);
  EXPECT_EQ(asked, 2);
  // The skin's number holds red in its high byte: 0x112233 becomes red 0x11, green 0x22, blue
  // 0x33.
  EXPECT_EQ(d.lblSysTitle->palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
}

// A dialog that tells the thread it was made on.
class ThreadDlg : public Tfrm_CustomDlgNew {
 public:
  ThreadDlg() : thread(QThread::currentThread()) {}
  QThread* thread;
};

TEST_F(CustomDlgNewTest, CreatedShownAndFreedFromAWorkerOnTheGuiThread) {
  // The GUI thread polls this pointer and the done flag while the worker sets them, hence atomics;
  // createdOn and modal are plain because they are read only after the join.
  std::atomic<ThreadDlg*> dlg{nullptr};
  std::atomic<bool> done{false};
  QThread* createdOn = nullptr;
  QPointer<ThreadDlg> watch;
  int modal = -1;
  std::thread worker([&] {
    auto* d = corvell::Tfrm_CustomDlgNew::Create<ThreadDlg>();
    createdOn = d->thread;
    dlg = d;
    modal = d->ShowModal();
    corvell::Tfrm_CustomDlgNew::Destroy(d);
    // Set last, after Destroy has returned, so the GUI loop keeps serving the worker until the
    // dialog is gone.
    done = true;
  });
  // The modal loop runs inside the main-thread call: a timer presses the button.
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    // The pointer is set before ShowModal starts, so visibility is checked too; answering earlier
    // would come before the modal loop.
    if (ThreadDlg* d = dlg.load(); d && d->isVisible()) {
      // A QPointer becomes null when its object is deleted, which is how the final check sees that
      // the dialog was freed.
      watch = d;
      d->done(corvell::mrOk);
    }
  });
  presser.start(5);
  // The worker's calls wait for this thread, so it must keep handling both Qt events and sent
  // messages; joining straight away would leave the two threads waiting for each other.
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(createdOn, qApp->thread());
  EXPECT_EQ(modal, corvell::mrOk);
  EXPECT_TRUE(watch.isNull());  // freed
}

}  // namespace
}  // namespace dunmere
