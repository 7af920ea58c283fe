// The type-ahead search box and its pop-up offscreen: items, painting, opening, keys and
// choosing.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/Graphics.h"
#include "controls/common/ControlMsgHint.h"
#include "controls/search/IntelligentSearch.h"
#include "controls/search/IntelligentSearchPop.h"
#include "controls/unicode/TessamEditW.h"

namespace dunmere {
namespace {

QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgba(); }
// The alpha byte is forced to 0xFF, so a pixel compares equal to an opaque colour from Rgb or qRgb
// even when the grabbed image carries another alpha value.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// Polls the condition and runs the event loop between checks, so timers and queued events can make
// it true. A condition that already holds returns at once without handling an event; one that
// stays false gives up after ms milliseconds, 10 seconds by default.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Delivers the press straight to the widget and returns after its handler has run, so a test can
// check the result on the next line and needs no real keyboard focus. No release event follows.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

// Builds a shown 400 by 300 form holding one search box for each test. The form is the box's Qt
// parent and deletes it, so search is a plain pointer that is valid only until form.reset().
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<QWidget>();
    form->resize(400, 300);
    search = new TIntelligentSearch(form.get());
    search->move(20, 20);
    search->AddItem(u"张三", &zhang);
    search->AddItem(u"李四", &li);
    // This entry is dropped, so the rows the tests count on are 0 for 张三, 1 for 李四 and 2 for 王五.
    search->AddItem(u"  ", &other);
    search->AddItem(u"王五", &other);
    form->show();
  }
  void TearDown() override {
    if (search->Popup()->isVisible()) search->Popup()->close();
    form.reset();
  }
  Tfrm_IntelligentSearchPop* Pop() { return search->Popup(); }
  std::unique_ptr<QWidget> form;
  TIntelligentSearch* search = nullptr;
  // Used only for their addresses, which serve as the items' objects; KeysNavigateChooseAndClose
  // expects &li back.
  int zhang = 1, li = 2, other = 3;
};

TEST_F(SearchTest, DefaultsAndItems) {
  TIntelligentSearch fresh;
  EXPECT_EQ(fresh.width(), 120);
  EXPECT_EQ(fresh.height(), 25);
  EXPECT_EQ(fresh.ShowMaxCount(), 1000);
  EXPECT_EQ(fresh.BorderColor(), corvell::clBlack);
  EXPECT_EQ(fresh.Color(), corvell::clWindow);
  EXPECT_EQ(fresh.CustomedHintType(), htErr);
  EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
  // The pop-up: its edit without side lines, Enter as Tab, auto-select and auto-size (the
  // edit's defaults are on), no hint yet.
  EXPECT_TRUE(Pop()->Edit->SideLines().Empty());
  EXPECT_FALSE(Pop()->Edit->EnterAsTab());
  EXPECT_FALSE(Pop()->Edit->AutoSelect());
  EXPECT_FALSE(Pop()->Edit->AutoSize());
  tessel::TTessamEdit plain;
  EXPECT_EQ(plain.SideLines(), tessel::AllTessamSideLines);
  EXPECT_TRUE(plain.EnterAsTab() && plain.AutoSelect() && plain.AutoSize());
  EXPECT_EQ(Pop()->HintType(), htErr);
  EXPECT_FALSE(Pop()->isVisible());
  // The text of spaces added nothing.
  EXPECT_EQ(Pop()->Candidates.Count(), 3);
  EXPECT_EQ(Pop()->Initials, (std::vector<std::string>{"ZS", "LS", "WW"}));
  search->ClearItems();
  EXPECT_EQ(Pop()->Candidates.Count(), 0);
  EXPECT_TRUE(Pop()->Initials.empty());
}

