// The paged view base offscreen: its page bar and the clicks that drive the page table.
#include "win/qtestenvironment.h"
#include "declview/pageviewbase.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <string>
#include <vector>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "tessel/tvcontrols.h"

namespace {

const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("declview_pageviewbase_tests");

// A paged view whose page size lives in memory; records the pages it loads.
class TestPageView : public Tfrm_PageViewBase {
 public:
  TestPageView() : Tfrm_PageViewBase(nullptr) { LoadPageSize(); }
  bool SetCurrentPage(int page) override {
    pages.push_back(page);
    return Tfrm_PageViewBase::SetCurrentPage(page);
  }
  void Load(int records) {
    RecordCount = records;
    CalcPageCount();
    ShowRecordCount();
    SetCurrentPage(PageCount > 0 ? 1 : 0);
  }
  std::vector<int> pages;

 protected:
  bool PageSizeSetting(sorrel::Ref<sorrel::IBaseFuncs>&, std::string&) override { return false; }
};

// The store itself is the page table's (pagetable_test.cpp); here no setting can be had.
TEST(PageViewBase, DesignOfThePageBar) {
  TestPageView view;
  EXPECT_EQ(view.windowTitle(), "frm_PageViewBase");
  EXPECT_EQ(view.CurrentPage, 0);
  EXPECT_EQ(view.PageSize, 1000);  // no setting to be had
  EXPECT_EQ(view.edtPageSize->Text(), "1000");
  EXPECT_EQ(view.edtPageSize->InputStyle(), dunmere::ISNumber);
  EXPECT_EQ(view.pnlPageContrl->height(), 44);
  EXPECT_EQ(view.pnlPageContrl->geometry().bottom(), view.height() - 1);
  view.show();
  view.resize(800, 600);
  EXPECT_EQ(view.pnlPageContrl->geometry(), QRect(0, 556, 800, 44));
  EXPECT_EQ(view.pnlPageInfo->geometry(), QRect(34, 8, 177, 22));
  EXPECT_EQ(view.lblPageInfo->text(), "0/0");
  EXPECT_EQ(view.lblPageRecCount->text(), QString::fromUtf8("共0条记录"));
  EXPECT_EQ(view.lblCountPerPage->text(), QString::fromUtf8("每页显示条数"));
  EXPECT_EQ(view.lblCountPerPage->pos(), QPoint(224, 8));
  EXPECT_EQ(view.edtPageSize->geometry(), QRect(320, 7, 73, 25));
  EXPECT_EQ(view.btnSetPageSize->geometry(), QRect(404, 7, 55, 26));
  EXPECT_EQ(view.btnSetPageSize->Caption(), "确定");
  EXPECT_EQ(view.imgPagePrev->size(), QSize(12, 22));
  EXPECT_EQ(view.imgPagePrev->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(view.lblPageInfo->font().pixelSize(), 15);
}

TEST(PageViewBase, ClicksTurnPagesAndApplyTheEditsSize) {
  TestPageView view;
  view.edtPageSize->SetText("10");
  view.btnSetPageSizeClick();
  EXPECT_EQ(view.PageSize, 10);
  view.pages.clear();
  view.Load(25);
  EXPECT_EQ(view.lblPageInfo->text(), "1/3");
  EXPECT_EQ(view.lblPageRecCount->text(), QString::fromUtf8("共25条记录"));
  view.imgPageNextClick();
  view.imgPageNextClick();
  view.imgPageNextClick();
  EXPECT_EQ(view.lblPageInfo->text(), "3/3");
  view.imgPagePrevClick();
  EXPECT_EQ(view.pages, (std::vector<int>{1, 2, 3, 2}));
  // A size below 1 applies 1 and the edit shows it; an empty text shows the size again.
  view.edtPageSize->SetText("0");
  view.btnSetPageSizeClick();
  EXPECT_EQ(view.PageSize, 1);
  EXPECT_EQ(view.edtPageSize->Text(), "1");
  EXPECT_EQ(view.lblPageInfo->text(), "2/25");
  view.edtPageSize->SetText("");
  view.btnSetPageSizeClick();
  EXPECT_EQ(view.PageSize, 1);
  EXPECT_EQ(view.edtPageSize->Text(), "1");
}

}  // namespace
