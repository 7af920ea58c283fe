#include "forms/clouddialogforms.h"

// Placeholder until the form is built: the dialog answers as closed.
namespace corvell::cloud::forms {

bool ShowCloudHintDialog() { return false; }

}  // namespace corvell::cloud::forms
