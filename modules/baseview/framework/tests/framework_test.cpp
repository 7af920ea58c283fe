// The wizard framework: the value object's text both ways, the user configuration, the flow
// container's pages, sizing and buttons, the page's re-entrancy guard, and the anti-paste
// guard; offscreen, with the sandbox's service library.
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "../../testing/AshlowTestEnv.h"
#include "baseforms/baseforms.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "framework/ClipboardGuard.h"
#include "framework/ConfigUtil.h"
#include "framework/ContainerDlgs.h"
#include "framework/DataVOHelper.h"
#include "framework/PageForms.h"
#include "win/text.h"

namespace {

using namespace ashlow;
using ashlow::testing::Find;

// The initializer runs during static initialization, so the environment is registered before the
// tests start. GoogleTest takes ownership of the pointer, so it must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TAshlowEnvironment());

// ---- The value object's text (no service library needed) ----
struct TReadCase {
  const char* text;
  // Expected names and values in reading order; the test compares them by index.
  std::vector<std::pair<std::string, std::string>> entries;
};

class DataVOText : public ::testing::TestWithParam<TReadCase> {};

// Values are read with the fallback "?", so a missing name shows up as "?" and can't pass for the
// empty value that "b=" and "flag" expect.
TEST_P(DataVOText, ReadsItemsSplitAtSemicolonsOnly) {
  sorrel::Ref<baseservice::IDataVO> value = baseservice::NewDataVO();
  TDataVOHelper::TextToDataVO(GetParam().text, value.get());
  // A wrong count stops the test here, because the loop below indexes the object by the expected
  // number of entries.
  ASSERT_EQ(value->GetCount(), static_cast<int32_t>(GetParam().entries.size())) << GetParam().text;
  for (size_t i = 0; i < GetParam().entries.size(); ++i) {
    EXPECT_EQ(value->GetName(static_cast<int32_t>(i)), GetParam().entries[i].first);
    EXPECT_EQ(value->GetString(GetParam().entries[i].first, "?"), GetParam().entries[i].second);
  }
}

// The edge cases: "k=a=b" splits at its first equals sign and keeps "a=b" as the value; "&eq%" and
// "&lim%" turn back into "=" and ";"; the empty piece in "a=1;;b=" adds no entry; "flag" without
// an equals sign becomes a name with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataVOText,
    ::testing::Values(TReadCase{"a=1;b=2", {{"a", "1"}, {"b", "2"}}}, TReadCase{"k=a=b", {{"k", "a=b"}}},
                      TReadCase{"nsrmc=甲 乙公司", {{"nsrmc", "甲 乙公司"}}},
                      TReadCase{"k=x&eq%y&lim%z", {{"k", "x=y;z"}}}, TReadCase{"", {}},
                      TReadCase{"a=1;;b=", {{"a", "1"}, {"b", ""}}}, TReadCase{"flag", {{"flag", ""}}}));

// Without escaping, "x=a;b" would read back as x with "a" plus a second entry "b" with no value,
// so the separators inside values are written as "&lim%" and "&eq%". Spaces and Chinese text pass
// unchanged.
TEST(DataVOTextWrite, EscapesSoEveryValueSurvivesTheRoundTrip) {
  sorrel::Ref<baseservice::IDataVO> value = baseservice::NewDataVO();
  value->SetString("x", "a;b");
  value->SetString("y", "c=d");
  value->SetString("nsrmc", "甲 乙公司");
  const std::string text = TDataVOHelper::DataVOToText(value.get());
  EXPECT_EQ(text, "x=a&lim%b;y=c&eq%d;nsrmc=甲 乙公司");
  sorrel::Ref<baseservice::IDataVO> back = baseservice::NewDataVO();
  TDataVOHelper::TextToDataVO(text, back.get());
  ASSERT_EQ(back->GetCount(), 3);
  EXPECT_EQ(back->GetString("x", ""), "a;b");
  EXPECT_EQ(back->GetString("y", ""), "c=d");
  EXPECT_EQ(back->GetString("nsrmc", ""), "甲 乙公司");
  EXPECT_EQ(TDataVOHelper::DataVOToText(baseservice::NewDataVO().get()), "");
}

