/*
 * Builds three settings forms in code and embeds them in a window owned by the host. An export
 * call goes through Embed, which stores the application handle, resolves the parent window,
 * creates the form with its service-backed presenter and remembers it as the latest of its type.
 * After that the forms only carry data: they hand the raw texts of their edits to the presenter
 * and show the message it returns. Button clicks and show events run through Guarded under a name
 * of their own.
 */
#include "setup/SetupPages.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/buttons/QMXCheckBox.h"
#include "controls/edit/QMXEdit.h"
#include "declview/frame.h"
#include "framework/FormBits.h"
#include "framework/PageForms.h"

// Declared by hand. With C linkage the linker would not notice a different parameter type, so this
// line must be kept in step with the definition.
extern "C" void SetAppHandle_50F165E61988(uintptr_t handle);

namespace ashlow {
namespace {

QLabel* Label(const QString& name, std::string_view text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setObjectName(name);
  return label;
}

// Every password field of these pages comes from here, so the limit of 20 characters and the
// hidden look stay the same for old, new and repeated passwords.
dunmere::TQMXEdit* PasswordEdit(const char* name, QWidget* parent) {
  auto* edit = new dunmere::TQMXEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(20);
  edit->setFixedSize(240, 28);
  SetPasswordLook(edit, true);
  return edit;
}

// Needs the form's ModuleToolbar to exist already; the forms call this from their constructors,
// after the base class has been built.
QToolButton* ToolButton(corvell::Tfrm_Custom* form, const char* name, const char* text) {
  auto* button = new QToolButton(form->ModuleToolbar);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(text));
  form->ModuleToolbar->addWidget(button);
  return button;
}

// The page's room below the toolbar.
QWidget* Body(QWidget* form) {
  auto* body = new QWidget(form);
  body->setObjectName(QStringLiteral("pnlBody"));
  if (auto* box = qobject_cast<QVBoxLayout*>(form->layout())) {
    // Counts down so that taking an item out does not shift those still to be visited: with
    // spacers at 1 and 2 of three items, 2 goes first and 1 keeps its place. takeAt hands the item
    // over, hence the delete. A spacer left in place could claim part of the height meant for the
    // body.
    for (int i = box->count() - 1; i >= 0; --i)
      if (box->itemAt(i)->spacerItem()) delete box->takeAt(i);
    box->addWidget(body, 1);
  } else if (!form->layout()) {
    (new QVBoxLayout(form))->addWidget(body, 1);
  }
  return body;
}

// Keeps the page filling its parent.
class TFillParent : public QObject {
 public:
  // Being a child of the page, the filter dies with it, and Qt then drops it from the parent's
  // filter list. No one else has to delete it.
  TFillParent(QWidget* parent, QWidget* page) : QObject(page), parent_(parent), page_(page) {
    parent->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only the parent's resizes matter. The result stays false so that the parent still handles
    // the event itself.
    if (watched == parent_ && e->type() == QEvent::Resize && page_) page_->setGeometry(parent_->rect());
    return false;
  }

 private:
  QPointer<QWidget> parent_;
  QPointer<QWidget> page_;
};

// One slot for each form type, holding the page embedded last. The QPointer turns null when that
// page is destroyed, for instance along with the host's window.
template <class T>
QPointer<T>& Page() {
  static QPointer<T> page;
  return page;
}

// The application handle is stored before the window is checked, so it is kept even when the
// window proves invalid and no page is made. Otherwise the new page belongs to the parent, which
// deletes it with its other children.
template <class T>
void Embed(const char* name, std::uintptr_t appHandle, win::HWND parentWindow) {
  SetAppHandle_50F165E61988(appHandle);
  QWidget* parent = win::WidgetOf(parentWindow);
  if (!parent) {
    declview::LogText(std::string("[") + name + "]父窗口无效：" + std::to_string(parentWindow));
    return;
  }
  auto* page = new T(parent);
  // Replaces the form's window flags with those of a plain child widget. Changing parent or flags
  // hides a widget, so show() has to come after both.
  page->setParent(parent, Qt::Widget);
  page->setWindowFlag(Qt::FramelessWindowHint, true);
  page->setGeometry(parent->rect());
  new TFillParent(parent, page);
  page->show();
  Page<T>() = page;
}

}  // namespace

// ---- The local login password ----

