// The bridge's pages offscreen over a recording service factory: the page base's skin walk
// and menu drawing, the rule-file page's list and update, and the page of showTaxInfoMgr
// in a host window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseforms/baseforms.h"
#include "baseservice/runtime.h"
#include "common/Graphics.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "fake_host.h"
#include "pages/DKDJCustomForm.h"
#include "pages/TaxInfoMgr.h"
#include "tessel/skinnedcontrols.h"
#include "tessel/tessamedit.h"
#include "win/widgets.h"

namespace {

using namespace bridge::pages;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Built on the first call and kept until the process ends, because Qt allows one application
// object at a time and the tests share it. argc and argv are static since QApplication keeps
// references to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "fenbrook_pages_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// One log for the progress window and the dictionary manager, so that a test can compare the order
// of calls across the two. It outlives a single test and is therefore cleared in SetUp, and again
// before each update case.
std::vector<std::string> g_events;

// Writes its calls to g_events as text, with the arguments of Show joined by "|". Reading the
// position is not recorded.
class FakeProgress final : public runtime_test::TObject<sorrel::ICustomProgress> {
 public:
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t p) override { g_events.push_back("SetPosition:" + std::to_string(p)); }
  void SetText(std::string_view t) override { g_events.push_back("SetText:" + std::string(t)); }
  void Show(std::string_view text, int32_t maximum, std::string_view caption) override {
    g_events.push_back("Show:" + std::string(text) + "|" + std::to_string(maximum) + "|" + std::string(caption));
  }
  void Close() override { g_events.push_back("Close"); }
};

// Keeps the texts of the boxes instead of opening windows that would wait for a user. An error
// gets the prefix "error:", so it cannot pass for an information box with the same text.
class FakeUIService final : public runtime_test::TObject<sorrel::IUIService> {
 public:
  sorrel::Ref<FakeProgress> progress{new FakeProgress()};
  std::vector<std::string> messages;
  void ShowInformation(std::string_view text, int32_t) override { messages.emplace_back(text); }
  void ShowError(std::string_view text, int32_t) override { messages.push_back("error:" + std::string(text)); }
  bool AskQuestion(std::string_view, int32_t) override { return false; }
  int32_t AskYesNoCancel(std::string_view) override { return 3; }
  void ShowMessageBox(std::string_view, std::string_view, std::string_view) override {}
  // The same progress object is handed out on each call.
  void GetProgress(sorrel::Ref<sorrel::ICustomProgress>& p) override { p = progress; }
};

// System parameters held in a map that a test may change while a page is open. That is how the
// tests tell stamps the page has stored from stamps it has read again.
class FakeSysParam final : public runtime_test::TObject<declservice::ISysParamIntf> {
 public:
  std::map<std::string, std::string> values;
  void SetDjxh(std::string_view) override {}
  void GetGlobalParams(sorrel::Ref<baseservice::IDataVO>& bag) override { bag.Reset(); }
  void GetValue(std::string_view key, std::string& value) override {
    // A key that is not in the map gives an empty string, not an error.
    auto it = values.find(std::string(key));
    value = it == values.end() ? "" : it->second;
  }
  void GetValueDef(std::string_view, std::string_view d, std::string& value) override { value = std::string(d); }
  void SetValue(std::string_view, std::string_view) override {}
  void SetDjxhValue(std::string_view, std::string_view, std::string_view) override {}
  void GetPublicIp(std::string& text) override { text.clear(); }
  void GetMacAddr(std::string& text) override { text.clear(); }
};

