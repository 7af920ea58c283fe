/*
 * Supplies two detail variants of the core message box, one showing text in a read-only editor and
 * one showing a browser page. Setting the HTML variant's detail text drives everything: the dialog
 * kind decides whether it is loaded as markup, opened as a file or address, or turned into a
 * generated solution page. Only that last path can set the solution flag, which then changes the
 * captions and lets the help row appear. The browser, the help label and the generated file all
 * live as long as the dialog.
 */
#include "mainwindow/popups/msgdlgs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include <filesystem>

#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "browser/vuskbrowser.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/popups/solutionpage.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

constexpr std::size_t kOnlineHelpBufferSize = 500;

void DebugOut(const std::string& text) { brantle::WriteDebugLog(text); }

}  // namespace

// ---- rich detail ----

Tfrm_MsgDlgRich::Tfrm_MsgDlgRich(QWidget* owner, int kind) : Tfrm_MsgDlg(owner, kind) {
  setObjectName(QStringLiteral("frm_MsgDlgRich"));
  auto* layout = new QVBoxLayout(pnlDetail);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* caption = new QLabel(QStringLiteral(" 详细信息："), pnlDetail);
  caption->setObjectName(QStringLiteral("pnlDetailCaption"));
  layout->addWidget(caption);
  moInfo = new QTextEdit(pnlDetail);
  moInfo->setObjectName(QStringLiteral("moInfo"));
  moInfo->setReadOnly(true);
  moInfo->setAcceptRichText(true);
  moInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  moInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  moInfo->setLineWrapMode(QTextEdit::NoWrap);
  moInfo->setFont(QFont(QStringLiteral("微软雅黑")));
  QPalette p = moInfo->palette();
  p.setColor(QPalette::Base, Qt::white);
  moInfo->setPalette(p);
  moInfo->clear();
  layout->addWidget(moInfo, 1);
}

std::string Tfrm_MsgDlgRich::GetDetailMsg() const { return moInfo->toPlainText().toStdString(); }

// Inserted as plain text, so a detail such as <b>x</b> shows its tags instead of bold type.
void Tfrm_MsgDlgRich::SetDetailMsg(const std::string& text) { moInfo->setPlainText(QString::fromStdString(text)); }

// ---- HTML detail ----

Tfrm_MsgDlgHtml::Tfrm_MsgDlgHtml(QWidget* owner, int kind) : Tfrm_MsgDlg(owner, kind) {
  setObjectName(QStringLiteral("frm_MsgDlgHtml"));
  auto* layout = new QVBoxLayout(pnlDetail);
  layout->setContentsMargins(0, 0, 0, 0);
  moInfo = new TVuskBrowser(pnlDetail);
  moInfo->setObjectName(QStringLiteral("moInfo"));
  moInfo->resize(330, 280);
  moInfo->setMinimumSize(330, 280);
  layout->addWidget(moInfo);
  moInfo->OnBeforeNavigate = [this](const std::string& url, bool& cancel) {
    // The escaped literal stands for Zevo:\\HelpOnline.html with two backslashes. This link is a
    // command, not a page, so the navigation is cancelled and the current page stays.
    if (win::SameTextAscii(url, "Zevo:\\\\HelpOnline.html")) {
      cancel = true;
      RunOnlineHelp();
    }
  };
  moInfo->OnDocumentComplete = [this](const std::string&) {
    // The border is only cosmetic, so a failure is logged and the loaded document stays usable.
    try {
      moInfo->SetBodyBorderStyle("none");
    } catch (const std::exception& e) {
      DebugOut(std::string("[WB_Set3DBorderStyle]") + e.what());
    }
  };
  pnlHelpOnline = new QWidget(this);
  pnlHelpOnline->setObjectName(QStringLiteral("pnlHelpOnline"));
  pnlHelpOnline->setFixedHeight(24);
  auto* help = new QHBoxLayout(pnlHelpOnline);
  help->setContentsMargins(0, 0, 0, 0);
  help->addWidget(new QLabel(QStringLiteral("  如果问题还未解决，你可以咨询"), pnlHelpOnline));
  btnHelpOnline = new QLabel(QStringLiteral("沃衡在线助手"), pnlHelpOnline);
  btnHelpOnline->setObjectName(QStringLiteral("btnHelpOnline"));
  btnHelpOnline->setCursor(Qt::PointingHandCursor);
  // QLabel has no click signal; hover underline and clicks are handled in eventFilter.
  btnHelpOnline->installEventFilter(this);
  help->addWidget(btnHelpOnline);
  help->addStretch(1);
  pnlHelpOnline->hide();
  if (auto* outer = qobject_cast<QVBoxLayout*>(QDialog::layout())) outer->addWidget(pnlHelpOnline);
}

Tfrm_MsgDlgHtml::~Tfrm_MsgDlgHtml() {
  // The browser is a child widget and outlives this destructor's body. Both callbacks capture
  // this, so they are cleared before the members they use are gone.
  moInfo->OnBeforeNavigate = nullptr;
  moInfo->OnDocumentComplete = nullptr;
  if (!generatedFile_.empty()) {
    // The error_code overload keeps a file that cannot be removed from throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove(generatedFile_, ec);
  }
}

