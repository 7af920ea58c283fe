// The paged view base (declview/pageviewbase.h).
#include "declview/pageviewbase.h"

#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include "baseforms/baseforms.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "tessel/tvcontrols.h"

namespace {

// Adds the visible page bar to the page arithmetic of TPageTable. Clicks on the bar go to the
// table's operations, and the table reports back through the virtual ShowPageInfo, which writes
// the label. The constructor builds the bar first and then loads the page size, because the load
// already writes into the bar's edit. The record count is not refreshed by a page change: a
// derived view calls ShowRecordCount itself after its query.
constexpr int kBarHeight = 44;
constexpr corvell::TColor kLabelColour = 10066329;   // #999999
constexpr corvell::TColor kButtonColour = 16024898;  // #4284F4

QFont BarFont() {
  QFont f = corvell::FormFont(0);
  // A pixel size replaces the form font's own size, so the text keeps fitting the fixed geometry
  // of the bar.
  f.setPixelSize(15);
  return f;
}

QLabel* BarLabel(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(BarFont());
  l->setStyleSheet(QStringLiteral("color: #999999; background: transparent;"));
  l->setAttribute(Qt::WA_TranslucentBackground);
  return l;
}

// The two pictures of a page arrow (12 by 22): normal and under the mouse.
QImage ArrowImage(bool next, QColor colour) {
  QImage image(12, 22, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before the arrow is drawn on it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2));
  if (next) p.drawPolyline(QPolygon({QPoint(3, 6), QPoint(8, 11), QPoint(3, 16)}));
  else p.drawPolyline(QPolygon({QPoint(8, 6), QPoint(3, 11), QPoint(8, 16)}));
  return image;
}

// Picture 0 is the grey arrow and picture 1 the blue one, and the mouse handlers only switch the
// index. They capture the bare pointer, which is sound as they are stored in the image itself and
// go with it.
tessel::TTesselImage* PageArrow(QWidget* parent, const char* name, bool next) {
  auto* img = new tessel::TTesselImage(parent);
  img->setObjectName(QString::fromLatin1(name));
  img->setFixedSize(12, 22);
  img->setCursor(Qt::PointingHandCursor);
  img->Picture(0).SetImage(ArrowImage(next, QColor(0x99, 0x99, 0x99)));
  img->Picture(1).SetImage(ArrowImage(next, QColor(0x42, 0x84, 0xF4)));
  img->OnMouseEnter = [img](corvell::TObject*) { img->SetImageIndex(1); };
  img->OnMouseLeave = [img](corvell::TObject*) { img->SetImageIndex(0); };
  return img;
}

}  // namespace

Tfrm_PageViewBase::Tfrm_PageViewBase(QWidget* owner) : Tfrm_PageViewBase(owner, std::string()) {}

Tfrm_PageViewBase::Tfrm_PageViewBase(QWidget* owner, std::string params) : Tfrm_ViewBase(owner, std::move(params)) {
  setObjectName(QStringLiteral("frm_PageViewBase"));
  setWindowTitle(QStringLiteral("frm_PageViewBase"));
  BuildPageBar();
  // Called from the constructor, the virtual FormCreate resolves to this class's version even when
  // a derived view overrides it. A derived view does its own setup in its own constructor.
  corvell::RunGuarded("Tfrm_PageViewBase.FormCreate", [this] { FormCreate(); });
}

Tfrm_PageViewBase::~Tfrm_PageViewBase() = default;

