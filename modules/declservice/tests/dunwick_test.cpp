// The declaration service module's frame: its table's registrations through the service
// library, and the accessors every module links.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../../baseservice/tests/staged_sorrel.h"
#include "baseservice/runtime.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "sorrel/host.h"
#include "sorrel/protocol.h"
#include "win/bstr.h"
#include "win/paths.h"

// The test program links the runtime too: its own protocol exports.
extern "C" const sorrel::ServiceClass* GetServiceClass_50F165E61988(const char* key, char** message);

namespace {

using namespace sorrel;
using declservice::ServiceIdentities;

using TProbeDictMgr = IInterface* (*)(char*, int);
using TProbeReset = void (*)();

// Exercises the registration table of the declaration module and the accessors that depend on it.
// Loading a module through the host runs its registrations, which the tests read back by key and
// through the ordered class list; unloading must take them out again. Two probe libraries and the
// test program each ask for the dictionary manager through their own accessor, and all must
// receive the same object. Those accessors keep references, so each image's cache has to be reset
// before the modules are freed.
struct TProbe {
  void* handle = nullptr;
  TProbeDictMgr dictMgr = nullptr;
  TProbeReset reset = nullptr;
};

class DunwickTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { baseservice::testing::LoadStagedSorrel(); }

  void SetUp() override {
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    host = QueryAs<IServiceHost>(factory);
    ASSERT_TRUE(host);
  }

  // Can run twice: one test calls it directly to look at the state after unloading, and the
  // framework then calls it again. The second pass finds no probes because the list was cleared.
  // Caches go first, the test program's and then each probe's, since the cached objects run code
  // from modules that FreeServiceModules unloads.
  void TearDown() override {
    declservice::ResetDeclServiceGetters();
    for (TProbe& probe : probes_) {
      probe.reset();
      dlclose(probe.handle);
    }
    probes_.clear();
    if (host) host->FreeServiceModules();
  }

  // Loads a module through the service library (which starts it); a probe's exports too.
  void Load(const std::string& file) {
    std::string error;
    // The ASSERT leaves only this helper, so after a failed load LoadProbe still goes on to its
    // own dlopen.
    ASSERT_TRUE(host->LoadServiceModule(file, error)) << error;
  }
  // ASSERT cannot be used in a function that returns a value, so failures are recorded with EXPECT
  // and an unopened library comes back as an empty probe. Callers therefore assert on dictMgr
  // before using it.
  TProbe LoadProbe(const std::string& name) {
    const std::string file = win::ProgramDir() + name;
    Load(file);
    TProbe probe;
    probe.handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(probe.handle, nullptr) << dlerror();
    if (!probe.handle) return probe;
    probe.dictMgr = reinterpret_cast<TProbeDictMgr>(dlsym(probe.handle, "ProbeDictMgr"));
    probe.reset = reinterpret_cast<TProbeReset>(dlsym(probe.handle, "ProbeReset"));
    EXPECT_TRUE(probe.dictMgr && probe.reset);
    // The stored copy is the one that owns the handle: TearDown resets and closes it. The copy
    // returned to the test must not be closed.
    probes_.push_back(probe);
    return probe;
  }

  // What GetServiceClass_50F165E61988 answers for the key: the class's name, or the message.
  static std::string ClassOrMessage(const std::string& key) {
    char* message = nullptr;
    const ServiceClass* serviceClass = GetServiceClass_50F165E61988(key.c_str(), &message);
    // The text has to be copied out before the next line frees the message, which belongs to the
    // caller.
    std::string text = win::BstrToString(message);
    win::SysFreeString(message);
    // The class name is copied too, so the result does not point into a module that may be
    // unloaded later.
    return serviceClass ? std::string(serviceClass->className) : text;
  }

  Ref<IServiceFactory> factory;
  Ref<IServiceHost> host;

 private:
  std::vector<TProbe> probes_;
};

TEST(DunwickIdentities, AreTheRegistryKeysInTableOrder) {
  ASSERT_EQ(ServiceIdentities.size(), 25u);
  EXPECT_EQ(GUIDToString(ServiceIdentities.front().iid), "{79A5D5A7-E54F-4F6A-9CB1-5E1DB0CDCE56}");
  EXPECT_EQ(GUIDToString(declservice::iid::IDictMgr), "{ED2E729B-499D-42A2-8A62-10901241AA07}");
  EXPECT_EQ(GUIDToString(ServiceIdentities.back().iid), "{B37A2AF6-7E4D-4D35-BA96-FA97E322E17F}");
  size_t rows = 0;
  // The unit sizes cut the table into consecutive groups and have to add up to its 25 rows, so a
  // new row also needs its unit's size raised.
  for (size_t size : declservice::ServiceUnitSizes) rows += size;
  EXPECT_EQ(rows, ServiceIdentities.size());
  // Compares each pair once, 300 comparisons for 25 rows. The order checks in the other tests rely
  // on this, because a repeated key could not give a strictly rising index.
  for (size_t i = 0; i < ServiceIdentities.size(); ++i)
    for (size_t j = i + 1; j < ServiceIdentities.size(); ++j)
      EXPECT_FALSE(ServiceIdentities[i].iid == ServiceIdentities[j].iid) << i << " " << j;
}

