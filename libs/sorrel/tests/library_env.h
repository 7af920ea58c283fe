#pragma once
// The service library as the bridge loads it: a copy of the built library in a folder of
// the test program's own (with the "Sorrel.ini" the tests write beside it), started with
// InitServiceFactory and reached through the window class "TavrinSorrelClass". The
// folder is also the installation folder.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/paths.h"
#include "win/wndclass.h"

namespace sorrel_test {

using namespace sorrel;

inline std::string g_folder;  // the library's folder, also the installation (ends in "/")
inline void* g_library = nullptr;

class LibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvell-sorrel-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    g_folder = tmpl + "/";
    std::filesystem::copy_file(SORREL_LIBRARY, g_folder + "Sorrel.so");
    win::SetInstallDir(g_folder);
    g_library = dlopen((g_folder + "Sorrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_library, nullptr) << dlerror();
    auto init = reinterpret_cast<TInitServiceFactory>(dlsym(g_library, InitServiceFactoryExport));
    ASSERT_NE(init, nullptr);
    std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
    std::memcpy(buffer.data(), "M7", 2);
    init(buffer.data());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);  // the library stays mapped
    win::SetInstallDir("");
  }
};
inline const auto* g_env = ::testing::AddGlobalTestEnvironment(new LibraryEnvironment());

inline void WriteConfig(const std::string& lines) {
  std::ofstream(g_folder + "Sorrel.ini", std::ios::trunc) << "[Config]\n" << lines;
}

inline Ref<IServiceFactory> Factory() {
  win::WNDCLASS wc;
  if (!win::GetClassInfo(nullptr, SorrelWindowClassName, &wc) || !wc.lpfnWndProc) return {};
  Ref<IServiceFactory> factory;
  static_cast<TServiceFactoryGetterRecord*>(wc.lpfnWndProc)->getter(factory.Put());
  return factory;
}

inline Ref<IServiceHost> Host() { return QueryAs<IServiceHost>(Factory()); }

template <class T>
Ref<T> Create(const TGUID& iid, const char* name = nullptr) {
  Ref<IInterface> object;
  Ref<IServiceFactory> f = Factory();
  const bool ok = name ? f->CreateNamedService(GUIDToString(iid), iid, name, object)
                       : f->CreateService(GUIDToString(iid), iid, object);
  if (!ok) return {};
  return QueryAs<T>(object);
}

}  // namespace sorrel_test
