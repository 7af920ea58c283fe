#pragma once
// The payment method dialog ("选择缴款方式", TFrmJkfsXz) and the security check ("安全认证",
// TFrmSecurity), thin over TJkfsXzPresenter and TSecurityPresenter. ShowJkfsXz and
// ShowSecurity create their dialog for one use and free it. GUI thread.
#include <memory>
#include <optional>
#include <string>

#include "forms/CustomedDlg.h"
#include "views/onlinepay/OnlinePayRules.h"

class QLabel;

namespace dunmere {
class TQMXComboBox;
class TQMXEdit;
class TQMXRadioButton;
class TQMXSpeedButton;
}  // namespace dunmere

namespace dunmere::onlinepay {

// The method dialog over the surroundings: the last routine's result and method (-2 when
// none ran). The lines receive the service's answers.
TPayResult ShowJkfsXz(IOnlinePayEnv& env, json& lines, const std::optional<json>& agreements,
                      const std::string& amount);
// The security check: true when it closed with OK.
bool ShowSecurity(IOnlinePayEnv& env);

// A panel whose clicks (on itself or its picture and title) tick its method.
class TMethodPanel;

class TFrmJkfsXz : public Tfrm_CustomedDlg {
 public:
  TFrmJkfsXz(IOnlinePayEnv& env, json& lines, std::optional<json> agreements, std::string amount,
             QWidget* owner = nullptr);
  ~TFrmJkfsXz() override;

  TJkfsXzPresenter& Presenter() { return *presenter_; }
  // ShowJkfsXz's steps: false when a method ran without the dialog.
  bool Prepare();

  QLabel* lblZjeTitle = nullptr;  // "            缴款金额："
  QLabel* lblZje = nullptr;
  QLabel* lblYuan = nullptr;      // " 元"
  QWidget* pnlJkfs = nullptr;
  QWidget* pnlSfxy = nullptr;
  QWidget* pnlYlzf = nullptr;
  QWidget* pnlJkpzdy = nullptr;
  TQMXRadioButton* rbSfxy = nullptr;
  TQMXRadioButton* rbYlzf = nullptr;
  TQMXRadioButton* rbJkpzdy = nullptr;
  TQMXComboBox* cbbSfxy = nullptr;
  QWidget* pnlGetSfxy = nullptr;
  QLabel* lblGetSfxy = nullptr;
  QLabel* lblRefresh = nullptr;    // the link "刷新"
  QLabel* lblRefreshTail = nullptr;  // " 重新获取"
  QLabel* lblJkpzdyText = nullptr;
  QLabel* lblTip = nullptr;
  TQMXSpeedButton* btnOk = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;

  // The handlers (public for tests).
  void lblRefreshClick();
  void Pick(int method);
  void btnOkClick();
  void btnCancelClick();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPanels();
  void FillCombo();
  void SyncButtons();

  IOnlinePayEnv& env_;
  std::unique_ptr<TJkfsXzPresenter> presenter_;
};

class TFrmSecurity : public Tfrm_CustomedDlg {
 public:
  explicit TFrmSecurity(IOnlinePayEnv& env, QWidget* owner = nullptr);
  ~TFrmSecurity() override;

  TSecurityPresenter& Presenter() { return *presenter_; }

  QLabel* lblYzfs = nullptr;  // "安全认证方式："
  TQMXComboBox* cbbYzfs = nullptr;
  QWidget* pnlPassWord = nullptr;
  QLabel* lblMm = nullptr;
  TQMXEdit* edtPassword = nullptr;
  TQMXSpeedButton* btnOk = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;

  void cbbYzfsChange();
  void btnOkClick();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyRow();

  IOnlinePayEnv& env_;
  std::unique_ptr<TSecurityPresenter> presenter_;
  bool shown_ = false;
};

}  // namespace dunmere::onlinepay
