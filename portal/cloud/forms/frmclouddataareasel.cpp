#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

TBackupScope ShowCloudDataAreaSelDialog(const TCloudDialogCompany&) { return TBackupScope::None; }

}  // namespace corvell::cloud::forms
