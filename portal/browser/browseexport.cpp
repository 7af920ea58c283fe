// The program's browse plug-in export: a new default plug-in for each caller.
#include "browser/plugin/browsepluginbase.h"

extern "C" __attribute__((visibility("default"))) void NewBrowsePlugin_94063DD1392A(corvell::IBrowsePlugin** plugin) {
  if (!plugin) return;
  *plugin = nullptr;
  try {
    auto* p = new corvell::TDefaultBrowsePlugin;
    p->AddRef();
    *plugin = p;
  } catch (...) {
  }
}