// The dictionary manager whose answer to an update is set by the test: the number in result, or an
// exception when throws is set.
class FakeDictMgr final : public runtime_test::TObject<declservice::IDictMgr> {
 public:
  int32_t result = 0;
  bool throws = false;
  std::string GetErrorMsg() override { return ""; }
  void SetErrorMsg(std::string_view) override {}
  void LoadGzwj(std::string_view) override {}
  int32_t Update(sorrel::ICustomProgress* progress, int32_t share, bool force) override {
    // Logged before the throw, so the failing case also shows with which share and force flag it
    // was called.
    g_events.push_back("Update:" + std::string(progress ? "progress" : "none") + "|" + std::to_string(share) + "|" +
                       (force ? "true" : "false"));
    if (throws) throw std::runtime_error("规则服务不可用");
    return result;
  }
  void GetDictionary(std::string_view, sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
  void GetXzGz(sorrel::Ref<declservice::ICbxmIntf>& t) override { t.Reset(); }
  void GetJfjsfwGz(sorrel::Ref<declservice::IJfjsqrsjIntf>& r) override { r.Reset(); }
  void GetDqdmmc(sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
};

// Puts the three fakes into the fake host's service factory and gives both stamps a value before a
// test body runs, since a page reads the stamps while it is being constructed.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    g_events.clear();
    // The getters are reset before the fakes are registered and again in TearDown, so that what
    // they hold from one test does not reach the next.
    ResetGetters();
    host.factory->RegisterNamedSingleton(sorrel::IUIService::IID, "Default", static_cast<sorrel::IUIService*>(ui.get()));
    host.factory->RegisterSingleton(declservice::ISysParamIntf::IID, static_cast<declservice::ISysParamIntf*>(params.get()));
    host.factory->RegisterSingleton(declservice::IDictMgr::IID, static_cast<declservice::IDictMgr*>(dict.get()));
    params->values[kLastUpdateKey] = "2026-01-01 08:00:00";
    params->values[kLatestUpdateKey] = "2026-03-01 09:00:00";
  }
  void TearDown() override { ResetGetters(); }
  static void ResetGetters() {
    declservice::ResetDeclServiceGetters();
    declview::ResetFrameGetters();
  }
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    // rfind with start 0 matches at the beginning alone, which makes it a prefix test:
    // "ErrorW:..." is kept, a call that merely contains "Error" further on is not.
    for (const std::string& call : host.Calls())
      if (call.rfind("Error", 0) == 0) lines.push_back(call);
    return lines;
  }
  // Reads the cells through the model the view really shows, so a page whose view has some other
  // model would fail here.
  static std::vector<std::string> Column(const Tfrm_TaxInfoMgr& page, int column) {
    std::vector<std::string> cells;
    const QAbstractItemModel* m = page.vtMain->model();
    for (int row = 0; row < m->rowCount(); ++row) cells.push_back(m->index(row, column).data().toString().toStdString());
    return cells;
  }

  // Members are destroyed in reverse order: the fixture's own references to the fakes go first and
  // the host last.
  runtime_test::FakeHost host;
  sorrel::Ref<FakeUIService> ui{new FakeUIService()};
  sorrel::Ref<FakeSysParam> params{new FakeSysParam()};
  sorrel::Ref<FakeDictMgr> dict{new FakeDictMgr()};
};

// ---- The list ----

TEST_F(PagesTest, TheListShowsElevenRulesWithTheSameTwoStamps) {
  Tfrm_TaxInfoMgr page;
  ASSERT_TRUE(page.vtMain && page.btnDownLoad);
  EXPECT_EQ(page.btnDownLoad->objectName(), "btnDownLoad");
  EXPECT_EQ(page.btnDownLoad->text(), "更新");
  // The button has to sit in the toolbar of the base form, not merely somewhere on the page.
  EXPECT_EQ(page.btnDownLoad->parentWidget(), static_cast<QWidget*>(page.ModuleToolbar));
  const QAbstractItemModel* m = page.vtMain->model();
  ASSERT_EQ(m->rowCount(), 11);
  ASSERT_EQ(m->columnCount(), 3);
  std::vector<std::string> names(kRuleNames.begin(), kRuleNames.end());
  EXPECT_EQ(Column(page, 0), names);
  EXPECT_EQ(Column(page, 0).front(), "标准证照类型关系规则");
  EXPECT_EQ(Column(page, 0).back(), "险种关系规则");
  EXPECT_EQ(Column(page, 1), std::vector<std::string>(11, "2026-01-01 08:00:00"));
  EXPECT_EQ(Column(page, 2), std::vector<std::string>(11, "2026-03-01 09:00:00"));
  const char* captions[] = {"项目名称", "上次更新时间", "最新更新时间"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), captions[c]);
    EXPECT_EQ(page.vtMain->header()->sectionSize(c), 180);
  }
  page.resize(700, 500);
  page.show();
  // Lets the pending show and layout events run. Before that the row rectangles would not reflect
  // the size just set.
  QCoreApplication::processEvents();
  EXPECT_EQ(page.vtMain->visualRect(m->index(0, 0)).height(), 30);

  // A value changed behind the page stays unseen until an update answers 0 or 1.
  params->values[kLatestUpdateKey] = "2026-04-01 10:00:00";
  // Repainting draws the stamps the model has stored and does not ask the system parameters again.
  page.vtMain->viewport()->repaint();
  EXPECT_EQ(Column(page, 2).front(), "2026-03-01 09:00:00");
}

