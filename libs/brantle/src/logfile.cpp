/*
 * Appends time-stamped lines to one file per day and moves to the next file when the date changes.
 * Write builds the whole line first, with text and suffix passed through MaskSecrets and folded
 * onto one line, then takes the mutex to pick the file and write. The mutex guards fd_ and
 * openFile_, which change together.
 */
#include "brantle/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "brantle/log.h"
#include "win/values.h"

namespace brantle {
namespace {

// write may accept only part of the data, so this continues from where it stopped and retries when
// a signal interrupts it.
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

}  // namespace

void AppendOneLine(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      // A CR LF pair counts as one break, so "a\r\nb" becomes a\nb with a single visible \n.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
}

TDailyLogFile::~TDailyLogFile() { Close(); }

std::string TDailyLogFile::FileName(const std::string& folder) const {
  return folder + prefix_ + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
}

void TDailyLogFile::Write(const std::string& folder, std::string_view marker,
                          std::string_view text, std::string_view suffix) noexcept {
  try {
    // The time is read once, so the stamp in the line and the day in the file name agree even at
    // midnight.
    const win::TDateTime now = win::Now();
    std::string line = win::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", now);
    line.reserve(line.size() + text.size() + suffix.size() + 32);
    line += " [";
    line += std::to_string(static_cast<long long>(::gettid()));
    line += "] ";
    line += marker;
    AppendOneLine(line, MaskSecrets(text));
    AppendOneLine(line, MaskSecrets(suffix));
    line.push_back('\n');

    const std::string file = folder + prefix_ + win::FormatDateTime("yyyymmdd", now) + ".log";
    std::lock_guard<std::mutex> lock(mutex_);
    // A new day or another folder changes the name and forces a reopen, as does an earlier Close
    // or failed open.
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
    // A log line that cannot be built or written is dropped.
  }
}

// Closing is not final: with fd_ at -1, the next Write opens the file again.
void TDailyLogFile::Close() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openFile_.clear();
}

}  // namespace brantle