TEST_F(SearchTest, PaintingAndFrameColour) {
  search->SetBorderColor(0x123456);
  // With the box at 120 by 25, (0, 10) lies on the left frame line, (60, 0) on the top one and
  // (60, 12) well inside the background.
  QImage img = search->grab().toImage();
  EXPECT_EQ(At(img, 0, 10), Rgb(0x123456));
  EXPECT_EQ(At(img, 60, 0), Rgb(0x123456));
  EXPECT_EQ(At(img, 60, 12), qRgb(255, 255, 255));
  // An error hint with a text turns the frame to the error colour.
  search->SetCustomedHintText(u"请选择");
  EXPECT_EQ(search->GetFrameColor(), static_cast<corvell::TColor>(4281852));
  img = search->grab().toImage();
  EXPECT_EQ(At(img, 0, 10), Rgb(4281852));
  // The hint text is still set here, so this shows that the type alone can bring the normal frame
  // back.
  search->SetCustomedHintType(htNull);
  EXPECT_EQ(search->GetFrameColor(), 0x123456u);
  // The error state is restored first; otherwise the next check could not tell that being disabled
  // overrides the error frame.
  search->SetCustomedHintType(htErr);
  // Disabled: the background 16118512 and the normal frame.
  search->SetEnabled(false);
  EXPECT_EQ(search->GetFrameColor(), 0x123456u);
  img = search->grab().toImage();
  EXPECT_EQ(At(img, 60, 12), Rgb(16118512));
}

TEST_F(SearchTest, OpeningPlacesAndFilters) {
  search->SetText(u"张");
  search->OpenPopup();
  ASSERT_TRUE(Pop()->isVisible());
  EXPECT_EQ(CurrentSearch.data(), search);
  EXPECT_EQ(Pop()->width(), search->width());
  EXPECT_EQ(Pop()->pos(), search->mapToGlobal(QPoint(0, 0)));
  EXPECT_EQ(Pop()->Edit->Text(), u"张");
  EXPECT_EQ(Pop()->Matches.Count(), 1);
  EXPECT_EQ(Pop()->lstListView->count(), 1);
  // At the default 120 by 25 the list is 118 wide and starts at y = 25, right below the box,
  // leaving a pixel free on each side; the edit checked next is 90 wide.
  EXPECT_EQ(Pop()->lstListView->geometry(),
            QRect(1, search->height(), Pop()->width() - 2, Pop()->height() - search->height() - 2));
  EXPECT_EQ(Pop()->Edit->geometry().topLeft(), QPoint(4, 4));
  EXPECT_EQ(Pop()->Edit->width(), Pop()->width() - 30);

  Pop()->Edit->SetText(u"s");
  EXPECT_EQ(Pop()->Matches.Count(), 2);  // ZS and LS
  Pop()->Edit->SetText(u"");
  EXPECT_EQ(Pop()->Matches.Count(), 3);
  search->SetShowMaxCount(1);
  // A single space trims to an empty text, which matches all three candidates, so the one row left
  // comes from the limit of 1.
  Pop()->Edit->SetText(u" ");
  EXPECT_EQ(Pop()->lstListView->count(), 1);
}

