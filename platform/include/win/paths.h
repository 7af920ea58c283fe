#pragma once
// Program, installation and common folders, and the conversion of the Windows-style
// paths that configuration files and callers carry ("AppComs\Main\ZevoStatic.cfg").
#include <string>
#include <string_view>

namespace win {

// Full path of the running program file (/proc/self/exe).
std::string ProgramPath();
// Folder of the running program, with a trailing "/".
std::string ProgramDir();

// The installation folder: the program's own folder unless a test set another one.
// Always ends in "/".
std::string InstallDir();
void SetInstallDir(std::string_view dir);  // "" restores the program folder

// Root folder that stands for the system drive's common folders ("C:\Tavrin\Common\...").
// Setting: environment variable CORVELL_COMMON_ROOT; default $XDG_DATA_HOME/corvell/common
// (~/.local/share/corvell/common). Ends in "/".
std::string CommonRoot();
void SetCommonRoot(std::string_view dir);  // "" restores the default

// The user's configuration folder for this program ($XDG_CONFIG_HOME/corvell, else
// ~/.config/corvell; ends in "/"). The environment is read on every call, so a test may
// redirect it by setting XDG_CONFIG_HOME, or with SetUserConfigDir().
std::string UserConfigDir();
void SetUserConfigDir(std::string_view dir);  // "" restores the default

// True for a native absolute path (begins with "/").
bool IsNativeAbsolute(std::string_view path);

// Turns a Windows-style path into a native one:
//  - "\" becomes "/";
//  - a drive path ("C:\x\y", any drive letter) maps below CommonRoot() ("<common>/x/y");
//  - a native absolute path ("/...") stays absolute;
//  - a relative path is taken relative to `base` (InstallDir() when base is empty);
//  - each element is matched case-insensitively against what exists, so "TavRin" and
//    "Tavrin" name one folder; elements that do not exist keep their spelling;
//  - "." and ".." elements are folded lexically, as Windows does; repeated separators
//    collapse; a trailing separator is kept ("AppComs\Main\" -> ".../AppComs/Main/").
// An empty path gives an empty text.
std::string NativePath(std::string_view path, std::string_view base = {});

// Case-insensitive resolution only (the path is already native, "/" separated): each
// element that does not exist with its own spelling is replaced by an existing entry of
// its folder that differs only in ASCII case (the first in byte order when several do).
std::string ResolveCaseInsensitive(std::string_view nativePath);

bool FileExists(std::string_view path);       // NativePath() is applied
bool DirectoryExists(std::string_view path);  // NativePath() is applied
// FileExists() is true for an existing entry that is not a folder (as Delphi's FileExists).

// Creates the folder and its missing parents (NativePath() is applied, so an existing
// folder spelled in another case is reused). True when the folder exists afterwards.
bool ForceDirectories(std::string_view path);

}  // namespace win
