// The employee detail reads on a keyed test database: one employee's basic data,
// registrations, items and the highest wage per tax office, always of the asked employer,
// through the service and its data-access object.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/employeedetail.h"
#include "declservice/employeedetaildao.h"
#include "declservice/employeedetailimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using declservice::IEmployeeDetailService;
using declservice::TSwjgJfgzEntity;
using declservice::TYgcbxxMx_CbxmEntity;
using declservice::TYgcbxxMx_CbxxEntity;
using declservice::TYgcbxxMxEntity;
using sorrel::Ref;

// Set in the environment's SetUp and deleted in its TearDown. The SQL helpers below reach the
// database through this pointer, so they may run only between those two.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

class DetailEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    veyra::SetCurSubAppCode("M7");  // the declaration client's connection "DunlinMainCon"
    namespace iid = declservice::iid;
    // No test creates the data-access object itself. It is registered here beside the service so
    // that code asking for it by its IID finds it.
    baseservice::RegisterServiceClass(iid::IEmployeeDetailService, &declservice::EmployeeDetailServiceClass);
    baseservice::RegisterServiceClass(iid::IEmployeeDetailDao, &declservice::EmployeeDetailDaoServiceClass);
  }
  void TearDown() override {
    // The set-up is undone in reverse: the getters are reset first, then the classes are
    // unregistered, and the sandbox is deleted last, when nothing set up here needs it any more.
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    namespace iid = declservice::iid;
    for (const auto& id : {iid::IEmployeeDetailService, iid::IEmployeeDetailDao})
      baseservice::UnregisterServiceClass(id);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// The variable exists for its initializer, which registers the environment before main runs.
// Google Test takes ownership of the object, so nothing here deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DetailEnvironment());

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  // EXPECT and not ASSERT, because ASSERT leaves with a plain return, which a function that gives
  // back a Ref cannot do.
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// A failed ASSERT in this void helper ends the helper and not its caller. The failure is still
// recorded as fatal for the running test.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// Returns the whole log of the current day, or an empty string when there is no such file yet.
// Binary mode keeps the text's size equal to the byte offset, which lets a test remember a
// position and look only at what follows it.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The two numbers are built from rydjxh: "R1" gives "NSRR1" and "110101R1". Equal rydjxh values at
// two employers therefore share them, and xm, xb and zjlx tell the rows apart. xb is passed as
// text so that a value that is no number can be stored.
void Employee(const std::string& djxh, const std::string& rydjxh, const std::string& xm, const std::string& xb,
              int zjlx) {
  Exec("INSERT INTO sb_ryxxb (djxh, rydjxh, rynsrsbh, xm, zjlx, zjhm, gjdq, csrq, xb) VALUES (?, ?, ?, ?, ?, ?, "
       "'156', '1990-01-01', ?)",
       {djxh, rydjxh, "NSR" + rydjxh, xm, int64_t{zjlx}, "110101" + rydjxh, xb});
}

// Everything after grsbbm is the same in each row, so grsbbm is the value by which a test
// recognises which registration it was given.
void Registration(const std::string& djxh, const std::string& rydjxh, const std::string& sbjbjgdm,
                  const std::string& dwsbbm, const std::string& grsbbm) {
  Exec("INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm, hjlxMc, hjlxDm, sbhm, yddh, txdz) "
       "VALUES (?, ?, ?, ?, ?, '城镇', '1', 'SB1', '138', '地址')",
       {djxh, rydjxh, sbjbjgdm, dwsbbm, grsbbm});
}

// zspmdm is zsxm with "00" added, so "X1" is stored with "X100". jfgz goes in as text, which
// allows wages such as "abc".
void Item(const std::string& djxh, const std::string& rydjxh, const std::string& sbjbjgdm, const std::string& dwsbbm,
          const std::string& zsxm, const std::string& jfgz) {
  Exec("INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, cbxzid, zsxmdm, zspmdm, zszmdm, jfgz, ksjfyf, tzjfyf) "
       "VALUES (?, ?, ?, ?, 'C', ?, ?, 'Z', ?, '2020-01', '9999-12')",
       {djxh, rydjxh, sbjbjgdm, dwsbbm, zsxm, zsxm + "00", jfgz});
}

// Ties a tax office (swjgdm) to one sbjbjgdm and dwsbbm pair of the employer. With yxbz "N" the
// office must stay out of the wage list.
void EmployerRegistration(const std::string& djxh, const std::string& swjgdm, const std::string& sbjbjgdm,
                          const std::string& dwsbbm, const std::string& yxbz) {
  Exec("INSERT INTO sb_dwcbjgxxb (djxh, swjgdm, sbjbjgdm, dwsbbm, yxbz) VALUES (?, ?, ?, ?, ?)",
       {djxh, swjgdm, sbjbjgdm, dwsbbm, yxbz});
}

class EmployeeDetailTest : public ::testing::Test {
 protected:
  // Tables are cleared and filled again for each test, so an item added by one does not reach the
  // next. Google Test skips the test body after a fatal failure in SetUp, including one raised
  // inside the insert helpers.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    service = sorrel::QueryAs<IEmployeeDetailService>(
        Ref<sorrel::IInterface>::Adopt(declservice::EmployeeDetailServiceClass.create()));
    ASSERT_TRUE(service);
    // Employee R1 of employer D1; the same number at employer D2 is someone else.
    Employee("D1", "R1", "张三", "x", 1);
    Employee("D2", "R1", "李四", "2", 2);
    // J1 stands in two of D1's rows, so a list of sbjbjgdm has to drop the repeat. D2's row uses
    // the same R1, J1 and U1 and differs in G9, which exposes a read that ignores the employer.
    Registration("D1", "R1", "J1", "U1", "G1");
    Registration("D1", "R1", "J1", "U2", "G2");
    Registration("D1", "R1", "J2", "U3", "G3");
    Registration("D2", "R1", "J1", "U1", "G9");
    // As texts "900.00" sorts above "1000.00", as numbers below it. The pair shows which
    // comparison the highest wage uses.
    Item("D1", "R1", "J1", "U1", "X1", "900.00");
    Item("D1", "R1", "J1", "U1", "X2", "1000.00");
    Item("D1", "R1", "J1", "U2", "X3", "5000");     // at a registration that is not valid
    Item("D1", "R1", "J2", "U3", "X1", "abc");      // a wage that is no number
    Item("D2", "R1", "J1", "U1", "X9", "99999");
    EmployerRegistration("D1", "S1", "J1", "U1", "Y");
    EmployerRegistration("D1", "S2", "J1", "U2", "N");
    EmployerRegistration("D1", "S3", "J2", "U3", "Y");
    EmployerRegistration("D2", "S1", "J1", "U1", "Y");
    // S9 is valid, but R1 has no item at U2 for employer D2, so S9 must not turn up in D2's wage
    // list.
    EmployerRegistration("D2", "S9", "J1", "U2", "Y");
  }

  Ref<IEmployeeDetailService> service;
};

