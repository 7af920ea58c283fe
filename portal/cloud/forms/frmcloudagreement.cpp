/*
 * Shows a web page in a modal dialog and swaps in an offline panel when the page fails to load.
 * Each show, and each click on the refresh button, goes through btnRefreshClick, which hides the
 * panel and loads the address afresh; WebBrowser1LoadFinished brings the panel back on failure.
 * The panel lies over the browser outside any layout, so its geometry is set by hand whenever it
 * appears or the dialog is resized while it is visible.
 */
#include "forms/frmcloudagreement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell::cloud {
namespace {

constexpr char kBlankPage[] = "<html><body style = \"background-color:#ffffff;\" ></body></html>";

// The browser's silent mode: the page's script dialogs are not shown.
class TSilentPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  // The overrides answer at once, so a script cannot block the modal dialog with a box of its own;
  // confirm and prompt report a refusal to the page.
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

QWidget* MainFormOr(QWidget* owner) {
  if (owner) return owner;
  return win::WidgetOf(brantle::GetMainFrameHandle());
}

}  // namespace

std::string CloudAgreementUrl() {
  // Trailing slashes and blanks go in any mix, so "host/ / " becomes "host"; the slash must go
  // because the page path starts with one.
  std::string host = brantle::GetSysConfigParam("Cloud", "AgreementHost", kDefaultAgreementHost);
  while (!host.empty() && (host.back() == '/' || host.back() == ' ')) host.pop_back();
  while (!host.empty() && host.front() == ' ') host.erase(host.begin());
  // A configured value of only blanks and slashes is empty by now and falls back to the default as
  // well.
  if (host.empty()) host = kDefaultAgreementHost;
  return host + kCloudAgreementPath;
}

TfrmCloudAgreement::TfrmCloudAgreement(QWidget* owner) : Tfrm_CustomDlgNew(MainFormOr(owner)) {
  // Started first, so the open time includes building the dialog and its browser.
  opened_.start();
  setObjectName(QStringLiteral("frmCloudAgreement"));
  setWindowTitle(QString::fromUtf8("云备份协议"));
  SetTitle("云备份协议");
  sbtn_Max->hide();
  resize(805, 606);

  auto* client = new QVBoxLayout(pnl_client);
  client->setContentsMargins(0, 0, 0, 0);
  pnl1 = new QWidget(pnl_client);
  pnl1->setObjectName(QStringLiteral("pnl1"));
  client->addWidget(pnl1);
  auto* inner = new QVBoxLayout(pnl1);
  inner->setContentsMargins(0, 0, 0, 0);

  WebBrowser1 = new QWebEngineView(pnl1);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  auto* page = new TSilentPage(WebBrowser1);
  // The browser's own error page is switched off because the offline panel reports a failed load.
  page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  WebBrowser1->setPage(page);
  inner->addWidget(WebBrowser1);
  // The handler is connected before the first load, which starts only in showEvent.
  QObject::connect(WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool ok) { WebBrowser1LoadFinished(ok); });

  rchAgreement = new QTextEdit(pnl1);
  rchAgreement->setObjectName(QStringLiteral("rchAgreement"));
  rchAgreement->setReadOnly(true);
  rchAgreement->hide();

  // The offline panel covers the browser; its centre part is placed by CentreOfflineHint.
  pnlOfflineHint = new QWidget(pnl1);
  pnlOfflineHint->setObjectName(QStringLiteral("pnlOfflineHint"));
  pnlOfflineHint->setAutoFillBackground(true);
  QPalette op = pnlOfflineHint->palette();
  op.setColor(QPalette::Window, Qt::white);
  pnlOfflineHint->setPalette(op);
  pnlOfflineHint->hide();
  pnlOfflineHintSub = new QWidget(pnlOfflineHint);
  pnlOfflineHintSub->setObjectName(QStringLiteral("pnlOfflineHintSub"));
  // The centre part keeps this size; CentreOfflineHint only moves it.
  pnlOfflineHintSub->resize(320, 200);
  auto* sub = new QVBoxLayout(pnlOfflineHintSub);
  imgOffline = new QLabel(pnlOfflineHintSub);
  imgOffline->setObjectName(QStringLiteral("imgOffline"));
  imgOffline->setAlignment(Qt::AlignCenter);
  lblOffline = new QLabel(QString::fromUtf8("网络不通，请确认网络正常后查看。"), pnlOfflineHintSub);
  lblOffline->setObjectName(QStringLiteral("lblOffline"));
  lblOffline->setAlignment(Qt::AlignCenter);
  btnRefresh = new QPushButton(QString::fromUtf8("刷新"), pnlOfflineHintSub);
  btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
  sub->addWidget(imgOffline);
  sub->addWidget(lblOffline);
  sub->addWidget(btnRefresh, 0, Qt::AlignHCenter);
  QObject::connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(0, 0, 12, 0);
  bottom->addStretch(1);
  btnCancel = new QPushButton(QString::fromUtf8("关闭"), pnl_bottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setFixedSize(90, 30);
  bottom->addWidget(btnCancel);
  QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmCloudAgreement::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // The message is handled by WndProc once the posted messages are processed, after this event has
  // done its work.
  win::PostMessage(Handle(), kMsgBringToFront, 0, 0);
  btnRefreshClick();
}

win::LRESULT TfrmCloudAgreement::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == kMsgBringToFront) {
    raise();
    activateWindow();
    return 0;
  }
  return Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

void TfrmCloudAgreement::btnRefreshClick() {
  // The panel goes before the outcome is known; another failure shows it again.
  pnlOfflineHint->hide();
  WebBrowser1->load(QUrl(QString::fromStdString(CloudAgreementUrl())));
}

void TfrmCloudAgreement::WebBrowser1LoadFinished(bool ok) {
  if (ok) return;
  // Placed before it is shown, since resizeEvent skips a hidden panel and its geometry may be out
  // of date.
  CentreOfflineHint();
  pnlOfflineHint->show();
  pnlOfflineHint->raise();
  // Loading the blank page ends in a loadFinished of its own; when that reports success, the
  // handler returns at the top and the panel stays up.
  WebBrowser1->setHtml(QString::fromUtf8(kBlankPage));
}

void TfrmCloudAgreement::CentreOfflineHint() {
  // The panel takes all of pnl1 and its part the middle: in a pnl1 of 800 x 500 the 320 x 200 part
  // goes to (240, 150).
  pnlOfflineHint->setGeometry(pnl1->rect());
  pnlOfflineHintSub->move((pnl1->width() - pnlOfflineHintSub->width()) / 2,
                          (pnl1->height() - pnlOfflineHintSub->height()) / 2);
}

void TfrmCloudAgreement::resizeEvent(QResizeEvent* e) {
  Tfrm_CustomDlgNew::resizeEvent(e);
  // The null test covers a resize that arrives before the constructor has made the panel.
  if (pnlOfflineHint && pnlOfflineHint->isVisible()) CentreOfflineHint();
}

void TfrmCloudAgreement::done(int r) {
  // Only the first call takes the time, so a repeated done cannot lengthen it. It is stored before
  // the base closes the dialog, so the caller finds it once the modal run has ended.
  if (!closed_) {
    closed_ = true;
    openTime_ = opened_.elapsed();
  }
  Tfrm_CustomDlgNew::done(r);
}

}  // namespace corvell::cloud
