#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

TPasswordDialogResult ShowValidateCloudDialog(const TPasswordDialogRequest&) { return {}; }

}  // namespace corvell::cloud::forms
