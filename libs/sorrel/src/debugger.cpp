#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "brantle/log.h"
#include "sorrel_impl.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace sorrel::impl {
namespace {

// Line breaks inside a text are written as "\n", so that every call gives one line.
void AppendOneLine(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string LogFolder() { return win::NativePath("Log") + "/"; }

}  // namespace

TDebugger::~TDebugger() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TDebugger::CurrentFileName() {
  return LogFolder() + "Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
}

bool TDebugger::IsActive() {
  try {
    return win::Trim(config_->ReadValue("DebugActive", "0")) == "1";
  } catch (...) {
    return false;
  }
}

void TDebugger::Write(std::string_view kind, std::string_view text, std::string_view source) noexcept {
  try {
    const win::TDateTime now = win::Now();
    std::string line = win::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", now);
    line += " [";
    line += std::to_string(static_cast<long long>(::gettid()));
    line += "] ";
    line += kind;
    line += ' ';
    AppendOneLine(line, brantle::MaskSecrets(text));
    if (!source.empty()) {
      line += " (";
      AppendOneLine(line, brantle::MaskSecrets(source));
      line += ')';
    }
    line += '\n';

    const std::string folder = LogFolder();
    const std::string file = folder + "Sorrel_" + win::FormatDateTime("yyyymmdd", now) + ".log";
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || file != openFile_) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      openFile_.clear();
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd_ < 0) return;
      openFile_ = file;
    }
    WriteAll(fd_, line);
  } catch (...) {
    // A line that cannot be built or written is dropped.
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
