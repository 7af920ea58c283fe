// The notice list dialog offscreen over the notice table of the test database: its rows
// and paging, the empty image, the clicks that mark notices read, and the export.
#include <QApplication>
#include <QTest>

#include <stdexcept>

#include "../../testing/PeerTestEnv.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "msglist/MsgList.h"

namespace {

using namespace ashlow;
using baseservice::TTzggEntity;

// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ashlow::testing::TPeerEnvironment());

// The opener is a plain function pointer and cannot capture the fixture, so the opened ids go into
// this shared list.
std::vector<std::string>& Opened() {
  static std::vector<std::string> opened;
  return opened;
}
void RecordOpen(const TTzggEntity& n) { Opened().push_back(n.xxId); }

class MsgListDialogTest : public ashlow::testing::TPeerTest {
 protected:
  void SetUp() override {
    TPeerTest::SetUp();
    // The list outlives each test, so it must start empty here.
    Opened().clear();
    NoticeOpener() = &RecordOpen;
  }
  void TearDown() override {
    // Deleted before the base fixture is torn down. The pointer is still null in a test that never
    // called Open, which delete accepts.
    delete dialog_;
    NoticeOpener() = nullptr;
    MsgListDepsSource() = savedSource_;
    TPeerTest::TearDown();
  }
  static sorrel::Ref<baseservice::ITzggService> Notices() {
    sorrel::Ref<baseservice::ITzggService> service;
    baseservice::GetTzggService(service);
    return service;
  }
  // Notices "1".."count", "count" the newest; the even ones read.
  static void AddNotices(int count) {
    std::vector<TTzggEntity> list;
    for (int i = 1; i <= count; ++i) {
      TTzggEntity n;
      n.xxId = std::to_string(i);
      n.bt = "通知" + std::to_string(i);
      // Zero-padded so that a higher number is a later date: 3 gives "2026-11-03 08:00:00" and 12
      // gives "2026-11-12 08:00:00".
      n.fbgxsj = "2026-11-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 08:00:00";
      n.sfyd = i % 2 == 0 ? 1 : 0;
      list.push_back(n);
    }
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(Notices()->addOrUpdateData(list, error)) << error;
  }
  // An id that is not found gives a default entity, not a failure.
  static TTzggEntity Stored(const std::string& xxId) {
    std::vector<TTzggEntity> all;
    std::string error;
    Notices()->getData(all, error, -1, 5);
    for (const TTzggEntity& n : all)
      if (n.xxId == xxId) return n;
    return {};
  }
  // show() delivers the show event before it returns, so the first page is already loaded when the
  // caller gets the dialog. TearDown deletes it.
  TfrmMsgList* Open() {
    dialog_ = new TfrmMsgList;
    dialog_->show();
    return dialog_;
  }
  QString Text(const QString& name) const { return dialog_->findChild<QLabel*>(name)->text(); }
  TNoticeTitleLabel* Title(int row) const { return dialog_->findChild<TNoticeTitleLabel*>(QStringLiteral("lblTitle%1").arg(row)); }
  dunmere::TQMXSpeedButton* Button(const QString& name) const { return dialog_->findChild<dunmere::TQMXSpeedButton*>(name); }
  // Packs red into the lowest byte, the layout of kNoticeColor and kNoticeHoverColor, so a palette
  // colour can be compared with them.
  static int Bgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

  TfrmMsgList* dialog_ = nullptr;
  // Saved while the fixture is constructed, before a test body can put in its own source.
  TMsgListDepsSource savedSource_ = MsgListDepsSource();
};

TEST_F(MsgListDialogTest, RowsAndPaging) {
  AddNotices(12);
  Open();
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("通知公告"));
  EXPECT_EQ(dialog_->lblHeadTitle->text(), QStringLiteral("消息标题"));
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(Text(QStringLiteral("lblNO%1").arg(i)), QString::number(i));
    // Newest first, so row i shows notice 13 - i: row 1 holds 12 and row 5 holds 8. The odd ones
    // are unread and therefore bold.
    EXPECT_EQ(Title(i)->text(), QStringLiteral("通知%1").arg(13 - i));
    EXPECT_EQ(Title(i)->font().bold(), (13 - i) % 2 == 1);
    EXPECT_EQ(Bgr(Title(i)->palette().color(QPalette::WindowText)), kNoticeColor);
  }
  EXPECT_EQ(Text(QStringLiteral("lblDate1")), QStringLiteral("2026-11-12"));
  // isVisibleTo tells whether the widget itself is hidden, relative to the dialog.
  EXPECT_FALSE(dialog_->imgDefault->isVisibleTo(dialog_));

  Button(QStringLiteral("btnPage3"))->Click();
  EXPECT_EQ(Text(QStringLiteral("lblNO1")), QStringLiteral("11"));
  EXPECT_EQ(Text(QStringLiteral("lblNO2")), QStringLiteral("12"));
  // Pages 1 and 2 take ten of the twelve notices, which leaves notices 2 and 1 for page 3.
  EXPECT_EQ(Title(2)->text(), QStringLiteral("通知1"));
  for (int i = 3; i <= 5; ++i) {
    // These rows held text on page 1 and must have been wiped.
    EXPECT_EQ(Text(QStringLiteral("lblNO%1").arg(i)), QString());
    EXPECT_EQ(Title(i)->text(), QString());
  }
  EXPECT_EQ(Button(QStringLiteral("btnPage3"))->ButtonKind(), dunmere::mbkNormal);
  EXPECT_EQ(Button(QStringLiteral("btnPage1"))->ButtonKind(), dunmere::mbkCancel);
  EXPECT_TRUE(dialog_->btnPrev->isEnabled());
  dialog_->btnNext->Click();
  // Goes from page 3 over 4 to 5. Both are past the last notice yet can still be reached.
  dialog_->btnNext->Click();
  EXPECT_EQ(dialog_->Presenter().Page(), 5);
  EXPECT_FALSE(dialog_->btnNext->isEnabled());
  Button(QStringLiteral("btnPage1"))->Click();
  EXPECT_FALSE(dialog_->btnPrev->isEnabled());
  EXPECT_TRUE(dialog_->btnNext->isEnabled());
  // Back on page 1, the notices must have been read into the rows again.
  EXPECT_EQ(Title(1)->text(), QStringLiteral("通知12"));
}

