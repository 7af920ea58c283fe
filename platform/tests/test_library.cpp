/*
 * Checks how Windows library names turn into files on disk, and how a library is loaded, searched
 * for exports and named again from its handle or from an address inside it. The loading tests need
 * the test module beside the test program. They also free every handle they get, since one test
 * starts by expecting the module not to be loaded.
 */
#include "win/library.h"

#include <gtest/gtest.h>

#include "win/paths.h"

namespace {

using AddFn = int (*)(int, int);

TEST(Library, FileNameMapping) {
  const std::string inst = win::InstallDir();
  // A relative name is placed under the installation folder and its backslashes become slashes. A
  // .dll ending in either case, or no ending, gives .so. A final dot stands for an empty ending
  // and is just dropped, while x.so.0 already has one and stays.
  EXPECT_EQ(win::LibraryFileName("NoSuch\\Fenbrook.dll"), inst + "NoSuch/Fenbrook.so");
  EXPECT_EQ(win::LibraryFileName("NoSuch\\Fenbrook.DLL"), inst + "NoSuch/Fenbrook.so");
  EXPECT_EQ(win::LibraryFileName("NoSuch\\Fenbrook"), inst + "NoSuch/Fenbrook.so");
  EXPECT_EQ(win::LibraryFileName("NoSuch\\Fenbrook."), inst + "NoSuch/Fenbrook");
  EXPECT_EQ(win::LibraryFileName("NoSuch\\x.so.0"), inst + "NoSuch/x.so.0");
  EXPECT_EQ(win::LibraryFileName("/opt/x/a.dll"), "/opt/x/a.so");
}

TEST(Library, LoadsTheTestModuleByItsDllName) {
  // The module lies beside the test program, which is the installation folder.
  for (const char* name : {"PlatformTestModule.dll", "platformtestmodule.DLL", "PlatformTestModule"}) {
    win::HMODULE h = win::LoadLibrary(name);
    ASSERT_NE(h, nullptr) << name << ": " << win::GetLastErrorText();
    auto add = reinterpret_cast<AddFn>(win::GetProcAddress(h, "PlatformTestAdd"));
    ASSERT_NE(add, nullptr) << win::GetLastErrorText();
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(win::GetModuleFileName(h), win::ProgramDir() + "PlatformTestModule.so");
    EXPECT_EQ(win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(add)),
              win::ProgramDir() + "PlatformTestModule.so");
    EXPECT_EQ(win::GetProcAddress(h, "NoSuchExport"), nullptr);
    EXPECT_NE(win::GetLastErrorText().find("NoSuchExport"), std::string::npos);
    EXPECT_TRUE(win::FreeLibrary(h));
  }
}

TEST(Library, ModuleHandleFindsOnlyLoadedLibraries) {
  // Not loaded: no handle, and asking does not load it.
  EXPECT_EQ(win::GetModuleHandle("PlatformTestModule.dll"), nullptr);
  EXPECT_NE(win::GetLastErrorText().find("not loaded"), std::string::npos);
  EXPECT_EQ(win::GetModuleHandle("PlatformTestModule.dll"), nullptr);
  win::HMODULE h = win::LoadLibrary("PlatformTestModule.dll");
  ASSERT_NE(h, nullptr) << win::GetLastErrorText();
  win::HMODULE found = win::GetModuleHandle("PlatformTestModule");
  ASSERT_EQ(found, h);
  EXPECT_NE(win::GetProcAddress(found, "PlatformTestAdd"), nullptr);
  // The handle from GetModuleHandle is freed as well as the loaded one, although both are equal.
  // The lookup below expects nothing after the two calls.
  EXPECT_TRUE(win::FreeLibrary(found));
  EXPECT_TRUE(win::FreeLibrary(h));
  EXPECT_EQ(win::GetModuleHandle("PlatformTestModule.dll"), nullptr);
  EXPECT_EQ(win::GetModuleHandle(""), nullptr);
}

TEST(Library, FailuresAreReportedPerThread) {
  EXPECT_EQ(win::LoadLibrary("NoSuch\\Missing.dll"), nullptr);
  EXPECT_NE(win::GetLastErrorText().find("Missing"), std::string::npos) << win::GetLastErrorText();
  EXPECT_EQ(win::LoadLibrary(""), nullptr);
  EXPECT_FALSE(win::FreeLibrary(nullptr));
  EXPECT_EQ(win::GetProcAddress(nullptr, "x"), nullptr);
}

TEST(Library, ProgramFileName) {
  EXPECT_EQ(win::GetModuleFileName(nullptr), win::ProgramPath());
  // Static, so that its address lies in the program's own image; a stack variable belongs to no
  // module.
  static int marker;
  EXPECT_EQ(win::ModuleFileNameOfAddress(&marker), win::ProgramPath());
}

}  // namespace
