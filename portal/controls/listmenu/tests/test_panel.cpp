// The panels as widgets, offscreen: painting into the buffer, mouse routing, pop-up sizing,
// the host form and placement, and a screenshot of a pop-up on its form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/QtPaint.h"
#include "common/tests/paint_test_util.h"
#include "listmenu/ListMenuPanel.h"

namespace corvell {
namespace {

using test::At;
using test::Rgb;
using win::Rect;

// The four band colours and the form colour all differ, so one pixel read back tells which layer
// painted it. The form colour is a QColor because it goes into a palette and is compared through
// rgba(), while the TColor values are compared through Rgb().
constexpr TColor kBorder = 0x0000C0;
constexpr TColor kPadding = 0x00A000;
constexpr TColor kInside = 0xA05000;
constexpr TColor kItem = 0x30C0F0;
const QColor kFormColour(10, 200, 10);

// An item that records what the panel asks of it and fills its box when painting.
class RecordingItem : public TTavrinMenuItem {
 public:
  // The log is borrowed, not owned: the tests declare it before the collection, so it outlives the
  // items that write to it. AddItem supplies the collection argument, and the tests pass only the
  // name and the log.
  RecordingItem(TTavrinMenus* menus, std::string name, std::vector<std::string>* log)
      : TTavrinMenuItem(menus), name_(std::move(name)), log_(log) {}
  // The entry is logged before the throw, so a failing item still shows up in the log but leaves
  // its box unfilled.
  void PaintTo(QPainter* canvas) override {
    log_->push_back("paint " + name_);
    if (throws) throw std::runtime_error("paint failed");
    canvas->fillRect(ToQRect(Box()), ColorToQColor(kItem));
  }
  // These three overrides replace the base behaviour without calling it. The log therefore shows
  // which calls the panel makes, and in which order, with no selection or sub-menu handling of the
  // base class mixed in.
  void MouseEnter() override { log_->push_back("enter " + name_); }
  void MouseLeave() override { log_->push_back("leave " + name_); }
  void ItemClick() override { log_->push_back("click " + name_); }
  bool throws = false;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// A container with a two-pixel border, three pixels of padding and a solid gradient
// inside, so that every band has its own colour.
void StyleContainer(TTavrinMenus& menus) {
  // With these widths the bands of a 60 x 40 panel are: border in columns 0-1 and 58-59, padding
  // in 2-4 and 55-57, inside from 5 to 54. Start and stop of the gradient are equal, so the inside
  // can be compared exactly at any point.
  TMenuContainerOptions& c = menus.MenuOptions().ContainerOptions();
  c.BorderOptions().SetWidth(2);
  c.BorderOptions().SetColor(kBorder);
  c.SetColor(kPadding);
  c.SetUseGradients(true);
  c.SetGradientColorStart(kInside);
  c.SetGradientColorStop(kInside);
  c.Padding().SetLeft(3);
  c.Padding().SetTop(3);
  c.Padding().SetRight(3);
  c.Padding().SetBottom(3);
}

// No button is held in this event. Qt discards such a move for a widget without mouse tracking, so
// the tests that use it also depend on the panel having tracking switched on.
void SendMove(QWidget& w, int x, int y) {
  QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// A release reports the buttons still held afterwards, hence NoButton there and LeftButton on the
// press. Both events are delivered before sendEvent returns, so the log can be read right after
// this call.
void SendClick(QWidget& w, int x, int y) {
  const QPointF p(x, y);
  QMouseEvent press(QEvent::MouseButtonPress, p, w.mapToGlobal(p), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, w.mapToGlobal(p), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
}

void SendLeave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

// ---- Painting ----

TEST(ListMenuPanelPaint, WithoutItemsOnlyTheContainerBands) {
  // The panel becomes a child of the form. Declared after it, the panel is destroyed first and
  // leaves the form's child list, so the form never tries to delete an object on the stack. The
  // other tests with a local form keep the same order.
  QWidget form;
  form.resize(100, 80);
  TTavrinMenus menus;
  StyleContainer(menus);
  menus.SetShown(true);
  TTavrinMenuPanel panel(&menus, &form);
  panel.setGeometry(0, 0, 60, 40);
  panel.Redraw();
  const QImage& img = panel.Buffer();
  ASSERT_EQ(img.size(), QSize(60, 40));
  // The points sit at the edges of the bands: row 38 is the first of the lower border, column 57
  // the last of the right padding, and (54, 34) the last pixel inside. A band one pixel too wide
  // or too narrow fails one of them.
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 20}, {59, 39}, {30, 38}})
    EXPECT_EQ(At(img, x, y), Rgb(kBorder)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{2, 2}, {4, 20}, {30, 4}, {57, 20}, {30, 35}})
    EXPECT_EQ(At(img, x, y), Rgb(kPadding)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{5, 5}, {30, 20}, {54, 34}})
    EXPECT_EQ(At(img, x, y), Rgb(kInside)) << x << "," << y;
  EXPECT_TRUE(panel.Flushing());
  EXPECT_FALSE(panel.BufferStale());
}

