// A small portal stand-in for the single-instance tests: it runs the single-instance check
// with its own arguments as the portal's command line, and when the start goes on it holds
// the mutex, shows a "Tfrm_MainFrame" window when asked, writes its entry of the shared
// block and serves messages until its input closes. Every event is one line on its output.
//
// Settings (environment): SI_INSTALL installation folder; SI_WINDOW "1" for a main window;
// SI_CONFIRM "1"/"0" the answer to a question; SI_USER, SI_PWD, SI_NSRSBH the entry's
// operator values; SI_INNERVER the inner version; SI_WRITE_NAMES "<prefix>:<count>" only
// sets that many names in the entry, once the file SI_GO exists, and ends.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "startup/cmdline.h"
#include "startup/sharemem.h"
#include "startup/singleinstance.h"
#include "win/paths.h"
#include "win/window.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Out(const std::string& line) {
  std::string l = line;
  for (char& c : l)
    if (c == '\n') c = ' ';
  l += '\n';
  [[maybe_unused]] ssize_t n = write(1, l.data(), l.size());
}

// True once the input has closed.
bool InputClosed(int waitMs) {
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  char buf[64];
  return read(0, buf, sizeof buf) <= 0;
}

int WriteNames(const std::string& what) {
  const size_t colon = what.find(':');
  const std::string prefix = what.substr(0, colon);
  const int count = std::atoi(what.substr(colon + 1).c_str());
  const std::string go = Env("SI_GO");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!go.empty() && !win::FileExists(go) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  corvell::TZevoShareMemory& shm = corvell::GetZevoShareMemory();
  for (int i = 0; i < count; ++i) shm.SetZevoShareMapParam(prefix + std::to_string(i), std::to_string(i));
  corvell::FreeZevoShareMemory();
  Out("written");
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  corvell::SetCommandLine(std::vector<std::string>(argv, argv + argc));
  win::SetInstallDir(Env("SI_INSTALL"));
  corvell::LoadCmdParamsToDataVO("");
  brantle::SetFrameAppCode(corvell::GetCmdLineParam("FrameCode"));
  if (!Env("SI_WRITE_NAMES").empty()) return WriteNames(Env("SI_WRITE_NAMES"));

  corvell::SetCurLoginRecordProvider([] {
    return corvell::TCurLoginRecord{Env("SI_USER"), Env("SI_PWD"), Env("SI_NSRSBH")};
  });
  corvell::TSingleInstanceEnv env = corvell::DefaultSingleInstanceEnv();
  env.confirm = [](const std::string& q) {
    Out("question " + q);
    return Env("SI_CONFIRM") == "1";
  };
  env.closeHostHandleForm = [] { Out("close host form"); };
  env.log = [](const std::string& text) { Out("log " + text); };

  const bool stop = corvell::CheckAppIsRun(corvell::GetAppInitFrame(), std::atoi(Env("SI_INNERVER").c_str()),
                                           brantle::GetFrameAppCode(), env);
  Out(std::string("checked ") + (stop ? "stop" : "go"));
  if (stop) {
    corvell::FinallyApp();
    corvell::FreeZevoShareMemory();
    return 1;
  }

  bool closed = false;
  win::HWND form = 0;
  if (Env("SI_WINDOW") == "1") {
    form = win::CreateWindowHandle("Tfrm_MainFrame", "probe", [&closed](win::HWND, win::UINT msg, win::WPARAM,
                                                                       win::LPARAM lp) -> win::LRESULT {
      if (msg == win::WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
        std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
        if (const size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
        Out("copydata " + std::to_string(cds->dwData) + " " + text);
        return 1;
      }
      if (msg == win::WM_CLOSE) {
        Out("close");
        closed = true;
        return 0;
      }
      return 0;
    });
    win::WindowHooks hooks;
    hooks.activate = [] { Out("activate"); };
    win::SetWindowHooks(form, hooks);
    brantle::SetMainFrameHandle(form);
  }
  corvell::TZevoShareMemory& shm = corvell::GetZevoShareMemory();
  if (form != 0) {
    shm.SetMainAppHandle();
    shm.SetMainFormHandle(form);
  }
  shm.WriteCurMapParam();
  Out("ready");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    win::DispatchSentMessages();
    if (InputClosed(5)) break;
  }
  if (form != 0) win::DestroyWindow(form);
  corvell::ReleaseInstanceMutex();
  corvell::FreeZevoShareMemory();
  Out("end");
  return 0;
}
