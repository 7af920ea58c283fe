/*
 * Sends numbered texts to a window as WM_COPYDATA messages, to a given window or to the main
 * frame. Both routes end in Send, which waits for the answer without limit or up to a timeout.
 */
#include "brantle/copydata.h"

#include <string>

#include "brantle/frame.h"
#include "brantle/log.h"

namespace brantle {
namespace {

bool Send(win::HWND target, int number, std::string_view text, win::DWORD timeoutMs,
          win::LRESULT* result) {
  // The copy gives a writable, zero-terminated buffer that outlives the synchronous call; "abc" is
  // sent with cbData 4.
  std::string buffer(text);
  win::COPYDATASTRUCT cds;
  cds.dwData = static_cast<std::uintptr_t>(static_cast<unsigned>(number));
  cds.cbData = static_cast<win::DWORD>(buffer.size() + 1);  // with the zero byte
  cds.lpData = buffer.data();
  const auto lp = reinterpret_cast<win::LPARAM>(&cds);
  if (timeoutMs == win::INFINITE) {
    *result = win::SendMessage(target, win::WM_COPYDATA, 0, lp);
    return true;
  }
  return win::SendMessageTimeout(target, win::WM_COPYDATA, 0, lp, timeoutMs, result);
}

}  // namespace

win::LRESULT SendCopyDataMsgStr(win::HWND target, int number, std::string_view text,
                                win::DWORD timeoutMs) {
  win::LRESULT result = 0;
  if (target == 0) return 0;
  // A timeout and a missing window both give 0, just like a receiver that answers 0;
  // DLLSendMsgStrEx tells these apart through its bool.
  if (!Send(target, number, text, timeoutMs, &result)) return 0;
  return result;
}

win::LRESULT DLLSendMsgStr(int number, std::string_view text) {
  return SendCopyDataMsgStr(GetMainFrameHandle(), number, text, win::INFINITE);
}

bool DLLSendMsgStrEx(int number, std::string_view text, win::DWORD timeoutMs, win::LRESULT* result) {
  win::LRESULT r = 0;
  const win::HWND target = GetMainFrameHandle();
  const bool ok = target != 0 && win::IsWindow(target) && Send(target, number, text, timeoutMs, &r);
  if (result) *result = ok ? r : 0;
  return ok;
}

void CloseHostHandleForm() { WriteDebugLog("CloseHostHandleForm: no host form on this platform"); }

}  // namespace brantle