TEST(ListMenuPanelPaint, OnlyItemsStartingInsideArePainted) {
  QWidget form;
  std::vector<std::string> log;
  TTavrinMenus menus;
  // Items are 32 pixels high by default, so in a panel of height 100 they start at 0, 32, 64, 96,
  // 128 and so on. Item 3 starts inside and is painted, item 4 is not.
  for (int i = 0; i < 10; ++i) menus.AddItem<RecordingItem>(std::to_string(i), &log);
  TTavrinMenuPanel panel(&menus, &form);
  panel.setGeometry(0, 0, 50, 100);
  panel.Redraw();
  EXPECT_TRUE(log.empty());  // the collection is not shown
  menus.SetShown(true);
  panel.Redraw();
  EXPECT_EQ(log, (std::vector<std::string>{"paint 0", "paint 1", "paint 2", "paint 3"}));
  // Row 99 is the last row of the panel and belongs to item 3, whose box runs from 96 to 128 and
  // is cut off by the buffer.
  EXPECT_EQ(At(panel.Buffer(), 10, 99), Rgb(kItem));
  EXPECT_EQ(menus.Items(9)->Box(), Rect(0, 288, 50, 320));  // laid out all the same
}

TEST(ListMenuPanelPaint, AFailingItemStillGetsTheFrame) {
  QWidget form;
  std::vector<std::string> log;
  TTavrinMenus menus;
  StyleContainer(menus);
  menus.SetShown(true);
  auto& bad = menus.AddItem<RecordingItem>("bad", &log);
  bad.throws = true;
  TTavrinMenuPanel panel(&menus, &form);
  panel.setGeometry(0, 0, 60, 60);
  // Called directly, Redraw lets the exception through to its caller, but only after the border
  // and padding are in the buffer and the flushing state is set, as the next three checks show.
  EXPECT_THROW(panel.Redraw(), std::runtime_error);
  EXPECT_TRUE(panel.Flushing());
  EXPECT_EQ(At(panel.Buffer(), 0, 30), Rgb(kBorder));
  EXPECT_EQ(At(panel.Buffer(), 3, 30), Rgb(kPadding));
  // From the event handler the failure goes no further.
  panel.SetMenus(nullptr);
  panel.SetMenus(&menus);
  // grab() renders the panel through its paint event. Qt does not support exceptions leaving an
  // event handler, so the panel has to stop this one itself.
  EXPECT_NO_THROW(panel.grab());
}

TEST(ListMenuPanelPaint, NotOnAFormNothingIsPainted) {
  TTavrinMenus menus;
  StyleContainer(menus);
  TTavrinMenuPanel panel(&menus);
  panel.resize(30, 30);
  panel.Relayout();
  panel.Redraw();
  // The 0 also proves that the buffer exists at this size: QImage::pixel gives a non-zero value
  // for a position outside the image.
  EXPECT_EQ(panel.Buffer().pixel(10, 10), 0u);  // still transparent
  // The buffer stays marked as stale because nothing was drawn, in contrast to the finished Redraw
  // in the first test.
  EXPECT_TRUE(panel.BufferStale());
}

