#pragma once
// The settings pages the hosting application embeds into a window of its own: the local
// login password (TfrmLoginPwdSetup), the company information (TfrmCompSetup) and the
// declaration password (TfrmSBPwdSetup). The forms place the controls; their presenters
// decide.
#include <cstdint>
#include <map>
#include <string>

#include "baseforms/customform.h"
#include "setup/SetupPresenters.h"
#include "win/widgets.h"

class QCheckBox;
class QLabel;
class QTabWidget;
class QToolButton;

namespace dunmere {
class TQMXEdit;
class TQMXCheckBox;
}  // namespace dunmere

namespace ashlow {

class TfrmLoginPwdSetup : public corvell::Tfrm_CustomEx {
 public:
  explicit TfrmLoginPwdSetup(QWidget* owner = nullptr,
                             TLoginPwdSetupPresenter::TDeps deps = TLoginPwdSetupPresenter::ServiceDeps());
  dunmere::TQMXCheckBox* chkEnablePwd = nullptr;  // "启用登录密码"
  dunmere::TQMXEdit* edtPassword = nullptr;
  dunmere::TQMXEdit* edtRePassword = nullptr;
  QToolButton* btnSave = nullptr;  // "保存"
  void FormShow();
  void btnSaveClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void UpdateEdits();
  TLoginPwdSetupPresenter presenter_;
};

class TfrmCompSetup : public corvell::Tfrm_CustomEx {
 public:
  explicit TfrmCompSetup(QWidget* owner = nullptr, TCompSetupPresenter::TDeps deps = TCompSetupPresenter::ServiceDeps());
  QTabWidget* pgcMain = nullptr;  // its tab "基本信息"
  QToolButton* btnUpdate = nullptr;  // "更新"
  // The read-only edits by object name.
  dunmere::TQMXEdit* Edit(const std::string& name) const;
  void FillControls();
  void btnUpdateClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TCompSetupPresenter presenter_;
  std::map<std::string, dunmere::TQMXEdit*> edits_;
};

class TfrmSBPwdSetup : public corvell::Tfrm_CustomEx {
 public:
  explicit TfrmSBPwdSetup(QWidget* owner = nullptr, TSBPwdSetupPresenter::TDeps deps = TSBPwdSetupPresenter::ServiceDeps());
  dunmere::TQMXEdit* edtOldPassword = nullptr;  // "请输入原密码："
  dunmere::TQMXEdit* edtPassword = nullptr;     // "请输入新密码："
  dunmere::TQMXEdit* edtRePassword = nullptr;   // "请确认新密码："
  QLabel* lblHint = nullptr;
  QToolButton* btnSave = nullptr;  // "保存", disabled while it runs
  void btnSaveClick();

 private:
  TSBPwdSetupPresenter presenter_;
};

// The exports' work: keeps the application handle as the module's, and makes the page a
// borderless child of the parent window that fills it and follows its resizes, and shows
// it. A parent that is no live window creates nothing and is logged under the export's
// name. Throws what the page's creation throws.
void ShowLoginPwdSetup(std::uintptr_t appHandle, win::HWND parent);
void ShowCompSetup(std::uintptr_t appHandle, win::HWND parent);
void ShowSBPwdSetup(std::uintptr_t appHandle, win::HWND parent);
// The pages shown last (null once freed).
TfrmLoginPwdSetup* LoginPwdSetupPage();
TfrmCompSetup* CompSetupPage();
TfrmSBPwdSetup* SBPwdSetupPage();

}  // namespace ashlow
