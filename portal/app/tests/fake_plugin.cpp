// A plug-in library for the program's tests: each handler writes a marker file into the
// folder named by FAKE_PLUGIN_DIR.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
void Mark(const char* name, const std::string& text) {
  const char* dir = std::getenv("FAKE_PLUGIN_DIR");
  if (dir) std::ofstream(std::string(dir) + "/" + name) << text;
}
void Mark(const char* name) { Mark(name, name); }
}  // namespace

extern "C" __attribute__((visibility("default"))) void businessHandler() { Mark("business.marker"); }
extern "C" __attribute__((visibility("default"))) void exceptHandler() { Mark("except.marker"); }
// Asks the running program's export whether "A1" and "ZZ" still have to be installed.
extern "C" __attribute__((visibility("default"))) void needAppHandler() {
  using TNeedApp = bool (*)(const char*);
  auto need = reinterpret_cast<TNeedApp>(::dlsym(RTLD_DEFAULT, "NeedAppTobeInstalled"));
  if (!need) {
    Mark("needapp.marker", "missing");
    return;
  }
  Mark("needapp.marker", std::string("A1=") + (need("A1") ? "1" : "0") + ";ZZ=" + (need("ZZ") ? "1" : "0"));
}
