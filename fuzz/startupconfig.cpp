// The readers of the start-up programs' list ("Startup/StartupConfig.xml") and of the
// plug-in list ("plugin.dat"): any bytes as either file's text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "split.h"
#include "startup/pluginlist.h"
#include "startup/startupconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvell::TStartupConfig config;
  std::string message;
  const bool ok = config.LoadText(text, "StartupConfig.xml", message);
  FUZZ_CHECK(ok || !message.empty());
  for (const corvell::TAppExtInfo& e : config.Entries) FUZZ_CHECK(e.IsExe == corvell::IsExePath(e.EntryPath));
  config.AddDefaultBackupEntry();
  corvell::TAppExtInfo found;
  FUZZ_CHECK(config.FindEntry("ZEVODBBACKUP", found));

  if (const auto list = corvell::ReadPluginList(text)) {
    for (const std::string& element : *list) {
      try {
        corvell::ReadPluginEntry(element);  // every element is JSON again
      } catch (const std::runtime_error&) {
        FUZZ_CHECK(false);
      }
    }
  }
  return 0;
}
