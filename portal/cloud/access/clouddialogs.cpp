#include "access/clouddialogs.h"

#include <utility>

namespace corvell::cloud {

namespace {

// Without forms: every dialog ends as closed or cancelled.
class TNoCloudDialogs final : public ICloudDialogs {
 public:
  // The empty result takes its meaning from the struct's default member values, here Closed.
  TRegisterDialogResult ShowRegisterDialog(const TRegisterDialogRequest&) override { return {}; }
  TPasswordDialogResult ShowPasswordDialog(const TPasswordDialogRequest&) override { return {}; }
  bool ShowDealConflict(int, const std::string&) override { return false; }
  bool ShowRestoreQuestion(const TCloudDialogCompany&, const std::string&, const std::string&) override {
    return false;
  }
  TBackupScope ShowBackupScope(const TCloudDialogCompany&) override { return TBackupScope::None; }
  bool ShowCloudDataRestore(bool, const std::string&, const TRestoreInfoList&, TPeriodDialogCallback,
                            TPeriodDialogCallback) override {
    return false;
  }
  bool ShowCloudHint() override { return false; }
};

std::shared_ptr<ICloudDialogs>& Installed() {
  static std::shared_ptr<ICloudDialogs> dialogs;
  return dialogs;
}

}  // namespace

const char* RestoreStatusText(int status) {
  static const char* const kTexts[] = {"与本地一致", "与本地不一致", "本地无数据",
                                       "与云端一致", "与云端不一致", "云端无数据"};
  // The table's order must follow the kRestoreStatus constants, which index it.
  return status >= 0 && status < 6 ? kTexts[status] : "";
}

ICloudDialogs& CloudDialogs() {
  static TNoCloudDialogs none;
  if (auto& d = Installed()) return *d;
  return none;
}

void SetCloudDialogs(std::shared_ptr<ICloudDialogs> dialogs) { Installed() = std::move(dialogs); }

}  // namespace corvell::cloud
