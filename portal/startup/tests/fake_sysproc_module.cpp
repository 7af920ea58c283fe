// A stand-in for the tax-view module's step list. "GetSysProcess" records the path it is
// given and reads the step file there: one step a line,
//   name|stageFlag|runMode|funcCode|params|canRun|visible|hasFunction
// (flags "1" for true; missing fields read as 0/""). A missing or empty file gives no list.
// "FakeLiveObjects" answers how many of its objects are still referenced. "StepFunc" is a
// window function for the function controller: it records its parameters, answers
// control.txt's "StepFunc.reply" and returns false when "StepFunc.result" is "0".
#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/moduleabi.h"
#include "fake_control.h"
#include "startup/sysprocessinf.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> gLive{0};

// Reference counting shared by the three classes.
template <typename I>
class TCounted : public I {
 public:
  TCounted() { ++gLive; }
  virtual ~TCounted() { --gLive; }
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return -1;
  }
  int AddRef() override { return ++refs_; }
  int Release() override {
    const int n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  int refs_ = 1;
};

template <typename T>
void HandOut(T* p, T** out) {
  if (p) p->AddRef();
  *out = p;
}

struct TStepData {
  std::string name, funcCode, params;
  short stageFlag = 0, runMode = 0;
  bool canRun = false, visible = false, hasFunction = false;
};

class TAttrs : public TCounted<corvell::ISysProcStepAttrs> {
 public:
  explicit TAttrs(const TStepData& d) : d_(d) {}
  short GetRunMode() override { return d_.runMode; }
  void GetFuncCode(std::string& out) override { out = d_.funcCode; }
  void GetParams(std::string& out) override { out = d_.params; }
  bool HasFunction() override { return d_.hasFunction; }

 private:
  TStepData d_;
};

class TStep : public TCounted<corvell::ISysProcNodePro> {
 public:
  explicit TStep(const TStepData& d) : d_(d) {}
  void Reserved1() override {}
  void GetStepName(std::string& out) override { out = d_.name; }
  short GetStageFlag() override { return d_.stageFlag; }
  void GetStepAttrs(corvell::ISysProcStepAttrs** out) override { *out = new TAttrs(d_); }
  bool CanRun() override { return d_.canRun; }
  bool GetVisible() override { return d_.visible; }
  void Reserved7() override {}
  void Reserved8() override {}

 private:
  TStepData d_;
};

class TList : public TCounted<corvell::ISysProcess> {
 public:
  ~TList() override {
    for (TStep* s : steps_) s->Release();
  }
  void Add(TStep* s) { steps_.push_back(s); }
  void GetStep(int index, corvell::ISysProcNodePro** out) override {
    HandOut<corvell::ISysProcNodePro>(index >= 0 && index < StepCount() ? steps_[index] : nullptr, out);
  }
  int StepCount() override { return static_cast<int>(steps_.size()); }
  void Reserved3() override {}
  void Reserved4() override {}
  int IndexOfStep(const std::string& name, corvell::ISysProcNodePro** out) override {
    for (int i = 0; i < StepCount(); ++i) {
      std::string n;
      steps_[i]->GetStepName(n);
      if (n == name) {
        HandOut<corvell::ISysProcNodePro>(steps_[i], out);
        return i;
      }
    }
    *out = nullptr;
    return -1;
  }
  void Reserved6() override {}

 private:
  std::vector<TStep*> steps_;
};

TStepData Parse(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string item;
  while (std::getline(ss, item, '|')) f.push_back(item);
  f.resize(8);
  TStepData d;
  d.name = f[0];
  d.stageFlag = static_cast<short>(f[1].empty() ? 0 : std::stoi(f[1]));
  d.runMode = static_cast<short>(f[2].empty() ? 0 : std::stoi(f[2]));
  d.funcCode = f[3];
  d.params = f[4];
  d.canRun = f[5] == "1";
  d.visible = f[6] == "1";
  d.hasFunction = f[7] == "1";
  return d;
}

}  // namespace

FAKE_EXPORT void GetSysProcess(corvell::ISysProcess** out, const char* path) {
  fake::Record(std::string("01021|GetSysProcess|") + path);
  *out = nullptr;
  std::ifstream in(path);
  if (!in) return;
  auto* list = new TList();
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) list->Add(new TStep(Parse(line)));
  *out = list;
}

FAKE_EXPORT int FakeLiveObjects() { return gLive.load(); }

FAKE_EXPORT bool StepFunc(std::intptr_t, win::HWND, char** params) {
  fake::Record("01021|StepFunc|" + std::string(*params));
  brantle::PutModuleText(params, fake::Control("StepFunc.reply"));
  return fake::Control("StepFunc.result") != "0";
}
