/*
 * Builds the dialog's widgets in code and turns a link decision into captions, visibility and
 * click targets. InitDownloadLinks reads the facts, has them decided and passes the view to
 * ApplyLinks, which stores it in view_ and fills the labels. Mouse events on the two link labels
 * come in through eventFilter, whose click handlers take their target from view_ and pass it to
 * OpenLink. OpenLink checks the address before the replaceable hook receives it.
 */
#include "deploy/forms/upgradedownload.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include "brantle/log.h"
#include "tessel/skinnedcontrols.h"

namespace corvell {

namespace {

constexpr int kClientWidth = 580;
constexpr int kClientHeight = 183;
constexpr int kClientPanelHeight = 96;
const QColor kLinkColour(17, 103, 211);

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Sized in pixels rather than points so that text keeps fitting the fixed pixel geometry used
// below.
QFont PixelFont(int pixels) {
  QFont f = FormFont(0);
  f.setPixelSize(pixels);
  return f;
}

// The link icon: a page with a downward arrow in the link colour.
QPixmap LinkIcon() {
  // A new QPixmap has undefined content, so it is cleared before anything is drawn.
  QPixmap pm(18, 17);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(kLinkColour, 1.6);
  p.setPen(pen);
  p.drawLine(QPointF(9, 2), QPointF(9, 11));
  // The two strokes of the arrow head meet at (9, 11.5), each coming from 4 pixels to the side and
  // 4 above.
  p.drawLine(QPointF(5, 7.5), QPointF(9, 11.5));
  p.drawLine(QPointF(13, 7.5), QPointF(9, 11.5));
  p.drawLine(QPointF(3, 15), QPointF(15, 15));
  return pm;
}

QLabel* Image(QWidget* parent, const char* name, int x, int y) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(x, y, 18, 17);
  l->setPixmap(LinkIcon());
  return l;
}

QLabel* LinkLabel(QWidget* parent, const char* name, int x, int y) {
  // The caption is a starting value that ApplyLinks replaces.
  auto* l = new QLabel(Q("点击下载手工升级包"), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(x, y, 117, 19);
  l->setFont(PixelFont(13));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, kLinkColour);
  l->setPalette(pal);
  return l;
}

}  // namespace

TfrmUpgradeDownload::TfrmUpgradeDownload(QWidget* owner) : Tfrm_CustomDlgNew(owner) {
  setObjectName(QStringLiteral("frmUpgradeDownload"));
  SetTitle("软件升级");
  resize(kClientWidth, kClientHeight);
  pnl_client->setFixedHeight(kClientPanelHeight);

  // The first label spans x 50 to 167 and so reaches under the second pair, which starts at 136.
  // Siblings created later lie on top, so with both links shown a click from x 154 on reaches
  // lblwtURL; keep this creation order.
  img1 = Image(pnl_bottom, "img1", 32, 16);
  lblUrlDownload = LinkLabel(pnl_bottom, "lblUrlDownload", 50, 15);
  img2 = Image(pnl_bottom, "img2", 136, 16);
  lblwtURL = LinkLabel(pnl_bottom, "lblwtURL", 154, 15);
  img2->hide();
  lblwtURL->hide();

  btnBtnCenter = new tessel::TModalSpeedButton(pnl_bottom);
  btnBtnCenter->setObjectName(QStringLiteral("btnBtnCenter"));
  btnBtnCenter->setGeometry(489, 12, 67, 30);
  btnBtnCenter->setText(Q("关闭"));
  // These numbers hold red in the lowest byte: 0x42 is 66, 0x8B is 139, 0xCA is 202.
  btnBtnCenter->SetColor(0xCA8B42);          // RGB(66,139,202)
  btnBtnCenter->SetSecondColor(0xCA8B42);    // flat: one face colour
  btnBtnCenter->SetHotTrackColor(0xB9610E);  // RGB(14,97,185)
  btnBtnCenter->SetFontColor(clWhite);
  btnBtnCenter->setFont(PixelFont(12));

  lblUpgradeTips = new QLabel(pnl_client);
  lblUpgradeTips->setObjectName(QStringLiteral("lblUpgradeTips"));
  lblUpgradeTips->setGeometry(32, 24, 480, 42);
  lblUpgradeTips->setFont(PixelFont(16));
  lblUpgradeTips->setWordWrap(true);
  lblUpgradeTips->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // QLabel has no clicked signal, so clicks and hovering are picked up in eventFilter.
  for (QLabel* l : {lblUrlDownload, lblwtURL}) l->installEventFilter(this);
  QObject::connect(btnBtnCenter, &QAbstractButton::clicked, this,
                   [this] { RunGuarded("TfrmUpgradeDownload.btnBtnCenterClick", [this] { btnBtnCenterClick(); }); });
}