TEST_F(EmployeeDetailTest, BasicDataOfTheEmployerOnly) {
  TYgcbxxMxEntity e;
  // Starts with a text so that the check for "" proves the call cleared it.
  std::string error = "unset";
  ASSERT_TRUE(service->getJbxxData("D1", "R1", e, error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(e.rydjxh, "R1");
  EXPECT_EQ(e.xm, "张三");
  EXPECT_EQ(e.xb, 1);  // "x" is no number
  EXPECT_EQ(e.zjlx, 1);
  EXPECT_EQ(e.zjhm, "110101R1");
  EXPECT_EQ(e.rynsrsbh, "NSRR1");
  EXPECT_EQ(e.gjdq, "156");
  EXPECT_EQ(e.csrq, "1990-01-01");
  ASSERT_TRUE(service->getJbxxData("D2", "R1", e, error));
  EXPECT_EQ(e.xm, "李四");
  EXPECT_EQ(e.xb, 2);

  // Unknown: true and a cleared entity.
  ASSERT_TRUE(service->getJbxxData("D1", "nobody", e, error));
  // The entity still holds the D2 employee from the call before, so these checks prove that a read
  // without a row resets it. Both integers go to -1, not to 0.
  EXPECT_EQ(e.xm, "");
  EXPECT_EQ(e.rydjxh, "");
  EXPECT_EQ(e.xb, -1);
  EXPECT_EQ(e.zjlx, -1);
}

TEST_F(EmployeeDetailTest, RegistrationsAndItems) {
  // The old entry must be gone after the first read: the lists are replaced, not appended to.
  std::vector<std::string> list{"stale"};
  std::string error;
  ASSERT_TRUE(service->getSbjbjgData("D1", "R1", list, error));
  EXPECT_EQ(list, (std::vector<std::string>{"J1", "J2"}));
  ASSERT_TRUE(service->getDwsbbmData("D1", "R1", "J1", list, error));
  EXPECT_EQ(list, (std::vector<std::string>{"U1", "U2"}));
  ASSERT_TRUE(service->getDwsbbmData("D1", "R1", "J9", list, error));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(service->getSbjbjgData("D2", "R1", list, error));
  EXPECT_EQ(list, (std::vector<std::string>{"J1"}));
  TYgcbxxMx_CbxxEntity other;
  ASSERT_TRUE(service->getCbxxData("D2", "R1", "J1", "U1", other, error));
  EXPECT_EQ(other.grsbbm, "G9");

  TYgcbxxMx_CbxxEntity registration;
  ASSERT_TRUE(service->getCbxxData("D1", "R1", "J1", "U2", registration, error));
  EXPECT_EQ(registration.grsbbm, "G2");
  EXPECT_EQ(registration.hjlxMc, "城镇");
  EXPECT_EQ(registration.txdz, "地址");
  ASSERT_TRUE(service->getCbxxData("D1", "R1", "J9", "U9", registration, error));
  EXPECT_EQ(registration.grsbbm, "");

  std::vector<TYgcbxxMx_CbxmEntity> items;
  ASSERT_TRUE(service->getCbxmData("D1", "R1", "J1", "U1", items, error));
  // Fatal, because the lines below index the vector and would read past its end if it were
  // shorter.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].zsxmdm, "X1");
  EXPECT_EQ(items[0].zspmdm, "X100");
  EXPECT_EQ(items[0].jfgz, "900.00");
  EXPECT_EQ(items[1].jfgz, "1000.00");
  EXPECT_EQ(items[1].tzjfyf, "9999-12");
  ASSERT_TRUE(service->getCbxmData("D2", "R1", "J1", "U1", items, error));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].jfgz, "99999");
  ASSERT_TRUE(service->getCbxmData("D1", "R1", "nothing", "U1", items, error));
  EXPECT_TRUE(items.empty());
  // A quote is a value.
  ASSERT_TRUE(service->getCbxmData("D1", "O'Neil", "J1", "U1", items, error));
  EXPECT_TRUE(items.empty());
}

