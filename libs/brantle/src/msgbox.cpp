/*
 * Routes information, confirmation and question boxes to an exchangeable presenter. Without a
 * presenter, or while a request from another process is being handled, no box opens: the text goes
 * to the log and the caller gets the declining answer, false or Cancel. A presenter that throws a
 * standard exception leads to the same answer, so callers cannot tell a refusal by the user from a
 * box that was not shown.
 */
#include "brantle/msgbox.h"

#include <mutex>

#include "brantle/log.h"
#include "brantle/messages.h"
#include "win/window.h"

namespace brantle {
namespace {

std::mutex gPresenterMutex;
std::shared_ptr<IMsgBoxPresenter> gPresenter;

// Hands out a shared copy, so the presenter stays alive during a call even if it is exchanged
// meanwhile. The lock is released before the box opens, and other threads are not held up by a
// waiting user.
std::shared_ptr<IMsgBoxPresenter> Presenter() {
  std::lock_guard<std::mutex> lock(gPresenterMutex);
  return gPresenter;
}

bool Present(TMsgBoxKind kind, std::string_view text, std::string_view caption) {
  auto presenter = Presenter();
  // A command of another process is answered, never held by a box waiting for a user.
  const win::DWORD sender = win::MessageSenderProcessId();
  if (!presenter || sender != 0) {
    WriteLog(std::string(kind == TMsgBoxKind::Information ? "[InfoMsgBox] " : "[ConfirmMsgBox] ") +
             (sender != 0 ? "(request of process " + std::to_string(sender) + ") " : std::string()) +
             std::string(caption) + ": " + std::string(text));
    return false;
  }
  try {
    return presenter->Show(kind, std::string(text), std::string(caption));
  } catch (const std::exception& e) {
    Error(std::string("message box failed: ") + e.what());
    return false;
  }
}

}  // namespace

std::shared_ptr<IMsgBoxPresenter> SetMsgBoxPresenter(std::shared_ptr<IMsgBoxPresenter> presenter) {
  std::lock_guard<std::mutex> lock(gPresenterMutex);
  // After the swap the parameter holds the former presenter, which goes back to the caller, who
  // can put it in place again later.
  std::swap(gPresenter, presenter);
  return presenter;
}

void InfoMsgBox(std::string_view text, std::string_view caption) {
  Present(TMsgBoxKind::Information, text, caption);
}

void InforMsg(int number, std::string_view fields, int flag) {
  // The text is built before Present decides, so the finished message also reaches the log when no
  // box is shown.
  Present(TMsgBoxKind::Information, GetMsg(number, fields, flag), kDefaultMsgCaption);
}

bool ConfirmMsgBoxC(std::string_view text, std::string_view caption) {
  return Present(TMsgBoxKind::Confirmation, text, caption);
}

TMsgAnswer QuestionMsgBoxYNC(std::string_view text, std::string_view caption, const TQuestionStyle& style) {
  auto presenter = Presenter();
  const win::DWORD sender = win::MessageSenderProcessId();
  if (!presenter || sender != 0) {
    WriteLog("[QuestionMsgBox] " +
             (sender != 0 ? "(request of process " + std::to_string(sender) + ") " : std::string()) +
             std::string(caption) + ": " + std::string(text));
    // Cancel rather than No, so an unanswered question is not taken for a decision.
    return TMsgAnswer::Cancel;
  }
  try {
    return presenter->Ask(std::string(text), std::string(caption), style);
  } catch (const std::exception& e) {
    Error(std::string("message box failed: ") + e.what());
    return TMsgAnswer::Cancel;
  }
}

bool ConfirmMsgBoxA(std::string_view text, std::string_view caption) {
  return Present(TMsgBoxKind::Confirmation, text, caption);
}

}  // namespace brantle
