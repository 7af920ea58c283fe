#include "viewmodel/execprop.h"

#include <utility>

namespace corvell {

TExecPropModel::TExecPropModel(std::string appCode, std::uint8_t execKind, std::string params,
                               std::uint8_t linkKind)
    : AppCode(std::move(appCode)), LinkKind(linkKind), ExecKind(execKind), Params(std::move(params)) {}

}  // namespace corvell
