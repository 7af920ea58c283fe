#pragma once
// Path helpers. They work on the texts they are given and accept both "\" and "/" as
// separators, since configuration texts still carry Windows-style paths; the folders they
// report about the running program are native ("/" separated, with a trailing "/").
#include <optional>
#include <string>
#include <string_view>

#include "win/registry.h"

namespace corvell {

// Folder of the file that holds this code (a library when it is linked into one, else the
// program), with a trailing "/".
std::string GetModuleDir();
// Folder of the program file, with a trailing "/".
std::string GetExeDir();
// Folder (with a trailing "/") and file name of the program, computed once.
std::string GetModuleFolder();
std::string GetModuleFileNameOnly();

// True for a native absolute path ("/x") and for the Windows forms that configuration texts
// carry: longer than 2 characters with ":" second ("C:\x") or a leading "\\" ("\\server\s").
bool IsAbsolutePath(std::string_view path);
// True when the path (Windows form accepted) exists and is a folder.
bool IsDirectory(std::string_view path);
// The trimmed path ending in a separator: kept when it already ends in "\" or "/", else
// "\" is appended to a path written with "\" only and "/" to any other; "" stays "".
std::string NormalizeFolderPath(std::string_view path);
std::string StripLeadingSeparators(std::string_view path);
std::string StripTrailingSeparators(std::string_view path);
// 0-based index of the first or last "\" or "/", or -1.
int FirstSeparatorPos(std::string_view path);
int LastSeparatorPos(std::string_view path);
// Strips trailing separators, removes the last separator and what follows, strips trailing
// separators again; a path without separators stays as it is.
std::string RemoveLastPathPart(std::string_view path);
// Joins a relative part to a base folder with the base's first separator, resolving leading
// ".." parts against the base. "" when either text is empty. A relative part that is itself
// absolute (IsAbsolutePath) is the result as it stands.
std::string CombinePath(std::string_view base, std::string_view relative);

// Expands a leading macro "%NAME1|NAME2|...%rest": the first name that gives a non-empty
// value replaces the macro (path = value + rest) and the result is true. A name is tried as
// an environment variable, then as a shell-folder name ("AppData", "Local AppData",
// "Personal", "My Documents", "Desktop", "Common AppData"), then as a registry reference.
// Nothing resolves: the path stays and the result is false.
bool ExpandPathMacro(std::string& path);

struct RegistryRef {
  win::HKEY root = win::HKEY_CURRENT_USER;
  std::string keyPath;    // "Software\Vendor\App"
  std::string valueName;  // "" for the key's default value
};
// "ROOT\key path@value name" (root in any case; the value name after the first "@" may be
// empty); nullopt for a text that is not a registry reference.
std::optional<RegistryRef> ParseRegistryRef(std::string_view text);

}  // namespace corvell
