/*
 * Makes one local company current and shows the table in which the operator enters, adds,
 * annotates or deletes companies. A login runs from a unit read through the service to the "login"
 * wizard; after OK the unit is read again by its DJXH and loaded into the shared payer record, and
 * the portal's company is chosen from that record. The form keeps the last list it read, and row r
 * of the table stands for entry r of that list, so a search replaces both together. SetParams has
 * to come before the form is shown, because showing it runs a search that depends on the mode.
 */
#include "company/CompanyViews.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "baseforms/baseforms.h"
#include "baseservice/services.h"
#include "brantle/copydata.h"
#include "brantle/paramstr.h"
#include "common/CompanyRules.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "controls/edit/QMXEdit.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "framework/FormBits.h"
#include "framework/PageForms.h"
#include "register/PortalCompanyUtil.h"
#include "register/RegisterViews.h"
#include "win/text.h"

namespace ashlow {
namespace {

// Zero-based positions that must agree with the header labels in the constructor and with the cell
// array in Search.
constexpr int kColRemark = 3;
constexpr int kColAction = 4;
// The lowest byte is red: 16024898 is 0xF48542, which the delegate unpacks to red 66, green 133,
// blue 244.
constexpr int kActionColor = 16024898;  // BGR
constexpr win::UINT kCopyDataToForms = 3330;

// A QPointer turns null by itself when the form is destroyed, so nothing has to reset it. It is
// set in ShowCompanyManager, so a form constructed directly is not found through Current().
QPointer<TfrmCompMgr> g_open;

sorrel::Ref<baseservice::IKjywrService> KjywrService() {
  sorrel::Ref<baseservice::IKjywrService> service;
  baseservice::GetKjywrService(service);
  return service;
}

// Callers pass an empty text for a filter they do not use. The error text is dropped here, so they
// learn only that the read failed.
bool ReadCompanies(baseservice::TKjywrList& list, std::string_view djxh, std::string_view nsrsbh,
                   std::string_view nsrmc) {
  std::string error;
  return KjywrService()->getData(list, error, djxh, nsrsbh, nsrmc);
}

// Loads the unit into the payer record and makes its portal company current.
void MakeCurrent(const baseservice::TKjywrEntity& unit) {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  info->LoadFromJson(EntityToJson(unit));
  // The record must be loaded first, because the portal's company is chosen by the number read
  // back from it.
  SelectPortalCompany(info->GetKJYWRBM());
}

std::string CurrentDjxh() {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  return info->GetDJXH();
}

// The "login" wizard of a unit, with extra keys.
bool RunLoginWizard(const baseservice::TKjywrEntity& unit, std::string_view source) {
  // Each call returns the text with one more key: DJXH "D1", KJYWRBM "91A" and KJYWRMC "甲厂" give
  // "flow_type=login;djxh=D1;nsrsbh=91A;nsrmc=甲厂", and the manager's call adds ";source=compMgr".
  std::string params = brantle::SetParamValue("", "flow_type", "login");
  params = brantle::SetParamValue(params, "djxh", unit.DJXH);
  params = brantle::SetParamValue(params, "nsrsbh", unit.KJYWRBM);
  params = brantle::SetParamValue(params, "nsrmc", unit.KJYWRMC);
  if (!source.empty()) params = brantle::SetParamValue(params, "source", source);
  return ShowRegisterWizard(params);
}

// The "操作" cells in the action colour unless the row is selected.
class TActionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!(option->state & QStyle::State_Selected))
      option->palette.setColor(QPalette::Text, QColor(kActionColor & 0xFF, (kActionColor >> 8) & 0xFF,
                                                      (kActionColor >> 16) & 0xFF));
  }
};

}  // namespace

// ---- Current company ----
bool SelectCompany(std::string_view djxh) {
  baseservice::TKjywrList list;
  if (!ReadCompanies(list, djxh, "", "")) return false;
  // A read for "1234" may also return "X1234", so the loop goes on to the equal number. A read for
  // "123" may return both, but neither is equal; the result is false and the current company
  // stays.
  for (const baseservice::TKjywrEntity& unit : list)
    if (unit.DJXH == djxh) {  // the filter matches any number that contains it
      MakeCurrent(unit);
      return true;
    }
  return false;
}

