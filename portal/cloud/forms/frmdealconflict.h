#pragma once
// The conflict and retry dialog (Tfrm_DealConflict, unit f_DealConflict): a warning picture,
// the workflow's rich text and "继续恢复" / "继续备份" / "继续重试" (by kind), "取消" and
// "联系客服", which runs the customer service's portal function with the dialog's text.
#include <string>

#include "forms/cloudfrontdialog.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace corvell::cloud {

class Tfrm_DealConflict : public TCloudFrontDialog {
 public:
  explicit Tfrm_DealConflict(QWidget* owner = nullptr);

  // Sets the kind (the button's text) and the text, then shows the dialog modally; true for
  // the continue button, false for "取消" and the close button.
  bool ShowDealConflict(int kind, const std::string& text);
  void SetKind(int kind);
  void SetText(const std::string& text);
  int Kind() const { return kind_; }

  void btnHelpClick();

  // Components.
  QLabel* imgWarning = nullptr;
  QTextEdit* rchContent = nullptr;
  QPushButton* btnEnter = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  int kind_ = 1;
  std::string text_;
};

}  // namespace corvell::cloud
