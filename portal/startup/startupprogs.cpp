/*
 * Starts the helper programs configured for an occasion. DoExcAppOnStartup turns the folder list
 * into paths, loads each folder's entries into a fresh configuration and hands them to RunEntries.
 * That function filters the entries, lets PrepareBackup, PrepareTransfer or PrepareRepair write
 * the ini file a particular program needs, and then launches an executable, a shell script or a
 * document. The preparation has to come before the launch, and for the backup entry even before
 * the occasion test, because it may change the occasion. The hooks are the state shared by the
 * functions here. DoExecOtherProc and CheckSystemInit work independently of the entry lists.
 */
#include "startup/startupprogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "brantle/aes.h"
#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/keys.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "brantle/timetrace.h"
#include "browser/processhelpers.h"
#include "sorrel/intf.h"
#include "startup/asynccalls.h"
#include "startup/cmdline.h"
#include "startup/corbelle.h"
#include "startup/fileutil.h"
#include "startup/framework.h"
#include "startup/inheritedcmdline.h"
#include "startup/initactions.h"
#include "startup/mainblock.h"
#include "startup/microportalhooks.h"
#include "startup/paramstr.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/stringlist.h"
#include "win/text.h"

namespace corvell {
namespace {

// Built on first use, so hooks can be installed whatever the order of static initialisation. There
// is no lock around later changes.
TStartupProgramHooks& Hooks() {
  static TStartupProgramHooks hooks;
  return hooks;
}

bool SameName(std::string_view a, std::string_view b) { return win::SameTextAscii(a, b); }

// The path without its extension (the part after the last "." of the last element).
std::string WithoutExtension(const std::string& path) {
  // The last dot counts only when it stands after the last separator: "x/Tool.exe" gives "x/Tool",
  // while "a/b.c/tool" comes back whole because its dot belongs to a folder.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Keeps the trailing "/", and looks for "/" only, so the path must have gone through
// win::NativePath first. A bare file name gives an empty folder.
std::string FolderOf(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  return slash == std::string::npos ? std::string() : nativePath.substr(0, slash + 1);
}

// A path with a drive letter or a root is absolute; anything else is taken relative.
bool HasRoot(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  // "C:tool.exe" counts as rooted too, although no separator follows the colon.
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string Flag(bool on) { return on ? "1" : "0"; }

void LogStartFailure() {
  // Read before anything else, since a later call could replace the stored error. The code goes to
  // strerror, so it is treated as an errno number.
  const win::DWORD code = win::GetLastError();
  brantle::WriteLog("[" + std::to_string(code) + "]" + std::strerror(static_cast<int>(code)));
}

// Starts the program without a shell in its own folder; 0 when it did not start (logged).
win::DWORD StartProgram(const std::string& file, const std::vector<std::string>& args) {
  const win::DWORD pid = win::CreateProcess(file, args, FolderOf(file));
  if (pid == 0) LogStartFailure();
  return pid;
}

// The program's own arguments, each followed by a blank (quoted where a blank or quote
// would split it).
std::string ParentCmdParams() {
  const std::vector<std::string>& all = CommandLineArgs();
  std::string text;
  // Index 0 is the program itself and is left out. The arguments x and y give "x y ". The quoting
  // matters because RunEntries splits the text again with SplitCommandLine after inserting it into
  // the parameters.
  for (size_t i = 1; i < all.size(); ++i) text += JoinCommandLine({all[i]}) + " ";
  return text;
}

// Rewrites the entry for the backup tool and leaves the details in ZevoDBBackup.ini. A pending
// "RestoreParam" takes precedence: its kind picks the command, and the automatic backup is then
// not considered. The entry is the caller's loop copy, so the changes last for this pass only. An
// unknown kind leaves the entry as configured.
void PrepareBackup(TAppExtInfo& e, bool onKey, const std::string& programDir) {
  const std::string ini = win::NativePath(programDir + "ZevoDBBackup.ini");
  win::TIniFile file(ini);
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  const std::string userPath01 = brantle::GetSubAppUserPath("01");
  if (bag.exists("RestoreParam")) {
    const std::string p = bag.getStringParameter("RestoreParam");
    const std::string kind = ReadParamValue(p, "kind");
    const std::string restoreFile = ReadParamValue(p, "RestoreFile");
    if (kind == "1") {
      e.RunParams = "TavrinDBRestore";
    } else if (kind == "2") {
      e.RunParams = "TavrinDBRestoreZevo20";
      file.WriteString("Restore", "ZevoPortal20DBPath", restoreFile);
      file.WriteString("Restore", "ZevoPoratalPath30", userPath01);
      file.WriteString("Restore", "ExternalParams", ReadParamValue(p, "ExtraParams"));
      file.WriteString("Restore", "IsOnQelvar", Flag(onKey));
      // Besides moving the entry to occasion 1, this kind sets both flags so that neither the
      // run-once record nor the onKey filter in RunEntries can skip it. Kinds 3 and 4 keep the
      // configured flags.
      e.ExeRunOccasion = 1;
      e.AlwaysExc = true;
      e.RunOnQelvar = true;
    } else if (kind == "3") {
      e.ExeRunOccasion = 1;
      e.RunParams = "TavrinDBRestoreSpecial";
      file.WriteString("autoBakup", "RestoreFileName", restoreFile);
      file.WriteString("autoBakup", "ZevoPoratalPath30", userPath01);
      file.WriteString("autoBakup", "IsOnQelvar", Flag(onKey));
    } else if (kind == "4") {
      e.ExeRunOccasion = 1;
      e.RunParams = "TavrinDBBackupManual";
      file.WriteString("ManualBakup", "ManualBakUpFilePath", ReadParamValue(p, "ManualBakUpFile"));
      file.WriteString("ManualBakup", "ManualBakUpParams", ReadParamValue(p, "ExtraParams"));
      file.WriteString("ManualBakup", "ZevoPoratalPath30", userPath01);
      file.WriteString("ManualBakup", "IsOnQelvar", Flag(onKey));
    }
    return;
  }
  const std::string autoConfig = win::NativePath(programDir + "AppComs/Main/AutoBackupConfig.ini");
  // The two switches have opposite defaults: a missing "Enable" means off, a missing system
  // parameter means on. Both must read exactly "1".
  const bool enabled = win::GetPrivateProfileString("autoBakup", "Enable", "0", autoConfig) == "1" &&
                       MicroPortalSysConfigParam("individuation", "ZevoAutoBakUp", "1") == "1";
  if (!enabled) return;
  e.ExeRunOccasion = 1;
  e.RunParams = "TavrinDBBackup";
  file.WriteString("AutoBakUP", "AutoBakUPFile", autoConfig);
}

// Fills the settings file beside the program: "x/Transfer.exe" reads "x/TransferCfg.ini". The file
// must already exist; when it doesn't, this logs and returns, and RunEntries still starts the
// program.
void PrepareTransfer(const std::string& path, bool onKey, const std::string& programDir) {
  const std::string cfg = win::NativePath(WithoutExtension(path) + "Cfg.ini");
  if (!win::FileExists(cfg)) {
    brantle::WriteLog("文件未找到[" + cfg + "],请检查.");
    return;
  }
  win::TIniFile file(cfg);
  win::TStringList products;
  products.SetCommaText(brantle::GetMainFrameDataVO().getStringParameter("DLCS_UpdateProduct"));
  for (int i = 0; i < products.Count(); ++i) {
    const std::string name = products.Names(i);
    // An item whose name comes back empty has no key to write under and is passed over.
    if (!name.empty()) file.WriteString("Version", name, products.ValueFromIndex(i));
  }
  file.WriteString("Environment", "Isqelvar", Flag(onKey));
  const std::string verType = brantle::FrameTables().gsAppVerTypeCode;
  int count = 0;
  sorrel::Ref<ICompanyInterface> service;
  const bool asks = verType == "10" || verType == "50" || verType == "100";
  // The company service is requested only for the version types 10, 50 and 100. For other types,
  // or when the service can't be had, the count stays 0 and the reference stays empty, which is
  // why it is tested again before asking for the mobile number.
  if (asks && GetCorbelleService(programDir, service) && service) count = service->GetCompanyCount();
  if (verType == "10") {
    // With type 10 and a count of 0 or 2, the value already in the file stays as it is.
    if (count == 1) file.WriteString("Environment", "AgencyType", "0");
  } else if (verType == "50") {
    file.WriteString("Environment", "AgencyType", "1");
    std::string mobile;
    if (service) service->GetMobileNumber(mobile);
    file.WriteString("Environment", "Mobile", mobile);
  } else if (verType == "100") {
    file.WriteString("Environment", "AgencyType", "2");
  }
  const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
  file.WriteString("Environment", "RootPath", programDir);
  file.WriteString("Environment", "CompanyCount", std::to_string(count));
  file.WriteString("Environment", "nsrsbh", company.getStringParameter("QYSBH"));
  file.WriteString("Environment", "qymc", company.getStringParameter("QYMC"));
}

// The file exists afterwards with mode 0600 (it holds the enciphered login).
bool CreatePrivateFile(const std::string& file) {
  // Without O_TRUNC an existing file keeps its content. The mode given here applies only to a
  // newly created file, so the fchmod below is what tightens one left from an earlier run.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

// The order matters: the folder must exist before the file can be created, and the file must have
// its private mode before the enciphered command line is written into it. If the file can't be
// created, nothing is written, but RunEntries goes on to start the program.
void PrepareRepair(const std::string& path, const std::string& programDir) {
  const std::string paramFile = win::NativePath(WithoutExtension(path) + "_Param.ini");
  ForceFolder(FolderOf(paramFile));
  if (!CreatePrivateFile(paramFile)) {
    brantle::WriteLog("RepaireSqliteDB param file [" + paramFile + "] " + std::strerror(errno));
    return;
  }
  win::TIniFile file(paramFile);
  // Both lists are rebuilt from nothing, so sub-applications that are no longer installed don't
  // linger from the previous run.
  file.EraseSection("dbcList");
  file.EraseSection("SubApp");
  for (const std::string& code : brantle::GetALLSubAppCodeList()) {
    const brantle::TSubAppInfo* info = brantle::GetpSubAppInfo(code);
    if (!info) continue;
    const std::string key = brantle::GetSubAppPath(code) + info->DBConfig.str();
    file.WriteString("dbcList", key, brantle::GetSubAppUserPath(code));
    // The same key is used in both sections, so a reader can get from a database configuration to
    // its user folder and to its sub-application code.
    file.WriteString("SubApp", key, code);
  }
  file.WriteString("ZevoPortal", "Path", programDir);
  file.WriteString("ZevoPortal", "CmdParam",
                   brantle::Aes::EncryptString(BuildInheritedCmdLine(), brantle::TokenKey(), 0, 0));
  file.WriteString("ZevoPortal", "Areacode", brantle::GetZevoStaticParam("areaCode", ""));
  file.WriteString("ZevoPortal", "Nsrsbh",
                   win::GetPrivateProfileString("QYXX", "QYSBH", "", win::NativePath(programDir + "cookie.ini")));
}

void RunEntries(int occasion, const std::string& folder, const std::string& programDir, bool onKey,
                const std::string& parentParams, TStartupConfig& config) {
  const std::string frameCode = brantle::GetRealFrameCode();
  // Each entry is copied because the loop rewrites its parameters, occasion and waiting flag; the
  // loaded configuration stays unchanged.
  for (TAppExtInfo e : config.Entries) {
    e.RunParams = ReplaceIgnoreCase(e.RunParams, "%ParentCMDParams%", parentParams);
    if (SameName(e.Name, "ZevoDBBackup")) {
      if (frameCode != "A01") continue;
      // Must come before the occasion test below, which has to see the occasion set here.
      PrepareBackup(e, onKey, programDir);
    }
    // The added commas let the last code of a list match and stop a prefix from matching: in
    // "A01,A02," the text "A02," is found, but "A0," is not.
    if (!e.FrameCode.empty() && (e.FrameCode + ",").find(frameCode + ",") == std::string::npos) {
      brantle::WriteLog("aAppInfo.name [" + e.Name + "] framecode [" + e.FrameCode + "] not Allow Run in [" +
                        frameCode + "]. ");
      continue;
    }
    if (SameName(e.Name, "PlwyStartupTool") && brantle::FrameTables().gsAppVerTypeCode == "10") continue;
    // These occasions override the configured waiting, so the caller isn't held until the program
    // ends.
    if (occasion == 10 || occasion == 11) e.WaitForSingle = false;
    if (e.ExeRunOccasion != occasion) continue;
    if (onKey && !e.RunOnQelvar) continue;

    std::string path = ReplaceIgnoreCase(e.EntryPath, "%ZevoPath%", programDir);
    path = ReplaceIgnoreCase(path, "%SysTavrinPath%", win::CommonRoot() + "TavRin/");
    // Tested after the placeholders are replaced; an entry starting with "%ZevoPath%" would
    // otherwise be taken as relative and get the folder put in front.
    if (!HasRoot(path)) path = folder + path;
    brantle::WriteLog("DoExcAppOnStartup Exe: " + path);
    const std::string file = win::NativePath(e.IsExe ? win::ProgramFileName(path) : path);
    if (!win::FileExists(file)) continue;

    std::vector<std::string> args;
    if (SameName(e.Name, "AppShortcut")) {
      if (onKey || brantle::GetFuncParamsValue(e.RunParams, "zevoportal30") == "0") continue;
      // Added first, so the area code precedes the entry's own parameters, which are appended
      // further down.
      args.push_back("areacode=" + brantle::GetZevoStaticParam("areaCode", ""));
    } else if (SameName(e.Name, "PLWYTransfer")) {
      PrepareTransfer(path, onKey, programDir);
    } else if (SameName(e.Name, "RepaireSqliteDB")) {
      PrepareRepair(path, programDir);
    }
    brantle::TraceTimeConsumeEx("begin shellExcute.. " + e.Name + "  ");
    if (e.IsExe) {
      // The record belongs to the folder, so the same name in two folders is tracked separately.
      if (!e.AlwaysExc && HasRunOnce(folder, e.Name)) continue;
      for (std::string& a : SplitCommandLine(e.RunParams)) args.push_back(std::move(a));
      if (e.WaitForSingle) {
        // A pid of 0 means the start failed and there is nothing to wait for. Otherwise the loop
        // alternates short waits with message handling, so the program stays responsive; the exit
        // code is not used.
        if (const win::DWORD pid = StartProgram(file, args)) {
          int exitCode = 0;
          while (!win::WaitForProcess(pid, 100, exitCode)) PauseWithMessages(1);
        }
      } else if (occasion == 0) {
        // File and arguments are captured by value because the loop's locals may be gone when the
        // call runs.
        GetAsyncCallsHelper().Run([file, args] { StartProgram(file, args); });
      } else {
        StartProgram(file, args);
      }
      // Written for AlwaysExc entries as well; the check above consults it only when AlwaysExc is
      // false.
      MarkRunOnce(folder, e.Name);
    } else if (win::SameTextAscii(file.size() >= 4 ? file.substr(file.size() - 4) : "", ".bat")) {
      // A batch file stands for its shell sibling, run by the shell interpreter.
      const std::string script = WithoutExtension(file) + ".sh";
      // The .bat file itself had to exist to get this far; "x/Init.bat" then runs "x/Init.sh". The
      // script gets no parameters and is not waited for.
      if (win::FileExists(script)) {
        if (win::CreateProcess("/bin/sh", {script}, FolderOf(script)) == 0) LogStartFailure();
      } else {
        brantle::WriteLog("DoExcAppOnStartup script not found: " + script);
      }
    } else if (Hooks().openDocument) {
      Hooks().openDocument(file);
    } else {
      brantle::WriteLog("DoExcAppOnStartup no document handler: " + file);
    }
    brantle::TraceTimeConsumeEx("End shellExcute.. " + e.Name + "  ");
  }
}

}  // namespace

// Replaces the whole set: a hook left empty in the new value is cleared, not kept.
void SetStartupProgramHooks(TStartupProgramHooks hooks) { Hooks() = std::move(hooks); }
const TStartupProgramHooks& StartupProgramHooks() { return Hooks(); }

std::vector<std::string> StartupFolders(std::string_view list, const std::string& programDir) {
  std::vector<std::string> folders;
  // A blank list yields no folder at all, unlike an empty item within a list, which stands for the
  // program folder.
  if (win::Trim(list).empty()) return folders;
  win::TStringList items;
  items.SetCommaText(list);
  for (int i = 0; i < items.Count(); ++i) {
    std::string item = items[i];
    if (item.empty()) {
      // Added unchanged, so that DoExcAppOnStartup can recognise the program folder by comparing
      // the text.
      folders.push_back(programDir);
      continue;
    }
    // The closing separator is required because "Startup/..." is appended directly to the folder.
    if (item.back() != '/' && item.back() != '\\') item += '/';
    folders.push_back(win::NativePath(programDir + item));
  }
  return folders;
}

// An exception derived from std::exception is logged and ends the run, so the folders after the
// failing one are not visited.
void DoExcAppOnStartup(int occasion) {
  try {
    const bool onKey = brantle::ISRunAtQelvar();
    const std::string programDir = brantle::GetAppPath();
    const std::vector<std::string> folders =
        StartupFolders(brantle::GetMainFrameDataVO().getStringParameter("DLCS_ALLSubAppPathLst"), programDir);
    const std::string parentParams = ParentCmdParams();
    for (const std::string& folder : folders) {
      brantle::WriteLog("StartUp目录遍历: " + folder);
      TStartupConfig config;
      std::string message;
      if (!config.LoadFolder(folder, message)) {
        brantle::WriteLog(message);
        continue;
      }
      // Only the program folder gets the default entry, so the sub-application folders don't each
      // start the backup tool.
      if (folder == programDir) config.AddDefaultBackupEntry();
      RunEntries(occasion, folder, programDir, onKey, parentParams, config);
    }
  } catch (const std::exception& ex) {
    brantle::WriteLog(std::string("DoExcAppOnStartup err :") + ex.what());
  }
}

// Works through the listed libraries one at a time: load, call, unload. A node that can't be
// resolved is passed over, while an exception ends the whole run without a log line.
void DoExecOtherProc(const std::string& qyid, const std::string& qysbh) {
  try {
    const std::string programDir = brantle::GetAppPath();
    const std::string xml = win::NativePath(programDir + "AppComs/Main/otherProc.xml");
    if (!win::FileExists(xml) || win::Trim(qysbh).empty()) return;
    const std::optional<std::string> text = win::ReadFileBytes(xml);
    if (!text) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(text->data(), text->size())) return;
    using TProc = bool (*)(std::intptr_t, const char*, const char*, char**);
    for (const pugi::xml_node& node : doc.document_element().children()) {
      if (node.type() != pugi::node_element) continue;
      // Only a library inside the installation; any other path is skipped as missing.
      const std::optional<std::string> library =
          PluginLibraryInInstallation(programDir + node.attribute("name").value());
      if (!library) continue;
      const std::string file = win::LibraryFileName(*library);
      if (!win::FileExists(file)) continue;
      win::HMODULE h = win::LoadLibrary(file);
      if (!h) continue;
      const std::string procName = node.attribute("proc").value();
      auto proc = procName.empty() ? nullptr : reinterpret_cast<TProc>(win::GetProcAddress(h, procName.c_str()));
      if (proc) {
        char* buffer = ::VuskGetMem(5120);
        // The function gets the address of the pointer and may replace the buffer. Whatever
        // pointer it leaves is freed below, so a replacement must come from the same allocator.
        proc(brantle::GetModuleAppHandle(), qyid.c_str(), qysbh.c_str(), &buffer);
        ::VuskFreeMem(buffer);
      }
      win::FreeLibrary(h);
    }
  } catch (...) {
  }
}

bool TExecInitExam::Run() {
  const std::string file = win::NativePath(brantle::GetAppPath() + "UpdateCtrl.ini");
  if (!win::FileExists(file)) return true;
  int value = 0;
  try {
    value = win::GetPrivateProfileInt("Control", "ReStartExe", 0, file);
  } catch (...) {
  }
  // Deleted after reading, even when reading failed. A value of 0 therefore stops start-up once:
  // the next start finds no file and gets true.
  std::remove(file.c_str());
  return value != 0;
}

bool CheckSystemInit(std::uint8_t& startValue) {
  startValue = 0;
  TExecInitExam exam;
  return exam.Run();
}

}  // namespace corvell
