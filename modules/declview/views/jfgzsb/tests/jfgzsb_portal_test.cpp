// The daily contribution-wage view opened as the portal opens it: the staged bridge's
// showJfgzsb with the function's parameters, the view centre, the staged view module over
// the real services, the view embedded in the bridge's host form on the work area.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

#include "brantle/moduleabi.h"
#include "declview/testing/viewsbed.h"
#include "win/widgets.h"
#include "win/window.h"

namespace {

using namespace dunmere::testing;

TBedOptions PortalOptions() {
  TBedOptions options;
  options.programName = "declview_jfgzsb_portal_tests";
  options.loadViewModule = true;
  return options;
}
const auto* g_bed = AddViewsEnvironment(PortalOptions());

using TViewOpener = bool (*)(std::intptr_t, win::HWND, char**);

// The widget of the class below the parent, or nullptr.
QWidget* FindByClass(QWidget& parent, const char* className) {
  for (QWidget* w : parent.findChildren<QWidget*>())
    if (std::string(w->metaObject()->className()) == className) return w;
  return nullptr;
}

class JfgzsbPortal : public TViewsTest {};

TEST_F(JfgzsbPortal, ShowJfgzsbEmbedsTheDailyViewWithItsMonthColumn) {
  AddZczg(1, 0);
  void* bridge = dlopen((std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Fenbrook.so").c_str(),
                        RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  auto showJfgzsb = reinterpret_cast<TViewOpener>(dlsym(bridge, "showJfgzsb"));
  ASSERT_NE(showJfgzsb, nullptr);

  auto workArea = std::make_unique<QWidget>();
  workArea->resize(1200, 760);
  workArea->show();
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  brantle::PutModuleText(&buffer, "funcode=M7300-01-03-01-02;sbtype=1");
  ASSERT_TRUE(showJfgzsb(0, win::HandleOf(workArea.get()), &buffer));
  EXPECT_STREQ(buffer, "funcode=M7300-01-03-01-02;sbtype=1;VIEW_ID=DUNLIN");
  VuskFreeMem(buffer);

  QWidget* view = FindByClass(*workArea, "TfrmJfgzsb");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle().toStdString(), "缴费工资申报");
  auto* tree = view->findChild<QTreeView*>("vtMain");
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return tree->model() && tree->model()->rowCount() == 26; }))
      << (tree->model() ? tree->model()->rowCount() : -1);
  EXPECT_FALSE(tree->isColumnHidden(9));
  EXPECT_TRUE(tree->isColumnHidden(5));
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
  // The host form was registered with the main window for its tab.
  const auto& texts = Bed().mainFrameTexts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("1282 |F|M7300-01-03-01-02|", 0), 0u) << texts[0];
}

}  // namespace