TfrmLoginPwdSetup::TfrmLoginPwdSetup(QWidget* owner, TLoginPwdSetupPresenter::TDeps deps)
    : corvell::Tfrm_CustomEx(owner), presenter_(std::move(deps)) {
  // The controls must exist before the handlers are connected, since those use them. The box's
  // state and the edits' enabling are not set here but in FormShow, each time the page is shown.
  setObjectName(QStringLiteral("frmLoginPwdSetup"));
  setWindowTitle(QStringLiteral("登录密码设置"));
  btnSave = ToolButton(this, "btnSave", "保存");
  QWidget* body = Body(this);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(40, 30, 40, 30);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  chkEnablePwd = new dunmere::TQMXCheckBox(body);
  chkEnablePwd->setObjectName(QStringLiteral("chkEnablePwd"));
  chkEnablePwd->setText(QStringLiteral("启用登录密码"));
  grid->addWidget(chkEnablePwd, 0, 0, 1, 2);
  grid->addWidget(Label(QStringLiteral("lblPassword"), "请输入密码：", body), 1, 0);
  edtPassword = PasswordEdit("edtPassword", body);
  grid->addWidget(edtPassword, 1, 1);
  grid->addWidget(Label(QStringLiteral("lblRePassword"), "请确认密码：", body), 2, 0);
  edtRePassword = PasswordEdit("edtRePassword", body);
  grid->addWidget(edtRePassword, 2, 1);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(2, 1);
  chkEnablePwd->OnClick = [this](corvell::TObject*) {
    Guarded("TfrmLoginPwdSetup.chkEnablePwdClick", [this] { UpdateEdits(); });
  };
  QObject::connect(btnSave, &QToolButton::clicked, this,
                   [this] { Guarded("TfrmLoginPwdSetup.btnSaveClick", [this] { btnSaveClick(); }); });
}

void TfrmLoginPwdSetup::showEvent(QShowEvent* e) {
  corvell::Tfrm_CustomEx::showEvent(e);
  // Spontaneous show events come from the window system, such as on restoring a minimised window.
  // Skipping them keeps a half-typed password from being wiped by FormShow.
  if (!e->spontaneous()) Guarded("TfrmLoginPwdSetup.FormShow", [this] { FormShow(); });
}

void TfrmLoginPwdSetup::FormShow() {
  chkEnablePwd->SetChecked(presenter_.InitiallyEnabled());
  edtPassword->SetText("");
  edtRePassword->SetText("");
  // Called explicitly, so the edits match the box whether or not setting it in code raises
  // OnClick.
  UpdateEdits();
}

// Disabling an edit does not clear it: text typed before the box was unticked is still there when
// it is ticked again.
void TfrmLoginPwdSetup::UpdateEdits() {
  const bool on = TLoginPwdSetupPresenter::EditsEnabled(chkEnablePwd->Checked());
  edtPassword->setEnabled(on);
  edtRePassword->setEnabled(on);
}

void TfrmLoginPwdSetup::btnSaveClick() {
  ShowInformation(presenter_.Save(chkEnablePwd->Checked(), edtPassword->Text(), edtRePassword->Text()));
}

// ---- The company information ----