TCompanyLoginAction& TCompanyLoginAction::Instance() {
  static TCompanyLoginAction action;
  return action;
}

int TCompanyLoginAction::HasCompanies() {
  baseservice::TKjywrList list;
  return ReadCompanies(list, "", "", "") ? static_cast<int>(list.size()) : 0;
}

bool TCompanyLoginAction::LoginDefault() {
  baseservice::TKjywrList list;
  if (!ReadCompanies(list, "", "", "")) return false;
  // A single company is logged in without looking at the start-up number. With none or several, a
  // missing or unmatched number leads to the manager. Once a company is chosen, its wizard's
  // result is final: cancelling does not open the manager.
  if (list.size() == 1) return LoginCompany(list.front());
  const std::string nsrsbh = GetStartupParam();
  if (!nsrsbh.empty())
    for (const baseservice::TKjywrEntity& unit : list)
      if (win::SameTextAscii(unit.KJYWRBM, nsrsbh)) return LoginCompany(unit);
  return ShowCompanyManager();
}

bool TCompanyLoginAction::LoginCompany(const baseservice::TKjywrEntity& unit) {
  const bool ok = RunLoginWizard(unit, "");
  // Reads the unit again instead of using the one passed in, so the record as stored after the
  // wizard becomes current.
  if (ok) SelectCompany(unit.DJXH);
  return ok;
}

// No wizard runs here, unlike in LoginCompany. Which unit is first depends on the order the
// service returns.
bool TCompanyLoginAction::SelectFirstCompany() {
  baseservice::TKjywrList list;
  if (!ReadCompanies(list, "", "", "") || list.empty()) return false;
  MakeCurrent(list.front());
  return true;
}

// The qualifier is needed: inside the class the plain name finds this member, which takes no
// argument.
bool TCompanyLoginAction::ShowCompanyManager() { return ashlow::ShowCompanyManager("compmgr_mode=0"); }

bool ShowCompanyManager(std::string_view params) {
  // This ends the earlier form's run with mrCancel; destroying that form is left to the call that
  // created it.
  if (g_open) g_open->done(corvell::mrCancel);
  auto* form = corvell::Tfrm_CustomDlgNew::Create<TfrmCompMgr>();
  int result = corvell::mrCancel;
  try {
    g_open = form;
    form->SetParams(params);
    result = form->ShowModal();
  } catch (...) {
    // This function owns the form, so it destroys it on the failing path as well before passing
    // the exception on.
    corvell::Tfrm_CustomDlgNew::Destroy(form);
    throw;
  }
  corvell::Tfrm_CustomDlgNew::Destroy(form);
  return result == corvell::mrOk;
}

