#pragma once
// TFrmSbrqxz, "选择申报日期": the span of declaration dates asked before a download. OK checks
// the span (CheckDateSpan) and keeps the dialog open with the error shown. GUI thread.
#include <string>

#include "forms/CustomedDlg.h"
#include "views/sbzf/SbzfPresenter.h"

class QLabel;

namespace dunmere {
class TQMXSpeedButton;
class TgsTesselDateEdit;
}  // namespace dunmere

namespace dunmere::sbzf {

class TFrmSbrqxz : public Tfrm_CustomedDlg {
 public:
  TFrmSbrqxz(ISbzfEnv& env, QWidget* owner = nullptr);
  ~TFrmSbrqxz() override;

  void SetDateKind(int kind) { dateKind_ = kind; }
  int DateKind() const { return dateKind_; }
  // The dates shown ("yyyy-mm-dd"; "" leaves the edit empty).
  void SetDates(const std::string& start, const std::string& end);
  // The chosen dates ("yyyy-mm-dd"; "" when an edit holds no valid date).
  std::string StartText() const;
  std::string EndText() const;

  void btnOKClick();

  TgsTesselDateEdit* dtStart = nullptr;
  TgsTesselDateEdit* dtEnd = nullptr;
  TQMXSpeedButton* btnOK = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;

 private:
  ISbzfEnv& env_;
  int dateKind_ = -1;
};

}  // namespace dunmere::sbzf
