#pragma once
// The lists of programs the portal starts at fixed occasions ("Startup/StartupConfig.xml"
// and "Startup/StartupConfig_Common.xml" of the installation and of each sub-application
// folder), and the run-once record "Startup/appexc.ini" of a folder. Computation only: the
// runner lives in startupprogs.h.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// One program entry.
struct TAppExtInfo {
  std::string Name;       // "appname"
  std::string EntryPath;  // "entrypath"; may hold "%ZevoPath%" and "%SysTavrinPath%"
  std::string RunParams;  // "runparams"; may hold "%ParentCMDParams%"
  bool AlwaysExc = true;      // "alwaysexc"; false: run once per folder
  bool WaitForSingle = true;  // "waitforsingle"
  bool IsExe = false;         // the entry path ends in ".exe" (any case)
  int ExeRunOccasion = 0;     // "exerunoccasion"
  bool RunOnQelvar = true;    // "runonqelvar"
  std::string FrameCode;      // "framecode": comma-separated frame codes; empty = all
};

class TStartupConfig {
 public:
  // Clears the entries, reads folder + "Startup/StartupConfig.xml" and, when that succeeds
  // and it exists, appends folder + "Startup/StartupConfig_Common.xml". False with the
  // message for a missing file, a document without root or a parse error (the entries read
  // so far stay).
  bool LoadFolder(std::string_view folder, std::string& message);
  // Appends the entries of one document's text; false with the message as LoadFolder.
  bool LoadText(std::string_view text, std::string_view path, std::string& message);
  // Appends the data-management tool's entry when no entry is named "ZevoDBBackup".
  void AddDefaultBackupEntry();
  int EntryCount() const { return static_cast<int>(Entries.size()); }
  // False for an index out of range.
  bool GetEntry(int index, TAppExtInfo& entry) const;
  // The first entry whose name equals the given one, ASCII case ignored.
  bool FindEntry(std::string_view name, TAppExtInfo& entry) const;

  std::vector<TAppExtInfo> Entries;

 private:
  bool LoadFile(const std::string& path, std::string& message);
};

// "&lt;", "&gt;", "&quot;", "&apos;" and then "&amp;" replaced by their characters.
std::string DecodeXmlEntities(std::string_view text);
// "True"/"False"/"1"/"0" in any case (trimmed); anything else gives the default.
bool ReadBoolText(std::string_view text, bool defaultValue);
// The path's extension is ".exe", any case.
bool IsExePath(std::string_view path);
// Every occurrence of `pattern`, ASCII case ignored, replaced by `value`.
std::string ReplaceIgnoreCase(std::string_view text, std::string_view pattern, std::string_view value);

// The run-once record of a folder (ending in "/"): folder + "Startup/appexc.ini", one
// section per name with "excTag" ("1" = has run) and "excTime".
std::string RunOnceRecordOf(std::string_view folder);
// "excTag" of the name (trimmed, default "0") is "1".
bool HasRunOnce(std::string_view folder, std::string_view name);
// Writes "excTag" = "1" and "excTime" = now ("yyyy-mm-dd hh:nn:ss") for the name.
void MarkRunOnce(std::string_view folder, std::string_view name);

}  // namespace corvell