// The name is matched without regard to case, and an object that has no ModalResult counts as
// cancelled, so a dialog closed without an answer never reads as OK.
TEST(DataVOTextWrite, ModalResultDecidesTheContainersAnswer) {
  const std::pair<const char*, int> cases[] = {{"ModalResult=1", corvell::mrOk},
                                               {"modalresult=1", corvell::mrOk},
                                               {"ModalResult=2", corvell::mrCancel},
                                               {"other=1", corvell::mrCancel}};
  for (const auto& [text, result] : cases) {
    sorrel::Ref<baseservice::IDataVO> value = baseservice::NewDataVO();
    TDataVOHelper::TextToDataVO(text, value.get());
    EXPECT_EQ(ModalResultOf(value.get()), result) << text;
  }
}

// ---- Pages for the container ----
// A page of a chosen size whose Next step records the Next button's state, asks the UI
// service and counts as one service call; it may throw.
struct TProbe {
  int calls = 0;
  // One entry for each step that was entered, in call order.
  std::vector<bool> nextEnabledDuring;
  bool throwInNext = false;
};
// The container builds pages through kProbeClass without arguments, so a test can steer and
// observe a page just through these globals. SetUp puts them back for every test.
TProbe g_probe;
int g_width = 580;
int g_height = 500;

class TProbePage : public TFlowPageForm {
 public:
  // The size is read when the page is built. A test must therefore set g_width and g_height before
  // ShowView; changing them later doesn't touch a page that already exists.
  TProbePage() {
    setObjectName(QStringLiteral("frmProbe"));
    GetModuleInfo()->Caption = "探针页";
    GetModuleInfo()->Width = g_width;
    GetModuleInfo()->Height = g_height;
    GetModuleInfo()->NextCaption = "确定";
  }

 protected:
  // The button state and the call are recorded before the throw and before the message, so a
  // failing step counts too, and the count is already 1 while the first message box is open.
  void NextStep() override {
    auto* dlg = dynamic_cast<TFlowContainerDlg*>(window());
    g_probe.nextEnabledDuring.push_back(dlg && dlg->btn_Next->isEnabled());
    ++g_probe.calls;
    if (g_probe.throwInNext) throw std::runtime_error("探针失败");
    ShowInformation("探针消息");
  }
};
// RegisterView is handed the address of this object, so it has static lifetime and outlasts each
// test's dialog.
const declview::ViewClass kProbeClass{"TProbePage", &CreatePage<TProbePage>};

// Counts hide and show events of the dialog.
class TShowCounter : public QObject {
 public:
  int hides = 0;
  int shows = 0;
  // Returning false lets the event go on to the dialog, so counting doesn't change what is being
  // measured.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) ++hides;
    if (e->type() == QEvent::Show) ++shows;
    return false;
  }
};

class FrameworkTest : public ashlow::testing::TAshlowTest {
 protected:
  // The base fixture comes first and the dialog last; TearDown runs the other way round, so the
  // dialog is gone before the base cleans up.
  void SetUp() override {
    TAshlowTest::SetUp();
    g_probe = TProbe{};
    g_width = 580;
    g_height = 500;
    dlg = new TFlowContainerDlg;
    dlg->RegisterView("framework_probe", &kProbeClass);
  }
  void TearDown() override {
    delete dlg;
    TAshlowTest::TearDown();
  }
  TFlowContainerDlg* dlg = nullptr;
};

TEST_F(FrameworkTest, UserConfigurationIsTheSubApplicationsFile) {
  ASSERT_TRUE(TConfigUtil::Set("system", "pagesize", "30"));
  std::string value;
  // The fallback "1000" differs from the stored "30", so a lookup that misses the entry can't
  // pass.
  TConfigUtil::Get("system", "pagesize", value, "1000");
  EXPECT_EQ(value, "30");
  TConfigUtil::Get("system", "missing", value, "默认");
  EXPECT_EQ(value, "默认");
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  EXPECT_EQ(TConfigUtil::ConfigFile(), pm->GetSubAppUserConfigFile("M7"));
  // Reads the file itself, which shows that Set has written to disk by the time it returns.
  EXPECT_NE(ashlow::testing::ReadFile(TConfigUtil::ConfigFile()).find("pagesize=30"), std::string::npos);
}