TEST_F(DunwickTest, TheModuleLoadsAndLeavesNoKeyBehind) {
  Load(baseservice::testing::kStagedCommon + "Dunwick.so");
  // The rows whose classes are built register them.
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::ISysParamIntf)), "TSysParamImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::ISysParamDao)), "TSysParamDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IEmployeeDao)), "TEmployeeDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IPaymentDAO)), "TPaymentDAO");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IPaymentMgr)), "TPaymentMgr");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IDictMgr)), "TDictMgr");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::ICompanyService)), "TCompanyService");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IDwcbxxService)), "TDwcbxxServiceImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IDwcbxxDao)), "TDwcbxxDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbService)), "TJfgzsbServiceImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbDao)), "TJfgzsbDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbjlDao)), "TJfgzsbjlDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbjlmxDao)), "TJfgzsbjlmxDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbjlService)), "TJfgzsbjlServiceImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJfgzsbjlmxService)), "TJfgzsbjlmxServiceImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IEmployeeDetailService)), "TEmployeeDetailServiceImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IEmployeeDetailDao)), "TEmployeeDetailDaoImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IJssbIntf)), "TJssbImpl");
  EXPECT_EQ(ClassOrMessage(GUIDToString(declservice::iid::IHdsbMgr)), "THdsbMgr");
  {
    // The declaration data-access unit registers its classes in this order.
    Ref<INamedClassList> list;
    // The braces end the list reference's life before the modules are freed below.
    baseservice::GetServiceClassList(list);
    ASSERT_TRUE(list);
    // Starting at -1 lets index 0 pass while a negative index fails. Only the order counts, not
    // adjacency: 3, 4, 9 would pass and 3, 3 would not.
    int32_t previous = -1;
    for (const auto& [iid, name] : {std::pair{declservice::iid::IRcsbRyxxDAO, "TRcsbRyxxDAO"},
                                    std::pair{declservice::iid::IRcsbmxDAO, "TRcsbmxDAO"},
                                    std::pair{declservice::iid::IRcsbDAO, "TRcsbDAO"},
                                    std::pair{declservice::iid::IJssbDAO, "TJssbDAO"}}) {
      EXPECT_EQ(ClassOrMessage(GUIDToString(iid)), name);
      const int32_t index = list->IndexOf(GUIDToString(iid));
      EXPECT_GT(index, previous) << name;
      previous = index;
    }
  }
  host->FreeServiceModules();
  // Goes through the whole table, including rows not looked up above, such as the first one,
  // IEmployeeService. The expected message is the key itself followed directly by the fixed text.
  for (const auto& row : ServiceIdentities) {
    const std::string key = GUIDToString(row.iid);
    EXPECT_EQ(ClassOrMessage(key), key + "服务不存在或尚未注册！");
  }
}

// Depends on the earlier tests having cleaned up, because the registry and the accessor's cache
// outlive a single test in the same process.
TEST_F(DunwickTest, AccessorFailsBeforeTheClassIsRegistered) {
  Ref<declservice::IDictMgr> manager;
  try {
    declservice::GetDictMgr(manager);
    FAIL() << "no class is registered yet";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "创建平台组件接口失败！");
  }
  // The failed call must also leave the caller's reference empty.
  EXPECT_FALSE(manager);
}

TEST_F(DunwickTest, TableRegistersInOrderAndModulesShareOneInstance) {
  char error[256] = {};
  TProbe consumer = LoadProbe("DunwickProbeB.so");
  ASSERT_TRUE(consumer.dictMgr);
  // The probe is asked before anything has registered the class. The same probe succeeds further
  // down, so a failure must not stick in its accessor.
  EXPECT_EQ(consumer.dictMgr(error, sizeof error), nullptr);
  EXPECT_STREQ(error, "创建平台组件接口失败！");

  TProbe table = LoadProbe("DunwickProbeA.so");
  ASSERT_TRUE(table.dictMgr);

  // Every row is in the class list, in table order (the list appends).
  Ref<INamedClassList> list;
  baseservice::GetServiceClassList(list);
  ASSERT_TRUE(list);
  int32_t previous = -1;
  for (const auto& row : ServiceIdentities) {
    const int32_t index = list->IndexOf(GUIDToString(row.iid));
    EXPECT_GT(index, previous) << row.interfaceName;
    previous = index;
    EXPECT_STREQ(list->GetClass(index)->className, row.className);
  }
  // Released by hand because the test body is still running when the modules are unloaded below.
  list.Reset();

  // One instance through the factory's singleton table, whichever module asks first.
  IInterface* fromTable = table.dictMgr(error, sizeof error);
  ASSERT_NE(fromTable, nullptr) << error;
  EXPECT_EQ(consumer.dictMgr(error, sizeof error), fromTable);
  Ref<declservice::IDictMgr> own;
  declservice::GetDictMgr(own);
  // The cast brings the pointer to the IInterface base that the probes return, so that like is
  // compared with like.
  EXPECT_EQ(static_cast<IInterface*>(own.get()), fromTable);
  own->SetErrorMsg("字典不存在");
  EXPECT_EQ(own->GetErrorMsg(), "字典不存在");
  // This local would otherwise still hold the object when TearDown unloads the library with its
  // code, and would release it too late.
  own.Reset();

  // Unloading runs the unregistrations: no identifier of the table is left.
  TearDown();
  for (const auto& row : ServiceIdentities) {
    const std::string key = GUIDToString(row.iid);
    EXPECT_EQ(ClassOrMessage(key), key + "服务不存在或尚未注册！");
  }
}

}  // namespace
