#pragma once
// The cloud workflow's dialogs as forms: each Show... function creates its form with the main
// form as owner, shows it modally and frees it. UseCloudDialogForms installs them as the
// workflow's ICloudDialogs (access/clouddialogs.h); the program calls it once after its
// application object is made. Tests may call the functions directly or keep their fakes.
#include <memory>
#include <string>

#include "access/clouddialogs.h"

namespace corvell::cloud::forms {

// The registration dialog TfrmCloudSvrConfig in its modes 0 and 1.
TRegisterDialogResult ShowCloudSvrConfigDialog(const TRegisterDialogRequest& request);
// The same dialog in its restore mode (2) with the range From..To; true for "开始恢复".
bool ShowCloudSvrRestoreQuestion(const TCloudDialogCompany& company, const std::string& from,
                                 const std::string& to);
// The password dialog TfrmValidateCloud in the request's mode.
TPasswordDialogResult ShowValidateCloudDialog(const TPasswordDialogRequest& request);
// The period dialog Tfrm_CloudDataRestore.
bool ShowCloudDataRestoreDialog(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                TPeriodDialogCallback execute, TPeriodDialogCallback year);
// The conflict and retry dialog Tfrm_DealConflict.
bool ShowDealConflictDialog(int kind, const std::string& text);
// The hint TfrmCloudHintForm: true for "去开通".
bool ShowCloudHintDialog();
// The first backup's scope dialog Tf_CloudDataAreaSel.
TBackupScope ShowCloudDataAreaSelDialog(const TCloudDialogCompany& company);

// The forms as one ICloudDialogs.
std::shared_ptr<ICloudDialogs> MakeCloudDialogForms();
// SetCloudDialogs(MakeCloudDialogForms()).
void UseCloudDialogForms();

}  // namespace corvell::cloud::forms