TEST(ListMenuPanelPaint, TheScreenGetsTheBuffer) {
  QWidget form;
  TTavrinMenus menus;
  StyleContainer(menus);
  menus.SetShown(true);
  TTavrinMenuPanel panel(&menus, &form);
  panel.setGeometry(0, 0, 40, 30);
  // There is no Redraw call before this one: the paint event that grab() triggers has to bring the
  // buffer up to date by itself. The conversion gives At a fixed pixel format whatever the pixmap
  // uses.
  const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(At(shot, 0, 0), Rgb(kBorder));
  EXPECT_EQ(At(shot, 3, 15), Rgb(kPadding));
  EXPECT_EQ(At(shot, 20, 15), Rgb(kInside));
}

// ---- Geometry through the widget ----

TEST(ListMenuPanelGeometry, ASizeChangeLaysTheItemsOut) {
  QWidget form;
  TTavrinMenus menus;
  menus.Add();
  TTavrinMenuPanel panel(&menus, &form);
  panel.setGeometry(0, 0, 70, 50);
  // Qt holds back the resize event of a widget that is not visible, and this form is never shown.
  // The event is therefore sent by hand to reach the panel's own handler.
  QResizeEvent e(QSize(70, 50), QSize(0, 0));
  QApplication::sendEvent(&panel, &e);
  EXPECT_EQ(menus.Items(0)->Box(), Rect(0, 0, 70, 32));
  EXPECT_EQ(panel.GetItemsRect(), Rect(0, 0, 70, 50));
  EXPECT_EQ(panel.Buffer().size(), QSize(70, 50));
}

TEST(ListMenuPanelGeometry, RectanglesBeforeTheFirstLayout) {
  TTavrinMenus menus;
  menus.MenuOptions().ContainerOptions().BorderOptions().SetWidth(1);
  menus.MenuOptions().ContainerOptions().Padding().SetLeft(4);
  TTavrinMenuPanel panel(&menus);
  panel.resize(20, 10);
  // The three rectangles are computed from the current size without any Relayout. Right and bottom
  // are exclusive: a border of 1 turns (0, 0, 20, 10) into (1, 1, 19, 9), and the left padding of
  // 4 then moves only the left edge, to 5.
  EXPECT_EQ(panel.ClientRect(), Rect(0, 0, 20, 10));
  EXPECT_EQ(panel.GetBorderRect(), Rect(1, 1, 19, 9));
  EXPECT_EQ(panel.GetItemsRect(), Rect(5, 1, 19, 9));
  EXPECT_EQ(panel.ScrollBarOptions(), nullptr);
  EXPECT_FALSE(panel.ScrollBarVisible());
}

// ---- Mouse ----

struct MouseFixture : ::testing::Test {
  // The panel is the last of the objects declared below and so the first destroyed, while the
  // collection and the form it refers to still exist. The pointers a and b belong to the
  // collection and dangle once it deletes the item.
  MouseFixture() : panel(&menus, &form) {
    a = &menus.AddItem<RecordingItem>("a", &log);
    b = &menus.AddItem<RecordingItem>("b", &log);
    panel.setGeometry(0, 0, 50, 100);
    panel.Relayout();  // a (0, 0, 50, 32), b (0, 32, 50, 64)
  }
  QWidget form;
  std::vector<std::string> log;
  TTavrinMenus menus;
  TTavrinMenuPanel panel;
  RecordingItem* a = nullptr;
  RecordingItem* b = nullptr;
};

TEST_F(MouseFixture, MovesEnterAndLeaveItems) {
  SendMove(panel, 10, 10);
  EXPECT_EQ(panel.ItemUnderMouse(), a);
  SendMove(panel, 10, 40);
  EXPECT_EQ(panel.ItemUnderMouse(), b);
  // The old item is told to leave before the new one is told to enter.
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "leave a", "enter b"}));
  log.clear();
  SendMove(panel, 10, 90);  // empty space: b stays the item under the mouse
  EXPECT_EQ(panel.ItemUnderMouse(), b);
  EXPECT_EQ(log, (std::vector<std::string>{"leave b"}));
  log.clear();
  // b has already heard a leave, but the panel still remembers it, so the Leave event reports it a
  // second time. Only then is the reference cleared.
  SendLeave(panel);
  EXPECT_EQ(log, (std::vector<std::string>{"leave b"}));
  EXPECT_EQ(panel.ItemUnderMouse(), nullptr);
}

