#pragma once
// Run-time loading of libraries. A Windows-style name ("M7\Fenbrook.dll") goes through
// win::NativePath() and ".dll" becomes ".so" ("<install>/M7/Fenbrook.so"). As on Windows,
// a name without an extension gets the library suffix (".so") and a trailing "." means
// "no extension". A bare name (no folder) that is not in the installation folder is
// looked up by dlopen's own search (system libraries such as "libsqlcipher.so.0").
#include <string>
#include <string_view>
#include <vector>

namespace win {

using HMODULE = void*;
using FARPROC = void*;

// dlopen(RTLD_NOW | RTLD_LOCAL); nullptr on failure (see GetLastErrorText()). The running
// program's own file ("<folder>/Corvell", also written "Corvell.exe") gives the program's
// handle (dlopen(NULL)), through which GetProcAddress finds the functions it exports.
HMODULE LoadLibrary(std::string_view fileName);
FARPROC GetProcAddress(HMODULE module, const char* name);
// The handle of a library this process has already loaded (dlopen with RTLD_NOLOAD, the
// same name rules as LoadLibrary); nullptr when it is not loaded, which loads nothing. A
// handle it gives holds one more reference: give it back with FreeLibrary.
HMODULE GetModuleHandle(std::string_view fileName);
bool FreeLibrary(HMODULE module);  // false for nullptr or when dlclose fails
// The file names of the libraries this process has loaded directly from folder (which ends
// in "/"), in the order they were loaded.
std::vector<std::string> LoadedLibrariesIn(const std::string& folder);
// Native file name a Windows-style library name maps to (without loading it).
std::string LibraryFileName(std::string_view fileName);
// Text of the last failure of LoadLibrary/GetProcAddress/FreeLibrary on this thread.
std::string GetLastErrorText();

// Full path of a loaded library (the program's own path for nullptr); "" when unknown.
std::string GetModuleFileName(HMODULE module);
// Full path of the library (or program) whose code or data holds `address`, so code can
// find its own file as GetModuleFileName(HInstance) does; "" when unknown.
std::string ModuleFileNameOfAddress(const void* address);

}  // namespace win