TEST_F(MsgListDialogTest, NoNoticeShowsTheImage) {
  Open();
  EXPECT_TRUE(dialog_->imgDefault->isVisibleTo(dialog_));
  EXPECT_FALSE(dialog_->pnlList->isVisibleTo(dialog_));
  // The page buttons disappear together with the list, since there is nothing to page through.
  EXPECT_FALSE(dialog_->pnlPages->isVisibleTo(dialog_));
}

TEST_F(MsgListDialogTest, ClicksOpenAndMarkRead) {
  AddNotices(3);  // "3" and "1" unread
  Open();
  ASSERT_TRUE(Title(1)->font().bold());
  // Sends a press and a release to the label, so the click takes the whole way through
  // mouseReleaseEvent and OnClick.
  QTest::mouseClick(Title(1), Qt::LeftButton);
  EXPECT_EQ(Opened(), std::vector<std::string>{"3"});
  EXPECT_FALSE(Title(1)->font().bold());
  // Read back through the service, which proves the flag was stored and not just changed in the
  // dialog.
  EXPECT_EQ(Stored("3").sfyd, 1);

  // A read one is opened and not written: a change behind the dialog stays.
  TTzggEntity changed = Stored("2");
  changed.bt = "改过";
  std::string error;
  ASSERT_TRUE(Notices()->addOrUpdateData({changed}, error)) << error;
  QTest::mouseClick(Title(2), Qt::LeftButton);
  EXPECT_EQ(Opened(), (std::vector<std::string>{"3", "2"}));
  // The dialog still holds the old title, so a write on this click would have put "通知2" back.
  EXPECT_EQ(Stored("2").bt, "改过");
}

TEST_F(MsgListDialogTest, HoverColoursAndUnderlines) {
  AddNotices(1);
  Open();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  // Sent straight to the label, so the result does not depend on where the real pointer is.
  QApplication::sendEvent(Title(1), &enter);
  EXPECT_EQ(Bgr(Title(1)->palette().color(QPalette::WindowText)), kNoticeHoverColor);
  EXPECT_TRUE(Title(1)->font().underline());
  // Notice 1 is unread, and hovering must leave its weight alone.
  EXPECT_TRUE(Title(1)->font().bold());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Title(1), &leave);
  EXPECT_EQ(Bgr(Title(1)->palette().color(QPalette::WindowText)), kNoticeColor);
  EXPECT_FALSE(Title(1)->font().underline());
}

TEST_F(MsgListDialogTest, ExportAnswersMinusOne) {
  AddNotices(2);
  bool seen = false;
  // Has to be set up before ShowMsgList, which does not return until the modal dialog is closed.
  WhenModal([&](QWidget* modal) {
    seen = dynamic_cast<TfrmMsgList*>(modal) != nullptr;
    modal->close();
  });
  EXPECT_EQ(ShowMsgList(0x77), -1);
  EXPECT_TRUE(seen);
  EXPECT_EQ(baseservice::GetModuleAppHandle(), 0x77u);

  // The dialog's constructor calls the source, so the exception comes up before anything is shown.
  // ShowMsgList must catch it and still answer -1. TearDown puts the saved source back.
  MsgListDepsSource() = []() -> TMsgListPresenter::TDeps { throw std::runtime_error("forced"); };
  EXPECT_EQ(ShowMsgList(0x77), -1);
}

}  // namespace
