#include "access/clouddialogs.h"

#include <utility>

namespace corvell::cloud {

namespace {

// Without forms: every dialog ends as closed or cancelled.
class TNoCloudDialogs final : public ICloudDialogs {
 public:
  TRegisterDialogResult ShowRegisterDialog(const TRegisterDialogRequest&) override { return {}; }
  TPasswordDialogResult ShowPasswordDialog(const TPasswordDialogRequest&) override { return {}; }
  bool ShowDealConflict(int, const std::string&) override { return false; }
};

std::shared_ptr<ICloudDialogs>& Installed() {
  static std::shared_ptr<ICloudDialogs> dialogs;
  return dialogs;
}

}  // namespace

ICloudDialogs& CloudDialogs() {
  static TNoCloudDialogs none;
  if (auto& d = Installed()) return *d;
  return none;
}

void SetCloudDialogs(std::shared_ptr<ICloudDialogs> dialogs) { Installed() = std::move(dialogs); }

}  // namespace corvell::cloud