TfrmUpgradeDownload::~TfrmUpgradeDownload() = default;

// Returns a reference to one static function object, so assigning to the result changes the hook
// for all dialogs in the process.
std::function<void(const std::string&)>& TfrmUpgradeDownload::OpenLinkHook() {
  static std::function<void(const std::string&)> hook = [](const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
  };
  return hook;
}

// Uses the product versions and notice type as they stand now; setting them later has no effect
// until this is called again.
void TfrmUpgradeDownload::InitDownloadLinks() {
  ApplyLinks(DecideUpgradeLinks(ReadUpgradeLinkFacts(productVers_, noticeType_)));
}

void TfrmUpgradeDownload::ApplyLinks(const TUpgradeLinkView& view) {
  // Kept because the click handlers read their targets from it, which ties the captions shown and
  // the addresses opened to the same decision.
  view_ = view;
  lblUrlDownload->setText(Q(view.UrlDownloadCaption));
  lblwtURL->setText(Q(view.WtCaption));
  img1->setVisible(view.Img1Visible);
  lblUrlDownload->setVisible(view.UrlDownloadVisible);
  img2->setVisible(view.Img2Visible);
  lblwtURL->setVisible(view.WtVisible);
  lblUpgradeTips->setText(Q(view.Tips));
}

void TfrmUpgradeDownload::OpenLink(const std::string& target) {
  // A link without a target ignores the click silently, while an address that fails the check is
  // logged. The hook is tested too, since calling an empty std::function throws.
  if (target.empty()) return;
  if (!IsOpenableDownloadAddress(target)) {
    brantle::WriteLog("TfrmUpgradeDownload: not a web address, not opened: " + target);
    return;
  }
  if (OpenLinkHook()) OpenLinkHook()(target);
}

void TfrmUpgradeDownload::lblUrlDownloadClick() { OpenLink(view_.UrlDownloadTarget); }

void TfrmUpgradeDownload::lblwtURLClick() { OpenLink(view_.WtTarget); }

// Serves both link labels. The font is changed on a copy and set again, as font() gives no write
// access.
void TfrmUpgradeDownload::lblUrlDownloadMouseEnter(QLabel* label) {
  QFont f = label->font();
  f.setUnderline(true);
  label->setFont(f);
  label->setCursor(Qt::PointingHandCursor);
}

void TfrmUpgradeDownload::lblUrlDownloadMouseLeave(QLabel* label) {
  QFont f = label->font();
  f.setUnderline(false);
  f.setBold(false);
  f.setItalic(false);
  f.setStrikeOut(false);
  label->setFont(f);
  // Dropping the label's own cursor lets it show its parent's again.
  label->unsetCursor();
}

// Ends the modal loop; ShowModal then returns mrOk.
void TfrmUpgradeDownload::btnBtnCenterClick() { done(mrOk); }

bool TfrmUpgradeDownload::eventFilter(QObject* watched, QEvent* e) {
  auto* label = (watched == lblUrlDownload || watched == lblwtURL) ? static_cast<QLabel*>(watched) : nullptr;
  // Other watched objects are left to the base class, which may have filters of its own.
  if (!label) return Tfrm_CustomDlgNew::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonRelease:
      // A release counts if it is still inside the label, so dragging off cancels the click. The
      // position is relative to the label: on one 117 wide, x 5 counts and x 120 does not.
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && label->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
        if (label == lblUrlDownload)
          RunGuarded("TfrmUpgradeDownload.lblUrlDownloadClick", [this] { lblUrlDownloadClick(); });
        else
          RunGuarded("TfrmUpgradeDownload.lblwtURLClick", [this] { lblwtURLClick(); });
      }
      // Returning false lets the label go on to process the event itself.
      return false;
    case QEvent::Enter:
      RunGuarded("TfrmUpgradeDownload.lblUrlDownloadMouseEnter", [this, label] { lblUrlDownloadMouseEnter(label); });
      return false;
    case QEvent::Leave:
      RunGuarded("TfrmUpgradeDownload.lblUrlDownloadMouseLeave", [this, label] { lblUrlDownloadMouseLeave(label); });
      return false;
    default:
      return false;
  }
}

}  // namespace corvell
