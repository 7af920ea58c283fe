#pragma once
// The reader of "plugin.dat": a JSON object whose "plugin" array lists the plug-ins, each
// an object with "path", "handler" and "sync" texts (other members ignored).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

struct TPluginEntry {
  std::string path;     // relative to the program folder
  std::string handler;  // the exported procedure, extern "C" void()
  bool sync = false;    // "sync" is "1": run on the calling thread
};

// Each element of "plugin" as its own JSON text, in array order; nullopt when the text is
// not a JSON object or has no array under "plugin".
std::optional<std::vector<std::string>> ReadPluginList(std::string_view text);
// One element's values (a member that is missing or not a text reads ""); raises
// std::runtime_error for a text that is not JSON.
TPluginEntry ReadPluginEntry(std::string_view elementJson);

}  // namespace corvell
