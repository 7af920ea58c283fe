// A plug-in library for the program's tests: each handler writes a marker file into the
// folder named by FAKE_PLUGIN_DIR.
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
void Mark(const char* name) {
  const char* dir = std::getenv("FAKE_PLUGIN_DIR");
  if (dir) std::ofstream(std::string(dir) + "/" + name) << name;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void businessHandler() { Mark("business.marker"); }
extern "C" __attribute__((visibility("default"))) void exceptHandler() { Mark("except.marker"); }
