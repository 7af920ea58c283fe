// A browser-host library for the control's tests: it makes plain host windows, answers the
// control's messages, and records every call and message (read with FakeHostLog()).
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "browser/cefhost/cefrecords.h"
#include "fake_wickview.h"
#include "win/widgets.h"

namespace {

using namespace corvell::cefhost;

// A static inside the function gives the exports and the tests the same record for as long as the
// library is loaded.
TFakeLog& Log() {
  static TFakeLog log;
  return log;
}

// The buffer is never resized, so its address stays the same and a caller can write an event and
// later read the answer through it.
std::vector<std::uint8_t>& EventData() {
  static std::vector<std::uint8_t> data(kEventDataSize, 0);
  return data;
}

}  // namespace

// C linkage keeps the names unmangled and default visibility exports them, so that a lookup by
// name finds them.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT void* FakeHostLog() { return &Log(); }

FAKE_EXPORT void CreateWebbrowser(std::uint8_t* result, win::HWND parent, const std::uint8_t* start) {
  TFakeLog& log = Log();
  ++log.creates;
  log.lastParent = parent;
  log.lastStart.assign(start, start + kStartRecordSize);
  // Returns with the result record untouched, so the caller keeps whatever it put there.
  if (!log.makeWindow) return;
  auto* window = new QWidget();
  const win::HWND hwnd = win::HandleOf(window);
  const TStartOptions options = ReadStartRecord(start);
  // The handler outlives this call, so it holds the options and the handle by value.
  win::SetWindowHandler(hwnd, [options, hwnd](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
    TFakeLog& log = Log();
    if (msg == win::WM_COPYDATA) {
      const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(l);
      log.calls.push_back("copydata " + std::to_string(data->dwData) + " " +
                          std::string(static_cast<const char*>(data->lpData)) + " " + std::to_string(data->cbData));
      return data->dwData == kCopyCookies ? 1 : 0;
    }
    log.calls.push_back("msg " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
    // Only the panel named in the start record gets the agreed answer; another handle gets 0.
    if (msg == kMsgHostServes) return static_cast<win::HWND>(w) == options.panel ? kHostServesAnswer : 0;
    if (msg == kMsgHostFree) {
      win::DestroyWindow(hwnd);
      return 0;
    }
    return win::DefWindowProc(hwnd, msg, w, l);
  });
  log.host = hwnd;
  WriteUInt32(result, kResultHostWindow, HandleField(hwnd));
  WriteUInt32(result, kResultFreeWindow, HandleField(hwnd));
  WriteUInt32(result, kResultFreeValue, 5);
}

FAKE_EXPORT void OpenUrlEx(win::HWND host, const char* url, int useIe) {
  // Without a host both handles are 0 and would compare equal, so the second test keeps the logged
  // flag at 0.
  Log().calls.push_back("OpenUrlEx " + std::to_string(host == Log().host && host != 0) + " " + url + " " +
                        std::to_string(useIe));
}

FAKE_EXPORT int ExecuteJavaScript(win::HWND, int webId, const char* script, int) {
  Log().calls.push_back("ExecuteJavaScript " + std::to_string(webId) + " " + script);
  return 7;
}

FAKE_EXPORT void* getPProcData(int index) { return index == 1 ? EventData().data() : nullptr; }
