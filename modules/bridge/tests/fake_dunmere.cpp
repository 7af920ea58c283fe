// A stand-in for the view module: InternalViewCenter makes a plain window for the code
// "01-01-01-00" and "01-03-01-01" and records the last call.
#include <QWidget>

#include <cstdint>
#include <string>

#include "win/widgets.h"

namespace {
std::string g_lastCall;
}

extern "C" __attribute__((visibility("default"))) std::intptr_t InternalViewCenter(std::int32_t, const char* code,
                                                                                    const char* params) {
  g_lastCall = std::string(code ? code : "") + "|" + (params ? params : "");
  const std::string c(code ? code : "");
  if (c != "01-01-01-00" && c != "01-03-01-01") return -1;
  auto* view = new QWidget;
  return static_cast<std::intptr_t>(win::HandleOf(view));
}

extern "C" __attribute__((visibility("default"))) const char* FakeLastCall() { return g_lastCall.c_str(); }
