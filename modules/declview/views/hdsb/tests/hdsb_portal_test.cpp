// The special-payment declaration opened as the portal opens it: the staged bridge's
// ShowHdsbbbtx with the function's parameters, the view centre, the staged view module over
// the real services and the "0007" seed, the view embedded in the bridge's host form; the
// host's close query asks the view before leaving a page with items not declared.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QPointer>
#include <QTableWidget>
#include <QWidget>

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
  options.programName = "declview_hdsb_portal_tests";
  options.loadViewModule = true;
  options.editSeed = AssessedItems;
  return options;
}
const auto* g_bed = AddViewsEnvironment(PortalOptions());

using TViewOpener = bool (*)(std::intptr_t, win::HWND, char**);

QWidget* FindByClass(QWidget& parent, const char* className) {
  for (QWidget* w : parent.findChildren<QWidget*>())
    if (std::string(w->metaObject()->className()) == className) return w;
  return nullptr;
}

class HdsbPortal : public TViewsTest {};

TEST_F(HdsbPortal, ShowHdsbbbtxEmbedsTheSpecialPaymentViewAndTheHostAsksBeforeLeaving) {
  void* bridge = dlopen((std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Fenbrook.so").c_str(),
                        RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(bridge, nullptr) << dlerror();
  auto open = reinterpret_cast<TViewOpener>(dlsym(bridge, "ShowHdsbbbtx"));
  ASSERT_NE(open, nullptr);

  auto workArea = std::make_unique<QWidget>();
  workArea->resize(1200, 760);
  workArea->show();
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  brantle::PutModuleText(&buffer, "funcode=M7300-01-04-01-02;sbtype=1");
  ASSERT_TRUE(open(0, win::HandleOf(workArea.get()), &buffer));
  VuskFreeMem(buffer);

  QPointer<QWidget> view = FindByClass(*workArea, "TfrmHdsbbbtx");
  ASSERT_NE(view, nullptr);
  auto* grid = view->findChild<QTableWidget*>("FGrid");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return grid->rowCount() == 2; })) << grid->rowCount();
  EXPECT_EQ(grid->columnWidth(2), 0);
  EXPECT_EQ(grid->columnWidth(18), 190);
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
  const auto& texts = Bed().mainFrameTexts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("1282 |F|M7300-01-04-01-02|", 0), 0u) << texts[0];

  // The host's close asks the view: "否" keeps the page; "是" leaves it, asked once.
  QWidget* host = view->parentWidget();
  ASSERT_NE(host, nullptr);
  answers = {false};
  EXPECT_FALSE(host->close());
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Question), std::vector<std::string>{"是否离开本页面？"});
  EXPECT_TRUE(view);
  answers = {true};
  EXPECT_TRUE(host->close());
  EXPECT_EQ(BoxTexts(sorrel::TUIBoxKind::Question).size(), 2u);
  workArea.reset();
}

}  // namespace
