#pragma once
// A scripted stand-in for the cloud workflow's dialogs in tests: every call is recorded in
// order, and each dialog answers the next scripted answer of its kind (when none is left:
// closed, cancelled, no). A hook may look at (or change) the world while a dialog "is shown".
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "access/clouddialogs.h"

namespace corvell::cloud::testing {

enum class TDialogKind { Register, Password, DealConflict, RestoreQuestion, BackupScope, CloudDataRestore, CloudHint };

struct TDialogCall {
  TDialogKind kind = TDialogKind::Register;
  int mode = 0;  // registration or password mode, conflict kind
  TCloudDialogCompany company;
  bool useRemembered = false;  // password dialog
  std::string text;            // conflict dialog; password dialog: the hint; period dialog: the header
  std::string from, to;        // restore question
  bool backup = false;         // period dialog
  TRestoreInfoList rows;       // period dialog: the rows it was given
};

class TScriptedCloudDialogs : public ICloudDialogs {
 public:
  // ---- the script
  std::deque<TRegisterDialogResult> registerAnswers;
  std::deque<TPasswordDialogResult> passwordAnswers;
  std::deque<bool> dealConflictAnswers;
  std::deque<bool> restoreQuestionAnswers;
  std::deque<TBackupScope> backupScopeAnswers;
  std::deque<bool> cloudHintAnswers;
  // The period dialog "is shown": called with the call's values and both callbacks; its
  // answer is the dialog's (without it: false, nothing called).
  std::function<bool(bool backup, const std::string& header, const TRestoreInfoList& rows,
                     const TPeriodDialogCallback& execute, const TPeriodDialogCallback& year)>
      onCloudDataRestore;
  // Called with each call's record before it is answered.
  std::function<void(const TDialogCall&)> onShow;
  // The password dialog's last request (with its callbacks), set before onShow runs.
  TPasswordDialogRequest lastPasswordRequest;

  // Shorthands for the script.
  void AnswerRegister(TRegisterAnswer answer, std::string mobile = {}, std::string account = {},
                      std::string password = {}, bool remember = false);
  void AnswerPassword(bool ok, std::string account = {}, std::string password = {}, bool remember = false,
                      std::string mobile = {});
  void AnswerDealConflict(bool continueChosen);

  // ---- what was shown
  const std::vector<TDialogCall>& Calls() const { return calls_; }
  std::vector<TDialogCall> CallsOf(TDialogKind kind) const;
  void ClearCalls() { calls_.clear(); }

  TRegisterDialogResult ShowRegisterDialog(const TRegisterDialogRequest& request) override;
  TPasswordDialogResult ShowPasswordDialog(const TPasswordDialogRequest& request) override;
  bool ShowDealConflict(int kind, const std::string& text) override;
  bool ShowRestoreQuestion(const TCloudDialogCompany& company, const std::string& from,
                           const std::string& to) override;
  TBackupScope ShowBackupScope(const TCloudDialogCompany& company) override;
  bool ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                            TPeriodDialogCallback execute, TPeriodDialogCallback year) override;
  bool ShowCloudHint() override;

 private:
  void Record(TDialogCall call);
  std::vector<TDialogCall> calls_;
};

}  // namespace corvell::cloud::testing
