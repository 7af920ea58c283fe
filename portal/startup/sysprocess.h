#pragma once
// The installation's own start-up steps: the tax-view module reads the step file
// "SysInitPrcoess.app" of the micro portal and answers an ordered step list; the marker
// steps "ZevoLogin", "ZevoGuide", "ZevoCommanySwitch", "ZevoAuthUpdate" and "ZevoMainForm"
// split it into six stages, and start-up runs one stage at a time. A step executes one
// function code; its answer "returncode=1" stops start-up. Steps run once per installation
// are remembered in "Startup/appexc.ini" below the program folder (section = step name,
// "excTag" = "1", "excTime" = the time of that run). Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvell {

class ISysProcess;

// Where the step list comes from: the tax-view binder of the container (the program
// installs it, start-up cannot reach the container). The answer carries one reference for
// the caller; nullptr when there is no list. Without a source there is no list.
using TSysProcessSource = std::function<ISysProcess*(std::string_view fileName)>;
void SetSysProcessSource(TSysProcessSource source);

// Runs a step's function code with its parameter text (in and out); 0 on success. The
// default is the function controller's ExecuteFuncEx with an empty application code.
using TStepFuncExecutor = std::function<int(std::string_view funcCode, std::string& params)>;

// The parameter text a step function receives at most (its buffer holds 1,024 bytes).
inline constexpr std::size_t kStepParamsBufferSize = 1024;

class TSysProcessMgr {
 public:
  // Reads the step list of the micro portal's folder + "SysInitPrcoess.app" through the
  // source; `executor` empty: the function controller.
  explicit TSysProcessMgr(TStepFuncExecutor executor = {});
  ~TSysProcessMgr();
  TSysProcessMgr(const TSysProcessMgr&) = delete;
  TSysProcessMgr& operator=(const TSysProcessMgr&) = delete;

  // Runs the steps of stage 0..5 in order and stops at the first that answers 1.
  // -1: nothing ran or the last step gave no decision; 0: the last step answered "0";
  // 1: a step answered "1" (start-up stops).
  int ExcProcCustomPoint(std::uint8_t stage);

  const std::string& FileName() const { return fileName_; }
  // The list is set and holds at least one step.
  bool Enabled() const { return enabled_; }

 private:
  int StepIndex(const char* name);
  int RunStep(int index, bool stageFilter);

  std::string fileName_;
  ISysProcess* steps_ = nullptr;
  bool enabled_ = false;
  TStepFuncExecutor executor_;
};

// The one instance, created on first use. FreeSysProcessMgr gives the step list back (call
// it while the tax-view module is still loaded); the next use creates a new instance.
TSysProcessMgr& GetSysProcessMgr();
void FreeSysProcessMgr();

// "Startup/appexc.ini" below the program (installation) folder.
std::string RunOnceRecordFile();

}  // namespace corvell
