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

struct Stamp {
  std::string text;  // yyyy-mm-dd hh:nn:ss.zzz
  std::string day;   // yyyymmdd
};

Stamp Now() {
  const win::TDateTime now = win::Now();
  return Stamp{win::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", now),
               win::FormatDateTime("yyyymmdd", now)};
}

std::string DayText(std::time_t tt) {
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// Line breaks inside a text are written as "\n" so that every call gives one line.
void AppendOneLine(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
}

bool IsLogFileName(const std::string& name) {
  if (name.size() != 12 || name.compare(8, 4, ".log") != 0) return false;
  for (size_t i = 0; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string TZevoLog::LogDir() const { return win::NativePath("Log") + "/"; }

std::string TZevoLog::CurrentFileName() const { return LogDir() + Now().day + ".log"; }

void TZevoLog::Write(std::string_view marker, std::string_view text) {
  try {
    Stamp stamp = Now();
    std::string line;
    line.reserve(text.size() + 64);
    line += stamp.text;
    line += " [";
    line += std::to_string(static_cast<long long>(::gettid()));
    line += "] ";
    line += marker;
    AppendOneLine(line, MaskSecrets(text));
    line.push_back('\n');

    std::string dir = LogDir();
    std::string file = dir + stamp.day + ".log";
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || file != openFile_) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      openFile_.clear();
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd_ < 0) return;
      openFile_ = file;
    }
    WriteAll(fd_, line);
  } catch (...) {
    // A log line that cannot be built or written is dropped.
  }
}

void TZevoLog::WriteLog(std::string_view text) { Write({}, text); }

void TZevoLog::WriteDebugLog(std::string_view text) {
  if (IsDebug()) Write("[DEBUG] ", text);
}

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
      if (used == setting.size() && v > 0) days = v;
    } catch (...) {
    }
    std::time_t cutoffTime = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
    std::string cutoff = DayText(cutoffTime);

    int removed = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(LogDir(), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (!IsLogFileName(name) || name.compare(0, 8, cutoff) >= 0) continue;
      std::error_code rec;
      if (it->is_regular_file(rec) && std::filesystem::remove(it->path(), rec)) ++removed;
    }
    return removed;
  } catch (...) {
    return 0;
  }
}

void TZevoLog::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openFile_.clear();
}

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