// ---- The manager ----
TfrmCompMgr::TfrmCompMgr(QWidget* owner) : dunmere::Tfrm_CustomDlgNew(owner) {
  setObjectName(QStringLiteral("frmCompMgr"));
  setWindowTitle(QStringLiteral("单位管理"));
  SetTitle("单位管理");
  resize(900, 560);
  auto* client = new QVBoxLayout(pnl_client);
  client->setContentsMargins(20, 10, 20, 10);
  auto* bar = new QHBoxLayout;
  edtNSRMC = new dunmere::TQMXEdit(pnl_client);
  edtNSRMC->setObjectName(QStringLiteral("edtNSRMC"));
  edtNSRMC->setFixedSize(220, 30);
  edtNSRSBH = new dunmere::TQMXEdit(pnl_client);
  edtNSRSBH->setObjectName(QStringLiteral("edtNSRSBH"));
  edtNSRSBH->setFixedSize(220, 30);
  auto button = [this](const char* name, const char* caption) {
    auto* b = new dunmere::TQMXSpeedButton(pnl_client);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(caption);
    b->setFixedSize(80, 30);
    return b;
  };
  btnQuery = button("btnQuery", "查 询");
  btnAdd = button("btnAdd", "添加");
  btnDelete = button("btnDelete", "删除");
  bar->addWidget(new QLabel(QStringLiteral("纳税人名称"), pnl_client));
  bar->addWidget(edtNSRMC);
  bar->addWidget(new QLabel(QStringLiteral("纳税人识别号"), pnl_client));
  bar->addWidget(edtNSRSBH);
  bar->addWidget(btnQuery);
  bar->addStretch(1);
  bar->addWidget(btnAdd);
  bar->addWidget(btnDelete);
  client->addLayout(bar);
  auto* gridPanel = new QWidget(pnl_client);
  gridPanel->setObjectName(QStringLiteral("pnlGrid"));
  client->addWidget(gridPanel, 1);
  grdCompany = new QTableWidget(gridPanel);
  grdCompany->setObjectName(QStringLiteral("grdCompany"));
  grdCompany->setColumnCount(5);
  grdCompany->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("纳税人识别号"),
                                         QStringLiteral("纳税人名称"), QStringLiteral("备注"),
                                         QStringLiteral("操作")});
  grdCompany->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdCompany->setSelectionMode(QAbstractItemView::SingleSelection);
  // Keys and double clicks open no editor; a remark is edited through the editItem call in
  // CellClick.
  grdCompany->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdCompany->verticalHeader()->hide();
  dunmere::ApplyGridStyle(grdCompany, gridPanel, 32);
  // The grid is given as parent because a Qt view does not take ownership of its delegate.
  grdCompany->setItemDelegateForColumn(kColAction, new TActionDelegate(grdCompany));

  btnQuery->OnClick = [this](corvell::TObject*) { Guarded("TfrmCompMgr.btnQueryClick", [this] { Search(); }); };
  btnAdd->OnClick = [this](corvell::TObject*) { Guarded("TfrmCompMgr.btnAddClick", [this] { AddClick(); }); };
  btnDelete->OnClick = [this](corvell::TObject*) { Guarded("TfrmCompMgr.btnDeleteClick", [this] { DeleteClick(); }); };
  QObject::connect(grdCompany, &QTableWidget::cellClicked, this, [this](int row, int column) {
    Guarded("TfrmCompMgr.grdCompanyClick", [this, row, column] { CellClick(row, column); });
  });
  QObject::connect(grdCompany, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    Guarded("TfrmCompMgr.RemarkChanged", [this, item] { RemarkChanged(item); });
  });
  Handle();  // the window procedure answers the manager's own message
}

TfrmCompMgr::~TfrmCompMgr() = default;

TfrmCompMgr* TfrmCompMgr::Current() { return g_open; }

void TfrmCompMgr::SetParams(std::string_view params) {
  params_ = std::string(params);
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  mode_ = funcs->GetParamValue(params_, "compmgr_mode");
  // Anything but "0" shows the button, even a missing mode. Search tests for "1" instead, so such
  // a mode also leaves "进入" in every row.
  btnDelete->setVisible(mode_ != "0");
}

void TfrmCompMgr::showEvent(QShowEvent* event) {
  dunmere::Tfrm_CustomDlgNew::showEvent(event);
  Guarded("TfrmCompMgr.FormShow", [this] {
    btnDelete->setVisible(mode_ != "0");
    Search();
  });
}

void TfrmCompMgr::changeEvent(QEvent* event) {
  dunmere::Tfrm_CustomDlgNew::changeEvent(event);
  // The event comes on losing activation too; the second test keeps the gain alone.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) BringToFront();
}

void TfrmCompMgr::BringToFront() {
  raise();
  activateWindow();
}

bool TfrmCompMgr::IsCurrentRow(int row) const {
  if (row < 0 || row >= static_cast<int>(companies_.size())) return false;
  return companies_[static_cast<size_t>(row)].DJXH == CurrentDjxh();
}

void TfrmCompMgr::Search() {
  baseservice::TKjywrList list;
  const std::string nsrmc = EnteredText(edtNSRMC, "");
  const std::string nsrsbh = EnteredText(edtNSRSBH, "");
  if (!ReadCompanies(list, "", nsrsbh, nsrmc)) return;  // the list stays as it was
  companies_ = std::move(list);
  const std::string current = CurrentDjxh();
  // Filling the cells raises itemChanged as typing does. The flag makes RemarkChanged ignore it,
  // so that loading does not write remarks back.
  filling_ = true;
  grdCompany->clearContents();
  grdCompany->setRowCount(static_cast<int>(companies_.size()));
  for (int r = 0; r < static_cast<int>(companies_.size()); ++r) {
    const baseservice::TKjywrEntity& u = companies_[static_cast<size_t>(r)];
    // With D1 current in mode "1", its row gets an empty action cell and D2's gets "进入"; in mode
    // "0" both get "进入".
    const bool inert = mode_ == "1" && u.DJXH == current;
    const std::string cells[] = {std::to_string(r + 1), u.KJYWRBM, u.KJYWRMC, u.BZ, inert ? "" : "进入"};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(Q(cells[c]));
      item->setToolTip(Q(cells[c]));
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // editItem needs this flag to open an editor; the other columns stay read-only.
      if (c == kColRemark) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      grdCompany->setItem(r, c, item);
    }
  }
  filling_ = false;
}

