// The browser-host library's exports: host windows made in the caller's process, addresses,
// scripts, and the event data the panels read.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdint>
#include <vector>

#include "browser/cefhost/cefrecords.h"
#include "win/widgets.h"
#include "wickhostwindow.h"

namespace wickview {
// The definition is in wickhostwindow.cpp and no header declares it, so the two signatures have to
// be kept equal by hand.
std::vector<std::uint8_t>& EventData();
}

namespace {

using namespace corvell::cefhost;

// qobject_cast gives nullptr for a widget of another class, so the exports test the result before
// using it.
wickview::TWickHostWindow* HostOf(win::HWND host) {
  return qobject_cast<wickview::TWickHostWindow*>(win::WidgetOf(host));
}

}  // namespace

#define WICKVIEW_EXPORT extern "C" __attribute__((visibility("default")))

// With a null record, no application or an exception, result may stay unwritten, so the caller
// should preset it. The window lives on after the call until it is told to go, for example with
// kMsgHostFree.
WICKVIEW_EXPORT void CreateWebbrowser(std::uint8_t* result, win::HWND parent, const std::uint8_t* start) {
  try {
    if (!result || !start || !qApp) return;
    TStartOptions options = ReadStartRecord(start);
    // A parent that is given takes precedence over the panel in the start record.
    if (parent) options.panel = parent;
    auto* window = new wickview::TWickHostWindow(options);
    const std::uint32_t field = HandleField(window->Handle());
    WriteUInt32(result, kResultHostWindow, field);
    WriteUInt32(result, kResultFreeWindow, field);
    WriteUInt32(result, kResultFreeValue, 0);
  } catch (...) {
  }
}

WICKVIEW_EXPORT void OpenUrlEx(win::HWND host, const char* url, int) {
  try {
    if (auto* window = HostOf(host); window && url) window->OpenUrl(QUrl(QString::fromUtf8(url)));
  } catch (...) {
  }
}

WICKVIEW_EXPORT int ExecuteJavaScript(win::HWND host, int webId, const char* script, int) {
  try {
    auto* window = HostOf(host);
    return window && script ? window->RunScript(webId, script) : 0;
  } catch (...) {
    return 0;
  }
}

WICKVIEW_EXPORT void* getPProcData(int index) {
  try {
    // The library keeps ownership of the buffer: callers read and write it in place and must not
    // free it.
    return index == 1 ? wickview::EventData().data() : nullptr;
  } catch (...) {
    return nullptr;
  }
}
