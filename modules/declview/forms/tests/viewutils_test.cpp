// The views' shared widget operations and the notice dialog offscreen, over the service
// library in a sandbox folder of this program (its common functions, its user
// configuration of "M7" and its log).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "baseservice/base64.h"
#include "baseservice/services.h"
#include "controls/combo/QMXComboBox.h"
#include "declview/frame.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "forms/MsgInfo.h"
#include "forms/ViewUtils.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace dunmere {
namespace {

namespace fs = std::filesystem;

// Exercises the views' painting, column widths, check column, control styling and notice dialog
// against real Qt widgets drawn offscreen. One global environment builds the application object,
// the configuration folder and the service sandbox before the first case, and the cases reach them
// through these two globals. Stored widths share one UserConfig.ini for the whole run, so each
// case keeps to section names of its own. Results are read back from pixels, widget properties,
// that file or the day's log.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
std::string g_configDir;

// Googletest owns the registered object, runs SetUp once before the first case and TearDown once
// after the last.
class Environment : public ::testing::Environment {
 public:
  // The platform, browser and context settings come first because Qt reads them while the
  // application object is being built or when the browser engine starts.
  void SetUp() override {
    // A platform already chosen in the environment wins, so the cases can also be run on a visible
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser's own sandbox cannot start for the root user the tests may run as.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Flags already set are kept and the new one is appended. With none set, trimmed() removes the
    // leading blank, leaving just "--disable-gpu".
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --disable-gpu").trimmed());
    // Qt accepts this attribute only before the application object exists, and Qt WebEngine needs
    // it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    argv_[0] = name_;
    app_ = new QApplication(argc_, argv_);

    // The process id keeps runs going on at the same time apart. The folder is emptied first in
    // case an earlier process with the same id left one behind.
    g_configDir = (fs::temp_directory_path() / ("declview_viewutils_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
    // A fatal failure here leaves SetUp at once, and googletest then skips the cases but still
    // calls TearDown.
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    fs::create_directories(g_sandbox->Folder() + "M7");
    g_sandbox->Host()->SetSubAppPath("M7", g_sandbox->Folder() + "M7/");
    // The current code and the path set above both name "M7", the same folder that
    // UserConfigFile() reads, so what the widgets save can be checked there.
    veyra::SetCurSubAppCode("M7");
  }
  // The cached service references go first, while the sandbox behind them still exists. The
  // application object goes last, after everything that may still use Qt.
  void TearDown() override {
    baseservice::ResetServiceGetters();
    declview::ResetFrameGetters();
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
    delete app_;
  }

 private:
  // A writable array, because argv takes char* and not a literal. The 18 characters and the end
  // mark fit in the 24 bytes.
  char name_[24] = "declview_viewutils";
  // QApplication keeps a reference to argc and the argv pointer for its whole life, so both are
  // members and not locals of SetUp.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};
// Runs during static initialisation, before main starts the cases. The pointer is never deleted
// here, as googletest has taken the object over.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

// A file that is missing or cannot be opened gives an empty text, so the caller's comparison fails
// rather than the read.
std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::string LogText() {
  return ReadFile(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}
// Counts matches that do not overlap: "aa" is found twice in "aaaa". The sought text must not be
// empty, or the search position would never advance.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}
std::string UserConfigFile() { return g_sandbox->Folder() + "M7/UserConfig.ini"; }
// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper, and the
// calling case goes on with the failure recorded.
void StoreValue(const char* section, const char* ident, const char* value) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  ASSERT_TRUE(funcs->WriteIniValue(UserConfigFile(), section, ident, value));
}
std::string StoredValue(const char* section, const char* ident) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return funcs->ReadIniValue(UserConfigFile(), section, ident, "<none>");
}
// Runs the event loop until the condition holds or the (wide) time is up.
template <class F>
bool WaitFor(F condition, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the clock, so one that already holds returns true without
  // running any event.
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    // The 20 ms are an upper limit: the call returns as soon as no event is pending, so the loop
    // spins instead of sleeping.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// ---- Painting ----
constexpr QRgb kBack = 0xFF00FF00;
// The alpha byte is forced to FF because pixel() answers alpha too, and the painted pixels
// compared with it are opaque.
QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgb() | 0xFF000000; }

// A new QImage holds undefined memory. Filling it with the background colour makes each untouched
// pixel recognisable.
QImage Canvas(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(kBack);
  return img;
}

// The outline runs through x + width and y + height: for the 40 by 20 rectangle at the origin the
// right edge is at x = 40 and the bottom at y = 20, one past QRect::right() and bottom(). The
// canvas is larger so those pixels exist.
TEST(Painting, RoundRectOutlineHitsEveryEdgeAndSparesTheCorner) {
  QImage img = Canvas(50, 30);
  {
    // The inner block ends the painter before any pixel is read, here and in the other painting
    // checks.
    QPainter p(&img);
    DrawRoundRectGP(p, 0x0000FF, QRect(0, 0, 40, 20), 5, 5);
  }
  const QRgb red = Rgb(0x0000FF);
  EXPECT_EQ(img.pixel(20, 0), red);   // top
  EXPECT_EQ(img.pixel(40, 10), red);  // right
  EXPECT_EQ(img.pixel(20, 20), red);  // bottom
  EXPECT_EQ(img.pixel(0, 10), red);   // left
  EXPECT_EQ(img.pixel(0, 0), kBack);
  EXPECT_EQ(img.pixel(20, 10), kBack);  // not filled

  QImage filled = Canvas(50, 30);
  {
    QPainter p(&filled);
    // The middle is now painted as well, while the pixel at (0, 0) still lies outside the corner
    // of radius 5.
    FillRoundRectGP(p, 0xFF0000, 1, 5, 5, QRect(0, 0, 40, 20));
  }
  EXPECT_EQ(filled.pixel(20, 10), Rgb(0xFF0000));
  EXPECT_EQ(filled.pixel(0, 10), Rgb(0xFF0000));
  EXPECT_EQ(filled.pixel(0, 0), kBack);
}

// The tab covers x 10 to 70 and ends at y = 20, exactly where the panel begins, so the two share
// that edge. Expanded, the shared stretch is painted white and the outline goes on beside it, as
// at x = 100.
TEST(Painting, QueryPanelFrameOpensTheJoinWhenExpanded) {
  const QRect tab(10, 0, 60, 20), panel(0, 20, 120, 60);
  QImage img = Canvas(130, 90);
  {
    QPainter p(&img);
    DrawQueryPanelFrame(p, true, tab, panel, 4);
  }
  EXPECT_EQ(img.pixel(40, 20), 0xFFFFFFFF);        // the middle of the tab's bottom edge
  EXPECT_EQ(img.pixel(100, 20), Rgb(15262947));  // the panel's top edge beside the tab
  EXPECT_EQ(img.pixel(0, 50), Rgb(15262947));    // the panel's left edge
  EXPECT_EQ(img.pixel(40, 0), Rgb(15262947));    // the tab's top edge
  // With radius 4 a rounded lower corner would already have left x = 10 at y = 18. The line colour
  // there shows that the side runs straight into the panel.
  EXPECT_EQ(img.pixel(10, 18), Rgb(15262947));   // the tab's side carried down
  EXPECT_EQ(img.pixel(70, 18), Rgb(15262947));

  QImage collapsed = Canvas(130, 90);
  {
    QPainter p(&collapsed);
    DrawQueryPanelFrame(p, false, tab, panel, 4);
  }
  // Collapsed, the tab is closed at the bottom and has another colour. The four points below lie
  // on the panel's top, left, bottom and right edges and must stay background.
  EXPECT_EQ(collapsed.pixel(40, 0), Rgb(16024898));
  EXPECT_EQ(collapsed.pixel(40, 20), Rgb(16024898));
  for (const QPoint at : {QPoint(100, 20), QPoint(0, 50), QPoint(60, 80), QPoint(120, 50)})
    EXPECT_EQ(collapsed.pixel(at), kBack) << at.x() << "," << at.y();
}

// ---- Column widths ----
std::unique_ptr<QTableWidget> Grid(int columns) {
  auto g = std::make_unique<QTableWidget>(2, columns);
  // Each column starts with a width of its own (40, 41, 42 and so on), so a value put into the
  // wrong column shows.
  for (int c = 0; c < columns; ++c) g->setColumnWidth(c, 40 + c);
  return g;
}

TEST(ColumnWidths, GridFormsOnlyWhenTheCountsMatch) {
  // Stored before the load, so a load that ignored the differing counts would turn column 0 from
  // 40 into 150.
  StoreValue("mismatch", "col_0", "150");
  const std::array<TColumnWidthEntry, 5> five{};
  auto g = Grid(6);
  LoadGridColumnWidths(g.get(), "mismatch", five);
  EXPECT_EQ(g->columnWidth(0), 40);
  EXPECT_EQ(g->columnWidth(4), 44);
  // Saving has to refuse as well: column 5 gets no key, and the 150 stored earlier is not replaced
  // by the grid's 40.
  SaveGridColumnWidths(g.get(), "mismatch", five);
  EXPECT_EQ(StoredValue("mismatch", "col_5"), "<none>");
  EXPECT_EQ(StoredValue("mismatch", "col_0"), "150");
}

// Column 0 has no stored value and takes 70 from the table, column 1 takes the stored 150, and
// column 2 falls back to 90 because "abc" is not a number.
TEST(ColumnWidths, GridTakesStoredValuesElseTheTableDefault) {
  StoreValue("ygcbxx", "col_1", "150");
  StoreValue("ygcbxx", "col_2", "abc");
  const std::array<TColumnWidthEntry, 3> table{
      {{70, corvell::taLeftJustify}, {80, corvell::taRightJustify}, {90, corvell::taCenter}}};
  auto g = Grid(3);
  LoadGridColumnWidths(g.get(), "ygcbxx", table);
  EXPECT_EQ(g->columnWidth(0), 70);
  EXPECT_EQ(g->columnWidth(1), 150);
  EXPECT_EQ(g->columnWidth(2), 90);
}

// The dark pixels' horizontal span in a column of the grabbed viewport.
std::pair<int, int> InkSpan(const QImage& img, int left, int width, int rowHeight) {
  // -1 stands for no dark pixel yet. With none at all the result is -1 - left, for example -151
  // for the column at 150, so it stays negative and a check against 0 notices it.
  int lo = -1, hi = -1;
  // Two pixels are left out on each side to keep the cell's borders from counting as text.
  for (int x = left + 2; x < left + width - 2; ++x)
    for (int y = 2; y < rowHeight - 2; ++y)
      if (qRed(img.pixel(x, y)) < 128) {
        if (lo < 0) lo = x;
        hi = x;
      }
  // Both ends are made relative to the column, so spans of different columns can be compared
  // directly.
  return {lo - left, hi - left};
}

TEST(ColumnWidths, GridCellsTakeTheTablesAlignment) {
  const std::array<TColumnWidthEntry, 3> table{
      {{150, corvell::taLeftJustify}, {150, corvell::taRightJustify}, {150, corvell::taCenter}}};
  QTableWidget g(1, 3);
  g.resize(520, 120);
  for (int c = 0; c < 3; ++c) g.setItem(0, c, new QTableWidgetItem(QStringLiteral("WWW")));
  // This right-aligned item replaces the one the loop put into column 0, which the table wants
  // left. QTableWidget deletes the item it replaces.
  auto* own = new QTableWidgetItem(QStringLiteral("WWW"));
  own->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  g.setItem(0, 0, own);  // a cell's own alignment stays
  LoadGridColumnWidths(&g, "aligned", table);
  g.show();
  ASSERT_TRUE(WaitFor([&] { return g.isVisible(); }));
  // Grabbing the viewport leaves the headers out, so row 0 begins at y = 0 and the columns at 0,
  // 150 and 300.
  const QImage img = g.viewport()->grab().toImage();
  const int h = g.rowHeight(0);
  const auto [l0, r0] = InkSpan(img, 0, 150, h);
  const auto [l1, r1] = InkSpan(img, 150, 150, h);
  const auto [l2, r2] = InkSpan(img, 300, 150, h);
  // Stops here when no text was drawn, since the comparisons below would then mean nothing.
  ASSERT_GE(l1, 0);
  // Half of the 150 pixel column is 75, so text that begins beyond it can only be pushed to the
  // right.
  EXPECT_GT(l0, 75);                    // own right alignment
  EXPECT_GT(l1, 75);                    // right
  // The middle of the text may lie up to 9 pixels from the cell's middle.
  EXPECT_LT(std::abs((l2 + r2) / 2 - 75), 10);  // centre
  EXPECT_LT(std::abs(r0 - r1), 3);
  // A later load of another table takes its alignments.
  const std::array<TColumnWidthEntry, 3> left{};
  LoadGridColumnWidths(&g, "aligned", left);
  const QImage again = g.viewport()->grab().toImage();
  // The empty table's entries count as left aligned: the text that began beyond 75 must now begin
  // before 20.
  EXPECT_LT(InkSpan(again, 150, 150, h).first, 20);
}

// The three widths differ from each other and from the 40, 41 and 42 of a fresh grid, so the
// second grid can only have got them from the file. The raw text is searched too, which pins the
// key form "col_" plus the column number.
TEST(ColumnWidths, GridRoundTripThroughTheUserConfiguration) {
  const std::array<TColumnWidthEntry, 3> table{};
  auto g = Grid(3);
  g->setColumnWidth(0, 111);
  g->setColumnWidth(1, 122);
  g->setColumnWidth(2, 133);
  SaveGridColumnWidths(g.get(), "view_JksbDetail", table);
  EXPECT_NE(ReadFile(UserConfigFile()).find("col_2=133"), std::string::npos);
  auto back = Grid(3);
  LoadGridColumnWidths(back.get(), "view_JksbDetail", table);
  EXPECT_EQ(back->columnWidth(0), 111);
  EXPECT_EQ(back->columnWidth(1), 122);
  EXPECT_EQ(back->columnWidth(2), 133);
}

TEST(ColumnWidths, TreeKeepsAColumnWithoutAValue) {
  QStandardItemModel model(1, 3);
  QTreeView tree;
  tree.setModel(&model);
  // A stretched last section would follow the tree's width and hide whether column 2 kept its 70.
  tree.header()->setStretchLastSection(false);
  tree.header()->resizeSection(0, 50);
  tree.header()->resizeSection(1, 60);
  tree.header()->resizeSection(2, 70);
  // A tree has no table of defaults: column 0 takes 77, while column 1 without a value and column
  // 2 with "x" keep the widths they had.
  StoreValue("tree", "col_0", "77");
  StoreValue("tree", "col_2", "x");
  LoadTreeColumnWidths(&tree, "tree");
  EXPECT_EQ(tree.header()->sectionSize(0), 77);
  EXPECT_EQ(tree.header()->sectionSize(1), 60);
  EXPECT_EQ(tree.header()->sectionSize(2), 70);
  tree.header()->resizeSection(1, 99);
  // Saved under another section, so the 99 cannot be mistaken for a value stored for the load.
  SaveTreeColumnWidths(&tree, "tree2");
  EXPECT_EQ(StoredValue("tree2", "col_1"), "99");
  // Nothing without a control or a section.
  LoadTreeColumnWidths(nullptr, "tree");
  // No result to compare: these calls pass by returning without a crash or an exception.
  SaveTreeColumnWidths(&tree, "");
  LoadGridColumnWidths(nullptr, "tree", std::span<const TColumnWidthEntry>());
}

// ---- Check column ----
std::unique_ptr<QTableWidget> CheckGrid(int rows) {
  auto g = std::make_unique<QTableWidget>(rows, 2);
  auto* header = new QTableWidgetItem(QStringLiteral("选择"));
  // The header's state lives in its item just like a row's, which lets IsChecked read both the
  // same way.
  header->setCheckState(Qt::Unchecked);
  g->setHorizontalHeaderItem(0, header);
  for (int r = 0; r < rows; ++r) {
    auto* it = new QTableWidgetItem();
    // The checkable flag marks a row the sync may change. Leaving it out, as one case does, makes
    // the row read-only.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    g->setItem(r, 0, it);
  }
  return g;
}
// Part row 0 is the header and part row n is the widget's row n - 1, the numbering
// SyncGridCheckColumn takes. The cell must have an item.
bool IsChecked(QTableWidget* g, int partRow) {
  const QTableWidgetItem* it = partRow == 0 ? g->horizontalHeaderItem(0) : g->item(partRow - 1, 0);
  return it->checkState() == Qt::Checked;
}

TEST(SyncGridCheckColumn, HeaderAndRowsStayConsistent) {
  auto g = CheckGrid(4);
  g->item(2, 0)->setFlags(Qt::ItemIsEnabled);  // part row 3 read-only
  int signals_ = 0;
  // Connected after the grid is filled and the flag changed, because setFlags and setCheckState
  // emit this signal themselves. Only the sync's own signals are counted.
  QObject::connect(g.get(), &QTableWidget::itemChanged, [&] { ++signals_; });
  // Part row 0 passes the header's state to the rows. The read-only row 3 stays unchecked, yet the
  // header remains checked.
  SyncGridCheckColumn(g.get(), 0, 0, true);
  EXPECT_TRUE(IsChecked(g.get(), 0));
  EXPECT_TRUE(IsChecked(g.get(), 1));
  EXPECT_TRUE(IsChecked(g.get(), 2));
  EXPECT_FALSE(IsChecked(g.get(), 3));
  EXPECT_TRUE(IsChecked(g.get(), 4));
  EXPECT_TRUE(g->updatesEnabled());
  // The sync must change the items silently, or a view that calls it from itemChanged would enter
  // it again.
  EXPECT_EQ(signals_, 0);

  auto h = CheckGrid(3);
  SyncGridCheckColumn(h.get(), 0, 0, true);
  // Widget row 1 is part row 2. One unchecked row is enough to clear the header, and checking the
  // last open row sets it again.
  h->item(1, 0)->setCheckState(Qt::Unchecked);  // the user's click, then the sync
  SyncGridCheckColumn(h.get(), 0, 2, false);
  EXPECT_FALSE(IsChecked(h.get(), 0));
  h->item(1, 0)->setCheckState(Qt::Checked);
  SyncGridCheckColumn(h.get(), 0, 2, true);  // the last unchecked row
  EXPECT_TRUE(IsChecked(h.get(), 0));
}

TEST(SyncGridCheckColumn, AMergedBaseCellChecksTheRowsItCovers) {
  auto g = CheckGrid(6);
  // Widget rows 1 to 3 are merged. Checking their base, part row 2, also sets rows 3 and 4, while
  // rows 1 and 5 stay open and so keep the header unchecked.
  g->setSpan(1, 0, 3, 1);  // part rows 2 to 4
  SyncGridCheckColumn(g.get(), 0, 2, true);
  EXPECT_FALSE(IsChecked(g.get(), 1));
  EXPECT_TRUE(IsChecked(g.get(), 2));
  EXPECT_TRUE(IsChecked(g.get(), 3));
  EXPECT_TRUE(IsChecked(g.get(), 4));
  EXPECT_FALSE(IsChecked(g.get(), 5));
  EXPECT_FALSE(IsChecked(g.get(), 0));
  // The spreading works only from the base: a covered row changes itself and neither the base nor
  // its neighbours.
  SyncGridCheckColumn(g.get(), 0, 3, false);  // a covered row alone
  EXPECT_TRUE(IsChecked(g.get(), 2));
  EXPECT_FALSE(IsChecked(g.get(), 3));
  EXPECT_TRUE(IsChecked(g.get(), 4));
}

// ---- Controls ----
TEST(Controls, NumericKeyFilterReadsTheEdit) {
  TQMXEdit edit;
  edit.setText(QStringLiteral("12.34"));
  edit.setCursorPosition(5);
  char16_t key = u'5';
  // The filter refuses a key by setting it to 0. Typing 5 at the end would give 12.345, a third
  // decimal where two are allowed.
  NumericKeyFilter(&edit, key, 12, false, 2);
  EXPECT_EQ(key, 0);
  // The selection counts as already replaced, so the same key would give 12.5 and passes.
  edit.setSelection(3, 2);  // "34"
  key = u'5';
  NumericKeyFilter(&edit, key, 12, false, 2);
  EXPECT_EQ(key, u'5');
  // Backspace is no digit but has to pass, or the user could not delete.
  key = 8;
  NumericKeyFilter(&edit, key, 12, false, 2);
  EXPECT_EQ(key, 8);
}

TEST(Controls, GridStyle) {
  // The panel is declared before the grid so that the grid is destroyed first and leaves its
  // parent. The other way round the panel would delete an object it does not own.
  QWidget panel;
  panel.resize(300, 200);
  QTableWidget grid(3, 2);
  grid.setItem(0, 0, new QTableWidgetItem(QStringLiteral("第一格的文字")));
  ApplyGridStyle(&grid, &panel, 28);
  EXPECT_EQ(grid.parentWidget(), &panel);
  EXPECT_EQ(panel.layout()->indexOf(&grid), 0);
  EXPECT_EQ(grid.frameShape(), QFrame::NoFrame);
  EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 28);
  // A row that existed before the call has the new height too, not just rows added later.
  EXPECT_EQ(grid.rowHeight(2), 28);
  EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
  EXPECT_EQ(grid.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
  EXPECT_FALSE(grid.wordWrap());
  // 11 points at 96 dots per inch are 11 * 96 / 72 = 14.67 pixels, rounded to 15.
  EXPECT_EQ(grid.font().pixelSize(), 15);  // 11 points
  EXPECT_EQ(grid.horizontalHeader()->font().pixelSize(), 15);
  panel.show();
  ASSERT_TRUE(WaitFor([&] { return grid.isVisible(); }));
  // The layout places the grid only once the panel is shown, hence the wait. Equal rectangles mean
  // that no margin is left.
  EXPECT_EQ(grid.geometry(), panel.rect());
  const QRect cell = grid.visualRect(grid.model()->index(0, 0));
  // The tooltip event is sent by hand, because offscreen no mouse rests on the cell. It goes to
  // the viewport, which receives a table's mouse and help events.
  QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(grid.viewport(), &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("第一格的文字"));
  // The tip is global to the application and would otherwise still be up in a later case.
  QToolTip::hideText();
}

TEST(Controls, GridHeaderCheckBoxSetsTheColumn) {
  QWidget panel;
  panel.resize(300, 200);
  auto g = CheckGrid(3);
  // 90 pixels leave room for a click at 70 that is still in this section but clear of the box.
  g->setColumnWidth(0, 90);
  ApplyGridStyle(g.get(), &panel, 24);
  EXPECT_EQ(g->columnWidth(0), 90);  // the new header keeps the widths
  panel.show();
  ASSERT_TRUE(WaitFor([&] { return g->isVisible(); }));
  QHeaderView* header = g->horizontalHeader();
  // 8 pixels into the section and at half the header's height lies inside the check box.
  const QPoint box(header->sectionViewportPosition(0) + 8, header->height() / 2);
  // One click has to toggle the header and carry the new state to the rows, and the second click
  // takes both back.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_TRUE(IsChecked(g.get(), 0));
  EXPECT_TRUE(IsChecked(g.get(), 1));
  EXPECT_TRUE(IsChecked(g.get(), 3));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_FALSE(IsChecked(g.get(), 0));
  EXPECT_FALSE(IsChecked(g.get(), 2));
  // A click beside the box is the header's own (no change).
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(header->sectionViewportPosition(0) + 70, box.y()));
  EXPECT_FALSE(IsChecked(g.get(), 1));
}

TEST(Controls, DateEditFontIsTheInnerEdits) {
  TgsTesselDateEdit edit;
  SetDateEditFont(&edit, "宋体", 14, 0x0000FF);
  corvell::TFont& f = edit.EditControl()->Font();
  EXPECT_EQ(f.Name(), "宋体");
  EXPECT_EQ(f.Size(), 14);
  EXPECT_EQ(f.Color(), 0x0000FFu);
  // 14 points at 96 dots per inch are 18.67 pixels, rounded to 19.
  EXPECT_EQ(edit.EditControl()->font().pixelSize(), 19);
  // A null control is accepted and ignored.
  SetDateEditFont(nullptr, "宋体", 14, 0);
}

TEST(Controls, ComboDropDownWidensForLongItems) {
  QWidget form;
  QWidget inner(&form);
  // The combo sits 4 pixels into a widget that itself sits 6 pixels into the form, so its left
  // edge is 10 pixels from the form's.
  inner.move(6, 0);
  TQMXComboBox combo(&inner);
  combo.setGeometry(4, 0, 100, 24);
  combo.Font().SetHeight(12);
  for (int i = 0; i < 11; ++i) combo.AddItem("abcdefgh");
  combo.AddItem("第二季度社会保险费缴费基数申报");  // 30 GBK bytes
  // The width follows the longest item, here the last one with its 30 bytes, and not the first or
  // the most frequent.
  FitComboDropDownWidth(&combo);
  EXPECT_EQ(combo.view()->minimumWidth(), 205);
  EXPECT_EQ(ComboDropDownExtent(&combo), 210);
  EXPECT_EQ(combo.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  TQMXComboBox shortList(&form);
  shortList.resize(100, 24);
  shortList.Font().SetHeight(12);
  for (const char* t : {"abcd", "abcdefghij", "abcdef"}) shortList.AddItem(t);
  FitComboDropDownWidth(&shortList);
  // The longest text, 10 characters, fits, so the list keeps the combo's own 100 pixels and the
  // extent 0 says that nothing was widened.
  EXPECT_EQ(shortList.view()->minimumWidth(), 100);
  EXPECT_EQ(ComboDropDownExtent(&shortList), 0);
}

// ---- Notice ----
TEST(MsgInfo, DialogDesign) {
  TfrmMsgInfo form;
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("消息内容"));
  EXPECT_EQ(form.size(), QSize(876, 541));
  // The form is never shown here, so isVisible() would be false for any child. isHidden() tells
  // whether the button itself was hidden.
  EXPECT_FALSE(form.sbtn_Max->isHidden());
  EXPECT_TRUE(form.CanMaximize);
  EXPECT_EQ(form.pnl_bottom->height(), 0);
  EXPECT_EQ(form.wb1->parentWidget(), form.pnl_client);
  QWebEngineSettings* s = form.page->settings();
  for (auto a : {QWebEngineSettings::JavascriptEnabled, QWebEngineSettings::PluginsEnabled,
                 QWebEngineSettings::LocalContentCanAccessFileUrls, QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                 QWebEngineSettings::JavascriptCanOpenWindows})
    EXPECT_FALSE(s->testAttribute(a)) << a;
  // Without a web channel the page has no object of the program to call.
  EXPECT_EQ(form.page->webChannel(), nullptr);
  // Only this one address may be opened. A fragment such as "#part" still counts as the same page,
  // while a neighbour in the same folder does not.
  form.page->SetNoticeUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/n/a.html")));
  EXPECT_TRUE(form.page->Allows(QUrl::fromLocalFile(QStringLiteral("/tmp/n/a.html"))));
  EXPECT_TRUE(form.page->Allows(QUrl(QStringLiteral("file:///tmp/n/a.html#part"))));
  EXPECT_FALSE(form.page->Allows(QUrl::fromLocalFile(QStringLiteral("/tmp/n/b.html"))));
  EXPECT_FALSE(form.page->Allows(QUrl(QStringLiteral("http://127.0.0.1/"))));
  EXPECT_FALSE(form.page->Allows(QUrl(QStringLiteral("file:///etc/passwd"))));
}

// The script sets the title to "x", which makes a running script visible from outside. The
// full-width question mark is in the input only: the file the dialog writes must lack it, as the
// second text does.
const char* kNoticePage = "<p>公告？内容</p><script>document.title='x'</script>";
const char* kWrittenPage = "<p>公告内容</p><script>document.title='x'</script>";

// The newest ".html" file of the installation's temporary folder.
std::string NewestNoticeFile() {
  std::string best;
  fs::file_time_type when{};
  // The folder must exist, or the iterator throws. The first page found is taken whatever its
  // time, and of two with equal times the earlier found stays.
  for (const auto& e : fs::directory_iterator(win::InstallDir() + "/Temp"))
    if (e.path().extension() == ".html" && (best.empty() || e.last_write_time() > when)) {
      best = e.path().string();
      when = e.last_write_time();
    }
  return best;
}

// showMsgInfo blocks in a modal loop until the dialog closes, so a timer running inside that loop
// finds the dialog, watches it and closes it. The findings go into r, since the dialog is gone by
// the time they are checked.
TEST(MsgInfo, ShowsTheNoticeWithItsScriptSwitchedOff) {
  baseservice::TTzggEntity notice;
  notice.bt = "关于申报的通知";
  notice.nr = baseservice::EncodeBase64Text(kNoticePage);
  struct {
    bool seen = false, loaded = false, loadOk = false, shadowOff = false, timedOut = false;
    QString title, pageTitle;
  } r;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = dynamic_cast<TfrmMsgInfo*>(w);
      if (!form || !form->isVisible()) continue;
      // The connection is made on the first tick that sees the dialog. Without the flag another
      // one would be added every 50 ms.
      if (!r.seen) {
        r.seen = true;
        r.title = form->lblSysTitle->text();
        // The form is the connection's context, so the connection ends with it, and r outlives the
        // modal run it is filled in.
        QObject::connect(form->page, &QWebEnginePage::loadFinished, form, [&r, form](bool ok) {
          r.loaded = true;
          r.loadOk = ok;
          r.pageTitle = form->page->title();
          r.shadowOff = !form->shadow->Active() && !form->shadow->isVisible();
          form->close();
        });
      }
      // Closes a dialog whose page never finishes loading, since showMsgInfo would otherwise not
      // return and the case would hang.
      if (clock.elapsed() > 60000) {
        r.timedOut = true;
        form->close();
      }
    }
  });
  poll.start();
  showMsgInfo(notice);
  poll.stop();
  ASSERT_TRUE(r.seen);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.title, QString::fromUtf8("关于申报的通知"));
  EXPECT_TRUE(r.loaded);
  EXPECT_TRUE(r.loadOk);
  EXPECT_NE(r.pageTitle, QStringLiteral("x"));
  EXPECT_TRUE(r.shadowOff);
  EXPECT_EQ(ReadFile(NewestNoticeFile()), kWrittenPage);
  const std::string log = LogText();
  EXPECT_NE(log.find("showMsgInfo"), std::string::npos);
  // The plain name comes from the trace, the bracketed one only from a failure. The later failure
  // case writes the bracketed text to the same log, so this case has to run before it.
  EXPECT_EQ(log.find("[showMsgInfo]"), std::string::npos);
  // The dialog was freed after its modal run.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TfrmMsgInfo*>(w), nullptr);
}

