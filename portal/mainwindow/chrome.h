#pragma once
// Two relays of the main window to the work forms: every modal form cancelled, and a
// message posted to the chosen work forms.
#include <string>

class Tfrm_MainFrame;

namespace corvell {

// Every visible modal window of the application in order: logged by class name, hidden,
// pending events processed, a dialog rejected (cancel), pending events processed.
void CloseAllModalForms();

// "MsgId" (above 1024), "FilterList" and "NoNeedFilter" of the parameter text: the message is
// posted (both parameters 0) to the form of every work-form tab, last to first, that the
// filter lets through.
void NoticeCurFormMsgIn(Tfrm_MainFrame* frame, const std::string& params);

}  // namespace corvell
