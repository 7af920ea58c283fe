/*
 * Builds and runs the message box with its foldable detail panel. ShowMsgDlgDetail picks a factory
 * by kind, falls back to the plain box when that factory is empty, fills the dialog and shows it.
 * The constructor makes the controls but leaves the detail button without a caption; LayoutDialog
 * supplies it, so it has to run before the box is shown and again after each toggle. The factories
 * and the runner are process-wide settings.
 */
#include "brantle/msgdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace brantle::ui {
namespace {

// Empty until SetMsgDlgRunner fills it; an empty function tests false, which sends
// ShowMsgDlgDetail to exec().
std::function<int(Tfrm_MsgDlg&)>& Runner() {
  static std::function<int(Tfrm_MsgDlg&)> runner;
  return runner;
}

}  // namespace

Tfrm_MsgDlg::Tfrm_MsgDlg(QWidget* owner, int kind) : QDialog(owner), kind_(kind) {
  setObjectName(QStringLiteral("frm_MsgDlg"));
  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setWordWrap(true);
  btnOK = new QPushButton(QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnDetail = new QPushButton(this);
  btnDetail->setObjectName(QStringLiteral("btnDetail"));
  ctlBesideDetail = new QWidget(this);
  ctlBesideDetail->setObjectName(QStringLiteral("ctlBesideDetail"));
  ctlBesideDetail->hide();
  pnlDetail = new QWidget(this);
  pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
  pnlDetail->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDetail);
  buttons->addWidget(ctlBesideDetail);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblMessage);
  layout->addLayout(buttons);
  layout->addWidget(pnlDetail);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnDetail, &QPushButton::clicked, this, [this] { ToggleDetail(); });
}

Tfrm_MsgDlg::~Tfrm_MsgDlg() = default;

void Tfrm_MsgDlg::SetMessage(const std::string& text, const std::string& caption) {
  lblMessage->setText(QString::fromStdString(text));
  setWindowTitle(QString::fromStdString(caption));
}

std::string Tfrm_MsgDlg::ShowDetailCaption() const { return "显示详细信息"; }
std::string Tfrm_MsgDlg::HideDetailCaption() const { return "隐藏详细信息"; }
std::string Tfrm_MsgDlg::GetDetailMsg() const { return detail_; }
void Tfrm_MsgDlg::SetDetailMsg(const std::string& text) { detail_ = text; }
int Tfrm_MsgDlg::DetailPanelHeight() const { return 200; }

void Tfrm_MsgDlg::LayoutDialog() {
  // The caption names what the next click does, so it follows the current state.
  btnDetail->setText(QString::fromStdString(detailShown_ ? HideDetailCaption() : ShowDetailCaption()));
  pnlDetail->setFixedHeight(DetailPanelHeight());
}

void Tfrm_MsgDlg::ToggleDetail() {
  // The flag flips first because LayoutDialog reads it to choose the caption. The hook comes last,
  // when the panel already has its new visibility and height.
  detailShown_ = !detailShown_;
  pnlDetail->setVisible(detailShown_);
  LayoutDialog();
  DetailToggled(detailShown_);
}

TMsgDlgFactory& varMsgDlgRich() {
  static TMsgDlgFactory factory;
  return factory;
}

TMsgDlgFactory& varMsgDlgHtml() {
  static TMsgDlgFactory factory;
  return factory;
}

int ShowMsgDlgDetail(const std::string& text, const std::string& caption, const std::string& detail, int kind,
                     const std::string& params) {
  // Every kind other than 0 goes to the HTML factory, unknown numbers included.
  const TMsgDlgFactory& factory = kind == kMsgDetailRich ? varMsgDlgRich() : varMsgDlgHtml();
  // The dialog gets no owner, so this pointer alone deletes it: a factory must return a non-null
  // object made with new.
  std::unique_ptr<Tfrm_MsgDlg> dlg(factory ? factory(nullptr, kind) : new Tfrm_MsgDlg(nullptr, kind));
  dlg->SetMessage(text, caption);
  dlg->SetParams(params);
  dlg->SetDetailMsg(detail);
  // Called here and not in the constructor, where a virtual call would not reach a variant's
  // captions and panel height.
  dlg->LayoutDialog();
  if (auto& runner = Runner()) return runner(*dlg);
  return dlg->exec();
}

void SetMsgDlgRunner(std::function<int(Tfrm_MsgDlg&)> runner) { Runner() = std::move(runner); }

}  // namespace brantle::ui
