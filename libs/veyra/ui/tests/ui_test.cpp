/*
 * Runs the form functions on real Qt widgets. A test main window records each WM_COPYDATA it
 * receives, while a provider names one widget as the work area and knows one caption. The tests
 * show forms inside and outside that work area and compare their size and the recorded texts; the
 * last one checks the skin on a form with a label. The provider is global, so it is cleared at the
 * end of each test.
 */
#include "win/qtestenvironment.h"
#include "veyra/ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <string>
#include <vector>

#include "brantle/frame.h"
#include "veyra/veyra.h"
#include "win/widgets.h"
#include "win/window.h"

namespace {

// The call runs while globals are initialised, ahead of the test bodies. Qt widgets, such as the
// fixture's members, need an application object before they are built.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("veyra_ui_tests");

class ModuleFormShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = win::CreateWindowHandle("Tfrm_MainFrame", "", [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
      if (m == win::WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(l);
        // Number and text are joined by a space, so an entry starts with "1282 ". The text is read
        // up to its terminating zero.
        received_.push_back(std::to_string(cds->dwData) + " " + static_cast<const char*>(cds->lpData));
        return win::LRESULT(1);
      }
      return win::DefWindowProc(h, m, w, l);
    });
    brantle::SetMainFrameHandle(main_);
    workArea_.resize(800, 600);
    // A visible widget gets its resize event when resized, whereas Qt holds the event back for a
    // hidden one.
    workArea_.show();
    veyra::TVeyraProvider p;
    p.workAreaHandle = [this] { return win::HandleOf(&workArea_); };
    p.funcCaption = [](std::string_view code) { return code == "M7300-01-01-01-00" ? std::string("首页") : std::string(); };
    veyra::SetVeyraProvider(std::move(p));
  }
  void TearDown() override {
    // The callbacks capture the fixture, so they have to go before it does.
    veyra::SetVeyraProvider({});
    brantle::SetMainFrameHandle(0);
    win::DestroyWindow(main_);
  }

  win::HWND main_ = 0;
  QWidget workArea_;
  QWidget other_;
  std::vector<std::string> received_;
};

TEST_F(ModuleFormShowTest, TheFormFillsItsParentAndIsRegistered) {
  auto* form = new QWidget;
  ASSERT_TRUE(veyra::ModuleFormShowProc(&workArea_, form, ";funccode=M7300-01-01-01-00;;VIEW_ID=DUNLIN", false, "", "", true));
  EXPECT_EQ(form->parentWidget(), &workArea_);
  EXPECT_FALSE(form->isWindow());
  EXPECT_EQ(form->size(), QSize(800, 600));
  workArea_.resize(900, 640);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->size(), QSize(900, 640));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], "1282 !00!|F|M7300-01-01-01-00|首页|" + std::to_string(win::HandleOf(form)));
}

TEST_F(ModuleFormShowTest, OtherParentsGetNoTargetAndUnregisteredFormsSendNothing) {
  other_.resize(300, 200);
  auto* form = new QWidget;
  ASSERT_TRUE(veyra::ModuleFormShowProc(&other_, form, "funcode=X1", false, "", "", true));
  ASSERT_EQ(received_.size(), 1u);
  // other_ is not the work area, so nothing stands before the first bar. The provider has no
  // caption for X1, which leaves two bars side by side before the handle.
  EXPECT_EQ(received_[0], "1282 |F|X1||" + std::to_string(win::HandleOf(form)));
  auto* quiet = new QWidget;
  ASSERT_TRUE(veyra::ModuleFormShowProc(&other_, quiet, "funcode=X1", false, "", "", false));
  EXPECT_EQ(received_.size(), 1u);
  // The refused form is not taken over by the call; as a child of other_ it is still deleted with
  // the fixture.
  EXPECT_FALSE(veyra::ModuleFormShowProc(nullptr, new QWidget(&other_), "", false, "", "", true));
  EXPECT_FALSE(veyra::ModuleFormShowProc(&other_, nullptr, "", false, "", "", true));
}

TEST(SkinSchemeCtrls, AppliesTheProvidersSkinAndNothingWithout) {
  QWidget form;
  auto* label = new QLabel(&form);
  const QFont before = label->font();
  veyra::SetSkinSchemeCtrls(&form);  // no provider
  EXPECT_EQ(label->font(), before);
  veyra::TVeyraProvider p;
  // The expectations below show the use of the first three values: point size, text colour and
  // window background.
  p.skinValues = [] { return veyra::TSkinValues{14, 0x112233, 0xFFEEDD, 0}; };
  veyra::SetVeyraProvider(std::move(p));
  veyra::SetSkinSchemeCtrls(&form);
  EXPECT_EQ(label->font().pointSize(), 14);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xFF, 0xEE, 0xDD));
  veyra::SetVeyraProvider({});
}

}  // namespace