TEST_F(MouseFixture, AClickReachesTheItemUnderTheCursor) {
  SendClick(panel, 10, 40);
  // Row 90 lies below b, which ends at 64, so this click adds nothing. The expected log has no
  // enter either: a click alone does not count as the mouse coming onto an item.
  SendClick(panel, 10, 90);
  EXPECT_EQ(log, (std::vector<std::string>{"click b"}));
}

TEST_F(MouseFixture, ADisabledPanelIgnoresTheMouse) {
  panel.setEnabled(false);
  // The panel's methods are called directly because Qt does not pass mouse events on to the
  // handlers of a disabled widget. Sent events would pass this test even if the panel did no check
  // of its own.
  panel.MouseMoveAt(10, 10);
  panel.ClickAt(10, 10);
  EXPECT_TRUE(log.empty());
}

TEST_F(MouseFixture, AnItemDeletedUnderTheMouseIsNotCalled) {
  SendMove(panel, 10, 10);
  log.clear();
  // This frees the item the panel remembers from the move. Unless the panel drops that pointer,
  // the Leave event below would call into freed memory. From here on the fixture's a must not be
  // used.
  menus.Delete(0);
  SendLeave(panel);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(panel.ItemUnderMouse(), nullptr);
}

TEST(ListMenuPanelLinks, CollectionAndPanelForgetEachOther) {
  // Two references are involved: the panel gets its collection in the constructor, the collection
  // its panel through SetPanel. Whichever object dies first has to clear the reference held by the
  // other, so both orders of destruction are tried, with unique_ptr choosing the moment.
  auto menus = std::make_unique<TTavrinMenus>();
  auto panel = std::make_unique<TTavrinPopupPanel>(menus.get());
  menus->SetPanel(panel.get());
  EXPECT_EQ(menus->Panel(), panel.get());
  panel.reset();
  EXPECT_EQ(menus->Panel(), nullptr);

  panel = std::make_unique<TTavrinPopupPanel>(menus.get());
  menus->SetPanel(panel.get());
  menus.reset();
  EXPECT_EQ(panel->Menus(), nullptr);
  EXPECT_NO_THROW(panel->Redraw());
}

// ---- Pop-up ----

TEST(ListMenuPopup, ValuesAtCreationAndSizing) {
  TTavrinPopupPanel popup;
  EXPECT_EQ(popup.size(), QSize(200, 200));
  EXPECT_TRUE(popup.AutoWidth());
  EXPECT_TRUE(popup.AutoHeight());
  EXPECT_EQ(popup.MinWidth(), 0);
  EXPECT_EQ(popup.MinHeight(), 0);
  popup.AutoSizePopup();  // no collection: nothing
  EXPECT_EQ(popup.size(), QSize(200, 200));

  TTavrinMenus menus;
  for (int i = 0; i < 3; ++i) menus.Add();
  popup.SetMenus(&menus);
  // With both automatic sizes off AutoSizePopup leaves 70 x 60 alone. With both on it takes one
  // item size across and three down, 32 x 96, since there are no margins, border or padding here.
  popup.SetAutoWidth(false);
  popup.SetAutoHeight(false);
  popup.resize(70, 60);
  popup.AutoSizePopup();
  EXPECT_EQ(popup.size(), QSize(70, 60));
  popup.SetAutoWidth(true);
  popup.SetAutoHeight(true);
  popup.AutoSizePopup();
  EXPECT_EQ(popup.size(), QSize(32, 96));
}

struct PopupFixture : ::testing::Test {
  PopupFixture() {
    form.resize(300, 200);
    form.show();
    // The owner is a plain QObject and not a widget, so the host form can only be found by going
    // up from it through its parents to the form.
    owner = new QObject(&form);
    menus = std::make_unique<TTavrinMenus>(owner);
    TMenuOptions& o = menus->MenuOptions();
    // These options give the size the tests expect: 32 + 2 x 1 margin + 2 x 1 border + 2 x 2
    // padding = 40 wide, and 3 x (32 + 2) + 2 + 4 = 108 high.
    o.Margins().SetLeft(1);
    o.Margins().SetTop(1);
    o.Margins().SetRight(1);
    o.Margins().SetBottom(1);
    o.ContainerOptions().BorderOptions().SetWidth(1);
    TPadding& p = o.ContainerOptions().Padding();
    p.SetLeft(2);
    p.SetTop(2);
    p.SetRight(2);
    p.SetBottom(2);
    for (int i = 0; i < 3; ++i) menus->Add();
    popup = std::make_unique<TTavrinPopupPanel>(menus.get());
  }
  // The lookup is global to the process, and one test installs a lambda that refers to a form on
  // its own stack. Resetting it here, also after a failed assertion, keeps later tests from
  // calling it.
  ~PopupFixture() override { SetPopupMainFormLookup(nullptr); }
  QPoint Global(int x, int y) const { return form.mapToGlobal(QPoint(x, y)); }

