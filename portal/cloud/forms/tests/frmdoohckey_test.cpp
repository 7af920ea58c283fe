// The tree decorator on plain trees, offscreen: one decorator per tree however often it is
// decorated, the tree's own delegate and handlers kept, sorting by header clicks, the look
// (header, odd rows, border, row height) and check-to-select.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "brantle/skin.h"
#include "forms/frmdoohckey.h"

namespace corvell::cloud {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "cloud_doohckey_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

QRgb Rgb(std::uint32_t c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The tree's own delegate: counts its paints.
class TCountingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  mutable int paints = 0;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    ++paints;
    QStyledItemDelegate::paint(p, o, i);
  }
};

class DoohckeyTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(3);
    tree->setHeaderLabels({"期", "名", "时"});
    const char* rows[][3] = {{"2", "b", "y"}, {"1", "a", "z"}, {"3", "c", "x"}, {"4", "d", "w"}};
    for (const auto& r : rows) {
      auto* item = new QTreeWidgetItem(tree.get(), {r[0], r[1], r[2]});
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(0, Qt::Unchecked);
    }
    tree->resize(420, 260);
    for (int c = 0; c < 3; ++c) tree->setColumnWidth(c, 120);
  }
  void Show() {
    tree->show();
    QApplication::processEvents();
  }
  std::string Column(int column) const {
    std::string s;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) s += tree->topLevelItem(i)->text(column).toStdString();
    return s;
  }
  void ClickHeader(int section) {
    QHeaderView* h = tree->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2));
  }
  std::unique_ptr<QTreeWidget> tree;
};

TEST_F(DoohckeyTest, DecoratingTwiceKeepsOneDecoratorAndTheTreesOwnHandlers) {
  auto* own = new TCountingDelegate(tree.get());
  tree->setItemDelegate(own);
  int itemClicks = 0, headerClicks = 0;
  QObject::connect(tree.get(), &QTreeWidget::itemClicked, [&] { ++itemClicks; });
  QObject::connect(tree->header(), &QHeaderView::sectionClicked, [&] { ++headerClicks; });

  TDoohckeyMgr& mgr = TDoohckeyMgr::Instance();
  const std::size_t before = mgr.Count();
  TBaseDoohckey* first = mgr.Decorate(tree.get(), false, true);
  TBaseDoohckey* second = mgr.Decorate(tree.get(), false, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(mgr.Count(), before + 1);
  EXPECT_EQ(mgr.Find(tree.get()), first);
  EXPECT_EQ(first->ExcludedColumns(), "0");
  EXPECT_NE(tree->itemDelegate(), own);
  Show();

  // The tree's own delegate still paints, under the decorator's.
  own->paints = 0;
  (void)tree->viewport()->grab();
  EXPECT_GT(own->paints, 0);

  const QRect r = tree->visualItemRect(tree->topLevelItem(1));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.center().x() + 100, r.center().y()));
  EXPECT_EQ(itemClicks, 1);
  ClickHeader(1);
  EXPECT_EQ(headerClicks, 1);
  EXPECT_EQ(Column(1), "abcd");  // one sort, not two that cancel out

  // Removing puts the tree's own delegate back; the tree's handlers stay.
  first->Remove();
  EXPECT_EQ(tree->itemDelegate(), own);
  ClickHeader(1);
  EXPECT_EQ(headerClicks, 2);
  EXPECT_EQ(Column(1), "abcd");  // no sorting without the decorator
  mgr.Decorate(tree.get(), false, true);
  EXPECT_EQ(mgr.Count(), before + 1);

  // A destroyed tree leaves the manager.
  tree.reset();
  EXPECT_EQ(mgr.Count(), before);
}

TEST_F(DoohckeyTest, HeaderClicksSortAndReverseButNeverByColumnZero) {
  TBaseDoohckey* d = TDoohckeyMgr::Instance().Decorate(tree.get(), false, true);
  Show();
  ClickHeader(0);
  EXPECT_EQ(Column(1), "bacd");
  EXPECT_EQ(d->SortColumn(), -1);

  ClickHeader(1);
  EXPECT_EQ(Column(1), "abcd");
  EXPECT_EQ(d->SortColumn(), 1);
  EXPECT_EQ(d->SortDirection(), Qt::AscendingOrder);
  EXPECT_TRUE(d->ColumnWhite(1));
  EXPECT_EQ(tree->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::AscendingOrder);

  ClickHeader(1);
  EXPECT_EQ(Column(1), "dcba");
  EXPECT_EQ(d->SortDirection(), Qt::DescendingOrder);
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);

  ClickHeader(0);
  EXPECT_EQ(Column(1), "dcba");
  EXPECT_EQ(d->SortColumn(), 1);
  EXPECT_EQ(tree->header()->sortIndicatorSection(), 1);

  // Another column: it sorts by that one, which becomes white; the previous one not.
  ClickHeader(2);
  EXPECT_EQ(d->SortColumn(), 2);
  EXPECT_EQ(Column(2), "zyxw");
  EXPECT_TRUE(d->ColumnWhite(2));
  EXPECT_FALSE(d->ColumnWhite(1));
}