// Clicks the button once per row of the table and compares four things: the order of the calls,
// the boxes, the stamps shown afterwards and, for an exception, the log.
TEST_F(PagesTest, UpdateRunsUnderTheProgressWindowAndSaysWhatChanged) {
  struct Case {
    const char* name;
    int32_t result;
    bool throws;
    std::vector<std::string> messages;
    std::vector<std::string> events;
    bool reread;
  };
  // The update gets a share of 50 of the 100 steps, with force set, and the bar goes to 100 once
  // it has returned. When the update throws, that last step is missing, but Close must still come
  // or the progress window would stay open.
  const std::vector<std::string> full = {"Show:规则文件更新中|100|进度", "SetText:规则文件更新中",
                                         "Update:progress|50|true", "SetPosition:100", "Close"};
  const Case cases[] = {
      {"failed", -1, false, {"更新失败！"}, full, false},
      {"nothing to do", 0, false, {"无需更新！"}, full, true},
      {"updated", 1, false, {"更新成功！"}, full, true},
      {"throws", 0, true, {}, {"Show:规则文件更新中|100|进度", "SetText:规则文件更新中", "Update:progress|50|true", "Close"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params->values[kLatestUpdateKey] = "before";
    // The page has to be built between the two assignments: it stores "before", and "after" can
    // reach its cells through a reread alone. Column 2 thus tells whether the update led to one.
    Tfrm_TaxInfoMgr page;
    params->values[kLatestUpdateKey] = "after";
    // Cleared after the page is built, so that nothing from its construction counts as part of the
    // click.
    g_events.clear();
    ui->messages.clear();
    dict->result = c.result;
    dict->throws = c.throws;
    // Going through click also covers the button's connection to the handler. Nothing here catches
    // an exception, so the handler has to stop it itself.
    page.btnDownLoad->click();
    EXPECT_EQ(g_events, c.events);
    EXPECT_EQ(ui->messages, c.messages);
    EXPECT_EQ(Column(page, 2), std::vector<std::string>(11, c.reread ? "after" : "before"));
    if (c.throws) {
      // The failure goes to the log with the method's name in front. The empty list of messages
      // above says that no box is shown for it.
      EXPECT_THAT(Logged(), ::testing::Contains("ErrorW:[Tfrm_TaxInfoMgr.btnDownLoadClick]规则服务不可用"));
    }
  }
}

// ---- The page in a host window ----

TEST_F(PagesTest, ShowTaxInfoMgrFillsTheParentAndFollowsIt) {
  // On the heap because the test deletes it itself at the end, to see what becomes of the page.
  auto* parent = new QWidget;
  parent->resize(800, 600);
  parent->show();
  const win::HWND handle = win::HandleOf(parent);
  ShowTaxInfoMgr(0x1234, handle);
  EXPECT_EQ(baseservice::GetModuleAppHandle(), 0x1234u);
  Tfrm_TaxInfoMgr* page = TaxInfoMgrPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), parent);
  EXPECT_FALSE(page->isWindow());
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->geometry(), QRect(0, 0, 800, 600));
  parent->resize(1000, 700);
  // Delivers outstanding events before the page's new size is compared with its parent's.
  QCoreApplication::processEvents();
  EXPECT_EQ(page->geometry(), QRect(0, 0, 1000, 700));

  // A handle whose window is gone creates nothing.
  auto* gone = new QWidget;
  // Taken while the window still exists, so the value is one that was valid once and is not simply
  // zero.
  const win::HWND deadHandle = win::HandleOf(gone);
  delete gone;
  ShowTaxInfoMgr(0x1234, deadHandle);
  // A refused call leaves the page shown before as the current one.
  EXPECT_EQ(TaxInfoMgrPage(), page);
  int pages = 0;
  // Adds 1 for each child that is a rule-file page. The page class has no Q_OBJECT, so its type is
  // told by dynamic_cast and not by Qt's own cast.
  for (QObject* child : parent->children()) pages += dynamic_cast<Tfrm_TaxInfoMgr*>(child) != nullptr;
  EXPECT_EQ(pages, 1);
  EXPECT_THAT(Logged(), ::testing::Contains(::testing::HasSubstr("[showTaxInfoMgr]")));

  // Freed with its parent.
  delete parent;
  // The page is a child of the deleted widget and goes with it. The accessor must then give null,
  // not the old address.
  EXPECT_EQ(TaxInfoMgrPage(), nullptr);
}

