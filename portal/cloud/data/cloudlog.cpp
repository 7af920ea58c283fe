/*
 * Appends time-stamped lines to a text file named after the day its clock shows. A formatted call
 * first builds its text, then the plain call takes the lock, reads the clock once for both time
 * and file name, and writes. One mutex guards the replaceable clock and the purge flag, so code
 * that already holds it may call only the helpers, which do not lock.
 */
#include "data/cloudlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

std::mutex gMutex;
bool gPurged = false;
std::function<win::TDateTime()> gClock;

win::TDateTime Clock() { return gClock ? gClock() : win::Now(); }

std::string FileOfDay(win::TDateTime day) {
  return win::NativePath("Log/CouldLog_[" + win::FormatDateTime("yyyy-mm-dd", day) + "].log", brantle::GetAppPath());
}

void PurgeOldFiles(win::TDateTime now) {
  const win::TDateTime today = std::floor(now);
  // A day is 1.0 in a TDateTime: with now = 45000.75, the files of days 44907 down to 44800 go. A
  // file that does not exist only makes unlink fail, which is ignored.
  for (int days = 93; days <= 200; ++days) ::unlink(FileOfDay(today - days).c_str());
}

void AppendLine(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::string FormatCloudText(std::string_view format, std::initializer_list<TCloudArg> values) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const char kind = format[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (kind != 's' && kind != 'd' && kind != 'u') {
      out += c;
      continue;
    }
    const bool wantText = kind == 's';
    // A mismatch does not use up the value: it waits for the next directive. Only the percent sign
    // is copied here; the letter follows on the next pass.
    if (next == values.end() || next->isText != wantText) {
      out += c;
      continue;
    }
    if (wantText) out.append(next->text);
    else out += std::to_string(next->number);
    ++next;
    ++i;
  }
  return out;
}

std::string CloudLogFileName() {
  std::lock_guard<std::mutex> lock(gMutex);
  return FileOfDay(Clock());
}

void WriteCloudLog(std::string_view text) noexcept {
  try {
    std::lock_guard<std::mutex> lock(gMutex);
    const win::TDateTime now = Clock();
    if (!gPurged) {
      // Set before the purge, so a purge that throws is not repeated for every line.
      gPurged = true;
      PurgeOldFiles(now);
    }
    std::string line = win::FormatDateTime("hh:nn:ss.zzz", now);
    line += ": ";
    line += brantle::MaskSecrets(text);
    line += "\r\n";
    AppendLine(FileOfDay(now), line);
  } catch (...) {
  }
}

void WriteCloudLog(std::string_view format, std::initializer_list<TCloudArg> values) noexcept {
  try {
    WriteCloudLog(FormatCloudText(format, values));
  } catch (...) {
  }
}

void SetCloudLogClockForTests(std::function<win::TDateTime()> clock) {
  std::lock_guard<std::mutex> lock(gMutex);
  gClock = std::move(clock);
}

void ResetCloudLogForTests() {
  std::lock_guard<std::mutex> lock(gMutex);
  gPurged = false;
}

}  // namespace corvell::cloud
