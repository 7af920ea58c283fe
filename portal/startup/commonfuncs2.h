#pragma once
// Portal common functions: reading the portal's enciphered configuration files, menu
// visibility by function code, the window title, the area code, the account service's
// company id, file searches, folder removal, PATH changes, the shared INI files and small
// text helpers. Free functions without state; main thread unless said otherwise.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// Deciphers a configuration file (configuration key "ConfigFileKey") under the core
// library's cross-process critical section. 1 with the plain text when it deciphered, else
// 0 with a message: "该文件不存在！" for a missing file, the cipher's text for its failure
// code (also logged). readerCode, when given, receives the cipher's code (0, 1 wrong format,
// 2 check value differs), or -1 when the cipher was not reached. Never raises.
int LoadEncryptConfig(std::string_view file, std::string& text, std::string& msg, int* readerCode = nullptr);

// Menu visibility by function code: 0 hidden, 1 visible, 2 disabled.
int CheckFuncCodeVisible(std::string_view ownCode, std::string_view codeList, bool checkOwn);
int CheckFuncCodeVisibleEx(std::string_view ownCode, std::string_view codeList, bool checkOwn, bool missingDisabled,
                           bool allEnabled);

// The window title: the skin's "AppTitle", the micro portal's or the portal's individuation
// "AppTitle", else [SysCofig] "FrameDisplay" (default "澜启门户").
void GetAppTitle(std::string& title);

// The installation's area code ([StaticInfo] "areaCode" of "AppComs\Main\ZevoStatic.cfg"):
// 2 characters + "00", 3 characters without the first + "00", 4 as they are, any other
// length "". An empty value leaves the output unchanged.
void GetAreaCode(std::string& areaCode);

// The account service's company id of a taxpayer ("" when the service fails or finds none).
void GetCompanyQyid(std::string_view nsrsbh, bool secondType, std::string& qyid);

// True when the name matches the mask ("*", "?", character sets "[a-z]", "[!x]"), ASCII
// case ignored.
bool MatchesMask(std::string_view name, std::string_view mask);
// Files (not folders) of a folder matching the mask (empty: "*.*"), as folder + name
// (native, "/"); names in byte order. A mask with a fixed extension takes only names with
// exactly that extension (case ignored).
void FindFilesByMask(std::string_view folder, std::string_view mask, std::vector<std::string>& list, bool clear);
// Entries matching the mask below the folder, to the given depth (negative: no limit), as
// full paths or names; with deepestOnly only those at depth 1. Links to folders are listed
// like files and not entered.
void FindFilesRecursive(std::string_view folder, std::vector<std::string>& list, std::string_view mask, int depth,
                        bool withPath, bool deepestOnly);

// The "PATH" of the process as a list of folders separated by ":". AddToPathEnv appends the
// folder unless it is already an entry; RemoveFromPathEnv removes every entry equal to it.
// A change is posted as WM_WININICHANGE ("Environment") to the process's top-level windows.
inline constexpr unsigned kWmWinIniChange = 0x001A;
void AddToPathEnv(std::string_view folder);
void RemoveFromPathEnv(std::string_view folder);

// Deletes a folder's contents and then the folder. Files without the owner's write bit and
// folders without it stay (with the folders above them); links are removed, never followed.
// True when the folder is gone.
bool RemoveDirTree(std::string_view folder);
// RemoveDirTree ignoring its result, then creates the folder with its parents; always true.
bool RecreateDirectory(std::string_view folder);

// Frees an object, ignoring any exception of its destructor; true when it was given one.
template <typename T>
bool SafeFreeControl(T*& control) {
  if (!control) return false;
  try {
    delete control;
  } catch (...) {
  }
  control = nullptr;
  return true;
}

// Appends "\" (or "/" to a text written with "/" only) unless the text ends in a separator;
// "" becomes "\".
std::string IncludeTrailingBackslash(std::string_view text);
void WriteDebugText(std::string_view text);
void WriteLogText(int level, std::string_view text);
// Fills "%s" and "%d" of the format in order from args, then WriteLogText.
void WriteLogFmt(std::string_view format, std::initializer_list<std::string_view> args);
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);
// Two upper-case hexadecimal digits per byte.
std::string StrToHexText(std::string_view text);
// The file's bytes; "" when it is missing or cannot be read.
std::string LoadFileText(std::string_view file);
// Appends the pieces of the trimmed text between separators (a trailing separator gives an
// empty last piece; an empty text adds nothing).
void SplitToList(std::string_view text, std::string_view separator, std::vector<std::string>& list);

// The program folder + "LQMHTemp/", created when missing; when it cannot be created, the
// program folder + "Temp/".
std::string GetTempFolder();
// The common root + "Tavrin/Common/TvCommon.ini".
std::string GetTvCommonIniPath();
bool WriteTvCommonIni(std::string_view section, std::string_view key, std::string_view value);
// "cookie.ini" of the application folder.
bool WriteCookieIni(std::string_view section, std::string_view key, std::string_view value);

}  // namespace corvell
