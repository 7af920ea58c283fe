#pragma once
// The hint of not enabling cloud backup (TfrmCloudHintForm, unit f_frmCloudHintForm): the
// hint text with "去开通" (OK) and "确认不开通" (cancel); the close button is hidden.
#include "forms/cloudfrontdialog.h"

class QLabel;
class QPushButton;

namespace corvell::cloud {

class TfrmCloudHintForm : public TCloudFrontDialog {
 public:
  explicit TfrmCloudHintForm(QWidget* owner = nullptr);

  // Components.
  QLabel* lblHint = nullptr;
  QPushButton* sBtnClose = nullptr;
  QPushButton* sBtnCancle = nullptr;
};

}  // namespace corvell::cloud
