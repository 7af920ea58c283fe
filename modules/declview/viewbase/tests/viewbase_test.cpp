// The embeddable view base offscreen: its form, the attach steps against host widgets of
// the test, the close report, close queries, activation and release.
#include "win/qtestenvironment.h"
#include "declview/viewbase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QPointer>

#include <vector>

#include "win/widgets.h"

namespace {

using declview::TCloseQueryRec;

// Initialised before main, so the environment is registered before gtest starts running tests.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("declview_viewbase_tests");

// Carries out pending deleteLater calls for all objects at a point the test chooses, which lets a
// test check the state both before and after the deletion.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Processes events until the condition holds or a wide margin has passed.
template <class F>
bool WaitFor(F condition) {
  // The limit is 10 seconds, with event passes of up to 50 ms, so a condition that never holds
  // fails the test instead of hanging it.
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Asked once more, so a condition met during the last pass still counts.
  return condition();
}

// A host form that records what the view sends it.
struct THost {
  // The parameters are kept as plain integers. One that carried a pointer may no longer point to
  // anything when a test reads it.
  struct TMessage {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
  };
  // Borderless, as the host forms are: its window rectangle is its size.
  explicit THost(int width = 800, int height = 600) : widget(new QWidget(nullptr, Qt::FramelessWindowHint)) {
    widget->resize(width, height);
    widget->show();
    handle = win::HandleOf(widget);
    // The handler captures this, so a THost must stay where it was built and not be copied or
    // moved. It answers 0 to every message in place of the default processing.
    win::SetWindowHandler(handle, [this](win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
      messages.push_back({msg, wp, lp});
      return win::LRESULT(0);
    });
  }
  // Deleting the widget also deletes a view attached to it as a child. If the widget has already
  // gone, the QPointer is null and the delete does nothing.
  ~THost() { delete widget.data(); }
  std::vector<TMessage> Of(win::UINT msg) const {
    std::vector<TMessage> out;
    for (const TMessage& m : messages)
      if (m.msg == msg) out.push_back(m);
    return out;
  }

  QPointer<QWidget> widget;
  win::HWND handle = 0;
  std::vector<TMessage> messages;
};

// A view that refuses to close, counts its handlers and may set another close action.
class TRefusingView : public Tfrm_ViewBase {
 public:
  using Tfrm_ViewBase::Tfrm_ViewBase;
  int activated = 0, loaded = 0, staff = 0;
  // Tests set this before closing the view; FormClose then hands it on as the action to carry out.
  declview::TCloseAction closeAction = declview::caFree;

 protected:
  void ViewCloseQuery(TCloseQueryRec& rec) override {
    rec.CanClose = false;
    rec.Msg = "有未保存的数据";
  }
  void ViewActivated() override { ++activated; }
  void ViewLoadData() override { ++loaded; }
  void StaffDataUpdated() override { ++staff; }
  void FormClose(declview::TCloseAction& action) override {
    // Set before the base call, which sends the host the value it finds.
    action = closeAction;
    Tfrm_ViewBase::FormClose(action);
  }
};

class ViewBaseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The hook is shared by the whole process, so one left in place would act on the views of
    // later tests. Attach skips an empty hook.
    Tfrm_ViewBase::SetReparentHook(nullptr);
    RunDeferredDeletes();
  }
  // Sent and not posted, so the size record only has to live for this call. A null size becomes
  // wParam 0, which Attach takes as no size given. Calling view.Handle() here also binds the
  // view's message handler before the message goes out.
  win::LRESULT Attach(Tfrm_ViewBase& view, const THost& host, const declview::TViewSize* size) {
    return win::SendMessage(view.Handle(), declview::WM_VIEW_ATTACH, reinterpret_cast<win::WPARAM>(size),
                            static_cast<win::LPARAM>(host.handle));
  }
};

TEST_F(ViewBaseTest, NewViewIsABorderlessHiddenFormWithItsParameters) {
  Tfrm_ViewBase view(nullptr, "djxh=100;nsrsbh=A1;");
  EXPECT_EQ(view.Params, "djxh=100;nsrsbh=A1;");
  EXPECT_EQ(view.HostWindow, Tfrm_ViewBase::kNoHostWindow);
  EXPECT_EQ(view.windowTitle(), "frm_ViewBase");
  EXPECT_EQ(view.size(), QSize(657, 540));
  EXPECT_TRUE(view.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(view.isWindow());
  // Constructing a view does not show it; Attach does that.
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.font().pixelSize(), 12);
  EXPECT_TRUE(view.font().families().contains("Noto Sans CJK SC"));
  const win::HWND h = view.Handle();
  EXPECT_EQ(win::GetClassName(h), "Tfrm_ViewBase");
  // A second call returns the handle already bound.
  EXPECT_EQ(view.Handle(), h);

  Tfrm_ViewBase plain(nullptr);
  EXPECT_TRUE(plain.Params.empty());
}

