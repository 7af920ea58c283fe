// The portal's user and company list: ids, the kept qyid of a known taxpayer number, the
// parameter texts of the six operations, the file surviving a reload, and the account
// service's company query as the start-up's qyid lookup asks it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "brantle/params.h"
#include "brantle/portalaccounts.h"
#include "brantle/records.h"

namespace {

namespace fs = std::filesystem;
using brantle::TPortalAccounts;

class PortalAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("brantle_portal_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    file = (dir / "AppComs/Main/PortalAccounts.json").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string file;
};

TEST_F(PortalAccountsTest, UsersCompaniesAndTheCurrentCompanySurviveAReload) {
  TPortalAccounts accounts(file);
  int32_t id = 7;
  EXPECT_FALSE(accounts.FindUser("", id));
  EXPECT_EQ(id, -1);
  EXPECT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91A;Nsrmc=甲"), -1);  // no such user
  EXPECT_EQ(accounts.AddUser("SyncType=2;Mobile=00000000000;Account=admin;Name=系统管理员"), 0);
  EXPECT_EQ(accounts.AddUser("SyncType=2;Mobile=1;Account=admin;Name=改名"), 0);  // a known account
  EXPECT_EQ(accounts.AddUser("SyncType=2;Mobile=2;Account=;Name=x"), -1);
  EXPECT_EQ(accounts.AddUser("SyncType=2;Mobile=3;Account=second;Name=乙"), 0);
  ASSERT_TRUE(accounts.FindUser("", id));
  EXPECT_EQ(id, 1);
  ASSERT_TRUE(accounts.FindUser("Account=second", id));
  EXPECT_EQ(id, 2);

  EXPECT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91A;Nsrmc=甲&lim%公司"), 0);
  EXPECT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91B;Nsrmc=乙"), 0);
  EXPECT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91a;Nsrmc=甲二"), 0);  // known: keeps its qyid
  EXPECT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=;Nsrmc=空"), -1);
  EXPECT_EQ(accounts.CompanyId("91A"), 1);
  EXPECT_EQ(accounts.CompanyId("91B"), 2);
  EXPECT_EQ(accounts.CompanyId("91C"), -1);
  EXPECT_EQ(accounts.CompanyId(""), -1);
  EXPECT_TRUE(accounts.SetCurrentCompany(2));
  EXPECT_FALSE(accounts.SetCurrentCompany(9));

  TPortalAccounts again(file);
  const std::vector<brantle::TPortalUser> users = again.Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].id, "1");
  EXPECT_EQ(users[0].account, "admin");
  EXPECT_EQ(users[0].name, "改名");
  EXPECT_EQ(users[0].mobile, "1");
  const std::vector<brantle::TPortalCompany> companies = again.Companies();
  ASSERT_EQ(companies.size(), 2u);
  EXPECT_EQ(companies[0].qyid, "1");
  EXPECT_EQ(companies[0].qymc, "甲二");
  EXPECT_EQ(companies[1].nsrsbh, "91B");
  EXPECT_EQ(companies[1].userId, "1");
  EXPECT_EQ(again.CurrentCompany(), "2");

  // Removing: only the user's own company; the current one is forgotten with it.
  EXPECT_EQ(again.RemoveCompany("UserId=2;Qyid=2"), -1);
  EXPECT_EQ(again.RemoveCompany("UserId=1;Qyid=2"), 0);
  EXPECT_EQ(again.RemoveCompany("UserId=1;Qyid=2"), -1);
  EXPECT_EQ(again.CurrentCompany(), "");
  // A new company never takes an id that is still in use.
  EXPECT_EQ(again.RegisterCompany("UserId=1;Nsrsbh=91D;Nsrmc=丁"), 0);
  EXPECT_EQ(again.CompanyId("91D"), 2);
  accounts.Reload();
  EXPECT_EQ(accounts.CompanyId("91D"), 2);
  EXPECT_EQ(accounts.CompanyId("91B"), -1);
}

TEST_F(PortalAccountsTest, AnUnreadableFileIsAnEmptyListAndAFailedWriteChangesNothing) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "not json";
  TPortalAccounts accounts(file);
  EXPECT_TRUE(accounts.Users().empty());
  EXPECT_EQ(accounts.AddUser("Account=a;Name=b;Mobile=c"), 0);

  // A folder where the file should be: the write fails, the list is read back.
  const std::string blocked = (dir / "blocked").string();
  fs::create_directories(fs::path(blocked) / "x");
  TPortalAccounts refused((fs::path(blocked) / "x").string());
  EXPECT_EQ(refused.AddUser("Account=a;Name=b;Mobile=c"), -1);
  EXPECT_TRUE(refused.Users().empty());
}

TEST_F(PortalAccountsTest, TheAccountServiceFindsRegisteredCompanies) {
  TPortalAccounts accounts(file);
  ASSERT_EQ(accounts.AddUser("Account=admin;Name=a;Mobile=0"), 0);
  ASSERT_EQ(accounts.RegisterCompany("UserId=1;Nsrsbh=91320000X;Nsrmc=甲"), 0);
  brantle::TPortalZevoAccount service(accounts);
  brantle::SetZevoAccountImp(&service);
  // The query as the start-up's qyid lookup builds it.
  std::string params = brantle::SetFuncParamsValue("", "qyType", "10");
  std::string result;
  EXPECT_EQ(brantle::GetZevoAccountImp()->QueryCompanies(brantle::SetFuncParamsValue(params, "nsrsbh", "91320000X"),
                                                         result),
            0);
  EXPECT_EQ(result, R"([{"qyid":"1"}])");
  EXPECT_EQ(brantle::GetZevoAccountImp()->QueryCompanies(brantle::SetFuncParamsValue(params, "nsrsbh", "9"), result),
            -1);
  EXPECT_EQ(result, "");
  brantle::SetZevoAccountImp(nullptr);
}

}  // namespace
