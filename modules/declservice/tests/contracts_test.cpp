// The declared contracts: every identifier constant against its published text, and a
// service implemented in one module and called through the declared interface from
// another.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../../baseservice/tests/staged_sorrel.h"
#include "baseservice/kjywr.h"
#include "baseservice/netcomm.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "declservice/company.h"
#include "declservice/declaration.h"
#include "declservice/dictmgr.h"
#include "declservice/employee.h"
#include "declservice/employeedetail.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/items.h"
#include "declservice/jfgzsb.h"
#include "declservice/payment.h"
#include "declservice/sysparam.h"
#include "win/paths.h"

namespace {

using namespace sorrel;

// Checks the declared contracts in two ways. A plain table test formats identifier constants and
// compares them with literal texts. A fixture then loads two separately built modules through the
// service host: a call enters the consumer's exported C function, goes through its cached accessor
// to the service factory, and ends in an object whose code lives in the provider. The order of
// loading matters, because the consumer is first called while no provider exists and must fail.
// Cleanup has to drop the references held in the consumer and in the singleton table before the
// libraries are unloaded.
TEST(DeclarationContracts, IdentifiersMatchTheirPublishedTexts) {
  namespace ds = declservice;
  namespace bs = baseservice;
  // Many identifiers stand here twice, once as the constant in the iid namespace and once as the
  // interface's own IID, because the two are separate constants that could drift apart.
  // ISysParamIntf, for example, must give the D45F0C1E text from both. Others have a single row:
  // IEmployeeDao appears only through iid, IItems only through its IID. Changing an identifier
  // means changing each row that carries its text.
  const std::vector<std::pair<TGUID, const char*>> table = {
      {ds::iid::IEmployeeService, "{79A5D5A7-E54F-4F6A-9CB1-5E1DB0CDCE56}"},
      {ds::iid::IEmployeeDao, "{F8110AD6-1847-4F27-8612-7754E5B0AAEE}"},
      {ds::iid::IEmployeeDetailService, "{E2350244-DA03-4791-AB2E-BC928D7B96FD}"},
      {ds::iid::IEmployeeDetailDao, "{421A6453-8768-40DB-A33C-671104D9E883}"},
      {ds::iid::ICompanyService, "{7C3CC662-8890-440A-B618-AE87B612A6B8}"},
      {ds::iid::IDwcbxxService, "{2AB2BCA0-7A14-48B8-8652-A6D069F6B8C3}"},
      {ds::iid::IDwcbxxDao, "{5AADFF84-6049-48DF-8E44-3890FC949CB8}"},
      {ds::iid::ISysParamIntf, "{D45F0C1E-3B90-42C5-B3B4-5FC3809D3484}"},
      {ds::iid::ISysParamDao, "{0A3F1396-6220-4016-9D10-D0AD8A6BE4DC}"},
      {ds::iid::IDictMgr, "{ED2E729B-499D-42A2-8A62-10901241AA07}"},
      {ds::iid::IBgTaskService, "{AAE0B1A9-12ED-4EE3-8C12-603A3A60B3CE}"},
      {ds::iid::IHdsbMgr, "{5957D1F1-7BDE-41EF-848C-8DBDCE2D2444}"},
      {ds::iid::IRcsbRyxxDAO, "{F6AF7698-B020-4E4A-9ADB-094F788217DA}"},
      {ds::iid::IRcsbmxDAO, "{D993F5FB-05CF-4A4B-A6B9-B864FB28B90D}"},
      {ds::iid::IRcsbDAO, "{26F6445D-5C9D-477D-BB1B-7225EEF4ABCA}"},
      {ds::iid::IJssbDAO, "{60070494-86BC-427E-AF79-05A1A6A94091}"},
      {ds::iid::IJssbIntf, "{975AEDBE-2FA6-4F11-A48F-F774C4A24C0E}"},
      {ds::iid::IPaymentMgr, "{C3000B2F-AB33-4F69-9F4E-77575669F8B1}"},
      {ds::iid::IPaymentDAO, "{2FD61146-9AB7-44B6-84FE-95C9AE27331F}"},
      {ds::iid::IJfgzsbService, "{B628DA53-E6A3-4E22-A835-499059144286}"},
      {ds::iid::IJfgzsbDao, "{7F6C587B-EC57-4CFB-9CD2-66CF176C68CC}"},
      {ds::iid::IJfgzsbjlService, "{C5AE2AB8-F515-4659-ADD4-42B367430F71}"},
      {ds::iid::IJfgzsbjlDao, "{95FE5367-607A-4272-B30F-E5F88916902E}"},
      {ds::iid::IJfgzsbjlmxService, "{6D528D07-07AC-4D3F-A3C1-302FDC1642DE}"},
      {ds::iid::IJfgzsbjlmxDao, "{B37A2AF6-7E4D-4D35-BA96-FA97E322E17F}"},
      {ds::iid::IDictionary, "{05269C99-AECD-4EB1-AF6A-77FAD36B8542}"},
      {ds::iid::IEmployeeUpdateInfo, "{B16E8341-DD28-4E20-87A4-E5627F4B1E93}"},
      {ds::iid::IRcsbMx, "{F06AA1FA-C04A-435F-82C9-DC520CA89920}"},
      // The interfaces' own constants.
      {ds::ISysParamIntf::IID, "{D45F0C1E-3B90-42C5-B3B4-5FC3809D3484}"},
      {ds::IDictMgr::IID, "{ED2E729B-499D-42A2-8A62-10901241AA07}"},
      {ds::IDictionary::IID, "{05269C99-AECD-4EB1-AF6A-77FAD36B8542}"},
      {ds::ICompanyService::IID, "{7C3CC662-8890-440A-B618-AE87B612A6B8}"},
      {ds::IDwcbxxService::IID, "{2AB2BCA0-7A14-48B8-8652-A6D069F6B8C3}"},
      {ds::IEmployeeService::IID, "{79A5D5A7-E54F-4F6A-9CB1-5E1DB0CDCE56}"},
      {ds::IEmployeeUpdateInfo::IID, "{B16E8341-DD28-4E20-87A4-E5627F4B1E93}"},
      {ds::IEmployeeDetailService::IID, "{E2350244-DA03-4791-AB2E-BC928D7B96FD}"},
      {ds::IJfgzsbService::IID, "{B628DA53-E6A3-4E22-A835-499059144286}"},
      {ds::IJfgzsbjlService::IID, "{C5AE2AB8-F515-4659-ADD4-42B367430F71}"},
      {ds::IJfgzsbjlmxService::IID, "{6D528D07-07AC-4D3F-A3C1-302FDC1642DE}"},
      {ds::IHdsbMgr::IID, "{5957D1F1-7BDE-41EF-848C-8DBDCE2D2444}"},
      {ds::IRcsbMx::IID, "{F06AA1FA-C04A-435F-82C9-DC520CA89920}"},
      {ds::IRcsbDAO::IID, "{26F6445D-5C9D-477D-BB1B-7225EEF4ABCA}"},
      {ds::IJssbDAO::IID, "{60070494-86BC-427E-AF79-05A1A6A94091}"},
      {ds::IRcsbRyxxDAO::IID, "{F6AF7698-B020-4E4A-9ADB-094F788217DA}"},
      {ds::IJssbIntf::IID, "{975AEDBE-2FA6-4F11-A48F-F774C4A24C0E}"},
      {ds::IPaymentMgr::IID, "{C3000B2F-AB33-4F69-9F4E-77575669F8B1}"},
      {ds::IPaymentDAO::IID, "{2FD61146-9AB7-44B6-84FE-95C9AE27331F}"},
      {ds::IItems::IID, "{0D9245BA-BE8E-4BD3-A675-9062D92C523F}"},
      // The base services' folder.
      {bs::ISysDiffer::IID, "{A22D6A37-4373-4FF5-BE98-035B6498551F}"},
      {bs::IKjywrInfo::IID, "{5D797133-EFF1-4BE0-99EF-C9A3FDDBEA57}"},
      {bs::IMessageConvert::IID, "{8DAC3470-E72A-4C5D-A06D-B97C2BEB8907}"},
      {bs::ICskzGz::IID, "{909353E3-8EB1-4F4C-A3E2-3AB02DC1A4E9}"},
      {bs::INetCommIntf::IID, "{2B7C15F4-F384-4A25-870D-A6FA1EA8A61B}"},
      {bs::IKjywrDao::IID, "{CA80AD46-56AC-4B2C-9B3C-7288042226C9}"},
      {bs::IKjywrService::IID, "{FBCC84A3-B260-4B7D-B923-F8A8CA74B55E}"},
      {bs::IDataVO::IID, "{29803C7B-1C43-48A5-BF21-B578050A713F}"},
      {bs::ICzyDao::IID, "{C9F47FF1-53E9-49D8-91E7-B101968A7C3C}"},
      {bs::ICzyService::IID, "{E6662CA9-E23A-4052-A590-23BCE59BBCF0}"},
      {bs::ITzggDao::IID, "{7C108789-57C0-4E71-8826-08D0EE6455C8}"},
      {bs::ITzggService::IID, "{ABDBB8A9-60F7-40D3-B565-221C95103E32}"},
  };
  // The comparison covers the braces and the upper-case digits too, since lookups in the class
  // registry use this same formatted text as the key. EXPECT rather than ASSERT lets one run
  // report every mismatching row.
  for (const auto& [iid, text] : table) EXPECT_EQ(GUIDToString(iid), text);
}

// A service implemented in one module and called from another through the declared
// interface, with the staged service library.
class ContractModulesTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the service library stays loaded between tests and what a test
  // registers would leak into the next one unless TearDown removes it.
  static void SetUpTestSuite() { baseservice::testing::LoadStagedSorrel(); }
  // A failed ASSERT here skips the test body, but the framework still runs TearDown, which is why
  // the members are tested for null there.
  void SetUp() override {
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    host = QueryAs<IServiceHost>(factory);
    ASSERT_TRUE(host);
  }
  void TearDown() override {
    // The consumer's accessor caches a reference in a global of that library. It has to be
    // released through the library's own export while the code is still mapped, so the reset comes
    // before dlclose.
    if (consumer) {
      if (auto reset = reinterpret_cast<void (*)()>(dlsym(consumer, "ProbeJfgzsbReset"))) reset();
      dlclose(consumer);
    }
    // This has to precede FreeServiceModules: the service object's code, its Release included, is
    // in the provider library, and a reference dropped after the unload would call into unmapped
    // memory.
    if (factory) factory->RegisterSingleton(declservice::IJfgzsbService::IID, nullptr);
    if (host) host->FreeServiceModules();
  }
  // A failed ASSERT returns from this helper only. The calling test is marked as failed but goes
  // on with its next line.
  void Load(const std::string& file) {
    std::string error;
    ASSERT_TRUE(host->LoadServiceModule(file, error)) << error;
  }

