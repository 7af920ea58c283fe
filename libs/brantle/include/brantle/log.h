#pragma once
// The core library's log. One file a day under the installation's "Log/" folder,
// "Log/<yyyymmdd>.log" (local date), shared by plain, debug and error lines:
//
//   2024-05-01 09:30:15.042 [12345] text
//   2024-05-01 09:30:15.043 [12345] [DEBUG] text
//   2024-05-01 09:30:15.044 [12345] [ERROR 0] text
//
// local time "yyyy-mm-dd hh:nn:ss.zzz", the thread id, the text; lines end in LF. A text
// that holds line breaks stays on one line: each CR, LF or CRLF is written as "\n".
// Every text goes through MaskSecrets() before it is written. Writers are thread-safe
// (one lock; the file is opened once, appended to, each line written in one call).
// Logging never throws; a line that cannot be written is dropped.
#include "brantle/logfile.h"
#include <string>
#include <string_view>

namespace brantle {

// Every logged command line or parameter text goes through this one function.
// Replaces the values of keys with a secret name (IsSecretName of brantle/secretname.h: a
// name that contains "password", "passwd", "pwd", "token", "key", "cookie", "secret" or
// "sbmm", or is "data", ASCII case ignored) with "***":
//  - key=value items: the value up to the next ";" or line break (or the end); this
//    covers parameter texts and command lines, also nested in another value;
//  - items of a parameter text nested (escaped) in a value, key&eq%value: the value up to
//    the next "&lim%", ";" or line break;
//  - JSON "key":"value" (also with escaped quotes \"key\":\"value\") and "key":scalar;
//  - header-like key: value: the rest of the line.
std::string MaskSecrets(std::string_view text);

class TZevoLog {
 public:
  void WriteLog(std::string_view text);
  // Written only while the debug flag (IsDebug()) is on.
  void WriteDebugLog(std::string_view text);
  void Error(std::string_view text, std::string_view category = "0");

  // Deletes the log files ("<yyyymmdd>.log" in the log folder) whose date lies more than
  // N days before today; N is the setting [Log] "KeepDays" of SysConfig.ini (default 30;
  // a value that is not a positive number gives 30). Returns the number of files deleted.
  int ClearHistoryLog();

  // The folder and the file today's lines go to.
  std::string LogDir() const;
  std::string CurrentFileName() const;
  // Closes the open file; the next line opens it again.
  void Close();

 private:
  void Write(std::string_view marker, std::string_view text);
  TDailyLogFile file_{""};
};

// The process's log object, created on first use.
TZevoLog& ZevoLog();
// Closes the log file; later lines open it again.
void FreeZevoLog();

void WriteLog(std::string_view text);
void WriteDebugLog(std::string_view text);
void Error(std::string_view text, std::string_view category = "0");

}  // namespace brantle
