/*
 * Turns a server notice into a temporary HTML file and shows it in a modal dialog whose web page
 * accepts that one file alone. showMsgInfo drives it: it writes the decoded text, creates the
 * form, sets the title, loads the file and runs the dialog. ShowFile tells the page its address
 * before loading, because the page refuses navigation until it has one.
 */
#include "forms/MsgInfo.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "baseservice/services.h"
#include "declview/frame.h"
#include "utils/NoticeUtils.h"

namespace dunmere {

// ---- TNoticePage ----

TNoticePage::TNoticePage(QObject* parent) : QWebEnginePage(parent) {
  // Notices come from the server: nothing of them runs or reaches further than the page.
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  setWebChannel(nullptr);
}

// Before SetNoticeUrl has given a valid address nothing is allowed. The fragment is cut from both
// sides, so "a.html#part" matches "a.html", while another path or query does not.
bool TNoticePage::Allows(const QUrl& url) const {
  return noticeUrl_.isValid() && url.adjusted(QUrl::RemoveFragment) == noticeUrl_.adjusted(QUrl::RemoveFragment);
}

// The navigation type and the frame are ignored, so a sub-frame is held to the same address as the
// main one.
bool TNoticePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return Allows(url); }

// ---- TfrmMsgInfo ----

TfrmMsgInfo::TfrmMsgInfo(QWidget* owner) : Tfrm_CustomDlgNew(owner) {
  setObjectName(QStringLiteral("frmMsgInfo"));
  setWindowTitle(QString::fromUtf8("消息内容"));
  resize(876, 541);
  sbtn_Max->setVisible(true);
  CanMaximize = true;
  maxAllowedAtCreate = true;
  pnl_bottom->setFixedHeight(0);
  pnl_bottom->hide();
  auto* layout = new QVBoxLayout(pnl_client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  wb1 = new QWebEngineView(pnl_client);
  wb1->setObjectName(QStringLiteral("wb1"));
  wb1->setContextMenuPolicy(Qt::NoContextMenu);
  // The view is the page's parent, so the page goes with it. It is set before any load, so its
  // settings hold from the first one.
  page = new TNoticePage(wb1);
  wb1->setPage(page);
  layout->addWidget(wb1);
}

TfrmMsgInfo::~TfrmMsgInfo() = default;

void TfrmMsgInfo::ShowFile(std::string_view fileName) {
  try {
    // The length is passed because a string_view need not end in a null.
    const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(fileName.data(), static_cast<int>(fileName.size())));
    // Must come before load, whose navigation request is compared with this address.
    page->SetNoticeUrl(url);
    wb1->load(url);
  } catch (...) {
  }
}

void TfrmMsgInfo::showEvent(QShowEvent* e) {
  Tfrm_CustomDlgNew::showEvent(e);
  // Comes after the base's showing, so this setting is the last one made; the form may have no
  // shadow.
  if (shadow) shadow->SetActive(false);
}

// ---- showMsgInfo ----

void showMsgInfo(const baseservice::TTzggEntity& notice) noexcept {
  declview::LogEnter("showMsgInfo");
  try {
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    baseservice::GetBaseFuncs(funcs);
    if (!funcs) throw std::runtime_error("no common functions");
    const std::string file = funcs->NewTempFileName(".html");
    if (file.empty()) throw std::runtime_error("no temporary file name");
    if (!declview::SaveTextToFile(NoticePageText(notice.nr), file)) throw std::runtime_error(file + " cannot be written");
    TfrmMsgInfo* form = corvell::Tfrm_CustomDlgNew::Create<TfrmMsgInfo>();
    const auto destroy = [](TfrmMsgInfo* f) { corvell::Tfrm_CustomDlgNew::Destroy(f); };
    // The deleter calls Destroy, the counterpart of Create, even when a call below throws.
    std::unique_ptr<TfrmMsgInfo, decltype(destroy)> owned(form, destroy);
    form->SetTitle(notice.bt);
    form->ShowFile(file);
    form->ShowModal();
  } catch (const std::exception& e) {
    declview::LogText(std::string("[showMsgInfo]") + e.what());
  } catch (...) {
    declview::LogText("[showMsgInfo]unknown failure");
  }
  // Reached after a failure too, since both handlers swallow it, so the enter and leave traces
  // stay paired.
  declview::LogLeave("showMsgInfo");
}

}  // namespace dunmere
