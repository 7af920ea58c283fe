/*
 * Provides the process-wide log and its clean-up of old daily files. The free functions forward to
 * the single TZevoLog, whose Write adds the log folder and passes marker and text to file_. Debug
 * lines are dropped unless IsDebug() is true at the moment of the call. ClearHistoryLog works from
 * file names alone and does not touch the open file.
 */
#include "brantle/log.h"

#include "win/values.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "win/paths.h"

namespace brantle {
namespace {

std::string DayText(std::time_t tt) {
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Accepts exactly eight digits plus ".log". Anything else in the folder, including daily files
// with a name prefix, is thereby kept out of the clean-up.
bool IsLogFileName(const std::string& name) {
  if (name.size() != 12 || name.compare(8, 4, ".log") != 0) return false;
  for (size_t i = 0; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

std::string TZevoLog::LogDir() const { return win::NativePath("Log") + "/"; }

std::string TZevoLog::CurrentFileName() const { return file_.FileName(LogDir()); }

void TZevoLog::Write(std::string_view marker, std::string_view text) {
  file_.Write(LogDir(), marker, text);
}

void TZevoLog::WriteLog(std::string_view text) { Write({}, text); }

void TZevoLog::WriteDebugLog(std::string_view text) {
  if (IsDebug()) Write("[DEBUG] ", text);
}

// Swallows every exception, so it can be called from catch blocks without raising a second error.
void TZevoLog::Error(std::string_view text, std::string_view category) {
  try {
    std::string marker = category.empty() ? "[ERROR] " : "[ERROR " + std::string(category) + "] ";
    Write(marker, text);
  } catch (...) {
  }
}

int TZevoLog::ClearHistoryLog() {
  try {
    int days = 30;
    std::string setting = GetSysConfigParam("Log", "KeepDays", "30");
    try {
      size_t used = 0;
      int v = std::stoi(setting, &used);
      // The whole setting must be a positive number: "7" gives 7 days, while "7d", "0" and "-3"
      // keep the default of 30.
      if (used == setting.size() && v > 0) days = v;
    } catch (...) {
    }
    std::time_t cutoffTime = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::string cutoff = DayText(cutoffTime);

    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(LogDir(), ec), end;
    // The error_code forms end the loop quietly when the folder is missing or unreadable, where
    // the plain ones would throw.
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      // Year-first digits sort as text in date order, so no date parsing is needed. The file of
      // the cutoff day itself is kept.
      if (!IsLogFileName(name) || name.compare(0, 8, cutoff) >= 0) continue;
      // A separate error code lets the loop go on after a file that cannot be removed; sharing ec
      // would end it.
      std::error_code rec;
      if (it->is_regular_file(rec) && std::filesystem::remove(it->path(), rec)) ++removed;
    }
    return removed;
  } catch (...) {
    return 0;
  }
}

void TZevoLog::Close() { file_.Close(); }

TZevoLog& ZevoLog() {
  // Never destroyed, so that code running at process exit can still log.
  static TZevoLog* log = new TZevoLog();
  return *log;
}

void FreeZevoLog() { ZevoLog().Close(); }

void WriteLog(std::string_view text) { ZevoLog().WriteLog(text); }
void WriteDebugLog(std::string_view text) { ZevoLog().WriteDebugLog(text); }
void Error(std::string_view text, std::string_view category) { ZevoLog().Error(text, category); }

}  // namespace brantle
