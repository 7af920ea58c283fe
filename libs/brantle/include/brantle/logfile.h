#pragma once
// The writer under every daily log of the system: lines
//
//   yyyy-mm-dd hh:nn:ss.zzz [thread id] <marker><text>
//
// appended to "<folder><prefix><yyyymmdd>.log" (local date; the file changes at midnight),
// one write() per line, files created with mode 0600. Texts pass through MaskSecrets() and
// stay on one line (CR, LF and CRLF are written as "\n"). Thread-safe; never throws.
#include <mutex>
#include <string>
#include <string_view>

namespace brantle {

// Appends text to out with every line break written as "\n".
void AppendOneLine(std::string& out, std::string_view text);

class TDailyLogFile {
 public:
  explicit TDailyLogFile(std::string prefix) : prefix_(std::move(prefix)) {}
  ~TDailyLogFile();
  TDailyLogFile(const TDailyLogFile&) = delete;
  TDailyLogFile& operator=(const TDailyLogFile&) = delete;

  // Writes one line: the time stamp, the thread id, marker as it stands, then the masked
  // text and, when not empty, the masked suffix (both kept on one line).
  void Write(const std::string& folder, std::string_view marker, std::string_view text,
             std::string_view suffix = {}) noexcept;
  // "<folder><prefix><yyyymmdd>.log" for today.
  std::string FileName(const std::string& folder) const;
  // Closes the open file; the next line opens it again.
  void Close() noexcept;

 private:
  std::string prefix_;
  std::mutex mutex_;
  int fd_ = -1;
  std::string openFile_;
};

}  // namespace brantle
