// The message-pumping wait.
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

#include "baseservice/commonutils.h"
#include "win/values.h"
#include "win/window.h"

namespace baseservice {
void TCommonUtils::ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  win::DispatchSentMessages();
}

void TCommonUtils::Delay(uint32_t milliseconds) {
  ProcessMessages();
  const uint32_t first = win::GetTickCount();
  for (;;) {
    const uint32_t now = win::GetTickCount();
    if (now < first || now - first >= milliseconds) break;
    ProcessMessages();
    // Give the processor back between rounds; a message waits at most this long.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace baseservice
