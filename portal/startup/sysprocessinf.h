#pragma once
// The start-up step list as the tax-view module "01021" hands it to the portal: its export
// "GetSysProcess" reads the installation's step file and answers an ISysProcess. The module
// implements these classes; the portal calls them. The operations stand in a fixed order
// (the module and the portal are built apart), so operations the portal does not use keep
// their places as Reserved* entries.
//
// Reference counting: a reference handed out through a result or an out argument carries
// one count for the receiver, who gives it back with Release(). Text results are UTF-8.
#include <string>
#include <string_view>

namespace corvell {

inline constexpr const char* IID_ISysProcess = "{361809C0-82A3-47DB-AE3D-757A1171BF85}";
inline constexpr const char* IID_ISysProcNodePro = "{9209074B-E150-4B6F-B49A-7A4306B6EE53}";

// The attributes of one step.
class ISysProcStepAttrs {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // 1: the step runs once per installation.
  virtual short GetRunMode() = 0;
  virtual void GetFuncCode(std::string& out) = 0;
  // The parameter string handed to the step's function.
  virtual void GetParams(std::string& out) = 0;
  virtual bool HasFunction() = 0;

 protected:
  ~ISysProcStepAttrs() = default;
};

// One step of the list.
class ISysProcNodePro {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual void Reserved1() = 0;
  virtual void GetStepName(std::string& out) = 0;
  // The stage runner runs the step only when this is 1.
  virtual short GetStageFlag() = 0;
  virtual void GetStepAttrs(ISysProcStepAttrs** out) = 0;
  virtual bool CanRun() = 0;
  virtual bool GetVisible() = 0;
  virtual void Reserved7() = 0;
  virtual void Reserved8() = 0;

 protected:
  ~ISysProcNodePro() = default;
};

// The ordered step list.
class ISysProcess {
 public:
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  // The step at index (nullptr when there is none).
  virtual void GetStep(int index, ISysProcNodePro** out) = 0;
  virtual int StepCount() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  // The index of the step with that name (and the step); below 0 when none has it.
  virtual int IndexOfStep(const std::string& name, ISysProcNodePro** out) = 0;
  virtual void Reserved6() = 0;

 protected:
  ~ISysProcess() = default;
};

}  // namespace corvell

extern "C" {
// Module "01021": the step list of the file `path` (nullptr when there is none).
using TGetSysProcessProc = void (*)(corvell::ISysProcess** out, const char* path);
}
