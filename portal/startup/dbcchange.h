#pragma once
// Moves the database paths of a sub-application's enciphered database configuration under a
// destination root (remembering their parts relative to the sub-application's folder),
// copies missing database files into place, and enciphers the rewritten document again.
// The configuration's plain text exists only in memory.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class TDBCChangeService {
 public:
  TDBCChangeService() = default;

  void SetDestRootPath(std::string_view v) { DestRootPath = std::string(v); }
  void SetDBCFileName(std::string_view v) { DBCFileName = std::string(v); }
  void SetSourceRootPath(std::string_view v) { SourceRootPath = std::string(v); }
  void SetCopyDBFiles(bool v) { CopyDBFiles = v; }

  // True when the file needed no change or was rewritten and saved.
  bool ChangeDBC();
  // 0 with the plain text, -1 (LastErrorMsg set) on failure.
  int GetDecryptFileContent(std::string& text);
  // Converts the text to the encoding its declaration names, enciphers it and replaces
  // DBCFileName atomically.
  bool SaveXmlContenttoFile(const std::string& text);
  // Copies source to destination when the destination does not exist (never overwriting);
  // for SQLite the "-wal" and "-shm" companions follow the source. False when a needed copy
  // failed (the logged line in LastCopyMsg()).
  bool CopyDBToQelvarWhenNoExist(const std::string& source, const std::string& dest, bool isSqlite);
  std::string MakeDestPath(std::string_view relative) const;
  std::string MakeSourcePath(std::string_view relative) const;
  static std::string ExtractRelativeDBPath(std::string_view path);

  const std::string& LastCopyMsg() const { return lastCopyMsg_; }

  std::string DestRootPath;
  std::string DBCFileName;
  std::string LastErrorMsg;
  std::string SourceRootPath;
  bool CopyDBFiles = false;

 private:
  std::string lastCopyMsg_;
};

// The start-up step: one service for every code (all sub-applications and the base
// application when codes is null), only on the USB-key device. Always false.
bool ChangeDBCForSubApps(const std::vector<std::string>* codes, bool copyDBFiles);

}  // namespace corvell