// The owner is not the view's Qt parent, so this checks the connection to the owner's destroyed
// signal and not Qt's own deletion of children.
TEST_F(ViewBaseTest, ViewGoesWithItsOwner) {
  auto* owner = new QWidget();
  QPointer<Tfrm_ViewBase> view = new Tfrm_ViewBase(owner, "");
  delete owner;
  EXPECT_TRUE(view.isNull());
}

TEST_F(ViewBaseTest, AttachSizesTheViewToTheHost) {
  struct TCase {
    const char* name;
    bool withSize;
    declview::TViewSize size;
  };
  const TCase cases[] = {
      {"no size given: the host's rectangle", false, {}},
      {"a size of 10x10: the host's rectangle wins", true, {10, 10}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    THost host(800, 600);
    // On the heap with no delete here: attaching makes the host widget its parent, and the widget
    // deletes the view when the THost leaves scope.
    auto* view = new Tfrm_ViewBase(nullptr, "");
    const win::HWND before = view->Handle();
    EXPECT_EQ(Attach(*view, host, c.withSize ? &c.size : nullptr), 0);
    EXPECT_EQ(view->HostWindow, host.handle);
    EXPECT_EQ(view->parentWidget(), host.widget.data());
    EXPECT_FALSE(view->isWindow());
    EXPECT_TRUE(view->isVisible());
    // In the 10x10 case Attach first sets 10x10 and then the host's frame of 800x600, which is
    // what remains.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 800, 600));
    // Re-parenting alone keeps the handle here, so Attach has no change to report.
    EXPECT_EQ(view->Handle(), before);
    // The report would be a posted message, so pending events have to run before its absence
    // proves anything.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.Of(declview::WM_VIEW_HANDLE_CHANGED).empty());
  }
}

TEST_F(ViewBaseTest, HostWithoutReadableGeometryKeepsTheSizeItSent) {
  // A window of this process that is no widget: neither a parent nor a rectangle to read.
  const win::HWND host = win::CreateWindowHandle("THostWindow", "", nullptr);
  // Attach finds no widget for this host, so it skips re-parenting and the hook and keeps the
  // 320x200 it was sent. The view stays a top-level window without a parent, and the test frees it
  // by leaving scope.
  Tfrm_ViewBase view(nullptr, "");
  const declview::TViewSize size{320, 200};
  EXPECT_EQ(win::SendMessage(view.Handle(), declview::WM_VIEW_ATTACH, reinterpret_cast<win::WPARAM>(&size),
                             static_cast<win::LPARAM>(host)),
            0);
  EXPECT_EQ(view.HostWindow, host);
  EXPECT_EQ(view.geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(view.size(), QSize(320, 200));
  win::DestroyWindow(host);
}

TEST_F(ViewBaseTest, ANewHandleOnReparentingIsPostedToTheHostOnce) {
  // The layer gives the widget a new handle when it is re-parented.
  Tfrm_ViewBase::SetReparentHook([](QWidget* view) {
    // Runs inside Attach, after setParent and before show. Destroying the handle here means that
    // Attach's second call of Handle() meets a different one, binds the message handler to it and
    // posts the change to the host.
    const win::HWND old = win::HandleOf(view);
    win::SetWindowHooks(old, {});  // the form stays
    win::DestroyWindow(old);
  });
  THost host;
  auto* view = new Tfrm_ViewBase(nullptr, "");
  const win::HWND before = view->Handle();
  EXPECT_EQ(Attach(*view, host, nullptr), 0);
  const win::HWND after = view->Handle();
  EXPECT_NE(after, before);
  ASSERT_TRUE(WaitFor([&] { return !host.Of(declview::WM_VIEW_HANDLE_CHANGED).empty(); }));
  // Gives a second report the chance to arrive, so that the count of exactly one means something.
  QCoreApplication::processEvents();
  const auto changed = host.Of(declview::WM_VIEW_HANDLE_CHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wParam, 0u);
  EXPECT_EQ(static_cast<win::HWND>(changed[0].lParam), after);
  // The view's messages follow its new handle.
  TCloseQueryRec rec;
  // Goes to the new handle directly, without another call of Handle(), so it relies on the binding
  // Attach has already made.
  win::SendMessage(after, declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&rec));
  EXPECT_TRUE(rec.CanClose);
  EXPECT_EQ(win::SendMessage(after, declview::CM_RELEASE, 0, 0), 0);
  // Set while the view still exists: CM_RELEASE only schedules the deletion.
  QPointer<Tfrm_ViewBase> guard(view);
  RunDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(ViewBaseTest, ClosingReportsToALiveHostOnly) {
  THost host;
  auto* view = new TRefusingView(nullptr, "");
  Attach(*view, host, nullptr);
  view->closeAction = declview::caFree;
  QPointer<TRefusingView> guard(view);
  // The report is sent and not posted, so the host has it as soon as close() returns and no events
  // need to run first.
  EXPECT_TRUE(view->close());
  auto closed = host.Of(declview::WM_VIEW_CLOSED);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].wParam, static_cast<win::WPARAM>(declview::caFree));
  EXPECT_EQ(closed[0].lParam, 0);
  // caFree ends in deleteLater, so the view is still there until this call.
  RunDeferredDeletes();
  EXPECT_TRUE(guard.isNull());  // the action the view set is carried out

  // A host that is gone hears nothing; the default action hides the view.
  auto* host2 = new THost();
  Tfrm_ViewBase other(nullptr, "");
  Attach(other, *host2, nullptr);
  const win::HWND gone = host2->handle;
  // Taken off the host first, because deleting the host's widget would also delete this view,
  // which lives on the stack. HostWindow keeps the old handle, so it is the IsWindow check in
  // HostAlive that stops the report.
  other.setParent(nullptr);
  delete host2;
  ASSERT_FALSE(win::IsWindow(gone));
  // Shown again because setParent hid it; otherwise the last check could not tell that closing
  // hides the view.
  other.show();
  EXPECT_TRUE(other.close());
  EXPECT_FALSE(other.isVisible());
}

