/*
 * Plays the cloud dialogs from queues of prepared answers and keeps a record of every call. Each
 * Show method first builds a record and passes it to Record, which stores it and runs the onShow
 * hook, and only then takes its answer. A hook can therefore still queue the answer for the very
 * dialog being shown. The period dialog has no queue; its answer comes from the onCloudDataRestore
 * hook.
 */
#include "access/testing/scripteddialogs.h"

#include <utility>

namespace corvell::cloud::testing {

namespace {

// Takes the oldest answer off the queue; an empty queue gives a value-initialised T, which is
// false for bool.
template <typename T>
T Next(std::deque<T>& answers) {
  if (answers.empty()) return T{};
  T answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

void TScriptedCloudDialogs::AnswerRegister(TRegisterAnswer answer, std::string mobile, std::string account,
                                           std::string password, bool remember) {
  registerAnswers.push_back({answer, std::move(mobile), std::move(account), std::move(password), remember});
}

void TScriptedCloudDialogs::AnswerPassword(bool ok, std::string account, std::string password, bool remember,
                                           std::string mobile) {
  // The braces fill the result by position: the mobile number goes before the remember flag,
  // unlike in the parameter list.
  passwordAnswers.push_back({ok, std::move(account), std::move(password), std::move(mobile), remember});
}

void TScriptedCloudDialogs::AnswerDealConflict(bool continueChosen) { dealConflictAnswers.push_back(continueChosen); }

// Returns copies in call order, which stay usable after ClearCalls.
std::vector<TDialogCall> TScriptedCloudDialogs::CallsOf(TDialogKind kind) const {
  std::vector<TDialogCall> out;
  for (const auto& c : calls_)
    if (c.kind == kind) out.push_back(c);
  return out;
}

void TScriptedCloudDialogs::Record(TDialogCall call) {
  // Stored before the hook runs, so Calls() already includes this dialog when onShow looks.
  calls_.push_back(std::move(call));
  if (onShow) onShow(calls_.back());
}

TRegisterDialogResult TScriptedCloudDialogs::ShowRegisterDialog(const TRegisterDialogRequest& request) {
  Record({TDialogKind::Register, request.mode, request.company, false, {}});
  return Next(registerAnswers);
}

TPasswordDialogResult TScriptedCloudDialogs::ShowPasswordDialog(const TPasswordDialogRequest& request) {
  // Must come before Record, so that onShow can use this request's callbacks.
  lastPasswordRequest = request;
  Record({TDialogKind::Password, request.mode, request.company, request.useRemembered, request.hint});
  return Next(passwordAnswers);
}

bool TScriptedCloudDialogs::ShowDealConflict(int kind, const std::string& text) {
  // The conflict kind is kept in the record's mode field, and the company stays at its default.
  Record({TDialogKind::DealConflict, kind, {}, false, text});
  return dealConflictAnswers.empty() ? false : Next(dealConflictAnswers);
}

bool TScriptedCloudDialogs::ShowRestoreQuestion(const TCloudDialogCompany& company, const std::string& from,
                                                const std::string& to) {
  TDialogCall call{TDialogKind::RestoreQuestion, 2, company, false, {}};
  call.from = from;
  call.to = to;
  Record(std::move(call));
  return restoreQuestionAnswers.empty() ? false : Next(restoreQuestionAnswers);
}

TBackupScope TScriptedCloudDialogs::ShowBackupScope(const TCloudDialogCompany& company) {
  Record({TDialogKind::BackupScope, 0, company, false, {}});
  // Names None for the empty queue instead of relying on the enum's zero value.
  return backupScopeAnswers.empty() ? TBackupScope::None : Next(backupScopeAnswers);
}

bool TScriptedCloudDialogs::ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                                                 TPeriodDialogCallback execute, TPeriodDialogCallback year) {
  TDialogCall call{TDialogKind::CloudDataRestore, backup ? 1 : 0, {}, false, header};
  call.backup = backup;
  call.rows = rows;
  Record(std::move(call));
  // The callbacks are not recorded; they reach the test only through this hook, which decides
  // whether and when to call them.
  return onCloudDataRestore ? onCloudDataRestore(backup, header, rows, execute, year) : false;
}

bool TScriptedCloudDialogs::ShowCloudHint() {
  Record({TDialogKind::CloudHint, 0, {}, false, {}});
  return cloudHintAnswers.empty() ? false : Next(cloudHintAnswers);
}

}  // namespace corvell::cloud::testing
