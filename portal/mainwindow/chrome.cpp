/*
 * Cancels the open modal windows and posts a chosen message to the work forms that a filter lets
 * through. Both walk over live windows and log what they touch; the rules for message number and
 * filter come from the chrome namespace.
 */
#include "mainwindow/chrome.h"

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/workformtab.h"
#include "mainwindow/chromerules.h"
#include "mainwindow/formtabs.h"
#include "mainwindow/mainframe.h"
#include "win/widgets.h"
#include "win/window.h"

namespace corvell {

void CloseAllModalForms() {
  brantle::WriteLog("begin CONST_WM_USER_CLOSE_AllShowModalForm ");
  // The list is taken before anything closes, since processing events can destroy windows.
  // QPointer turns null for those, and they are skipped.
  std::vector<QPointer<QWidget>> modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w && w->isVisible() && w->isModal()) modal.emplace_back(w);
  for (const QPointer<QWidget>& w : modal) {
    if (!w) continue;
    brantle::WriteLog(std::string("Screen.Forms[i].className:") + w->metaObject()->className());
    w->hide();
    QCoreApplication::processEvents();
    // A window that is not a QDialog has no result to cancel and is only hidden.
    if (auto* dialog = qobject_cast<QDialog*>(w.data())) dialog->reject();
    QCoreApplication::processEvents();
  }
}

void NoticeCurFormMsgIn(Tfrm_MainFrame* frame, const std::string& params) {
  const std::string filter = brantle::GetFuncParamsValue(params, "FilterList");
  const std::string noNeed = brantle::GetFuncParamsValue(params, "NoNeedFilter");
  const auto msgId = chrome::NoticeMessageId(brantle::GetFuncParamsValue(params, "MsgId"));
  // Without a usable message number or tabs nothing is posted or logged.
  if (!msgId || !frame || !frame->formTabs) return;
  TWorkFormTabs& tabs = *frame->formTabs;
  for (int i = tabs.Count() - 1; i >= 0; --i) {
    const brantle::TWorkFormTab* rec = tabs.Record(i);
    if (!rec || !rec->Form) continue;
    const std::string name = rec->Name;
    char line[1024];
    std::snprintf(line, sizeof line, "workForm.className:[%s],Name:[%s],funcode:[%s]",
                  rec->Form->metaObject()->className(), rec->Form->objectName().toStdString().c_str(), name.c_str());
    brantle::WriteLog(line);
    if (!chrome::NoticeReachesTab(name, filter, noNeed)) continue;
    const win::HWND handle = win::HandleOf(rec->Form);
    std::snprintf(line, sizeof line, "Post Msg:%u,workHandle:[%lld]", *msgId, static_cast<long long>(handle));
    brantle::WriteLog(line);
    // Posting doesn't wait for the form to handle the message.
    win::PostMessage(handle, *msgId, 0, 0);
  }
}

}  // namespace corvell