// ---- The page base ----

class TTestPage : public Tfrm_DKDJCustomForm {
 public:
  explicit TTestPage(QWidget* owner = nullptr) : Tfrm_DKDJCustomForm(owner) {}
  bool throwAtBoom = false;

 protected:
  // Lets a test break the skin walk at a chosen child: the one named "boom" throws before the base
  // class has done anything with it.
  void SkinChild(QObject* child) override {
    if (throwAtBoom && child->objectName() == "boom") throw std::runtime_error("boom");
    Tfrm_DKDJCustomForm::SkinChild(child);
  }
};

// Sets a family other than the module's, so that a later "微软雅黑" can come from the skin walk alone.
void PlainFont(QWidget* w) {
  QFont f = w->font();
  f.setFamily("DejaVu Sans");
  w->setFont(f);
}

// Qt lists children in the order they were created. The labels before and after "boom" therefore
// show how far the walk got when it was cut short.
TEST_F(PagesTest, SkinWalkGivesTheModuleFontHandCursorStyleAndOwnerDrawnMenus) {
  TTestPage page;
  auto* label = new QLabel("标签", &page);
  auto* combo = new tessel::TTesselComboBox(&page);
  auto* edit = new tessel::TTessamEdit(&page);
  auto* check = new tessel::TTesselCheckBox(&page);
  auto* button = new tessel::TModalSpeedButton(&page);
  auto* menu = new QMenu(&page);
  // A bare QObject, so the walk also meets a child that is no widget.
  auto* boom = new QObject(&page);
  boom->setObjectName("boom");
  auto* after = new QLabel("后面", &page);
  for (QWidget* w : std::initializer_list<QWidget*>{label, combo, edit, check, button, after}) PlainFont(w);

  page.ApplySkin();
  for (QWidget* w : std::initializer_list<QWidget*>{label, combo, edit, check, button, after})
    EXPECT_EQ(w->font().family().toStdString(), "微软雅黑") << w->metaObject()->className();
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(button->ColorStyle(), 5);
  auto* style = dynamic_cast<TOwnerDrawMenuStyle*>(menu->style());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Form(), &page);
  // The menu's items now come from the form's handler.
  QAction* open = menu->addAction("打开");
  // Gives the menu its size for the new item without popping it up; grab then paints it at that
  // size.
  menu->adjustSize();
  const QImage drawn = menu->grab().toImage();
  const QRect item = menu->actionGeometry(open);
  // 5 pixels in is within the 30 pixel stripe. 31 pixels in is just past it and still left of the
  // caption, which starts at 34, so no glyph can disturb the colour.
  EXPECT_EQ(drawn.pixelColor(item.left() + 5, item.center().y()), corvell::ColorToQColor(kMenuStripe));
  EXPECT_EQ(drawn.pixelColor(item.left() + 31, item.top()), corvell::ColorToQColor(kMenuWhite));

  // A child that throws ends the walk quietly.
  PlainFont(label);
  // Both labels lose the module font again, otherwise the result of the first walk would hide
  // where the second one stopped.
  PlainFont(after);
  page.throwAtBoom = true;
  EXPECT_NO_THROW(page.ApplySkin());
  EXPECT_EQ(label->font().family().toStdString(), "微软雅黑");
  // This label comes after the child that threw, so the walk did not reach it.
  EXPECT_EQ(after->font().family().toStdString(), "DejaVu Sans");

  // The portal's skin message walks again.
  page.throwAtBoom = false;
  // The font is checked on the next line without running an event loop, so the skin has to be
  // applied before SendMessage returns.
  win::SendMessage(page.Handle(), corvell::WM_FORM_SKIN, 0, 0);
  EXPECT_EQ(after->font().family().toStdString(), "微软雅黑");
  EXPECT_EQ(dynamic_cast<TOwnerDrawMenuStyle*>(menu->style()), style);  // set once
}

