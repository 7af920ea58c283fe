#pragma once
// WM_COPYDATA commands: a number and a zero-terminated text, to a window of this or another
// process of the user. The receiver reads the text up to its zero byte.
#include <string_view>

#include "win/window.h"

namespace brantle {

// Sends the command to the window and answers its result (0 when the window does not exist
// or did not take the message within timeoutMs; win::INFINITE waits without limit).
win::LRESULT SendCopyDataMsgStr(win::HWND target, int number, std::string_view text,
                                win::DWORD timeoutMs = win::INFINITE);

// The same command to the main window (gsMainFrameHandle, GetMainFrameHandle()).
win::LRESULT DLLSendMsgStr(int number, std::string_view text);
// As DLLSendMsgStr with a time limit; false when the main window does not exist or did not
// take the message in time, else true with its result.
bool DLLSendMsgStrEx(int number, std::string_view text, win::DWORD timeoutMs, win::LRESULT* result);

// Closes the form of the host program that started the portal. No host program hands the
// portal a form on this platform: the call is only logged.
void CloseHostHandleForm();

}  // namespace brantle
