/*
 * Gives each test an installation folder of its own and resets the process-wide state that the
 * loaders and lookups read. SetUp creates the folder, makes it the installation and then drops
 * records, company and helpers, so later reads start from this folder. The writing methods place
 * files at paths relative to it. Derived fixtures call this SetUp before their own steps and this
 * TearDown after them.
 */
#pragma once
// A throw-away installation for the deployment tests: its own folder as the installation,
// no sub-application records, an empty company, and the process-wide loaders dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "brantle/records.h"
#include "deploy/appcenter.h"
#include "deploy/jsonappurls.h"
#include "win/paths.h"

namespace corvell::deploy_test {

class DeployTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name keep parallel runs apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("deploy_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "AppComs" / "Main");
    win::SetInstallDir(dir_.string());
    ClearRecords();
    brantle::GetCompanyInfoVO().clear();
    FreeAppUrlsHelper();
    FreeAppUrlCenterHelper();
  }
  void TearDown() override {
    FreeAppUrlsHelper();
    FreeAppUrlCenterHelper();
    ClearRecords();
    brantle::GetCompanyInfoVO().clear();
    win::SetInstallDir("");
    // With an error code a failed removal does not throw out of the tear-down.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The micro-portal pointer refers to a record owned by the list, so it is reset before the list
  // destroys its records.
  static void ClearRecords() {
    auto& t = brantle::FrameTables();
    t.gsMicroPortalInfo = nullptr;
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
  }

  // A micro-portal sub-application record whose folder is "Apps/<code>/".
  void AddMicroPortal(const std::string& code) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->RootPath = "Apps\\" + code + "\\";
    rec->MicroPortal = true;
    auto& t = brantle::FrameTables();
    // Taken before the move below, which leaves rec empty.
    t.gsMicroPortalInfo = rec.get();
    t.gsSubInfoIndexs.push_back(code);
    t.gsSubAppInfoList.push_back(std::move(rec));
  }

  std::filesystem::path Dir() const { return dir_; }

  void Write(const std::filesystem::path& relative, const std::string& bytes) const {
    const auto path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  void WriteList(const std::string& bytes) const { Write("AppComs/YYZX/AppUrls.json", bytes); }
  void WriteSysConfig(const std::string& text) const { Write("SysConfig.ini", text); }

 private:
  std::filesystem::path dir_;
};

}  // namespace corvell::deploy_test