// ---- Menu drawing ----

QColor C(TColor c) { return corvell::ColorToQColor(c); }

// The sum of the differences in red, green and blue, from 0 for equal colours to 765 between black
// and white. Alpha is ignored.
int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixel of the region nearest to the colour, as its distance.
int Nearest(const QImage& img, const QRect& region, const QColor& color) {
  // Larger than any distance, so the first pixel replaces it; an empty region would return it
  // unchanged. QRect's bottom and right are the last row and column inside, hence the <= in both
  // loops.
  int best = 1 << 30;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) best = std::min(best, Distance(img.pixelColor(x, y), color));
  return best;
}

// Draws one item into a 200 by 24 image in its constructor. The painter ends with the constructor,
// so the image is complete when a test reads its pixels.
struct Drawn {
  QImage img{200, 24, QImage::Format_ARGB32};
  explicit Drawn(Tfrm_DKDJCustomForm& form, QStyleOptionMenuItem opt) {
    // Magenta is none of the menu's colours: a pixel the handler leaves unpainted fails the
    // comparison.
    img.fill(Qt::magenta);
    opt.rect = QRect(0, 0, 200, 24);
    QPainter g(&img);
    form.OnAdvancedDrawItem(opt, g, opt.rect, MenuItemStateOf(opt));
  }
  QColor At(int x, int y) const { return img.pixelColor(x, y); }
};

// A normal item that cannot be checked. The tab in the text divides the caption from the shortcut,
// as in Qt's own menu texts.
QStyleOptionMenuItem Item(QStyle::State state, QString text = "打开文件\tCtrl+O") {
  QStyleOptionMenuItem opt;
  opt.state = state;
  opt.menuItemType = QStyleOptionMenuItem::Normal;
  opt.checkType = QStyleOptionMenuItem::NotCheckable;
  opt.text = text;
  return opt;
}

