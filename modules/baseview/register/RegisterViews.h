#pragma once
// The company registration wizard `TfrmRegister` ("注册"): find a unit at the authority
// by its taxpayer number (`TfrmAddCompany`, choosing among several in
// `TfrmSelectCompany`), prove the right to act for it (`TfrmCheckPwd`), then the
// declaration-password change and the relation confirmation (pwdpages/). Started at the
// security check ("flow_type" "login") it logs in to a stored unit.
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/kjywr.h"
#include "common/CompanyRules.h"
#include "forms/CustomDlgNew.h"
#include "framework/ContainerDlgs.h"
#include "framework/PageForms.h"

class QLabel;
class QTableWidget;

namespace dunmere {
class TQMXComboBox;
class TQMXEdit;
class TQMXSpeedButton;
}  // namespace dunmere

namespace ashlow {

inline constexpr const char* kAddCompanyPage = "ashlow_add_company";
inline constexpr const char* kCheckPwdPage = "ashlow_check_pwd";

class TRegisterCompanyAction {
 public:
  static TRegisterCompanyAction& Instance();
  // The wizard for a new company ("flow_type=register", then ";" and the extra text).
  bool Execute(std::string_view extraParams);
};

// Runs the wizard for the parameter text (the caller's text stays as it is); true when it
// ended with OK. A wizard already open is cancelled first.
bool ShowRegisterWizard(std::string_view params);

// Registers the wizard's four pages.
void RegisterRegisterPages(IFlowContainerView* container);

class TfrmRegister : public TFlowContainerDlg {
 public:
  explicit TfrmRegister(QWidget* owner = nullptr);
  static TfrmRegister* Current();
  TLinkLabel* lbl_NetConfig = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The units of a list, one checked; OK answers the checked row.
class TfrmSelectCompany : public dunmere::Tfrm_CustomDlgNew {
 public:
  explicit TfrmSelectCompany(QWidget* owner = nullptr);
  void SetUnits(const baseservice::TKjywrList& units, std::string_view prompt);
  int CheckedRow() const;
  void CheckRow(int row);

  QLabel* lbl_Prompt = nullptr;
  QTableWidget* grdCompany = nullptr;
  dunmere::TQMXSpeedButton* btnOK = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;
};
// True on OK with the chosen index.
bool ShowSelectCompany(const baseservice::TKjywrList& units, int& index, std::string_view prompt);

class TfrmAddCompany : public TFlowPageForm {
 public:
  TfrmAddCompany();
  dunmere::TQMXEdit* edtNsrsbh = nullptr;    // "请输入纳税人识别号"
  dunmere::TQMXEdit* edtReNsrsbh = nullptr;  // "请再次输入纳税人识别号"
  TLinkLabel* lblGetDKDJData = nullptr;      // "选择已有单位"
  QLabel* imgHint = nullptr;
  void lblGetDKDJDataClick();

 protected:
  void ContainerSet() override;
  void NextStep() override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetBothEdits(const std::string& nsrsbh);
  void TakeUnit(const baseservice::TKjywrEntity& unit);
};

class TfrmCheckPwd : public TFlowPageForm {
 public:
  TfrmCheckPwd();
  QLabel* lblNsrsbh = nullptr;
  QLabel* lblNsrmc = nullptr;
  QWidget* pnlYzfs = nullptr;
  dunmere::TQMXComboBox* cbbYzfs = nullptr;
  QLabel* lblPassword = nullptr;
  dunmere::TQMXEdit* edtPassword = nullptr;  // "请输入密码验证身份"
  QLabel* lblHint = nullptr;
  void cbbYzfsChange();
  int SelectedMethod() const;

 protected:
  void ContainerSet() override;
  void NextStep() override;
  void PrevStep() override;

 private:
  bool RelationsConfirmed(bool& confirmed);
  bool Verify(int method, const std::string& password, bool& initial, std::string& error);

  std::string djxh_, nsrsbh_, nsrmc_, item_, flowType_, source_;
  bool caNeedsPassword_ = false;
  std::vector<TYzfsItem> methods_;
};

}  // namespace ashlow