TfrmCompSetup::TfrmCompSetup(QWidget* owner, TCompSetupPresenter::TDeps deps)
    : corvell::Tfrm_CustomEx(owner), presenter_(std::move(deps)) {
  setObjectName(QStringLiteral("frmCompSetup"));
  setWindowTitle(QStringLiteral("企业信息设置"));
  btnUpdate = ToolButton(this, "btnUpdate", "更新");
  QWidget* body = Body(this);
  auto* box = new QVBoxLayout(body);
  box->setContentsMargins(10, 10, 10, 10);
  pgcMain = new QTabWidget(body);
  pgcMain->setObjectName(QStringLiteral("pgcMain"));
  box->addWidget(pgcMain);
  auto* tab = new QWidget(pgcMain);
  tab->setObjectName(QStringLiteral("tsBasic"));
  pgcMain->addTab(tab, QStringLiteral("基本信息"));
  auto* grid = new QGridLayout(tab);
  grid->setContentsMargins(30, 20, 30, 20);
  grid->setVerticalSpacing(10);
  int row = 0;
  // Called with empty data just for the control names, labels and order; the values are filled in
  // on show. Thus a field added to CompanyFields gets its row here without further code.
  for (const TCompanyField& field : CompanyFields({})) {
    const QString name = QString::fromLatin1(field.control);
    // Swaps the three-letter prefix: "edtKJYWRBM" gives "lblKJYWRBM". The control names must
    // therefore keep a prefix of exactly three letters.
    QWidget* label = Label(QStringLiteral("lbl") + name.mid(3), field.label, tab);
    // This field has a two-line caption. Both labels go into one small widget, which then takes
    // the label's place in the grid, so the row count stays one per field.
    if (name == QStringLiteral("edtFDDBR")) {
      auto* pair = new QWidget(tab);
      auto* lines = new QVBoxLayout(pair);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(0);
      lines->addWidget(label);
      lines->addWidget(Label(QStringLiteral("lblFDDBR2"), "（或单位负责人）", pair));
      label = pair;
    }
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new dunmere::TQMXEdit(tab);
    edit->setObjectName(name);
    edit->SetReadOnly(true);
    edit->setMinimumWidth(320);
    grid->addWidget(edit, row, 1);
    // Keyed by the same control name that FillControls looks up later.
    edits_[field.control] = edit;
    ++row;
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
  QObject::connect(btnUpdate, &QToolButton::clicked, this,
                   [this] { Guarded("TfrmCompSetup.btnUpdateClick", [this] { btnUpdateClick(); }); });
}

dunmere::TQMXEdit* TfrmCompSetup::Edit(const std::string& name) const {
  const auto it = edits_.find(name);
  return it == edits_.end() ? nullptr : it->second;
}

// Reads the record again whenever the page is shown by the program, so a change of the current
// company appears without recreating the form.
void TfrmCompSetup::showEvent(QShowEvent* e) {
  corvell::Tfrm_CustomEx::showEvent(e);
  if (!e->spontaneous()) Guarded("TfrmCompSetup.FormShow", [this] { FillControls(); });
}

void TfrmCompSetup::FillControls() {
  // Asks the presenter for a fresh set of fields and matches them by name. A field without an edit
  // is skipped.
  for (const TCompanyField& field : presenter_.Fields())
    if (dunmere::TQMXEdit* edit = Edit(field.control)) edit->SetText(field.value);
}

void TfrmCompSetup::btnUpdateClick() {
  std::string message;
  {
    TWaitBoxScope wait("单位信息更新中");
    message = presenter_.Update();
  }
  FillControls();
  ShowInformation(message);
}

// ---- The declaration password ----

TfrmSBPwdSetup::TfrmSBPwdSetup(QWidget* owner, TSBPwdSetupPresenter::TDeps deps)
    : corvell::Tfrm_CustomEx(owner), presenter_(std::move(deps)) {
  setObjectName(QStringLiteral("frmSBPwdSetup"));
  setWindowTitle(QStringLiteral("登录密码设置"));
  btnSave = ToolButton(this, "btnSave", "保存");
  QWidget* body = Body(this);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(40, 30, 40, 30);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(14);
  grid->addWidget(Label(QStringLiteral("lblOldPassword"), "请输入原密码：", body), 0, 0);
  edtOldPassword = PasswordEdit("edtOldPassword", body);
  grid->addWidget(edtOldPassword, 0, 1);
  grid->addWidget(Label(QStringLiteral("lblPassword"), "请输入新密码：", body), 1, 0);
  edtPassword = PasswordEdit("edtPassword", body);
  grid->addWidget(edtPassword, 1, 1);
  grid->addWidget(Label(QStringLiteral("lblRePassword"), "请确认新密码：", body), 2, 0);
  edtRePassword = PasswordEdit("edtRePassword", body);
  grid->addWidget(edtRePassword, 2, 1);
  lblHint = Label(QStringLiteral("lblHint"), "", body);
  lblHint->setWordWrap(true);
  grid->addWidget(lblHint, 3, 0, 1, 3);
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(2, 1);
  // The hint needs the rule service, so it is fetched under Guarded once the label exists. CRLF
  // pairs become single line feeds for the label.
  Guarded("TfrmSBPwdSetup.FormCreate", [this] {
    lblHint->setText(Q(presenter_.Hint()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  });
  QObject::connect(btnSave, &QToolButton::clicked, this,
                   [this] { Guarded("TfrmSBPwdSetup.btnSaveClick", [this] { btnSaveClick(); }); });
}

// The button is disabled for the whole call, message included, so a second click cannot send the
// change twice. The local object enables it again on each way out, also when an exception passes,
// and its QPointer covers a page destroyed in the meantime.
void TfrmSBPwdSetup::btnSaveClick() {
  btnSave->setEnabled(false);
  struct TEnableAgain {
    QPointer<QToolButton> button;
    ~TEnableAgain() {
      if (button) button->setEnabled(true);
    }
  } again{btnSave};
  ShowInformation(presenter_.Save(edtOldPassword->Text(), edtPassword->Text(), edtRePassword->Text()));
}

// ---- The exports' pages ----

void ShowLoginPwdSetup(std::uintptr_t appHandle, win::HWND parent) {
  Embed<TfrmLoginPwdSetup>("showLoginPwdSetup", appHandle, parent);
}
void ShowCompSetup(std::uintptr_t appHandle, win::HWND parent) {
  Embed<TfrmCompSetup>("showCompSetup", appHandle, parent);
}
void ShowSBPwdSetup(std::uintptr_t appHandle, win::HWND parent) {
  Embed<TfrmSBPwdSetup>("showSBPwdSetup", appHandle, parent);
}
// These give null both before the first embedding and after the page has been freed, so callers
// must check.
TfrmLoginPwdSetup* LoginPwdSetupPage() { return Page<TfrmLoginPwdSetup>().data(); }
TfrmCompSetup* CompSetupPage() { return Page<TfrmCompSetup>().data(); }
TfrmSBPwdSetup* SBPwdSetupPage() { return Page<TfrmSBPwdSetup>().data(); }

}  // namespace ashlow