TEST_F(PagesTest, MenuItemsAreDrawnTheBridgesWay) {
  Tfrm_DKDJCustomForm form;
  const QColor white = C(kMenuWhite), stripe = C(kMenuStripe), selection = C(kMenuSelection);

  {
    SCOPED_TRACE("unselected");
    Drawn d(form, Item(QStyle::State_Enabled));
    EXPECT_EQ(d.At(0, 0), stripe);
    // The stripe covers columns 0 to 29, white begins at 30.
    EXPECT_EQ(d.At(29, 23), stripe);
    EXPECT_EQ(d.At(30, 0), white);
    EXPECT_EQ(d.At(199, 23), white);
    // Smoothed glyphs may have no fully black pixel, so the nearest one has to be within 40
    // instead of equal.
    EXPECT_LT(Nearest(d.img, QRect(34, 0, 120, 24), Qt::black), 40);  // the caption
    EXPECT_LT(Nearest(d.img, QRect(140, 0, 50, 24), Qt::black), 40);   // the shortcut
    // The shortcut ends 10 pixels before the right edge, at 190. From 192 on there must be bare
    // background, so the pixel nearest to black is as far from it as white.
    EXPECT_EQ(Nearest(d.img, QRect(192, 0, 8, 24), Qt::black), Distance(white, Qt::black));
  }
  {
    SCOPED_TRACE("selected");
    Drawn d(form, Item(QStyle::State_Enabled | QStyle::State_Selected));
    EXPECT_EQ(d.At(0, 0), selection);
    EXPECT_EQ(d.At(10, 12), selection);
    EXPECT_EQ(d.At(199, 23), selection);
  }
  {
    SCOPED_TRACE("greyed");
    Drawn d(form, Item(QStyle::State_None));
    EXPECT_EQ(d.At(5, 5), stripe);
    EXPECT_EQ(d.At(199, 0), white);
    const QColor grey = C(corvell::clBtnShadow);
    EXPECT_LT(Nearest(d.img, QRect(34, 0, 120, 24), grey), 40);
    // The caption must also not be black: no pixel comes nearer to black than half the way from
    // the grey.
    EXPECT_GT(Nearest(d.img, QRect(34, 0, 120, 24), Qt::black), Distance(grey, Qt::black) / 2);
  }
  // The text given here must not show up. The line is row 24 / 2 = 12, columns 33 to 197, and the
  // pixels next to its ends and in rows 11 and 13 keep the background.
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected ? "selected separator" : "separator");
    QStyleOptionMenuItem opt = Item(QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None),
                                    "不应出现");
    opt.menuItemType = QStyleOptionMenuItem::Separator;
    Drawn d(form, opt);
    const QColor back = selected ? selection : white;
    EXPECT_EQ(d.At(33, 12), C(kMenuSeparator));
    EXPECT_EQ(d.At(197, 12), C(kMenuSeparator));
    EXPECT_EQ(d.At(32, 12), back);
    EXPECT_EQ(d.At(29, 12), selected ? selection : stripe);
    EXPECT_EQ(d.At(198, 12), back);
    EXPECT_EQ(d.At(100, 11), back);
    EXPECT_EQ(d.At(100, 13), back);
    EXPECT_EQ(d.At(5, 5), selected ? selection : stripe);
    // Never any text.
    int others = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 31; x < 200; ++x)
        if (y != 12 && d.At(x, y) != back) ++others;
    // From column 31 on, each pixel outside the line's row has the plain background, which rules
    // out even a faint piece of text.
    EXPECT_EQ(others, 0);
  }
  {
    SCOPED_TRACE("checks");
    QStyleOptionMenuItem radio = Item(QStyle::State_Enabled);
    radio.checkType = QStyleOptionMenuItem::Exclusive;
    radio.checked = true;
    Drawn dot(form, radio);
    EXPECT_LT(Nearest(dot.img, QRect(4, 8, 10, 8), Qt::black), 60);
    // The dot starts at column 4, so columns 0 to 3 keep the stripe's colour. A tick starts at 2,
    // which is why its region below is further left.
    EXPECT_EQ(Nearest(dot.img, QRect(0, 0, 4, 24), Qt::black), Distance(stripe, Qt::black));
    QStyleOptionMenuItem tick = Item(QStyle::State_Enabled);
    tick.checkType = QStyleOptionMenuItem::NonExclusive;
    tick.checked = true;
    Drawn ticked(form, tick);
    EXPECT_LT(Nearest(ticked.img, QRect(2, 6, 12, 12), Qt::black), 60);
    Drawn unchecked(form, Item(QStyle::State_Enabled));
    // Without a check nothing darker than the stripe itself appears in its 30 columns.
    EXPECT_EQ(Nearest(unchecked.img, QRect(0, 0, 30, 24), Qt::black), Distance(stripe, Qt::black));
  }
}

}  // namespace