  Ref<IServiceFactory> factory;
  Ref<IServiceHost> host;
  // Handle from the test's own dlopen, closed in TearDown; null as long as the test has not got
  // that far.
  void* consumer = nullptr;
};

TEST_F(ContractModulesTest, AModuleCallsAServiceOfAnotherThroughTheDeclaredInterface) {
  const std::string consumerFile = win::ProgramDir() + "JfgzsbConsumer.so";
  Load(consumerFile);
  // The host gives back no library handle, so the file is opened a second time to reach its
  // exports; dlopen on a file already loaded returns the same image with its count raised.
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a call.
  consumer = dlopen(consumerFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(consumer, nullptr) << dlerror();
  // dlsym knows no types, so this signature must be kept equal to the export's by hand: name,
  // mode, output buffer and buffer size in, row count or a negative code out.
  auto call = reinterpret_cast<int (*)(const char*, int, char*, int)>(dlsym(consumer, "ProbeJfgzsbGetData"));
  ASSERT_NE(call, nullptr);
  char text[256] = {};

  // Not registered yet: the accessor's failure.
  EXPECT_EQ(call("张三", 0, text, sizeof text), -1);
  EXPECT_STREQ(text, "创建接口失败！");

  // Loading the provider registers its class but creates no object, as the empty singleton below
  // shows. The instance comes into being with the consumer's next call, which also proves that the
  // earlier failure was not cached.
  Load(win::ProgramDir() + "JfgzsbProvider.so");
  Ref<IInterface> none;
  factory->GetSingleton(declservice::IJfgzsbService::IID, none);
  EXPECT_FALSE(none);
  EXPECT_EQ(call("张三", 0, text, sizeof text), 1);
  EXPECT_STREQ(text, "张三");
  // The rows of the by-item mode arrive as their own type.
  EXPECT_EQ(call("李四", 1, text, sizeof text), 1);
  // Mode 1 makes the provider create the derived row type. The suffix is added only when a
  // dynamic_cast in the consumer succeeds, so this checks that both libraries agree on the type's
  // run-time identity.
  EXPECT_STREQ(text, "李四/xz");

  // The accessor registered the one instance as the identifier's singleton.
  Ref<IInterface> singleton;
  factory->GetSingleton(declservice::IJfgzsbService::IID, singleton);
  EXPECT_TRUE(QueryAs<declservice::IJfgzsbService>(singleton));
}

}  // namespace