// The same page with scripts on does run its script: the check above can see one.
TEST(MsgInfo, AScriptWouldBeSeenWereItOn) {
  const std::string file = g_sandbox->Folder() + "Temp/script_on.html";
  ASSERT_TRUE(declview::SaveTextToFile(kWrittenPage, file));
  TfrmMsgInfo form;
  // Switched on before the page is loaded. If the title did not become "x" here, its absence in
  // the case before would prove nothing.
  form.page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  form.show();
  form.ShowFile(file);
  EXPECT_TRUE(WaitFor([&] { return form.page->title() == QStringLiteral("x"); }));
  form.close();
}

// A plain file takes the place of the Temp folder, so no temporary name can be made in it. The
// real folder is set aside with its content and put back at the end.
TEST(MsgInfo, ATemporaryNameFailureIsLoggedOnce) {
  const std::string temp = win::InstallDir() + "/Temp";
  const std::string kept = temp + ".kept";
  fs::remove_all(kept);
  if (fs::exists(temp)) fs::rename(temp, kept);
  { std::ofstream(temp) << "not a folder"; }
  baseservice::TTzggEntity notice;
  notice.nr = baseservice::EncodeBase64Text("<p>x</p>");
  // The log is shared with the other cases, so the new entry is counted against the number found
  // before the call.
  const size_t before = Count(LogText(), "[showMsgInfo]");
  EXPECT_NO_THROW(showMsgInfo(notice));
  const std::string log = LogText();
  EXPECT_EQ(Count(log, "[showMsgInfo]"), before + 1);
  EXPECT_NE(log.find("[showMsgInfo]no temporary file name"), std::string::npos);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(dynamic_cast<TfrmMsgInfo*>(w), nullptr);
  // Only EXPECT checks come before this, so the folder is restored even when one of them fails.
  fs::remove(temp);
  if (fs::exists(kept)) fs::rename(kept, temp);
}

}  // namespace
}  // namespace dunmere