TEST_F(SearchTest, KeysNavigateChooseAndClose) {
  void* chosen = nullptr;
  QObject* sender = nullptr;
  search->OnCompleteSelect = [&](corvell::TObject* s, void* p) {
    sender = dynamic_cast<QObject*>(s);
    chosen = p;
  };
  search->OpenPopup();
  ASSERT_TRUE(Pop()->isVisible());
  ASSERT_EQ(Pop()->lstListView->count(), 3);

  // Down in the edit moves the focus to the list.
  Key(Pop()->Edit, Qt::Key_Down);
  EXPECT_TRUE(Pop()->Navigating);
  EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Pop()->lstListView; }));

  // Down selects the next row and copies its text without filtering again.
  Key(Pop()->lstListView, Qt::Key_Down);
  EXPECT_EQ(Pop()->lstListView->currentRow(), 0);
  Key(Pop()->lstListView, Qt::Key_Down);
  EXPECT_EQ(Pop()->lstListView->currentRow(), 1);
  EXPECT_EQ(Pop()->Edit->Text(), u"李四");
  // A filter run on 李四 would have left a single row, so three rows prove that the copied text did
  // not trigger one.
  EXPECT_EQ(Pop()->lstListView->count(), 3);
  Key(Pop()->lstListView, Qt::Key_Down);
  Key(Pop()->lstListView, Qt::Key_Down);  // on the last row: nothing changes
  EXPECT_EQ(Pop()->lstListView->currentRow(), 2);
  EXPECT_EQ(Pop()->Edit->Text(), u"王五");
  Key(Pop()->lstListView, Qt::Key_Up);
  EXPECT_EQ(Pop()->lstListView->currentRow(), 1);

  // Enter chooses: Text, the row's object, closed.
  Key(Pop()->lstListView, Qt::Key_Return);
  EXPECT_EQ(search->Text(), u"李四");
  EXPECT_EQ(chosen, &li);
  EXPECT_EQ(sender, search);
  EXPECT_FALSE(Pop()->isVisible());

  // Escape closes; typing after a key in the list filters again.
  search->OpenPopup();
  ASSERT_TRUE(Pop()->isVisible());
  Key(Pop()->Edit, Qt::Key_Down);
  Key(Pop()->lstListView, Qt::Key_Z, QStringLiteral("z"));
  EXPECT_EQ(Pop()->Edit->Text().back(), u'z');
  Key(Pop()->Edit, Qt::Key_Escape);
  EXPECT_FALSE(Pop()->isVisible());
}

TEST_F(SearchTest, ClickAndFocusOpenThePopup) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), search->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(search, &press);
  EXPECT_TRUE(Pop()->isVisible());
  Pop()->close();
  // The focus coming back from the pop-up opens nothing; a focus by Tab does.
  QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
  QApplication::sendEvent(search, &back);
  EXPECT_FALSE(Pop()->isVisible());
  int entered = 0;
  // Set only now, so the count leaves out the mouse press and the returning focus above.
  search->OnEnter = [&](corvell::TObject*) { ++entered; };
  QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(search, &tab);
  EXPECT_TRUE(Pop()->isVisible());
  EXPECT_EQ(entered, 1);
}

TEST_F(SearchTest, RowsAreSeventeenPixels) {
  search->OpenPopup();
  ASSERT_GT(Pop()->lstListView->count(), 1);
  EXPECT_EQ(Pop()->lstListView->visualItemRect(Pop()->lstListView->item(0)).height(), kSearchRowHeight);
  EXPECT_EQ(Pop()->lstListView->visualItemRect(Pop()->lstListView->item(1)).top(), kSearchRowHeight);
}

TEST_F(SearchTest, ChoosingWithoutSelectionDoesNothing) {
  search->OpenPopup();
  // Opening selects no row, so Choose has no item to take: the pop-up stays open and Text keeps
  // its old value.
  Pop()->Choose();
  EXPECT_TRUE(Pop()->isVisible());
  EXPECT_TRUE(search->Text().empty());
}

TEST_F(SearchTest, ErrorHintShowsBalloonAfterOpening) {
  search->SetCustomedHintText(u"请选择一个名称");
  search->OpenPopup();
  ASSERT_TRUE(WaitFor([&] { return Pop()->Balloon() != nullptr && Pop()->Balloon()->isVisible(); }));
  TControlMsgHint* first = Pop()->Balloon();
  // A changed hint makes a new balloon at the next opening; closing releases it.
  Pop()->close();
  EXPECT_EQ(Pop()->Balloon(), nullptr);
  (void)first;
  search->SetCustomedHintText(u"");
  search->OpenPopup();
  // Two passes of the event loop give a delayed balloon the chance to appear; without them the
  // null check could pass just because nothing had run yet.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(Pop()->Balloon(), nullptr);  // no text: no balloon
}

}  // namespace
}  // namespace dunmere