TEST_F(ViewBaseTest, CloseQueryActivationLoadAndStaffMessagesReachTheHandlers) {
  Tfrm_ViewBase plain(nullptr, "");
  // Left at its defaults: the base handler changes nothing, so the record must come back allowing
  // the close with an empty message.
  TCloseQueryRec allowed;
  EXPECT_EQ(win::SendMessage(plain.Handle(), declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&allowed)), 0);
  EXPECT_TRUE(allowed.CanClose);
  EXPECT_TRUE(allowed.Msg.empty());
  // With lParam 0 there is no record to fill; Dispatch skips the handler and still answers 0.
  EXPECT_EQ(win::SendMessage(plain.Handle(), declview::WM_VIEW_CLOSE_QUERY, 0, 0), 0);  // no record

  TRefusingView refusing(nullptr, "");
  TCloseQueryRec refused;
  win::SendMessage(refusing.Handle(), declview::WM_VIEW_CLOSE_QUERY, 0, reinterpret_cast<win::LPARAM>(&refused));
  EXPECT_FALSE(refused.CanClose);
  EXPECT_EQ(refused.Msg, "有未保存的数据");

  win::SendMessage(refusing.Handle(), declview::WM_VIEW_ACTIVATED, 0, 0);
  win::SendMessage(refusing.Handle(), declview::WM_STAFF_DATA_UPDATED, 0, 0);
  // Posted, unlike the messages before it, so the counter rises only once events are processed.
  ASSERT_TRUE(win::PostMessage(refusing.Handle(), declview::WM_VIEW_LOAD_DATA, 0, 0));
  EXPECT_TRUE(WaitFor([&] { return refusing.loaded == 1; }));
  EXPECT_EQ(refusing.activated, 1);
  EXPECT_EQ(refusing.staff, 1);
}

TEST_F(ViewBaseTest, ReleaseFreesTheView) {
  auto* view = new Tfrm_ViewBase(nullptr, "");
  QPointer<Tfrm_ViewBase> guard(view);
  const win::HWND h = view->Handle();
  EXPECT_EQ(win::SendMessage(h, declview::CM_RELEASE, 0, 0), 0);
  EXPECT_FALSE(guard.isNull());  // deferred: the message was handled first
  RunDeferredDeletes();
  EXPECT_TRUE(guard.isNull());
  // The handle goes with the widget.
  EXPECT_FALSE(win::IsWindow(h));
}

}  // namespace
