#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

bool ShowCloudDataRestoreDialog(bool, const std::string&, const TRestoreInfoList&, TPeriodDialogCallback,
                                TPeriodDialogCallback) {
  return false;
}

}  // namespace corvell::cloud::forms
