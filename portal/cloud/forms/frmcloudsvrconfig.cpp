#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

TRegisterDialogResult ShowCloudSvrConfigDialog(const TRegisterDialogRequest&) { return {}; }

bool ShowCloudSvrRestoreQuestion(const TCloudDialogCompany&, const std::string&, const std::string&) { return false; }

}  // namespace corvell::cloud::forms
