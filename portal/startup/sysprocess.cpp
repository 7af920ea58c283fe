/*
 * Runs the installation's own start-up steps, one stage per call. The manager obtains the step
 * list from the installed source when it is constructed, so the source must be set before the
 * first GetSysProcessMgr. ExcProcCustomPoint turns a stage into an index range between two marker
 * steps, and RunStep checks each step, executes its function code and reads the decision from the
 * returned parameters. Run-once steps share the record functions of startupconfig.h.
 */
#include "startup/sysprocess.h"

#include "startup/startupconfig.h"

#include <memory>
#include <utility>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "startup/sysprocessinf.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/values.h"

namespace corvell {
namespace {

TSysProcessSource& Source() {
  static TSysProcessSource source;
  return source;
}

// Gives back the reference it holds.
template <typename T>
struct TRef {
  T* p = nullptr;
  TRef() = default;
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  ~TRef() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// The marker steps that close stages 0..4 (stage n runs between marker n-1 and marker n).
constexpr const char* kMarkers[] = {"ZevoLogin", "ZevoGuide", "ZevoCommanySwitch", "ZevoAuthUpdate",
                                    "ZevoMainForm"};
constexpr int kStageCount = 6;

std::unique_ptr<TSysProcessMgr>& Instance() {
  static auto* instance = new std::unique_ptr<TSysProcessMgr>();  // outlives the modules' unloading
  return *instance;
}

}  // namespace

void SetSysProcessSource(TSysProcessSource source) { Source() = std::move(source); }

std::string RunOnceRecordFile() { return RunOnceRecordOf(win::InstallDir()); }

TSysProcessMgr::TSysProcessMgr(TStepFuncExecutor executor) : executor_(std::move(executor)) {
  if (!executor_) {
    executor_ = [](std::string_view funcCode, std::string& params) {
      return brantle::ExecuteFuncEx("", funcCode, params);
    };
  }
  // Without a micro portal there is no step file to ask for.
  const brantle::TSubAppInfo* micro = brantle::GetMicroPortalInfo();
  if (!micro) return;
  fileName_ = brantle::GetSubAppPath(micro->SubAppCode.str()) + "SysInitPrcoess.app";
  if (Source()) steps_ = Source()(fileName_);
  enabled_ = steps_ && steps_->StepCount() > 0;
}

TSysProcessMgr::~TSysProcessMgr() {
  // Gives back the single reference that came with the list from the source.
  if (steps_) steps_->Release();
}

int TSysProcessMgr::StepIndex(const char* name) {
  // Only the index is wanted, but the lookup also hands out a counted step, which the holder
  // releases.
  TRef<ISysProcNodePro> step;
  return steps_->IndexOfStep(name, step.out());
}

int TSysProcessMgr::ExcProcCustomPoint(std::uint8_t stage) {
  // This test also protects the calls below, which use steps_ without checking it: enabled_ is
  // true only when the list is set.
  if (!enabled_ || stage >= kStageCount) return -1;
  const int first = stage == 0 ? 0 : StepIndex(kMarkers[stage - 1]) + 1;
  // With "ZevoGuide" at 3 and "ZevoCommanySwitch" at 6, stage 2 runs steps 4 and 5. A missing
  // closing marker puts the end below 0, so nothing runs.
  const int last = stage == kStageCount - 1 ? steps_->StepCount() - 1 : StepIndex(kMarkers[stage]) - 1;
  int result = -1;
  for (int i = first; i <= last; ++i) {
    result = RunStep(i, true);
    if (result == 1) break;
  }
  return result;
}

int TSysProcessMgr::RunStep(int index, bool stageFilter) {
  TRef<ISysProcNodePro> step;
  steps_->GetStep(index, step.out());
  if (!step) return -1;
  if (stageFilter && step->GetStageFlag() != 1) return -1;
  if (!step->CanRun()) return -1;
  TRef<ISysProcStepAttrs> attrs;
  step->GetStepAttrs(attrs.out());
  if (!attrs) return -1;
  std::string name;
  step->GetStepName(name);
  const bool runOnce = attrs->GetRunMode() == 1;
  if (runOnce && HasRunOnce(win::InstallDir(), name)) return -1;

  int result = 0;
  if (attrs->HasFunction()) {
    std::string params;
    attrs->GetParams(params);
    params += std::string(";visible=") + (step->GetVisible() ? "True" : "False") + ";";
    // Cuts to 1,023 bytes, leaving one for the terminator. The visible flag stands last and is
    // therefore the first to be lost.
    if (params.size() > kStepParamsBufferSize - 1) params.resize(kStepParamsBufferSize - 1);
    std::string funcCode;
    attrs->GetFuncCode(funcCode);
    const int rc = executor_(funcCode, params);
    // From here on only an explicit "0" or "1" counts; a failed call or another return code stays
    // -1. A step without a function keeps 0.
    result = -1;
    if (rc == 0) {
      const std::string code = brantle::GetFuncParamsValue(params, "returncode");
      if (code == "0") result = 0;
      else if (code == "1") result = 1;
    }
    brantle::WriteDebugLog("start-up step " + name + " funccode:" + funcCode + " result:" + std::to_string(result));
  }
  // A run-once step counts as run whatever it answered.
  if (runOnce && !name.empty()) MarkRunOnce(win::InstallDir(), name);
  return result;
}

TSysProcessMgr& GetSysProcessMgr() {
  auto& p = Instance();
  if (!p) p = std::make_unique<TSysProcessMgr>();
  return *p;
}

void FreeSysProcessMgr() { Instance().reset(); }

}  // namespace corvell
