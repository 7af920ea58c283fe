/*
 * Runs the base work form, the tool-button form, the web form and the frameless dialogs against a
 * substitute main window, offscreen unless a platform is already chosen. The fixture registers
 * that window as the main frame and supplies a fixed form context, so a form built in a test
 * reports to it. The window's procedure appends what arrives to one list, and the tests compare
 * that list with the exact texts and counts they expect. Calls from worker threads come in through
 * the same window, so those tests must keep pumping events on the GUI thread until the worker is
 * done.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "baseforms/customdlg.h"
#include "baseforms/customform.h"
#include "brantle/frame.h"
#include "brantle/mainframeglobals.h"
#include "brantle/workformtab.h"
#include "browser/tavrinbrowse.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// The statics must outlive the application object, because QApplication keeps a reference to argc
// and uses argv for its whole life. The object is created once for the process and is not deleted
// here.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "baseforms_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// What the main window received: plain messages and WM_COPYDATA commands.
struct Received {
  win::UINT msg;
  // Stays empty for a message other than WM_COPYDATA.
  std::string text;  // WM_COPYDATA: number + ":" + text
};

// A fake work form: counts what the base form calls on it.
class FakeForm : public Tfrm_Custom {
 public:
  // The constructor notes the thread it runs on, which lets the worker test see where Create built
  // the form.
  explicit FakeForm(QWidget* owner = nullptr) : Tfrm_Custom(owner), thread(QThread::currentThread()) {}
  void ApplySkin() override {
    Tfrm_Custom::ApplySkin();
    ++skins;
  }
  void DoFormActivated() override { ++activations; }
  QThread* thread;
  int skins = 0;
  int activations = 0;
};

// Records a key before the normal edit handling, so a test can tell that the key itself reached
// the edit even when it inserts no text.
class KeyEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    keys.push_back(e->key());
    QLineEdit::keyPressEvent(e);
  }
};

class BaseFormsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    // Calls passed over to the main thread are run and answered before anything is recorded, so
    // they don't disturb the counts and texts that the tests compare.
    main_ = win::CreateWindowHandle("Tfrm_MainFrame", "", [this](win::HWND, win::UINT m, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
      if (m == brantle::kMainThreadProcMsg) return brantle::HandleMainThreadProcMsg(w, l);
      Received r{m, {}};
      if (m == win::WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(l);
        std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
        // The byte count may take in a terminating zero and what follows it; the text is cut at
        // the first zero so that comparisons see only the characters.
        if (const auto z = text.find('\0'); z != std::string::npos) text.resize(z);
        r.text = std::to_string(cds->dwData) + ":" + text;
      }
      received.push_back(r);
      return 0;
    });
    brantle::SetMainFrameHandle(main_);
    // The provider is asked when a form is built and reads the handle then, so forms must be
    // created after SetUp has run.
    SetFormContextProvider([] {
      TFormContext c;
      c.curFuncCode = "FC01";
      c.mainFrameHandle = brantle::GetMainFrameHandle();
      c.appPath = "/opt/app/";
      return c;
    });
  }
  // The provider and the handle are global, so they are reset before the window goes; a form of
  // the next test can't then meet a destroyed window.
  void TearDown() override {
    SetFormContextProvider(nullptr);
    brantle::SetMainFrameHandle(0);
    win::DestroyWindow(main_);
  }
  // A form freed through deleteLater lives on until its DeferredDelete event is delivered. Sending
  // that event type by name delivers it now, without returning to an event loop.
  static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  std::vector<std::string> CopyTexts() const {
    std::vector<std::string> out;
    for (const auto& r : received)
      if (r.msg == win::WM_COPYDATA) out.push_back(r.text);
    return out;
  }
  int Count(win::UINT msg) const {
    int n = 0;
    for (const auto& r : received) n += r.msg == msg;
    return n;
  }
  win::HWND main_ = 0;
  std::vector<Received> received;
};

TEST_F(BaseFormsTest, CreationFillsTheFieldsAndComponents) {
  auto* f = new FakeForm;
  EXPECT_EQ(f->funcCode, "FC01");
  EXPECT_EQ(f->curFuncCode, "FC01");
  EXPECT_EQ(f->appPath, "/opt/app/");
  EXPECT_EQ(f->mainFrameHandle, main_);
  EXPECT_EQ(f->keptTabRecord, nullptr);
  EXPECT_TRUE(f->Shape1->isHidden());
  EXPECT_EQ(f->ModuleToolbar->iconSize(), QSize(24, 24));
  // The form font names the system's family and falls back to an installed CJK family.
  EXPECT_EQ(f->font().families().value(0), QString::fromUtf8("微软雅黑"));
  // QFontInfo tells which font is really used, not the one asked for. The check therefore needs a
  // CJK or WenQuanYi family installed on the machine.
  const QString shown = QFontInfo(f->font()).family();
  EXPECT_TRUE(shown.contains("CJK") || shown.contains("WenQuanYi")) << shown.toStdString();
  delete f;
}

TEST_F(BaseFormsTest, MessagesOfTheMainWindowAreAnswered) {
  auto* f = new FakeForm;
  QPointer<FakeForm> alive(f);
  const win::HWND h = f->Handle();
  // The form keeps the bare pointer and writes to the record when it ends, so the record has to
  // outlive the form.
  auto record = std::make_unique<brantle::TWorkFormTab>();  // zeroed
  record->CloseLock = 1;
  const int skinsBefore = f->skins;
  EXPECT_EQ(win::SendMessage(h, WM_FORM_TAB_RECORD, 0, reinterpret_cast<win::LPARAM>(record.get())), 0);
  EXPECT_EQ(f->keptTabRecord, record.get());
  win::SendMessage(h, WM_FORM_SKIN, 0, 0);
  EXPECT_EQ(f->skins, skinsBefore + 1);
  win::SendMessage(h, WM_FORM_ACTIVATED, 0, 0);
  EXPECT_EQ(f->activations, 1);
  // 1280 closes the form; its close action frees it, and it reports its end.
  win::SendMessage(h, WM_FORM_CLOSE, 0, 0);
  FlushDeletes();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(record->CloseLock, 0);  // the form cleared its record's close lock
  EXPECT_EQ(CopyTexts(), std::vector<std::string>{"1302:FC01|" + AddressText(f)});
}

TEST_F(BaseFormsTest, AFormDestroyedBeforeRegistrationStillReportsItsEnd) {
  auto* f = new FakeForm;
  // The address is turned into text while the form still exists; the report sent on its end
  // carries the same text.
  const std::string addr = AddressText(f);
  Tfrm_Custom::Destroy(f);  // no record kept: nothing to clear
  EXPECT_EQ(CopyTexts(), std::vector<std::string>{"1302:FC01|" + addr});
}

// Two F1 presses with a letter between them give two help messages and three recorded keys, and
// only the letter changes the text.
TEST_F(BaseFormsTest, F1ReachesTheMainWindowAndTheFocusedEdit) {
  auto* f = new FakeForm;
  auto* edit = new KeyEdit(f);
  f->show();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_F1);
  QTest::keyClick(edit, Qt::Key_A);
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(Count(WM_FORM_HELP), 2);  // once per press, however far the key travels
  EXPECT_EQ(edit->keys, (std::vector<int>{Qt::Key_F1, Qt::Key_A, Qt::Key_F1}));
  EXPECT_EQ(edit->text(), "a");
  delete f;
}

// Creation, the modal run and destruction are all called from a worker, yet the form's constructor
// must see the application's thread. The plain variables are read only after join, which makes the
// worker's writes visible.
TEST_F(BaseFormsTest, CreateShowModalAndDestroyFromAWorkerRunOnTheGuiThread) {
  std::atomic<FakeForm*> form{nullptr};
  std::atomic<bool> done{false};
  int modal = -1;
  QThread* createdOn = nullptr;
  std::thread worker([&] {
    FakeForm* f = Tfrm_Custom::Create<FakeForm>(nullptr);
    createdOn = f->thread;
    form = f;
    modal = f->ShowModal();
    Tfrm_Custom::Destroy(f);
    done = true;
  });
  // The modal loop runs inside the main-thread call: a timer ends it.
  QTimer ender;
  QObject::connect(&ender, &QTimer::timeout, [&] {
    if (FakeForm* f = form.load(); f && f->isVisible()) f->SetModalResult(mrOk);
  });
  ender.start(5);
  // The worker waits for calls that this thread has to execute. Both the Qt events and the sent
  // messages are served here; a plain join would leave the two threads waiting for each other.
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(createdOn, qApp->thread());
  EXPECT_EQ(modal, mrOk);
  // Destroyed once: one report of its end.
  EXPECT_EQ(CopyTexts().size(), 1u);
}

TEST_F(BaseFormsTest, ToolButtonModes) {
  auto* f = new Tfrm_CustomEx;
  EXPECT_EQ(f->pnlToolResize->size(), QSize(47, 22));
  struct Case {
    int mode;
    bool maxShown, formShown;
  };
  // Modes 2 and 7 offer the button back to form size, modes 1 and 0 the maximise button. The
  // checks use isHidden because the form is never shown, and isVisible would be false for both
  // buttons.
  for (const Case c : {Case{2, false, true}, Case{7, false, true}, Case{1, true, false}, Case{0, true, false}}) {
    f->SetToolButtonMode(c.mode);
    EXPECT_EQ(f->ToolButtonMode(), c.mode);
    EXPECT_EQ(!f->spToolPageMax->isHidden(), c.maxShown) << c.mode;
    EXPECT_EQ(!f->spToolPageForm->isHidden(), c.formShown) << c.mode;
  }
  delete f;
}

TEST_F(BaseFormsTest, ToolResizePanelSitsAtTheToolBarsRightEnd) {
  auto* f = new Tfrm_CustomEx;
  f->pnlToolResize->show();
  f->resize(400, 300);
  f->show();
  f->resize(500, 300);
  // The panel is 47 wide and sits 2 pixels down, so a tool bar 500 wide puts its left edge at 453.
  EXPECT_EQ(f->pnlToolResize->pos(), QPoint(f->ModuleToolbar->width() - 47, 2));
  // Guards the check above: the bar must really have been laid out to the form's width, not left
  // at a small default.
  EXPECT_GT(f->ModuleToolbar->width(), 300);
  delete f;
}

TEST_F(BaseFormsTest, MaximiseThenCloseRestoresTheWorkAreaFirst) {
  auto* f = new Tfrm_CustomEx;
  QPointer<Tfrm_CustomEx> alive(f);
  const std::string addr = AddressText(f);
  f->spToolPageMax->click();
  EXPECT_EQ(f->ToolButtonMode(), 2);
  f->spToolPageClose->click();
  FlushDeletes();
  EXPECT_TRUE(alive.isNull());
  // Closing in mode 2 sends the reset before the report of the form's end, and the order of the
  // list is part of the check.
  EXPECT_EQ(CopyTexts(), (std::vector<std::string>{"1329:max", "1329:reset", "1302:FC01|" + addr}));
}

TEST_F(BaseFormsTest, RestoreButtonAndCloseInNormalMode) {
  auto* f = new Tfrm_CustomEx;
  const std::string addr = AddressText(f);
  f->SetToolButtonMode(2);
  f->spToolPageForm->click();
  EXPECT_EQ(f->ToolButtonMode(), 1);
  f->spToolPageClose->click();  // normal mode: no second "reset"
  FlushDeletes();
  EXPECT_EQ(CopyTexts(), (std::vector<std::string>{"1329:reset", "1302:FC01|" + addr}));
}

// Activation is tried in three states: without a browser, with one but without the refresh flag,
// and with both. Only the last one may raise the refresh count.
TEST_F(BaseFormsTest, WebFormRefreshesItsBrowserOnActivationWhenAsked) {
  auto* f = new TfrmWebShow;
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8(" WEB浏览器"));
  EXPECT_TRUE(f->ModuleToolbar->isHidden());
  f->FormActivate();  // no browser yet: nothing
  f->browser = new TTavrinBrowse(f);
  f->FormActivate();
  EXPECT_EQ(f->browser->RefreshCount(), 0);
  f->SetRefreshOnActivate(true);
  f->FormActivate();
  EXPECT_EQ(f->browser->RefreshCount(), 1);
  delete f;
  EXPECT_EQ(CopyTexts().size(), 1u);
}

TEST_F(BaseFormsTest, DialogLayoutAndTitle) {
  auto* d = new Tfrm_CustomDlgNew;
  EXPECT_TRUE(d->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(d->pnl_Titile->height(), 35);
  EXPECT_EQ(d->pnl_bottom->maximumHeight(), 50);
  EXPECT_EQ(d->lblSysTitle->text(), QString::fromUtf8("标题"));
  EXPECT_FALSE(d->maxAllowedAtCreate);
  EXPECT_EQ(d->funcCode, "FC01");
  ASSERT_NE(d->shadow, nullptr);
  d->SetTitle("备份");
  EXPECT_EQ(d->lblSysTitle->text(), QString::fromUtf8("备份"));
  d->resize(300, 200);
  d->show();
  EXPECT_EQ(d->geometry().center(), d->screen()->availableGeometry().center());  // desktop-centred
  // The shadow appears only after a delay, so its state is polled for up to 3 seconds. The 300 x
  // 200 dialog gets a 332 x 232 shadow, 16 pixels more on each side.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return d->shadow->Active() && d->shadow->isVisible() &&
           d->shadow->geometry() == d->frameGeometry().adjusted(-16, -16, 16, 16);
  }, 3000));
  // Hiding takes the shadow away at once, so this check needs no waiting.
  d->hide();
  EXPECT_FALSE(d->shadow->isVisible());
  delete d;
}

// The first double click comes while no maximise button is shown and must change nothing. Once the
// button is shown, a double click fills the available screen area, and the restore button brings
// back the exact earlier geometry.
TEST_F(BaseFormsTest, TitleDoubleClickMaximisesOnlyWhenAButtonIsShown) {
  auto* d = new Tfrm_CustomDlgNew;
  d->resize(300, 200);
  d->show();
  const QRect normal = d->geometry();
  QTest::mouseDClick(d->lblSysTitle, Qt::LeftButton);
  EXPECT_FALSE(d->IsMaximisedState());
  EXPECT_EQ(d->geometry(), normal);

  d->sbtn_Max->show();
  QTest::mouseDClick(d->pnl_Titile, Qt::LeftButton);
  EXPECT_TRUE(d->IsMaximisedState());
  EXPECT_TRUE(d->sbtn_Max->isHidden());
  EXPECT_FALSE(d->sbtn_restore->isHidden());
  EXPECT_EQ(d->geometry(), d->screen()->availableGeometry());
  d->sbtn_restore->click();
  EXPECT_FALSE(d->IsMaximisedState());
  EXPECT_FALSE(d->sbtn_Max->isHidden());
  EXPECT_TRUE(d->sbtn_restore->isHidden());
  EXPECT_EQ(d->geometry(), normal);
  delete d;
}

// A dialog that records its window messages.
class RecordingDlg : public Tfrm_CustomDlgNew {
 public:
  std::vector<std::pair<win::UINT, win::WPARAM>> seen;
  // Notes the message and then passes it on, so the dialog behaves as usual while being watched.
  win::LRESULT WndProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) override {
    seen.emplace_back(m, w);
    return Tfrm_CustomDlgNew::WndProc(h, m, w, l);
  }
};

TEST_F(BaseFormsTest, TitleBarDragsOnlyInTheNormalState) {
  auto* d = new RecordingDlg;
  d->sbtn_Max->show();
  d->show();
  const std::pair<win::UINT, win::WPARAM> drag{WM_FORM_SYSCOMMAND, SC_FORM_DRAGMOVE};
  QTest::mousePress(d->lblSysTitle, Qt::LeftButton);
  QTest::mouseRelease(d->lblSysTitle, Qt::LeftButton);
  // The whole list is compared, so the press must give the drag command once and neither show nor
  // the release may add a message.
  EXPECT_EQ(d->seen, (std::vector<std::pair<win::UINT, win::WPARAM>>{drag}));
  d->sbtn_MaxClick();
  // Whatever maximising itself sent is dropped, so that the empty list below speaks of the press
  // alone.
  d->seen.clear();
  QTest::mousePress(d->pnl_Titile, Qt::LeftButton);
  QTest::mouseRelease(d->pnl_Titile, Qt::LeftButton);
  EXPECT_TRUE(d->seen.empty());
  delete d;
}

TEST_F(BaseFormsTest, AnActiveFormKeepsTheMainWindowCaptionActive) {
  auto* f = new FakeForm;
  f->show();
  QApplication::setActiveWindow(f);
  f->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  // Activation may be reported more than once, so only a lower bound is checked.
  ASSERT_GE(Count(WM_FORM_NCACTIVATE), 1);
  delete f;
}

// The dialog counterpart of the worker test. F1 is pressed once, just before the dialog is ended,
// so one help message is expected.
TEST_F(BaseFormsTest, DialogFromAWorkerAndF1) {
  std::atomic<Tfrm_CustomDlgNew*> dlg{nullptr};
  std::atomic<bool> done{false};
  int modal = -1;
  std::thread worker([&] {
    auto* d = Tfrm_CustomDlgNew::Create<Tfrm_CustomDlgNew>(nullptr);
    dlg = d;
    modal = d->ShowModal();
    Tfrm_CustomDlgNew::Destroy(d);
    done = true;
  });
  QTimer ender;
  QObject::connect(&ender, &QTimer::timeout, [&] {
    if (auto* d = dlg.load(); d && d->isVisible()) {
      QTest::keyClick(d, Qt::Key_F1);
      d->done(mrOk);
    }
  });
  ender.start(5);
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(modal, mrOk);
  EXPECT_EQ(Count(WM_FORM_HELP), 1);
}

TEST_F(BaseFormsTest, ClosingADialogAnswersCancel) {
  auto* d = new Tfrm_CustomDlgNew;
  // ShowModal blocks this thread, so the click is queued beforehand and runs inside the modal
  // loop. Closing only ends the loop with mrCancel; the dialog still has to be destroyed.
  QTimer::singleShot(0, d->sbtn_Close, &QToolButton::click);
  EXPECT_EQ(d->ShowModal(), mrCancel);
  Tfrm_CustomDlgNew::Destroy(d);
}

TEST_F(BaseFormsTest, WebDialogSizeAndBottomBar) {
  auto* d = new TfrmWebShowDlg;
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8(" WEB浏览器"));
  EXPECT_EQ(d->size(), QSize(807, 477));
  EXPECT_TRUE(d->pnl_bottom->isHidden());
  // A maximum height of 0 keeps the hidden bar from taking any room in the layout.
  EXPECT_EQ(d->pnl_bottom->maximumHeight(), 0);
  // The dialog is then deleted with a browser in its client panel, so its teardown is exercised
  // with that field set.
  d->browser = new TTavrinBrowse(d->pnl_client);
  delete d;
}

}  // namespace
}  // namespace corvell