void TfrmCompMgr::RemarkChanged(QTableWidgetItem* item) {
  if (filling_ || !item || item->column() != kColRemark) return;
  const int row = item->row();
  if (row < 0 || row >= static_cast<int>(companies_.size())) return;
  baseservice::TKjywrEntity& unit = companies_[static_cast<size_t>(row)];
  const std::string text = item->text().toStdString();
  if (text == unit.BZ) return;
  // Stored before the tool tip is set, because setToolTip raises itemChanged again. That nested
  // call finds the text equal to BZ and returns; in the other order the remark would be written
  // twice.
  unit.BZ = text;
  item->setToolTip(item->text());
  std::string error;
  KjywrService()->addOrUpdateData(unit, error);  // the outcome is not reported
}

void TfrmCompMgr::CellClick(int row, int column) {
  if (row < 0 || row >= static_cast<int>(companies_.size())) return;
  if (column == kColRemark) {
    grdCompany->editItem(grdCompany->item(row, column));
    return;
  }
  if (column != kColAction) return;
  // An empty action cell still receives clicks, so the rule from Search is tested again here.
  if (mode_ == "1" && IsCurrentRow(row)) return;
  // A copy, because a search during the modal wizard would replace the list and leave a reference
  // dangling.
  const baseservice::TKjywrEntity unit = companies_[static_cast<size_t>(row)];
  if (!RunLoginWizard(unit, "compMgr")) return;  // nothing to tell: the wizard said it
  SelectCompany(unit.DJXH);
  done(corvell::mrOk);
}

void TfrmCompMgr::AddClick() {
  // The list is read again only if the registration succeeded; the form comes back to the front
  // either way.
  if (TRegisterCompanyAction::Instance().Execute("source=compMgr")) Search();
  BringToFront();
}

void TfrmCompMgr::DeleteClick() {
  const int row = grdCompany->currentRow();
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  // currentRow() is -1 when no cell is current, so that case ends here too.
  if (row < 0 || row >= static_cast<int>(companies_.size())) {
    ui->ShowInformation("请选择需要删除的企业。", 0);
    return;
  }
  if (IsCurrentRow(row)) {
    ui->ShowInformation("不能删除当前企业。", 0);
    return;
  }
  if (!ui->AskQuestion("确定删除？", 0)) return;
  const baseservice::TKjywrEntity unit = companies_[static_cast<size_t>(row)];
  std::string error;
  if (!KjywrService()->delData(unit.DJXH, error)) {
    ui->ShowInformation(error, 0);  // the portal keeps the company of a unit that stays
    return;
  }
  // The local unit is deleted by DJXH, the portal's company by KJYWRBM, taken from the copy made
  // before the deletion.
  RemovePortalCompany(unit.KJYWRBM);
  Search();
}

win::LRESULT TfrmCompMgr::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == WM_COMPMGR_NOTIFY_FORMS) {
    Guarded("TfrmCompMgr.WMNotifyForms", [] {
      // Builds "MsgId=1334;NoNeedFilter=1" and sends it to the main frame under the number 3330.
      // Without a main frame nothing is sent, and the answer is still 0.
      std::string text = brantle::SetParamValue("", "MsgId", "1334");
      text = brantle::SetParamValue(text, "NoNeedFilter", "1");
      if (const win::HWND main = declview::FindMainFrame()) brantle::SendCopyDataMsgStr(main, kCopyDataToForms, text);
    });
    return 0;
  }
  return dunmere::Tfrm_CustomDlgNew::WndProc(hwnd, msg, wp, lp);
}

}  // namespace ashlow
