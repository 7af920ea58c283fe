/*
 * Two dialogs host page widgets created by name from the view registry. ShowView creates the page,
 * hands it the container and then places it in a panel's layout; the flow dialog also copies the
 * page's title, button states and size onto itself, and its buttons call back into the current
 * page. Container and pages share one value object, whose ModalResult entry is read when
 * CloseContainer ends the dialog. The current page is held in a QPointer, so one that has been
 * freed reads as null.
 */
#include "framework/ContainerDlgs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "baseforms/baseforms.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "framework/FlowModuleInfo.h"
#include "framework/FormBits.h"
#include "framework/PageForms.h"

namespace ashlow {
namespace {

// Folds ASCII letters only, by adding 32: 'K' (75) becomes 'k' (107). Other bytes have to match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Fills the panel with the page: parented, aligned to the whole panel, no border, shown.
void PlacePage(QWidget* page, QWidget* panel) {
  // The panel must have been prepared by FillLayout, because its layout is cast to QVBoxLayout
  // unchecked. Reparenting hides a widget, hence the show at the end.
  page->setParent(panel, Qt::Widget);
  auto* layout = static_cast<QVBoxLayout*>(panel->layout());
  layout->addWidget(page);
  page->show();
}

QVBoxLayout* FillLayout(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

dunmere::TQMXSpeedButton* NavButton(const char* name, QWidget* parent) {
  auto* button = new dunmere::TQMXSpeedButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(90, 30);
  return button;
}

}  // namespace

int ModalResultOf(baseservice::IDataVO* value) {
  if (value && EqualsIgnoringCase(value->GetString("ModalResult", ""), "1")) return corvell::mrOk;
  return corvell::mrCancel;
}

QWidget* CreateRegisteredPage(std::string_view name) {
  const declview::ViewClass* pageClass = declview::FindViewClass(name);
  if (!pageClass || !pageClass->create) return nullptr;
  // The page is created without an owner; it gets its parent in PlacePage, and from then on the
  // panel owns it.
  return win::WidgetOf(pageClass->create(nullptr, {}));
}

// ---- Flow container ----
TFlowContainerDlg::TFlowContainerDlg(QWidget* owner) : dunmere::Tfrm_CustomDlgNew(owner), dataVO_(baseservice::NewDataVO()) {
  auto* client = FillLayout(pnl_client);
  pnl_title = new QWidget(pnl_client);
  pnl_title->setObjectName(QStringLiteral("pnl_title"));
  pnl_title->setFixedHeight(40);
  auto* titleRow = new QHBoxLayout(pnl_title);
  titleRow->setContentsMargins(20, 0, 20, 0);
  lbl_title = new QLabel(pnl_title);
  lbl_title->setObjectName(QStringLiteral("lbl_title"));
  titleRow->addWidget(lbl_title, 1);
  client->addWidget(pnl_title);
  pnl_frame = new QWidget(pnl_client);
  pnl_frame->setObjectName(QStringLiteral("pnl_frame"));
  FillLayout(pnl_frame);
  client->addWidget(pnl_frame, 1);

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(20, 10, 20, 10);
  bottom->addStretch(1);
  btn_Prev = NavButton("btn_Prev", pnl_bottom);
  btn_Next = NavButton("btn_Next", pnl_bottom);
  bottom->addWidget(btn_Prev);
  bottom->addWidget(btn_Next);
  btn_Prev->OnClick = [this](corvell::TObject*) { btn_PrevClick(); };
  btn_Next->OnClick = [this](corvell::TObject*) { btn_NextClick(); };
  // A default-constructed description dresses the dialog until the first page supplies its own:
  // 580 x 500, Prev hidden.
  const TFlowModuleInfo defaults;
  btn_Prev->SetCaption(defaults.PrevCaption);
  btn_Next->SetCaption(defaults.NextCaption);
  btn_Prev->setVisible(defaults.PrevVisible);
  resize(defaults.Width, defaults.Height);
}

TFlowContainerDlg::~TFlowContainerDlg() = default;

sorrel::HRESULT TFlowContainerDlg::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  return QueryFormInterface<TFlowContainerDlg, IFlowContainerView>(this, iid, object);
}

// The name goes into the registry that CreateRegisteredPage searches, not into this dialog, so
// both kinds of container draw on the same names.
void TFlowContainerDlg::RegisterView(std::string_view name, const declview::ViewClass* pageClass) {
  declview::RegisterViewClass(pageClass, name);
}

IFlowPageView* TFlowContainerDlg::CurrentFlowPage() const {
  // Null both when the page is gone and when it is a widget that does not implement IFlowPageView.
  return current_ ? dynamic_cast<IFlowPageView*>(current_.data()) : nullptr;
}

// Does not remove the page shown before. A TFlowPageForm goes away through its own ClosePage;
// until then it stays in the panel's layout.
void TFlowContainerDlg::ShowView(std::string_view name) {
  QWidget* page = CreateRegisteredPage(name);
  if (!page) return;
  current_ = page;
  // The container is set before the description is read, so a page can still adjust its
  // TFlowModuleInfo in ContainerSet and have it take effect here.
  if (IFlowPageView* flow = CurrentFlowPage()) flow->SetContainer(this);
  RefreshModuleInfo();
  PlacePage(page, pnl_frame);
  raise();
  activateWindow();
}

void TFlowContainerDlg::RefreshModuleInfo() {
  IFlowPageView* flow = CurrentFlowPage();
  const TFlowModuleInfo* info = flow ? flow->GetModuleInfo() : nullptr;
  if (!info) return;
  lbl_title->setText(Q(info->Caption));
  btn_Prev->SetCaption(info->PrevCaption);
  btn_Prev->setEnabled(info->PrevEnabled);
  btn_Prev->setVisible(info->PrevVisible);
  btn_Next->SetCaption(info->NextCaption);
  btn_Next->setEnabled(info->NextEnabled);
  btn_Next->setVisible(info->NextVisible);
  if (isVisible()) {
    // A page of the same size leaves the dialog where the user has moved it.
    if (width() == info->Width && height() == info->Height) return;
    // Resized and centred while shown: hiding a dialog would end its modal loop (the
    // wizard would end as cancelled on the first page of another size).
    resize(info->Width, info->Height);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
      const QRect area = screen->geometry();
      // On a 1920 x 1080 screen at the origin, a 580 x 500 dialog moves to (670, 290). Adding
      // area.x() and area.y() keeps it on its own screen when that one does not start at 0, 0.
      move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
  } else {
    resize(info->Width, info->Height);
  }
}

void TFlowContainerDlg::RunButtonStep(dunmere::TQMXSpeedButton* button, const char* where, bool next) {
  IFlowPageView* flow = CurrentFlowPage();
  if (!flow) return;
  // The step may destroy the dialog and the button with it; the QPointer then reads null and the
  // button is left alone. Guarded swallows exceptions, so the line after it is reached when a step
  // fails too.
  QPointer<dunmere::TQMXSpeedButton> guard(button);
  button->setEnabled(false);
  Guarded(where, [&] { next ? flow->DoNext() : flow->DoPrev(); });
  if (guard) guard->setEnabled(true);
}

void TFlowContainerDlg::btn_NextClick() { RunButtonStep(btn_Next, "TFlowContainerDlg.btn_NextClick", true); }
void TFlowContainerDlg::btn_PrevClick() { RunButtonStep(btn_Prev, "TFlowContainerDlg.btn_PrevClick", false); }

void TFlowContainerDlg::CloseContainer() {
  // A page that wants OK has to store its ModalResult in the shared value object before it calls
  // this.
  const int result = ModalResultOf(dataVO_.get());
  hide();
  done(result);
}

// ---- Plain container ----
TPageContainerDlg::TPageContainerDlg(QWidget* owner) : dunmere::Tfrm_CustomDlgNew(owner), dataVO_(baseservice::NewDataVO()) {
  FillLayout(pnl_client);
}

TPageContainerDlg::~TPageContainerDlg() = default;

sorrel::HRESULT TPageContainerDlg::QueryInterface(const sorrel::TGUID& iid, void** object) noexcept {
  return QueryFormInterface<TPageContainerDlg, IContainerView>(this, iid, object);
}

void TPageContainerDlg::RegisterView(std::string_view name, const declview::ViewClass* pageClass) {
  declview::RegisterViewClass(pageClass, name);
}

void TPageContainerDlg::ShowView(std::string_view name) {
  // The class is looked up before the current page is dropped, so an unknown name leaves that page
  // on show.
  const declview::ViewClass* pageClass = declview::FindViewClass(name);
  if (!pageClass || !pageClass->create) return;
  if (current_) {
    // Freed once the handler that asked for the new page has returned.
    current_->hide();
    current_->deleteLater();
    // The old page stays alive until the event loop deletes it, so without this CurrentPage would
    // go on answering it for that time.
    current_ = nullptr;
  }
  QWidget* page = win::WidgetOf(pageClass->create(nullptr, {}));
  if (!page) return;
  current_ = page;
  // Attached before the page is placed, so its ContainerSet runs before it is shown. A page
  // without the interface is still shown, just with no link to the container.
  if (auto* attach = dynamic_cast<IContainerPageView*>(page)) attach->SetContainer(this);
  PlacePage(page, pnl_client);
  raise();
  activateWindow();
}

void TPageContainerDlg::CloseContainer() { done(ModalResultOf(dataVO_.get())); }

}  // namespace ashlow
