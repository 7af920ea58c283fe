/*
 * Common behaviour of the pages hosted by Ashlow's dialogs, with helpers for their edits, messages
 * and error logging. A container calls SetContainer, which stores the pointer and then runs the
 * page's ContainerSet hook. On wizard pages DoNext and DoPrev run the page's own step behind a
 * flag that blocks re-entry; a step may throw, and the flow container's buttons catch that through
 * Guarded. The container pointer is borrowed, so the dialog has to outlive its pages' use of it.
 */
#include "framework/PageForms.h"

#include <QFile>
#include <QIcon>
#include <QMouseEvent>
#include <QToolButton>

#include <exception>

#include "baseservice/services.h"
#include "baseforms/customdlg.h"
#include "controls/edit/PlaceholderUtil.h"
#include "controls/edit/QMXEdit.h"

namespace ashlow {
namespace {

// Strips bytes up to 32 at both ends. The unsigned cast keeps UTF-8 bytes above 127 from counting
// as blanks where char is signed.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

void ShowInformation(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowInformation(text, 0);
}

bool Guarded(std::string_view where, const std::function<void()>& step) noexcept {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    declview::LogText("[" + std::string(where) + "]" + e.what());
  } catch (...) {
    declview::LogText("[" + std::string(where) + "]unknown exception");
  }
  return false;
}

std::string EnteredText(const dunmere::TQMXEdit* edit, std::string_view placeholder) {
  if (!edit) return {};
  std::string text = Trimmed(edit->Text());
  // The comparison ignores case and sees only text, so a user who types the placeholder's own
  // words counts as having entered nothing.
  if (!placeholder.empty() &&
      QString::fromStdString(text).compare(QString::fromUtf8(placeholder.data(), static_cast<qsizetype>(placeholder.size())),
                                           Qt::CaseInsensitive) == 0)
    return {};
  return text;
}

TWaitBoxScope::TWaitBoxScope(std::string_view text) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  // If this throws, the object was never constructed and its destructor does not run.
  pm->ShowWaitBox(text);
}

TWaitBoxScope::~TWaitBoxScope() {
  // A destructor that throws ends the program, so a failure to close the box is dropped.
  try {
    sorrel::Ref<sorrel::IPlatformManager> pm;
    baseservice::GetPlatformManager(pm);
    pm->CloseWaitBox();
  } catch (...) {
  }
}

std::string RawEntry(const dunmere::TQMXEdit* edit, std::string_view placeholder) {
  if (!edit) return {};
  const std::string text = edit->Text();
  // Trimming serves only the test: " ab " comes back with its blanks. An entry of blanks alone is
  // also returned as typed, since its trimmed text is empty without being the placeholder.
  return EnteredText(edit, placeholder).empty() && !Trimmed(text).empty() ? std::string() : text;
}

void SetPasswordLook(dunmere::TQMXEdit* edit, bool on) {
  if (!edit) return;
  corvell::TFont& font = edit->Font();
  if (on) {
    // The font name doubles as the record of the current look, so code that changes the font
    // elsewhere also changes what this switch does next.
    if (font.Name() == "Wingdings") return;
    font.SetName("Wingdings");
    font.SetCharset(2);
    // Wingdings draws the letter l as a filled circle, which gives the password dots.
    edit->SetPasswordChar(u'l');
  } else {
    if (font.Name() == "微软雅黑") return;
    font.SetName("微软雅黑");
    font.SetCharset(corvell::GB2312_CHARSET);
    edit->SetPasswordChar(0);
  }
}

void AttachPlaceholder(dunmere::TQMXEdit* edit, std::string placeholder) {
  if (!edit) return;
  // Takes over OnEnter and OnExit: handlers set earlier are replaced, and assigning new ones later
  // stops the placeholder from switching.
  edit->OnEnter = [edit, placeholder](corvell::TObject*) { dunmere::TogglePlaceholder(edit, placeholder); };
  edit->OnExit = [edit, placeholder](corvell::TObject*) { dunmere::TogglePlaceholder(edit, placeholder); };
  dunmere::TogglePlaceholder(edit, placeholder);
}

void LoadTitleImage(QWidget* dialog) {
  auto* dlg = dynamic_cast<corvell::Tfrm_CustomDlgNew*>(dialog);
  if (!dlg || !dlg->btn_SysTitile) return;
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  const QString file = QString::fromStdString(pm->GetSubAppPath("") + "Images/top_logo.png");
  if (!QFile::exists(file)) return;
  const QIcon icon(file);
  if (!icon.isNull()) dlg->btn_SysTitile->setIcon(icon);
}

TLinkLabel::TLinkLabel(const char* name, std::string_view text, QWidget* parent)
    : QLabel(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), parent) {
  setObjectName(QString::fromLatin1(name));
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("color: #3C82F0;"));
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The release must fall inside the label, so dragging off it before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    Guarded(objectName().toStdString() + "Click", OnClick);
}

// ---- Wizard page ----
TFlowPageForm::TFlowPageForm(QWidget* parent) : QWidget(parent), moduleInfo_(std::make_unique<TFlowModuleInfo>()) {
  // This is what makes ClosePage free the page.
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
}

TFlowPageForm::~TFlowPageForm() = default;

sorrel::HRESULT TFlowPageForm::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  return QueryFormInterface<TFlowPageForm, IFlowPageView>(this, iid, object);
}

void TFlowPageForm::SetContainer(IFlowContainerView* container) {
  // Stored before the hook runs, so DataVO already works inside ContainerSet.
  container_ = container;
  ContainerSet();
}

void TFlowPageForm::DoPrev() {
  if (inPrev_) return;
  inPrev_ = true;
  // The destructor clears the flag even when the step throws; otherwise the page would ignore
  // every later DoPrev.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inPrev_};
  PrevStep();
}

void TFlowPageForm::DoNext() {
  if (inNext_) return;
  // Separate from inPrev_, so each flag blocks only its own direction. It matters when a step runs
  // a nested event loop, for example in a message box.
  inNext_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inNext_};
  NextStep();
}

sorrel::Ref<baseservice::IDataVO> TFlowPageForm::DataVO() const {
  sorrel::Ref<baseservice::IDataVO> value;
  if (container_) container_->GetDataVO(value);
  return value;
}

// Qt defers the deletion to the event loop, so a step that calls this can still return through
// DoNext, which resets its flag in the page afterwards.
void TFlowPageForm::ClosePage() { close(); }

// ---- Plain container page ----
TContainerPageForm::TContainerPageForm(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

sorrel::HRESULT TContainerPageForm::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  return QueryFormInterface<TContainerPageForm, IContainerPageView>(this, iid, object);
}

void TContainerPageForm::SetContainer(IContainerView* container) {
  container_ = container;
  ContainerSet();
}

sorrel::Ref<baseservice::IDataVO> TContainerPageForm::DataVO() const {
  // Stays null until SetContainer has run, so it cannot be used from a page's constructor.
  sorrel::Ref<baseservice::IDataVO> value;
  if (container_) container_->GetDataVO(value);
  return value;
}

}  // namespace ashlow
