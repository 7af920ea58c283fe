// A base-application module library for the component manager's tests. Built once per
// module code; it reads its answers from "<library stem>.ctl" beside itself and appends
// every call to "<library stem>.calls" there.
//
// Control file: one line per answer, "<export>\t<answer>\t<text>". The n-th call of an
// export takes its n-th line (the last line repeats). <answer> is "true", "false", "throw"
// or a number (the integer answer of "SyncHZPersonAccount"); <text> is appended to the
// buffer's input ("ResultMsgStr=...;" for a failure). An export without a line answers
// true and leaves the buffer as it is.
#include <dlfcn.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brantle/moduleabi.h"
#include "win/window.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string SelfStem() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&SelfStem), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

struct TAnswer {
  std::string kind = "true";
  std::string text;
};

int CallsSoFar(const std::string& name) {
  std::ifstream in(SelfStem() + ".calls");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + "\t") == 0) ++n;
  return n;
}

void Record(const std::string& name, const std::string& input) {
  std::ofstream(SelfStem() + ".calls", std::ios::app) << name << '\t' << input << '\n';
}

// Records the call and answers it from the control file.
TAnswer Answer(const std::string& name, const std::string& input) {
  const int index = CallsSoFar(name);
  Record(name, input);
  std::vector<TAnswer> lines;
  std::ifstream in(SelfStem() + ".ctl");
  for (std::string line; std::getline(in, line);) {
    const auto t1 = line.find('\t');
    if (t1 == std::string::npos || line.substr(0, t1) != name) continue;
    const auto t2 = line.find('\t', t1 + 1);
    TAnswer a;
    a.kind = line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
    if (t2 != std::string::npos) a.text = line.substr(t2 + 1);
    lines.push_back(a);
  }
  if (lines.empty()) return {};
  const TAnswer a = lines[std::min<std::size_t>(index, lines.size() - 1)];
  if (a.kind == "throw") throw std::runtime_error("fake module failure in " + name);
  return a;
}

bool BufferCall(const char* name, char** buffer) {
  const std::string input = buffer && *buffer ? *buffer : "";
  const TAnswer a = Answer(name, input);
  if (!a.text.empty()) brantle::PutModuleText(buffer, input + a.text);
  return a.kind != "false";
}

}  // namespace

#define FAKE_BUFFER_EXPORT(name) \
  FAKE_EXPORT bool name(std::intptr_t, char** buffer) { return BufferCall(#name, buffer); }

FAKE_BUFFER_EXPORT(InitSubModelParameter)
FAKE_BUFFER_EXPORT(ReInitAppNetConfig)
FAKE_BUFFER_EXPORT(UpdateZevoData)
FAKE_BUFFER_EXPORT(LoadLoginForm)
FAKE_BUFFER_EXPORT(InitGlobalUserInfo)
FAKE_BUFFER_EXPORT(LoadSelectCompanyForm)
FAKE_BUFFER_EXPORT(LoadAdvSwitchCompanyForm)
FAKE_BUFFER_EXPORT(InitGlobalCompanyInfo)
FAKE_BUFFER_EXPORT(FilterCompanyAuthrz)
FAKE_BUFFER_EXPORT(FilterUserAuthrz)
FAKE_BUFFER_EXPORT(LoadInitProc)
FAKE_BUFFER_EXPORT(GatherCustomJSNoUsedFuncodes)
FAKE_BUFFER_EXPORT(CheckUpgradeOnLogin)
FAKE_BUFFER_EXPORT(DBSavRestoreDefaultSetting)
FAKE_BUFFER_EXPORT(FreeDLLProc)

FAKE_EXPORT int SyncHZPersonAccount(std::intptr_t, char** buffer) {
  const TAnswer a = Answer("SyncHZPersonAccount", buffer && *buffer ? *buffer : "");
  if (!a.text.empty()) brantle::PutModuleText(buffer, a.text);
  try {
    return std::stoi(a.kind);
  } catch (...) {
    return 0;
  }
}

FAKE_EXPORT bool ImportBulletinMeaage(std::intptr_t, win::HWND window, char** buffer) {
  Record("BulletinWindow", std::to_string(window));
  return BufferCall("ImportBulletinMeaage", buffer);
}

FAKE_EXPORT bool PopupBulletin(std::intptr_t, win::HWND window, char** buffer) {
  Record("BulletinWindow", std::to_string(window));
  return BufferCall("PopupBulletin", buffer);
}

// The company check of the portal-modules library: the four texts are recorded as
// "qyid|qysbh|qymc|params"; params gets the answer's text appended.
FAKE_EXPORT bool LoadCheckCompanyOnLoginEx(char* qyid, char* qysbh, char* qymc, char* params) {
  const std::string in = std::string(qyid) + "|" + qysbh + "|" + qymc + "|" + params;
  const TAnswer a = Answer("LoadCheckCompanyOnLoginEx", in);
  if (!a.text.empty()) {
    char* p = params;
    brantle::PutModuleText(&p, std::string(params) + a.text);
  }
  return a.kind != "false";
}