// The widgets belong to their Qt parents and are freed with the form, so the destructor has
// nothing to delete.
void Tfrm_PageViewBase::BuildPageBar() {
  pnlPageContrl = new QWidget(this);
  pnlPageContrl->setObjectName(QStringLiteral("pnlPageContrl"));
  pnlPageContrl->setAutoFillBackground(true);
  QPalette pal = pnlPageContrl->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pnlPageContrl->setPalette(pal);

  pnlPageInfo = new QWidget(pnlPageContrl);
  pnlPageInfo->setObjectName(QStringLiteral("pnlPageInfo"));
  // The width of 177 is exactly where the last child ends: the record count starts at 80 and is 97
  // wide.
  pnlPageInfo->setGeometry(34, 8, 177, 22);
  // Left to right: previous, "n/m", next, record count.
  imgPagePrev = PageArrow(pnlPageInfo, "imgPagePrev", false);
  lblPageInfo = BarLabel(pnlPageInfo, "lblPageInfo", "0/0");
  imgPageNext = PageArrow(pnlPageInfo, "imgPageNext", true);
  lblPageRecCount = BarLabel(pnlPageInfo, "lblPageRecCount", "共0条记录");
  imgPagePrev->move(0, 0);
  lblPageInfo->setGeometry(16, 0, 44, 22);
  lblPageInfo->setAlignment(Qt::AlignCenter);
  imgPageNext->move(64, 0);
  lblPageRecCount->setGeometry(80, 0, 97, 22);

  lblCountPerPage = BarLabel(pnlPageContrl, "lblCountPerPage", "每页显示条数");
  lblCountPerPage->move(224, 8);
  lblCountPerPage->adjustSize();

  edtPageSize = new dunmere::TQMXEdit(pnlPageContrl);
  edtPageSize->setObjectName(QStringLiteral("edtPageSize"));
  edtPageSize->setGeometry(320, 7, 73, 25);
  edtPageSize->SetInputStyle(dunmere::ISNumber);
  edtPageSize->SetColor(0x00FFFFFF);
  edtPageSize->Font().SetName("微软雅黑");
  edtPageSize->Font().SetHeight(-15);
  edtPageSize->Font().SetColor(kLabelColour);
  // Matches the table's initial PageSize of 0 until LoadPageSize puts the real size here.
  edtPageSize->SetText("0");

  btnSetPageSize = new dunmere::TQMXSpeedButton(pnlPageContrl);
  btnSetPageSize->setObjectName(QStringLiteral("btnSetPageSize"));
  btnSetPageSize->setGeometry(404, 7, 55, 26);
  btnSetPageSize->SetCaption("确定");
  btnSetPageSize->SetColor(kButtonColour);
  btnSetPageSize->setCursor(Qt::PointingHandCursor);

  imgPagePrev->OnClick = [this](corvell::TObject*) { imgPagePrevClick(); };
  imgPageNext->OnClick = [this](corvell::TObject*) { imgPageNextClick(); };
  btnSetPageSize->OnClick = [this](corvell::TObject*) {
    corvell::RunGuarded("Tfrm_PageViewBase.btnSetPageSizeClick", [this] { btnSetPageSizeClick(); });
  };
  // Places the bar for the form's initial size. At a height of 540 its top is at 540 - 44 = 496.
  pnlPageContrl->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
}

void Tfrm_PageViewBase::resizeEvent(QResizeEvent* event) {
  Tfrm_ViewBase::resizeEvent(event);
  // Bottom-aligned, the form's width.
  pnlPageContrl->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
}

void Tfrm_PageViewBase::FormCreate() { LoadPageSize(); }

// A derived view that overrides this calls it as well, or CurrentPage and the "n/m" label stay on
// the old page.
bool Tfrm_PageViewBase::SetCurrentPage(int page) { return declview::TPageTable::SetCurrentPage(page); }

void Tfrm_PageViewBase::ShowPageInfo() { lblPageInfo->setText(QString::fromStdString(PageInfo())); }

void Tfrm_PageViewBase::ShowRecordCount() {
  lblPageRecCount->setText(QString::fromStdString(declview::RecordCountText(RecordCount)));
}

void Tfrm_PageViewBase::LoadPageSize() {
  // The table is loaded first because the edit shows the resulting PageSize, including the default
  // after a failed read.
  declview::TPageTable::LoadPageSize();
  edtPageSize->SetText(std::to_string(PageSize));
}

// The overload with a text is virtual, so a derived view's version of it runs from the button too.
void Tfrm_PageViewBase::ApplyPageSize() { ApplyPageSize(edtPageSize->Text()); }

bool Tfrm_PageViewBase::ApplyPageSize(std::string_view text) {
  const bool ok = declview::TPageTable::ApplyPageSize(text);
  // A text that was no number, or a size below 1, shows the size in use.
  if (edtPageSize->Text() != std::to_string(PageSize)) edtPageSize->SetText(std::to_string(PageSize));
  return ok;
}

// At the first or last page the table ignores the step, so the arrows need no disabling.
void Tfrm_PageViewBase::imgPagePrevClick() { PrevPage(); }
void Tfrm_PageViewBase::imgPageNextClick() { NextPage(); }
void Tfrm_PageViewBase::btnSetPageSizeClick() { ApplyPageSize(); }
