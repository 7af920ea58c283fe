/*
 * Builds and drives the notice list dialog around a presenter that holds the page number and the
 * row data. Showing the dialog loads the current page and copies the presenter's rows into labels;
 * page buttons and title clicks go to the presenter first, and the widgets change only when it
 * answers true. The row labels and numbered page buttons are not kept as members but found again
 * by object name, so the names given in the constructor must match those looked up later. Two
 * replaceable function pointers supply the presenter's services and the way a notice is opened.
 */
#include "msglist/MsgList.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <stdexcept>

#include "controls/buttons/QMXSpeedButton.h"
#include "declview/frame.h"
#include "forms/MsgInfo.h"
#include "framework/FormBits.h"
#include "framework/PageForms.h"

extern "C" void SetAppHandle_50F165E61988(uintptr_t handle);

namespace ashlow {
namespace {

// The lowest byte is red. kNoticeHoverColor 16024898 is 0xF48542, which gives red 0x42, green 0x85
// and blue 0xF4.
QColor ColorOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QLabel* Label(const QString& name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  return label;
}

// New buttons get the mbkCancel look; ShowButtons later gives mbkNormal to the one for the current
// page.
dunmere::TQMXSpeedButton* PageButton(const QString& name, const char* caption, QWidget* parent) {
  auto* button = new dunmere::TQMXSpeedButton(parent);
  button->setObjectName(name);
  button->SetCaption(caption);
  button->setFixedSize(28, 28);
  button->SetButtonKind(dunmere::mbkCancel);
  return button;
}

// The picture in place of an empty list: an open, empty tray.
QPixmap EmptyPicture() {
  QPixmap picture(160, 120);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 3));
  p.setBrush(QColor(0xF2, 0xF2, 0xF2));
  const QPointF tray[] = {{20, 60}, {50, 25}, {110, 25}, {140, 60}, {140, 100}, {20, 100}};
  p.drawPolygon(tray, 6);
  p.drawLine(QPointF(20, 60), QPointF(60, 60));
  p.drawLine(QPointF(100, 60), QPointF(140, 60));
  // Angles count in sixteenths of a degree, counter-clockwise from three o'clock, so this is the
  // lower half of the ellipse. Its ends, (60, 60) and (100, 60), meet the two lines above.
  p.drawArc(QRectF(60, 45, 40, 30), 180 * 16, 180 * 16);
  return picture;
}

// NoticeOpener() is looked up when a notice is clicked, not when the deps are made, so an opener
// set after the dialog was built still takes effect.
TMsgListPresenter::TDeps DefaultDeps() {
  return TMsgListPresenter::ServiceDeps([](const baseservice::TTzggEntity& notice) { NoticeOpener()(notice); });
}

void OpenWithViewer(const baseservice::TTzggEntity& notice) { dunmere::showMsgInfo(notice); }

}  // namespace

// Returns a reference so that a caller can assign another source. The dialog's constructor reads
// it once, so a change reaches only dialogs created afterwards.
TMsgListDepsSource& MsgListDepsSource() {
  static TMsgListDepsSource source = &DefaultDeps;
  return source;
}

TNoticeOpener& NoticeOpener() {
  static TNoticeOpener opener = &OpenWithViewer;
  return opener;
}

// ---- A notice title ----

TNoticeTitleLabel::TNoticeTitleLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  SetLook(kNoticeColor, false, false);
}

// Changes copies of the current palette and font, which keeps the other colours and the font size
// as they were.
void TNoticeTitleLabel::SetLook(int color, bool bold, bool underline) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, ColorOf(color));
  setPalette(pal);
  QFont f = font();
  f.setBold(bold);
  f.setUnderline(underline);
  setFont(f);
}

void TNoticeTitleLabel::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  // The weight is taken over from the current font because bold marks an unread notice, and
  // hovering must not change that.
  SetLook(kNoticeHoverColor, font().bold(), true);
}

void TNoticeTitleLabel::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  SetLook(kNoticeColor, font().bold(), false);
}

void TNoticeTitleLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // Releasing the button outside the label cancels the click. The position and rect() are both in
  // the label's own coordinates.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick();
}

// ---- The dialog ----

TfrmMsgList::TfrmMsgList(QWidget* owner) : dunmere::Tfrm_CustomDlgNew(owner), presenter_(MsgListDepsSource()()) {
  setObjectName(QStringLiteral("frmMsgList"));
  setWindowTitle(QStringLiteral("通知公告"));
  SetTitle("通知公告");
  resize(720, 420);
  // Uses the base dialog's client panel when there is one and reuses its box layout, since a
  // widget can hold only one layout.
  QWidget* client = pnl_client ? pnl_client : this;
  auto* box = qobject_cast<QVBoxLayout*>(client->layout());
  if (!box) box = new QVBoxLayout(client);

  pnlList = new QWidget(client);
  pnlList->setObjectName(QStringLiteral("pnlList"));
  auto* grid = new QGridLayout(pnlList);
  grid->setContentsMargins(20, 10, 20, 10);
  grid->setHorizontalSpacing(16);
  lblHeadNO = Label(QStringLiteral("lblHeadNO"), "序号", pnlList);
  lblHeadTitle = Label(QStringLiteral("lblHeadTitle"), "消息标题", pnlList);
  lblHeadDate = Label(QStringLiteral("lblHeadDate"), "发布日期", pnlList);
  grid->addWidget(lblHeadNO, 0, 0);
  grid->addWidget(lblHeadTitle, 0, 1);
  grid->addWidget(lblHeadDate, 0, 2);
  for (int i = 1; i <= TMsgListPresenter::kPageSize; ++i) {
    grid->addWidget(Label(QStringLiteral("lblNO%1").arg(i), "", pnlList), i, 0);
    auto* title = new TNoticeTitleLabel(pnlList);
    title->setObjectName(QStringLiteral("lblTitle%1").arg(i));
    // Captures i by value because the loop is long over when the click comes. Widget names count
    // from 1 and presenter rows from 0: lblTitle1 calls TitleClick(0).
    title->OnClick = [this, i] { Guarded("TfrmMsgList.lblTitleClick", [this, i] { TitleClick(i - 1); }); };
    grid->addWidget(title, i, 1);
    grid->addWidget(Label(QStringLiteral("lblDate%1").arg(i), "", pnlList), i, 2);
  }
  grid->setColumnStretch(1, 1);
  box->addWidget(pnlList, 1);

  pnlPages = new QWidget(client);
  pnlPages->setObjectName(QStringLiteral("pnlPages"));
  auto* row = new QHBoxLayout(pnlPages);
  row->addStretch(1);
  btnPrev = PageButton(QStringLiteral("btnPrev"), "<", pnlPages);
  btnPrev->OnClick = [this](corvell::TObject*) {
    // Needs no range check: GoTo refuses page 0 here and page 6 for the next button.
    Guarded("TfrmMsgList.btnPrevClick", [this] { ChangePage(presenter_.Page() - 1); });
  };
  row->addWidget(btnPrev);
  for (int i = 1; i <= TMsgListPresenter::kPageCount; ++i) {
    auto* button = PageButton(QStringLiteral("btnPage%1").arg(i), std::to_string(i).c_str(), pnlPages);
    button->OnClick = [this, i](corvell::TObject*) { Guarded("TfrmMsgList.btnPageClick", [this, i] { ChangePage(i); }); };
    row->addWidget(button);
  }
  btnNext = PageButton(QStringLiteral("btnNext"), ">", pnlPages);
  btnNext->OnClick = [this](corvell::TObject*) {
    Guarded("TfrmMsgList.btnNextClick", [this] { ChangePage(presenter_.Page() + 1); });
  };
  row->addWidget(btnNext);
  row->addStretch(1);
  box->addWidget(pnlPages);

  imgDefault = new QLabel(client);
  imgDefault->setObjectName(QStringLiteral("imgDefault"));
  imgDefault->setPixmap(EmptyPicture());
  imgDefault->setAlignment(Qt::AlignCenter);
  imgDefault->hide();
  box->addWidget(imgDefault, 1);
  // The presenter already stands on page 1, so button 1 is highlighted and "<" disabled before
  // anything is loaded.
  ShowButtons();
}