TEST_F(FrameworkTest, PageSetsTitleAndButtonsAndAMatchingVisibleSizeCausesNoFlicker) {
  dlg->resize(580, 500);
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
  // Installed after the window is exposed, so the dialog's own first show isn't counted.
  TShowCounter counter;
  dlg->installEventFilter(&counter);
  dlg->ShowView("framework_probe");
  ASSERT_NE(dlg->CurrentPage(), nullptr);
  EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("探针页"));
  EXPECT_EQ(dlg->btn_Next->Caption(), "确定");
  EXPECT_TRUE(dlg->btn_Prev->isHidden());
  EXPECT_EQ(dlg->CurrentPage()->parentWidget(), dlg->pnl_frame);
  EXPECT_EQ(counter.hides, 0);
  EXPECT_EQ(counter.shows, 0);
  EXPECT_EQ(dlg->size(), QSize(580, 500));
  dlg->removeEventFilter(&counter);
}

// A shown dialog is resized and centred without being hidden: hiding it would end its
// modal loop (the wizard would end as cancelled).
TEST_F(FrameworkTest, ALargerPageResizesAndCentresTheShownDialogWithoutHidingIt) {
  dlg->resize(580, 500);
  dlg->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
  TShowCounter counter;
  dlg->installEventFilter(&counter);
  g_width = 820;
  g_height = 650;
  dlg->ShowView("framework_probe");
  EXPECT_EQ(counter.hides, 0);
  EXPECT_EQ(counter.shows, 0);
  EXPECT_EQ(dlg->size(), QSize(820, 650));
  EXPECT_TRUE(dlg->isVisible());
  const QRect screen = dlg->screen()->geometry();
  // Centred on the whole screen with integer division: on a 1920 by 1080 screen at the origin, x
  // is (1920 - 820) / 2 = 550 and y is (1080 - 650) / 2 = 215.
  EXPECT_EQ(dlg->x(), screen.x() + (screen.width() - 820) / 2);
  EXPECT_EQ(dlg->y(), screen.y() + (screen.height() - 650) / 2);
  dlg->removeEventFilter(&counter);
  dlg->hide();
}

TEST_F(FrameworkTest, APageOfAnotherSizeKeepsTheModalLoop) {
  g_width = 580;
  g_height = 500;
  dlg->ShowView("framework_probe");
  bool visibleAfter = false;
  // Queued now but run once exec() spins its loop, so the second page arrives while the dialog is
  // modal. The inner timer ends the dialog one step later; had the resize hidden it, exec() would
  // return 0 instead of 7.
  QTimer::singleShot(0, dlg, [&] {
    g_width = 820;
    g_height = 650;
    dlg->ShowView("framework_probe");
    visibleAfter = dlg->isVisible();
    QTimer::singleShot(0, dlg, [&] { dlg->done(7); });
  });
  EXPECT_EQ(dlg->exec(), 7);  // ended by the page, not by the resize
  EXPECT_TRUE(visibleAfter);
  EXPECT_EQ(dlg->size(), QSize(820, 650));
}

TEST_F(FrameworkTest, AHiddenDialogIsOnlyResizedAndAnUnknownNameChangesNothing) {
  TShowCounter counter;
  dlg->installEventFilter(&counter);
  g_width = 820;
  g_height = 650;
  dlg->ShowView("framework_probe");
  EXPECT_EQ(dlg->size(), QSize(820, 650));
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(counter.shows, 0);
  // Comparing the pointer shows that the unknown name neither replaced nor removed the current
  // page.
  QWidget* page = dlg->CurrentPage();
  dlg->ShowView("framework_never_registered");
  EXPECT_EQ(dlg->CurrentPage(), page);
  EXPECT_EQ(dlg->lbl_title->text(), QStringLiteral("探针页"));
  dlg->removeEventFilter(&counter);
}

