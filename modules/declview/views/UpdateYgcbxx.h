#pragma once
// The employees' insurance-data update popup of the declaration views.
#include <string>

namespace dunmere {

// Shows the update popup in the given mode with the caption; true when it updated.
// For now a stand-in that logs "stand-in: ShowUpdateYgcbxx" and answers false.
bool ShowUpdateYgcbxx(int mode, const std::string& caption);

}  // namespace dunmere