  // Once popped up, the panel is a child of the form as well as held by the unique_ptr. Being
  // declared last it is destroyed first, so the form does not delete it a second time.
  QWidget form;
  QObject* owner = nullptr;
  std::unique_ptr<TTavrinMenus> menus;
  std::unique_ptr<TTavrinPopupPanel> popup;
};

TEST_F(PopupFixture, ClampedAtTheBottomButNotAtTheRight) {
  const QPoint at = Global(280, 150);
  // At y 150 the panel would end at 258, below the form's height of 200, so it moves up. At x 280
  // it would end at 320, beyond the width of 300, and still stays there, cut off by the form.
  popup->PopupAt(at.x(), at.y());
  EXPECT_EQ(popup->parentWidget(), &form);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->size(), QSize(40, 108));
  EXPECT_EQ(popup->pos(), QPoint(280, 89));  // 200 - 108 - 3

  const QPoint fits = Global(10, 20);
  popup->PopupAt(fits.x(), fits.y());
  EXPECT_EQ(popup->pos(), QPoint(10, 20));

  // Hiding only hides.
  popup->hide();
  EXPECT_EQ(popup->parentWidget(), &form);
  EXPECT_EQ(popup->size(), QSize(40, 108));
}

TEST_F(PopupFixture, NothingWithoutACollectionOrItems) {
  const QPoint at = Global(10, 10);
  TTavrinPopupPanel none;
  none.PopupAt(at.x(), at.y());
  EXPECT_FALSE(none.isVisible());
  // The missing parent shows that PopupAt gives up before it attaches the panel to a form, not
  // merely before showing it.
  EXPECT_EQ(none.parentWidget(), nullptr);

  menus->Clear();
  popup->PopupAt(at.x(), at.y());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(popup->parentWidget(), nullptr);
}

TEST_F(PopupFixture, TheHostForm) {
  EXPECT_EQ(popup->HostForm(), &form);

  // Without an owner: the application's main form, else none.
  TTavrinMenus loose;
  loose.Add();
  TTavrinPopupPanel loosePopup(&loose);
  EXPECT_EQ(loosePopup.HostForm(), nullptr);
  const QPoint at = Global(10, 10);
  loosePopup.PopupAt(at.x(), at.y());
  EXPECT_FALSE(loosePopup.isVisible());
  QWidget mainForm;
  mainForm.resize(120, 90);
  SetPopupMainFormLookup([&mainForm] { return &mainForm; });
  EXPECT_EQ(loosePopup.HostForm(), &mainForm);

  // A sub-menu shows on the form of the panel that shows its parent item.
  QWidget otherForm;
  // The collection now has both a panel, on otherForm, and an owner under the fixture's form. The
  // first sub-menu check shows that the panel takes precedence.
  TTavrinMenuPanel parentPanel(menus.get(), &otherForm);
  menus->SetPanel(&parentPanel);
  TTavrinMenus sub(nullptr, menus->Items(0));
  sub.Add();
  TTavrinPopupPanel subPopup(&sub);
  EXPECT_EQ(subPopup.HostForm(), &otherForm);
  // Without that panel: through the owner of the parent item's collection.
  menus->SetPanel(nullptr);
  // The main form lookup installed above is still active, so this result also shows that the owner
  // is asked before the lookup.
  EXPECT_EQ(subPopup.HostForm(), &form);
}

