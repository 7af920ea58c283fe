#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

bool ShowDealConflictDialog(int, const std::string&) { return false; }

}  // namespace corvell::cloud::forms
