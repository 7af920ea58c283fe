#pragma once
// Test programs of the base services load the staged service library once per process and
// start its factory for the declaration client ("M7"), as the bridge does.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "sorrel/host.h"

namespace baseservice::testing {

inline const std::string kStagedCommon = std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/Common/";

// Call from SetUpTestSuite; the library stays for the life of the process.
inline void LoadStagedSorrel() {
  static void* library = nullptr;
  if (library) return;
  library = dlopen((kStagedCommon + "Sorrel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<sorrel::TInitServiceFactory>(dlsym(library, sorrel::InitServiceFactoryExport));
  ASSERT_NE(init, nullptr);
  std::vector<char> buffer(sorrel::InitServiceFactoryBufferSize, '\0');
  std::memcpy(buffer.data(), "M7", 2);
  init(buffer.data());
}

// A fixture with the factory, its host side and a fresh folder of the test's own.
class StagedSorrelTest : public ::testing::Test {
 protected:
  explicit StagedSorrelTest(std::string folderPrefix) : prefix_(std::move(folderPrefix)) {}
  static void SetUpTestSuite() { LoadStagedSorrel(); }
  void SetUp() override {
    GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    host = sorrel::QueryAs<sorrel::IServiceHost>(factory);
    ASSERT_TRUE(host);
    dir = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Writes the bytes to the file below the folder (creating its folders); its full name.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = dir / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  sorrel::Ref<sorrel::IServiceFactory> factory;
  sorrel::Ref<sorrel::IServiceHost> host;
  std::filesystem::path dir;

 private:
  std::string prefix_;
};

}  // namespace baseservice::testing
