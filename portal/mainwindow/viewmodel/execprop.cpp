/*
 * Fills the command model of a menu entry, either from constructor values or by copying another
 * model through its interface.
 */
#include "viewmodel/execprop.h"

#include <utility>

namespace corvell {

TExecPropModel::TExecPropModel(std::string appCode, std::uint8_t execMode, std::string params,
                               std::uint8_t linkKind)
    : AppCode(std::move(appCode)), Params(std::move(params)), ExecMode(execMode), LinkKind(linkKind) {}

// LinkKind keeps its value, since the interface does not carry it.
void TExecPropModel::Assign(const IExecPropModel* source) {
  if (!source) return;
  EventType = source->GetEventType();
  AppType = source->GetAppType();
  AppCode = source->GetAppCode();
  FuncCode = source->GetFuncCode();
  Params = source->GetParams();
  ExecMode = source->GetExecMode();
}

}  // namespace corvell
