/*
 * Writes debug and error lines to a log file that all debuggers of the process share. The enter,
 * leave and log calls first ask IsActive, which reads the DebugActive setting, while errors are
 * written whatever that setting says. All of them end in Write, which builds the marker and the
 * optional source suffix and hands the line to the daily log file. Failures inside IsActive or
 * Write are swallowed, so logging doesn't disturb the caller.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "brantle/log.h"
#include "brantle/logfile.h"
#include "sorrel_impl.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace sorrel::impl {
namespace {

std::string LogFolder() { return win::NativePath("Log") + "/"; }

// One file a day for every debugger of the process.
brantle::TDailyLogFile& LogFile() {
  // Never deleted, so objects destroyed late at process exit can still log.
  static brantle::TDailyLogFile* file = new brantle::TDailyLogFile("Sorrel_");
  return *file;
}

}  // namespace

TDebugger::~TDebugger() = default;

std::string TDebugger::CurrentFileName() { return LogFile().FileName(LogFolder()); }

bool TDebugger::IsActive() {
  try {
    // Only "1", with surrounding blanks trimmed, turns logging on; a missing value or a failed
    // read leaves it off.
    return win::Trim(config_->ReadValue("DebugActive", "0")) == "1";
  } catch (...) {
    return false;
  }
}

void TDebugger::Write(std::string_view kind, std::string_view text, std::string_view source) noexcept {
  try {
    std::string marker(kind);
    marker += ' ';
    std::string suffix;
    if (!source.empty()) suffix = " (" + std::string(source) + ")";
    LogFile().Write(LogFolder(), marker, text, suffix);
  } catch (...) {
    // A line that cannot be built is dropped.
  }
}

void TDebugger::EnterMethod(std::string_view name, std::string_view source) {
  if (IsActive()) Write("ENTER", name, source);
}

void TDebugger::LeaveMethod(std::string_view name, std::string_view source) {
  if (IsActive()) Write("LEAVE", name, source);
}

void TDebugger::Log(std::string_view text, std::string_view source, int32_t level) {
  (void)level;
  if (IsActive()) Write("LOG", text, source);
}

void TDebugger::Error(std::string_view text, std::string_view source, int32_t level) {
  (void)level;
  Write("ERROR", text, source);
}

void TDebugger::ErrorW(std::string_view text, std::string_view source, int32_t level) {
  (void)level;
  Write("ERROR", text, source);
}

}  // namespace sorrel::impl