TEST_F(EmployeeDetailTest, HighestWagePerValidTaxOffice) {
  std::vector<TSwjgJfgzEntity> list;
  std::string error;
  // S1 covers J1/U1 with 900.00 and 1000.00 and gives 1000. S2 covers J1/U2, where the 5000 lies,
  // but is marked "N". S3 covers J2/U3, whose one wage is "abc"; it stays in the list with zero.
  ASSERT_TRUE(service->getSwjgJfgz("D1", "R1", list, error)) << error;
  ASSERT_EQ(list.size(), 2u);  // S2 is not valid
  EXPECT_EQ(list[0].swjgdm, "S1");
  EXPECT_EQ(list[0].jfgz, win::Currency::FromInt(1000));  // compared as numbers, not as texts
  EXPECT_EQ(list[1].swjgdm, "S3");
  EXPECT_EQ(list[1].jfgz, win::Currency{});
  ASSERT_TRUE(service->getSwjgJfgz("D2", "R1", list, error));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].jfgz, win::Currency::FromInt(99999));

  // Two decimals.
  Item("D1", "R1", "J1", "U1", "X4", "1234.567");
  ASSERT_TRUE(service->getSwjgJfgz("D1", "R1", list, error));
  // The raw value counts ten-thousandths, so 12345700 is 1234.57. The new item of 1234.567 beats
  // 1000.00 and is rounded; unrounded it would be 12345670.
  EXPECT_EQ(list[0].jfgz, win::Currency::FromRaw(12345700));
}

TEST_F(EmployeeDetailTest, AQueryThatCannotRunIsLoggedAndAnswersFalse) {
  // Renaming the table makes the query fail without touching its rows. The checks up to the
  // renaming back are EXPECTs, so a failed one cannot leave the table under the wrong name for
  // later tests.
  Exec("ALTER TABLE sb_rycbxmb RENAME TO sb_rycbxmb_away");
  // The day's log may already hold the same message from an earlier run, so only text after this
  // position counts.
  const size_t mark = LogText().size();
  std::vector<TYgcbxxMx_CbxmEntity> items;
  std::string error;
  EXPECT_FALSE(service->getCbxmData("D1", "R1", "J1", "U1", items, error));
  EXPECT_NE(error.find("sb_rycbxmb"), std::string::npos) << error;
  Exec("ALTER TABLE sb_rycbxmb_away RENAME TO sb_rycbxmb");
  EXPECT_NE(LogText().substr(mark).find("[异常]TEmployeeDetailDaoImpl.getCbxmData：["), std::string::npos);
}

}  // namespace
