// The other process of the cross-process tests. Commands (arguments):
//   mutex <name>                    create and own the mutex, report, wait for the end of input
//   event-set <name>                open the event and set it
//   window <class> <caption>        register a window, report its handle, serve messages
//   window-exit <class>             the same, but WM_CLOSE ends the process at once (code 3)
//   copydata <hwnd> <number> <text> send WM_COPYDATA to a window and report the answer
//   stream <name> <text>            write the text into a shared block, report "existed"
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "win/kernel.h"
#include "win/sharememstream.h"
#include "win/window.h"

namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

void WaitForEndOfInput() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  if (cmd == "mutex" && argc == 3) {
    win::HANDLE h = win::CreateMutex(nullptr, true, argv[2]);
    Say(std::string(h ? "created " : "failed ") + std::to_string(win::GetLastError()));
    WaitForEndOfInput();
    win::CloseHandle(h);
    return 0;
  }
  if (cmd == "event-set" && argc == 3) {
    win::HANDLE h = win::OpenEvent(win::EVENT_MODIFY_STATE, false, argv[2]);
    const bool ok = h && win::SetEvent(h);
    Say(ok ? "set" : "failed " + std::to_string(win::GetLastError()));
    win::CloseHandle(h);
    return ok ? 0 : 1;
  }
  if (cmd == "window" && argc == 4) {
    QCoreApplication app(argc, argv);
    const win::HWND h = win::CreateWindowHandle(
        argv[2], argv[3], [&app](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
          if (msg == win::WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
            const std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
            Say("copydata " + std::to_string(cds->dwData) + " " + text);
            return 77;
          }
          if (msg == win::WM_CLOSE) {
            Say("close");
            app.quit();
          }
          return 0;
        });
    Say("hwnd " + std::to_string(h));
    return app.exec();
  }
  if (cmd == "window-exit" && argc == 3) {
    QCoreApplication app(argc, argv);
    const win::HWND h = win::CreateWindowHandle(argv[2], "exit", [](win::HWND, win::UINT msg, win::WPARAM,
                                                                    win::LPARAM) -> win::LRESULT {
      if (msg == win::WM_CLOSE) _exit(3);
      return 0;
    });
    Say("hwnd " + std::to_string(h));
    return app.exec();
  }
  if (cmd == "copydata" && argc == 5) {
    const win::HWND target = std::strtoull(argv[2], nullptr, 10);
    std::string text = argv[4];
    win::COPYDATASTRUCT cds;
    cds.dwData = std::strtoul(argv[3], nullptr, 10);
    cds.cbData = static_cast<win::DWORD>(text.size());
    cds.lpData = text.data();
    const win::LRESULT r = win::SendMessage(target, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&cds));
    Say("answer " + std::to_string(r));
    return 0;
  }
  if (cmd == "stream" && argc == 4) {
    win::TShareMemStream s(argv[2], 10240, 0, win::FILE_MAP_WRITE);
    std::string old;
    s.ReadText(old);
    s.Seek(0, win::TSeekOrigin::soBeginning);
    s.WriteText(argv[3]);
    Say(std::string("existed ") + (s.Existed() ? "1" : "0") + " old " + old);
    WaitForEndOfInput();
    return 0;
  }
  return 2;
}
