#pragma once
// The schema upgrade of the sub-application's local database. The upgrade file
// "DBUpgrade.dat" of the sub-application folder is deciphered into a temporary XML file:
// a root element whose element children are version elements (attribute "version"), each
// holding one SQL statement per non-empty child. Every version newer than the one stored
// in sb_xtcsb ("global_param", "DBVersion") runs, in version order, in one transaction;
// a failing statement rolls the whole run back and keeps the stored version. Free of Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorrel/interfaces.h"

namespace bridge {

inline constexpr const char* kDBUpgradeFile = "DBUpgrade.dat";
inline constexpr const char* kVersionParamOwner = "global_param";
inline constexpr const char* kVersionParamKey = "DBVersion";

// One version of the upgrade file: its version text and its statements in file order.
struct TUpgrdeInfo {
  std::string version;
  std::vector<std::string> statements;
};
using TUpgrdeInfoList = std::vector<TUpgrdeInfo>;

// Whether the version is newer than the current one: versions compare part by part,
// numerically where both parts are numbers (1.10 is newer than 1.9); an empty version is
// never newer, and every non-empty version is newer than an empty current one.
bool IsNewerVersion(std::string_view version, std::string_view current);

// Reads an upgrade document: the root's element children from the last to the first; a
// version newer than `current` with at least one statement is inserted before the first
// listed version that is newer than it (so of two equal versions the later in the file
// comes first), else appended. Answers the number of statements listed. Throws
// std::runtime_error with the reader's text when the text is not an XML document.
int32_t ParseUpgradeDocument(std::string_view xml, std::string_view current, TUpgrdeInfoList& list);

// One upgrade run on the connection of the sub-application: "DunlinMainCon" for the code
// "M7" (ignoring case), else "CalderMainCon".
class TDBUpgrade {
 public:
  // Gets the connection from the platform manager and reads the stored version.
  TDBUpgrade(sorrel::IPlatformManager& platform, std::string_view subAppCode);

  // Parses the deciphered file and runs every newer version in one transaction, then
  // stores the highest version. The progress indicator (may be null) advances by 20 % of
  // the total before parsing and by the statements' share of 80 % while they run. True
  // when nothing was to be done or everything ran and the version was stored; otherwise
  // false with nothing changed and LastError telling why (for a failing statement, the
  // log line naming it).
  bool Execute(std::string_view file, sorrel::ICustomProgress* progress, int32_t total);
  // Reads the file into the sorted list of newer versions; false with LastError when it
  // cannot be read.
  bool ParseConfigFile(std::string_view file, int32_t& count);
  // The stored version ("" when there is no row or it cannot be read).
  std::string GetDBVersion();
  // Stores the version (updates the row, else appends one); false with LastError.
  bool SetDBVersion(std::string_view version);

  static std::string ConnectionNameOf(std::string_view subAppCode);
  const std::string& LastError() const { return lastError_; }
  const std::string& CurrentVersion() const { return currentVersion_; }
  const TUpgrdeInfoList& Infos() const { return infos_; }

 private:
  sorrel::Ref<sorrel::IDBObject> connection_;
  std::string connectionName_;
  std::string lastError_;
  std::string currentVersion_;
  TUpgrdeInfoList infos_;
};

// The upgrade of the current sub-application's database: the sub-application folder's
// "DBUpgrade.dat" deciphered (common functions' file cipher, mode 0, key setting
// "DBUpgradeKey") into a temporary ".xml" file, deleted on every path, and run through
// TDBUpgrade. The message is set when the upgrade did not complete; it is empty otherwise.
// Nothing throws.
void RunDBUpgrade(std::string& message, sorrel::ICustomProgress* progress, int32_t total);

}  // namespace bridge
