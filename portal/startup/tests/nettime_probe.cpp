// Runs the server-time callback in a process of its own, as the portal does: the program
// folder holds the fake company-manager library; message boxes are written to the output.
// NT_INSTALL installation folder; NT_SUBAPP a sub-application code to install; NT_DAYS the
// days the server's time lies before the local time.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "startup/nettime.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Out(std::string line) {
  for (char& c : line)
    if (c == '\n') c = '|';
  line += '\n';
  [[maybe_unused]] ssize_t n = write(1, line.data(), line.size());
}

class TPrinter : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind, const std::string& text, const std::string&) override {
    Out("box " + text);
    return true;
  }
};

}  // namespace

int main() {
  if (!Env("NT_INSTALL").empty()) win::SetInstallDir(Env("NT_INSTALL"));
  brantle::SetMsgBoxPresenter(std::make_shared<TPrinter>());
  const std::string code = Env("NT_SUBAPP");
  if (!code.empty()) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.push_back(std::move(rec));
    t.gsSubInfoIndexs.push_back(code);
  }
  const int days = std::atoi(Env("NT_DAYS").c_str());
  corvell::SaveServerTime("http://127.0.0.1/time", win::Now() - days);
  Out("returned");
  return 0;
}
