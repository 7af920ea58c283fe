#pragma once
// The module helper's sub-application table: which sub-application (by its code, such as
// "M7") lives below which root folder, and which sub-application is the current one. The
// host (the sub-application container, the bridge) fills the table; modules ask it which
// sub-application a file of theirs belongs to. Safe to use from any thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veyra {

// One sub-application as the module helper records it.
struct TSubAppModule {
  std::string code;        // the sub-application code ("M7")
  std::string rootFolder;  // its root folder (native, with a trailing "/")
};

// ---- Filled by the host ----
// Adds the sub-application, or gives a code already there the new root folder. The folder
// may be written Windows-style; it is kept as win::NativePath gives it, with a trailing
// "/". An empty code is ignored.
void SetSubAppModule(std::string_view code, std::string_view rootFolder);
// Forgets one sub-application (codes match ignoring ASCII case), or all of them.
void RemoveSubAppModule(std::string_view code);
void ClearSubAppModules();
// The current sub-application code ("" forgets it).
void SetCurSubAppCode(std::string_view code);

// ---- Asked by modules ----
// The record of the sub-application whose root folder contains the path (a file or a
// folder below it; ASCII case ignored, as paths of the installation are); of several,
// the one with the longest root folder. Null when none does. The record stays valid
// however the table changes later.
std::shared_ptr<const TSubAppModule> GetSubAppMoudleByPath(std::string_view path);
// The current sub-application code ("" when none was set).
std::string GetCurSubAppCode();
// Every recorded sub-application, in the order they were first set.
std::vector<TSubAppModule> GetSubAppModules();

}  // namespace veyra
