#pragma once
// Folder and file helpers. Paths in Windows form ("C:\x\y", "AppComs\Main") go through
// win::NativePath: "\" becomes "/", drive paths map below the common root and relative paths
// are taken relative to the installation folder.
#include <string>
#include <string_view>

namespace corvell {

// Creates the folder and its missing parents; a trailing separator is ignored; paths of 2
// characters or fewer and existing folders are left alone. True when the folder exists
// afterwards.
bool ForceFolder(std::string_view path);
// Copies the contents of `source` into `target` (created when missing), sub-folders
// included. With keepExisting a file that already exists in the target is kept, at every
// level; otherwise it is replaced. False only when the source is empty or cannot be listed;
// single files that fail to copy are passed over. Links to folders are not followed.
bool CopyFolder(std::string_view source, std::string_view target, bool keepExisting);
// Moves a file or folder; when `to` is an existing folder the item moves into it. A move
// across file systems copies and then deletes the source. There is no undo. True on success.
bool MoveFileWithUndo(std::string_view from, std::string_view to);
// Deletes a folder with everything in it (write-protected entries included); nothing for an
// empty path or a path that is not an existing folder. Links are removed, not followed.
void DeleteDirTree(std::string_view path);
// Creates the file's folder and replaces the file with the text's bytes atomically
// (temporary file + rename: a crash leaves the old content or the new, never a part).
// False when the file could not be written.
bool SaveTextToFile(std::string_view file, std::string_view text);
// One value of an INI file (section and key case ignored), or the default.
std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
// True when the file exists and its section lists the key (case ignored).
bool IniKeyExists(std::string_view file, std::string_view section, std::string_view key);
// MD5 of the file's bytes as 32 upper-case hexadecimal digits; "" when it cannot be read.
std::string GetFileMD5(std::string_view file);

}  // namespace corvell