TEST_F(DoohckeyTest, NotSortableTreeKeepsItsOrder) {
  TDoohckeyMgr::Instance().Decorate(tree.get(), false, false);
  Show();
  ClickHeader(1);
  EXPECT_EQ(Column(1), "bacd");
  EXPECT_TRUE(TDoohckeyMgr::Instance().Find(tree.get())->ColumnWhite(1) == false);
}

TEST_F(DoohckeyTest, ExcludedColumnsText) {
  TBaseDoohckey d(nullptr, tree.get(), false, true, "0|3|12");
  for (int c : {0, 3, 12}) EXPECT_TRUE(d.IsExcluded(c)) << c;
  for (int c : {1, 2, 4, -1, 120}) EXPECT_FALSE(d.IsExcluded(c)) << c;
}

TEST_F(DoohckeyTest, Look) {
  TDoohckeyMgr::Instance().Decorate(tree.get(), false, false);
  Show();
  EXPECT_EQ(tree->selectionBehavior(), QAbstractItemView::SelectRows);
  // The skin's system font on the tree and its header.
  const brantle::TSysSkinValues& skin = brantle::SysSkinValues();
  for (const QFont& f : {tree->font(), tree->header()->font()}) {
    ASSERT_FALSE(f.families().isEmpty());
    EXPECT_EQ(f.families().front().toStdString(), skin.gsSysFont);
    EXPECT_EQ(f.pointSize(), skin.giSysFontSize);
  }
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    EXPECT_EQ(tree->visualItemRect(tree->topLevelItem(i)).height(), kDoohckeyRowHeight);
  EXPECT_EQ(tree->header()->height(), kDoohckeyRowHeight);

  // Rows: odd ones shaded, even ones in the tree's colour (away from the text).
  const QImage rows = tree->viewport()->grab().toImage();
  for (int i = 0; i < 4; ++i) {
    const QRect r = tree->visualItemRect(tree->topLevelItem(i));
    const QPoint p(tree->header()->sectionViewportPosition(2) + 110, r.top() + 2);
    EXPECT_EQ(rows.pixel(p), i % 2 ? Rgb(kDoohckeyOddRow) : tree->palette().color(QPalette::Base).rgb()) << i;
  }
  // Header: the fill, the right and bottom edges.
  const QImage head = tree->header()->grab().toImage();
  const int x1 = tree->header()->sectionViewportPosition(1);
  EXPECT_EQ(head.pixel(x1 + 3, 3), Rgb(kDoohckeyHeaderFill));
  EXPECT_EQ(head.pixel(x1 + 3, head.height() - 1), Rgb(kDoohckeyHeaderEdge));
  EXPECT_EQ(head.pixel(x1 + tree->header()->sectionSize(1) - 1, 5), Rgb(kDoohckeyHeaderEdge));
  // The border.
  const QImage whole = tree->grab().toImage();
  EXPECT_EQ(whole.pixel(0, whole.height() / 2), Rgb(kDoohckeyBorder));
  EXPECT_EQ(whole.pixel(whole.width() / 2, whole.height() - 1), Rgb(kDoohckeyBorder));
}

TEST_F(DoohckeyTest, CheckToSelect) {
  TDoohckeyMgr::Instance().Decorate(tree.get(), true, false);
  Show();
  QTreeWidgetItem* a = tree->topLevelItem(0);
  QTreeWidgetItem* b = tree->topLevelItem(2);
  a->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(a->isSelected());
  a->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(a->isSelected());
  // A selected node is checked, the others not.
  a->setCheckState(0, Qt::Checked);
  tree->setCurrentItem(b);
  EXPECT_TRUE(b->isSelected());
  EXPECT_EQ(b->checkState(0), Qt::Checked);
  EXPECT_EQ(a->checkState(0), Qt::Unchecked);
  // Without check-to-select a check leaves the selection alone.
  TDoohckeyMgr::Instance().Decorate(tree.get(), false, false);
  tree->clearSelection();
  a->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(a->isSelected());
}

}  // namespace
}  // namespace corvell::cloud
