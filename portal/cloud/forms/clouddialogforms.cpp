/*
 * Adapts the workflow's dialog interface to the form functions of this namespace. The adapter
 * holds no state: each call passes its arguments to one Show function and returns that function's
 * answer unchanged, so a dialog's behaviour is changed in its own form and not here.
 * UseCloudDialogForms has to run before the workflow asks for a dialog that these forms should
 * show.
 */
#include "forms/clouddialogforms.h"

namespace corvell::cloud::forms {

namespace {

class TCloudDialogForms final : public ICloudDialogs {
 public:
  TRegisterDialogResult ShowRegisterDialog(const TRegisterDialogRequest& request) override {
    return ShowCloudSvrConfigDialog(request);
  }
  TPasswordDialogResult ShowPasswordDialog(const TPasswordDialogRequest& request) override {
    return ShowValidateCloudDialog(request);
  }
  bool ShowDealConflict(int kind, const std::string& text) override { return ShowDealConflictDialog(kind, text); }
  bool ShowRestoreQuestion(const TCloudDialogCompany& company, const std::string& from,
                           const std::string& to) override {
    return ShowCloudSvrRestoreQuestion(company, from, to);
  }
  TBackupScope ShowBackupScope(const TCloudDialogCompany& company) override {
    return ShowCloudDataAreaSelDialog(company);
  }
  bool ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                            TPeriodDialogCallback execute, TPeriodDialogCallback year) override {
    // The callbacks were taken by value, so they are moved on; neither may be used here
    // afterwards.
    return ShowCloudDataRestoreDialog(backup, header, rows, std::move(execute), std::move(year));
  }
  bool ShowCloudHint() override { return ShowCloudHintDialog(); }
};

}  // namespace

std::shared_ptr<ICloudDialogs> MakeCloudDialogForms() { return std::make_shared<TCloudDialogForms>(); }

void UseCloudDialogForms() { SetCloudDialogs(MakeCloudDialogForms()); }

}  // namespace corvell::cloud::forms
