#pragma once
// The login password reset: the wizard `TfrmResetPwd` and its pages. The operator proves a
// local company's unit number (`TfrmCheckDwbh`, sub-application "M7") or taxpayer number
// (`TfrmCheckNsrsbh`, other codes) and sets a new password obeying the rule
// (`TfrmInputPwd`).
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/kjywr.h"
#include "framework/ContainerDlgs.h"
#include "framework/PageForms.h"

class QLabel;

namespace dunmere {
class TQMXComboBox;
class TQMXEdit;
}  // namespace dunmere

namespace ashlow {

inline constexpr const char* kCheckDwbhPage = "ashlow_check_dwbh";
inline constexpr const char* kCheckNsrsbhPage = "ashlow_check_nsrsbh";
inline constexpr const char* kInputPwdPage = "ashlow_input_pwd";

// Runs the wizard for the parameter text (the caller's text stays as it is); true when it
// ended with OK. A wizard already open is cancelled first.
bool ShowResetPwdWizard(std::string_view params);

class TfrmResetPwd : public TFlowContainerDlg {
 public:
  explicit TfrmResetPwd(QWidget* owner = nullptr);
  // The open wizard, or null.
  static TfrmResetPwd* Current();

 protected:
  void showEvent(QShowEvent* event) override;
};

// Registers the wizard's three pages (the first class of a name stays).
void RegisterResetPwdPages(IFlowContainerView* container);

class TfrmCheckDwbh : public TFlowPageForm {
 public:
  TfrmCheckDwbh();
  dunmere::TQMXComboBox* cbbSelectCompany = nullptr;
  dunmere::TQMXEdit* edt_Dwbh = nullptr;  // "请输入单位编号"
  QLabel* lbl_Nsrsbh = nullptr;           // the chosen company's taxpayer number
  void cbbSelectCompanyChange();

 protected:
  void ContainerSet() override;
  void NextStep() override;

 private:
  std::vector<baseservice::TKjywrEntity> companies_;
};

class TfrmCheckNsrsbh : public TFlowPageForm {
 public:
  TfrmCheckNsrsbh();
  dunmere::TQMXEdit* edt_Nsrsbh = nullptr;  // "请输入纳税人识别号"

 protected:
  void NextStep() override;
};

class TfrmInputPwd : public TFlowPageForm {
 public:
  TfrmInputPwd();
  dunmere::TQMXEdit* edtNewPassword = nullptr;      // "请输入新密码"
  dunmere::TQMXEdit* edtConfirmPassword = nullptr;  // "请确认新密码", guarded against pasting

 protected:
  void NextStep() override;
};

}  // namespace ashlow