std::string Tfrm_MsgDlgHtml::ShowDetailCaption() const {
  return solution_ ? "显示解决方法" : Tfrm_MsgDlg::ShowDetailCaption();
}

std::string Tfrm_MsgDlgHtml::HideDetailCaption() const {
  return solution_ ? "隐藏解决方法" : Tfrm_MsgDlg::HideDetailCaption();
}

std::string Tfrm_MsgDlgHtml::GetDetailMsg() const { return detailText_; }

// Must match the browser's minimum height set in the constructor.
int Tfrm_MsgDlgHtml::DetailPanelHeight() const { return 280; }

void Tfrm_MsgDlgHtml::LayoutDialog() {
  Tfrm_MsgDlg::LayoutDialog();
  if (ctlBesideDetail->isVisibleTo(this)) ctlBesideDetail->move(10, ctlBesideDetail->y());
}

void Tfrm_MsgDlgHtml::SetDetailMsg(const std::string& text) {
  // The stored text starts empty, so an empty first text also returns here without any navigation.
  if (text == detailText_) return;
  detailText_ = text;
  switch (Kind()) {
    case brantle::ui::kMsgDetailHtmlText:
      moInfo->Navigate("about:blank");
      moInfo->LoadHtml(text);
      break;
    case brantle::ui::kMsgDetailHtmlFile:
      moInfo->Navigate("file://" + text);
      break;
    case brantle::ui::kMsgDetailHtmlUrl:
      moInfo->Navigate(text);
      break;
    case brantle::ui::kMsgDetailSolution:
      WriteSolutionPage();
      if (!generatedFile_.empty()) moInfo->Navigate("file://" + generatedFile_);
      break;
    default:
      break;
  }
}

void Tfrm_MsgDlgHtml::WriteSolutionPage() {
  std::string error;
  const auto page = BuildSolutionPage(detailText_, error);
  if (!page) {
    DebugOut("[Tfrm_MsgDlgHtml.SetDetailMsg]" + error);
    return;
  }
  // Set before the empty-page check: a solution without a page still gets the solution captions,
  // but no file is written.
  solution_ = page->solution;
  if (!solution_ || page->html.empty()) return;
  const QTime now = QTime::currentTime();
  const std::string file =
      win::NativePath(SolutionPageFile(brantle::GetIndividuationValue("MsgBoxDetailsPath"), win::InstallDir(),
                                       now.hour(), now.minute(), now.second(), now.msec()));
  if (!win::WriteFileAtomic(file, page->html, true)) {
    DebugOut("[Tfrm_MsgDlgHtml.SetDetailMsg]" + file + " could not be written");
    return;
  }
  // Recorded only after a successful write, because this path is both navigated to and deleted by
  // the destructor.
  generatedFile_ = file;
}

void Tfrm_MsgDlgHtml::RunOnlineHelp() {
  // Hiding a dialog ends its modal loop: it is made invisible instead while the help runs.
  const qreal opacity = windowOpacity();
  setWindowOpacity(0);
  std::string buffer;
  buffer.reserve(kOnlineHelpBufferSize);
  // Catching here lets the opacity be restored below; otherwise a failed help call would leave the
  // dialog open but invisible.
  try {
    if (auto& run = FuncExecHooks().executeFuncEx) run("", kOnlineHelpFuncCode, buffer);
  } catch (const std::exception& e) {
    DebugOut(std::string("[Tfrm_MsgDlgHtml.RunOnlineHelp]") + e.what());
  }
  setWindowOpacity(opacity);
}

void Tfrm_MsgDlgHtml::DetailToggled(bool shown) {
  if (!solution_) return;
  const bool helpAllowed = brantle::ReadParamValue(Params(), "HelpOnline") == "1";
  // Collapsing the detail hides the row again, and without HelpOnline set to "1" it never appears.
  pnlHelpOnline->setVisible(shown && helpAllowed);
  ctlBesideDetail->hide();
}

bool Tfrm_MsgDlgHtml::eventFilter(QObject* watched, QEvent* event) {
  if (watched == btnHelpOnline) {
    QFont f = btnHelpOnline->font();
    switch (event->type()) {
      case QEvent::Enter:
        f.setUnderline(true);
        btnHelpOnline->setFont(f);
        break;
      case QEvent::Leave:
        f.setUnderline(false);
        btnHelpOnline->setFont(f);
        break;
      case QEvent::MouseButtonRelease:
        RunOnlineHelp();
        // Consumes the release, while Enter and Leave still go on to the base filter.
        return true;
      default:
        break;
    }
  }
  return Tfrm_MsgDlg::eventFilter(watched, event);
}

// Must run before a rich or HTML message box is requested through these factories. Each call
// allocates a new dialog, and the kind passed here later selects the branch in SetDetailMsg.
void InstallMsgDlgFactories() {
  brantle::ui::varMsgDlgRich() = [](QWidget* owner, int kind) -> brantle::ui::Tfrm_MsgDlg* {
    return new Tfrm_MsgDlgRich(owner, kind);
  };
  brantle::ui::varMsgDlgHtml() = [](QWidget* owner, int kind) -> brantle::ui::Tfrm_MsgDlg* {
    return new Tfrm_MsgDlgHtml(owner, kind);
  };
}

}  // namespace corvell
