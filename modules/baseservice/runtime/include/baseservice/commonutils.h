#pragma once
// Small pieces the services of a module share: parameter texts with their escapes, the
// module's sub-application code and the name of its main database connection, the loader
// of the database-manager library "Storwen", a message-pumping wait and two INI helpers.
// Nothing here takes a lock except where said; the database-manager link is guarded.
#include <cstdint>
#include <string>
#include <string_view>

#include "sorrel/interfaces.h"
#include "win/stringlist.h"

namespace baseservice {

// ---- Parameter texts ("name=value" items separated by ";") ----
// Every occurrence of find replaced; without caseSensitive the search ignores ASCII case.
// An empty find leaves the text as it is.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        bool caseSensitive);
// Every "=" becomes "&eq%", then every ";" becomes "&lim%".
std::string EscapeParamValue(std::string_view text);
// Appends the parts between separators to the list; empty parts are skipped.
void SplitParamText(std::string_view text, win::TStringList& list, char separator = ';');
// The text with the item of the name set to the escaped value (the name is not escaped):
//  - an empty text gives name=value;
//  - when an item's name (the part before its first "=") equals the name ignoring ASCII
//    case, that item gets the value and the text is rebuilt from its non-empty items, each
//    followed by ";" (items without "=" are kept as they are);
//  - otherwise name=value is appended, after a ";" unless the text ends with one.
std::string SetParamValue(std::string_view text, std::string_view name, std::string_view value);

// ---- Module identity ----
// The full file name of the module this runtime is linked into (the program's file when it
// is linked into a program).
std::string GetModuleFileNameText();
// The code of the sub-application whose root folder holds the module's file (module
// helper Veyra); when none does, Veyra's current sub-application code.
std::string GetModuleSubAppCode();
// "DunlinMainCon" when the module's sub-application code is exactly "M7", else
// "CalderMainCon": the connection every data-access object of the module asks the
// platform manager for.
std::string GetMainConnectionName();
inline constexpr const char* DunlinMainConnectionName = "DunlinMainCon";
inline constexpr const char* CalderMainConnectionName = "CalderMainCon";

// ---- The database-manager library ----
// Its export, bound by name: stores a new database service in *service with one reference
// held for the caller (null when it cannot make one). Never throws.
inline constexpr const char* NewDBServiceExport = "NewDBService";
using TNewDBService = void (*)(sorrel::IDBService** service);

// Loads the library once per module (a Windows-style name such as "Storwen.dll" resolves
// to "Storwen.so"; blanks around the path are ignored):
//  - true at once when a library is loaded already;
//  - false when the file does not exist or cannot be loaded;
//  - true when the path equals the kept one (ignoring ASCII case);
//  - otherwise loads it, keeps the path and looks up NewDBService: true.
bool LoadStorwenLibrary(std::string_view libraryPath);
// A new database service from the kept NewDBService, loading the library first when it is
// not loaded. The service stays null when loading fails or the library lacks the export.
void CreateDBService(std::string_view libraryPath, sorrel::Ref<sorrel::IDBService>& service);
// Forgets the export and the kept path and frees the library (also done when the module
// unloads).
void FreeStorwenLibrary() noexcept;

// ---- Waiting ----
struct TCommonUtils {
  // Runs the pending messages of the calling thread's event loop, then keeps running them
  // until the 32-bit tick count has advanced by at least the milliseconds or has wrapped
  // around. Belongs to the thread that owns the message queue (the GUI thread).
  static void Delay(uint32_t milliseconds);
  // Runs the pending messages of the calling thread's event loop once.
  static void ProcessMessages();
};

// ---- INI helpers ----
// When the file exists and section and key are not empty, value receives the key's value
// (the default when the key is missing); otherwise value is left as it is.
void ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                   std::string_view defaultValue, std::string& value);
// Creates the file's folder when it is missing, then writes the value when section and key
// are not empty. Every failure is swallowed.
void WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) noexcept;

}  // namespace baseservice