TEST_F(FrameworkTest, NextIsDisabledDuringTheStepAndEnabledAfterItAlsoWhenItThrows) {
  dlg->ShowView("framework_probe");
  dlg->btn_NextClick();
  g_probe.throwInNext = true;
  // The exception must not leave btn_NextClick, or the test would fail here. The button is checked
  // afterwards to show that it was enabled on this path as well.
  dlg->btn_NextClick();
  ASSERT_EQ(g_probe.nextEnabledDuring.size(), 2u);
  EXPECT_FALSE(g_probe.nextEnabledDuring[0]);
  EXPECT_FALSE(g_probe.nextEnabledDuring[1]);
  EXPECT_TRUE(dlg->btn_Next->isEnabled());
  // One text for two clicks: the second step throws before it reaches its message.
  EXPECT_EQ(boxes, std::vector<std::string>{"探针消息"});
}

TEST_F(FrameworkTest, ASecondNextFromInsideTheFirstsMessageBoxDoesNothing) {
  dlg->ShowView("framework_probe");
  auto* page = dynamic_cast<IFlowPageView*>(dlg->CurrentPage());
  ASSERT_NE(page, nullptr);
  // Calls the page directly because the Next button is disabled during a step; this way the page's
  // own guard is what stops the second call.
  onBox = [page](const std::string&) { page->DoNext(); };
  dlg->btn_NextClick();
  EXPECT_EQ(g_probe.calls, 1);
  EXPECT_EQ(boxes.size(), 1u);
  onBox = nullptr;
  page->DoNext();  // the flag was put back
  EXPECT_EQ(g_probe.calls, 2);
}

TEST_F(FrameworkTest, CloseContainerAnswersTheValueObjectsResult) {
  dlg->ShowView("framework_probe");
  sorrel::Ref<baseservice::IDataVO> value;
  dlg->GetDataVO(value);
  // Both rounds write to the same value object, so "2" replaces "1". The closing action is armed
  // again before each ShowModal, which blocks until the dialog ends.
  for (const auto& [text, result] : {std::pair<const char*, int>{"1", corvell::mrOk}, {"2", corvell::mrCancel}}) {
    value->SetString("ModalResult", text);
    WhenModal([this](QWidget*) { dlg->CloseContainer(); });
    EXPECT_EQ(dlg->ShowModal(), result) << text;
    EXPECT_FALSE(dlg->isVisible());
  }
}

// ---- Anti-paste ----
TEST_F(FrameworkTest, GuardedEditClearsTheClipboardOnFocusKeyAndClick) {
  QWidget window;
  auto* guarded = new QLineEdit(&window);
  auto* plain = new QLineEdit(&window);
  guarded->move(0, 40);
  TClipboardGuard::Install(guarded);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The text is confirmed after each fill, so a later empty clipboard proves that the guard
  // cleared it and not that the text never arrived.
  const auto fill = [&] {
    clipboard->setText(QStringLiteral("粘贴的文字"));
    ASSERT_EQ(clipboard->text(), QStringLiteral("粘贴的文字"));
  };

  plain->setFocus();  // the guarded edit may have had the focus first
  fill();
  QTest::keyClick(plain, Qt::Key_A);
  QTest::mouseClick(plain, Qt::LeftButton);
  EXPECT_EQ(clipboard->text(), QStringLiteral("粘贴的文字"));  // the other edit leaves it

  // The event is sent directly, so the result doesn't depend on the platform activating the
  // window. The clipboard still holds the text from the fill above.
  QFocusEvent in(QEvent::FocusIn);
  QApplication::sendEvent(guarded, &in);
  EXPECT_TRUE(clipboard->text().isEmpty());
  fill();
  QTest::keyClick(guarded, Qt::Key_B);
  EXPECT_TRUE(clipboard->text().isEmpty());
  fill();
  QTest::mouseClick(guarded, Qt::LeftButton);
  EXPECT_TRUE(clipboard->text().isEmpty());
  fill();
  // Leaving the edit clears the clipboard as well, so text copied while it had the focus doesn't
  // stay behind.
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(guarded, &out);
  EXPECT_TRUE(clipboard->text().isEmpty());
}

}  // namespace