TEST_F(PopupFixture, ARoundContainerMasksThePanel) {
  menus->MenuOptions().ContainerOptions().RoundOptions().SetWidth(8);
  menus->MenuOptions().ContainerOptions().RoundOptions().SetHeight(8);
  const QPoint at = Global(10, 10);
  popup->PopupAt(at.x(), at.y());
  const QRegion mask = popup->mask();
  // Needed besides the next check, because an empty region does not contain the corner either.
  EXPECT_FALSE(mask.isEmpty());
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_TRUE(mask.contains(QPoint(20, 0)));
  EXPECT_TRUE(mask.contains(QPoint(20, 54)));
  // A width of zero is enough to switch the rounding off, although the height is still 8. The next
  // pop-up has to remove the old mask; QWidget::mask() is empty when none is set.
  menus->MenuOptions().ContainerOptions().RoundOptions().SetWidth(0);
  popup->PopupAt(at.x(), at.y());
  EXPECT_TRUE(popup->mask().isEmpty());
}

// ---- Screenshot ----

TEST(ListMenuScreenshot, APopupOnItsForm) {
  QWidget form;
  form.setAutoFillBackground(true);
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, kFormColour);
  form.setPalette(palette);
  form.resize(300, 200);
  form.show();

  TTavrinMenus menus(&form);
  StyleContainer(menus);  // border 2, padding 3
  menus.MenuOptions().ContainerOptions().RoundOptions().SetWidth(8);
  menus.MenuOptions().ContainerOptions().RoundOptions().SetHeight(8);
  menus.MenuOptions().Margins().SetTop(1);
  menus.MenuOptions().Margins().SetBottom(1);
  // Items without a look of their own: the container shows through.
  menus.MenuOptions().Styles().NormalStyle().SetTransparent(true);
  for (int i = 0; i < 3; ++i) menus.Add();
  menus.SetShown(true);
  TTavrinPopupPanel popup(&menus);
  const QPoint at = form.mapToGlobal(QPoint(200, 150));
  popup.PopupAt(at.x(), at.y());
  // 32 + 2 x 2 + 2 x 3 wide; 3 x 34 + 2 x 2 + 2 x 3 high; moved up to 200 - 112 - 3.
  ASSERT_EQ(popup.geometry(), QRect(200, 85, 42, 112));

  const QString file = QDir::current().filePath(QStringLiteral("list_menu_popup.png"));
  // The pop-up shows in the form's picture because PopupAt made it a child of the form and not a
  // window of its own. PNG is lossless, so the colours can be compared exactly after loading.
  ASSERT_TRUE(form.grab().save(file, "PNG"));
  QImage shot;
  ASSERT_TRUE(shot.load(file));
  shot = shot.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(300, 200));

  // right and bottom are exclusive, 200 + 42 and 85 + 112, so the last column of the panel is
  // right - 1 and the row at bottom already belongs to the form.
  const int left = 200, top = 85, right = 242, bottom = 197;
  const int midX = 221, midY = 141;
  // The corners show the form through the mask.
  EXPECT_EQ(At(shot, left, top), kFormColour.rgba());
  EXPECT_EQ(At(shot, right - 1, bottom - 1), kFormColour.rgba());
  // Outside the panel: the form.
  EXPECT_EQ(At(shot, left - 1, midY), kFormColour.rgba());
  EXPECT_EQ(At(shot, midX, top - 1), kFormColour.rgba());
  EXPECT_EQ(At(shot, midX, bottom), kFormColour.rgba());
  // Border bands, two pixels.
  for (const auto& [x, y] : {std::pair{midX, top}, {midX, top + 1}, {left, midY}, {left + 1, midY},
                             {right - 1, midY}, {midX, bottom - 1}})
    EXPECT_EQ(At(shot, x, y), Rgb(kBorder)) << x << "," << y;
  // Padding bands, three pixels.
  for (const auto& [x, y] : {std::pair{midX, top + 2}, {midX, top + 4}, {left + 2, midY},
                             {right - 5, midY}, {midX, bottom - 3}})
    EXPECT_EQ(At(shot, x, y), Rgb(kPadding)) << x << "," << y;
  // Inside.
  EXPECT_EQ(At(shot, midX, midY), Rgb(kInside));
  // The first pixel inside: 2 of border and 3 of padding from each edge.
  EXPECT_EQ(At(shot, left + 5, top + 5), Rgb(kInside));
}

}  // namespace
}  // namespace corvell