void TfrmMsgList::showEvent(QShowEvent* e) {
  dunmere::Tfrm_CustomDlgNew::showEvent(e);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window, and must not read the notices again.
  if (e->spontaneous()) return;
  Guarded("TfrmMsgList.FormShow", [this] { LoadPage(); });
  if (shadow) shadow->SetActive(false);
}

void TfrmMsgList::LoadPage() {
  presenter_.Load();
  ShowRows();
  // Only an empty page 1 leads here. A later page without notices keeps its blank rows and its
  // buttons, so the user can page back.
  if (presenter_.ShowsEmptyImage()) {
    pnlList->hide();
    pnlPages->hide();
    imgDefault->show();
  }
}

// Writes all five rows even when the page holds fewer notices: the empty strings of unused rows
// wipe the text of the page shown before. The lookups rely on the constructor having created every
// name.
void TfrmMsgList::ShowRows() {
  for (int i = 0; i < TMsgListPresenter::kPageSize; ++i) {
    const TNoticeRow& row = presenter_.Rows()[i];
    findChild<QLabel*>(QStringLiteral("lblNO%1").arg(i + 1))->setText(Q(row.no));
    auto* title = findChild<TNoticeTitleLabel*>(QStringLiteral("lblTitle%1").arg(i + 1));
    title->setText(Q(row.title));
    title->SetLook(kNoticeColor, row.bold, false);
    findChild<QLabel*>(QStringLiteral("lblDate%1").arg(i + 1))->setText(Q(row.date));
  }
}

void TfrmMsgList::ShowButtons() {
  for (int i = 1; i <= TMsgListPresenter::kPageCount; ++i) {
    auto* button = findChild<dunmere::TQMXSpeedButton*>(QStringLiteral("btnPage%1").arg(i));
    button->SetButtonKind(presenter_.IsCurrentButton(i) ? dunmere::mbkNormal : dunmere::mbkCancel);
  }
  btnPrev->SetEnabled(presenter_.PrevEnabled());
  btnNext->SetEnabled(presenter_.NextEnabled());
}

// GoTo has already loaded the page when it answers true, so only the display is left to update.
void TfrmMsgList::ChangePage(int page) {
  if (!presenter_.GoTo(page)) return;
  ShowButtons();
  ShowRows();
}

void TfrmMsgList::TitleClick(int row) {
  if (!presenter_.Click(row)) return;
  auto* title = findChild<TNoticeTitleLabel*>(QStringLiteral("lblTitle%1").arg(row + 1));
  // The notice was opened in between and the pointer may have moved, so the look follows where it
  // is now. The weight is read after Click, which may have cleared it.
  title->SetLook(title->underMouse() ? kNoticeHoverColor : kNoticeColor, presenter_.Rows()[row].bold,
                 title->underMouse());
}

// Both handlers swallow the exception, so the leave entry is logged and -1 returned on failure
// too.
int32_t ShowMsgList(std::uintptr_t appHandle) noexcept {
  declview::LogEnter("showMsgList");
  try {
    SetAppHandle_50F165E61988(appHandle);
    TfrmMsgList* form = corvell::Tfrm_CustomDlgNew::Create<TfrmMsgList>();
    const auto destroy = [](TfrmMsgList* f) { corvell::Tfrm_CustomDlgNew::Destroy(f); };
    // The deleter hands the form to Destroy, also when ShowModal throws.
    std::unique_ptr<TfrmMsgList, decltype(destroy)> owned(form, destroy);
    form->ShowModal();
  } catch (const std::exception& e) {
    declview::LogText(std::string("[showMsgList]") + e.what());
  } catch (...) {
    declview::LogText("[showMsgList]unknown failure");
  }
  declview::LogLeave("showMsgList");
  return -1;
}

}  // namespace ashlow
