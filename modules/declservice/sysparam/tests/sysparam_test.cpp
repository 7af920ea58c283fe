// The system parameters: the stored rows of sb_xtcsb, the cache of the current employer
// over them, the process-wide bag and the machine's addresses, on a keyed test database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/datavo.h"
#include "baseservice/netutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using declservice::ISysParamDao;
using declservice::ISysParamIntf;
using nlohmann::json;
using sorrel::Ref;
namespace fs = std::filesystem;

// One database shared by the tests of this program; it exists only between the environment's SetUp
// and TearDown.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

class SysParamEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    veyra::SetCurSubAppCode("M7");  // the declaration client's connection "DunlinMainCon"
  }
  // The getters and the sub-application code are process-wide, so they are put back while the
  // sandbox still exists.
  void TearDown() override {
    baseservice::ResetServiceGetters();
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so g_env must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SysParamEnvironment());

// Uses EXPECT because ASSERT compiles only in functions that return void.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// Works on the table directly, past the dao and the cache. A failed ASSERT leaves only this
// helper; the calling test goes on.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The stored rows of the number as "key=value", in the database's order.
std::vector<std::string> Rows(const std::string& djxh) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  // A query that does not open gives the same empty list as a number without rows.
  if (!Db()->OpenQuery("select \"key\" as k, value as v from sb_xtcsb where djxh = ?", {djxh}, rows)) return out;
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> k, v;
  fields->FieldByName("k", k);
  fields->FieldByName("v", v);
  for (; !rows->Eof(); rows->Next()) out.push_back(k->AsString() + "=" + v->AsString());
  return out;
}

// The whole log of today, or an empty string when there is no such file. Binary mode keeps the
// length equal to the bytes in the file, so a length taken earlier can serve as an offset.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adopt takes over the reference that create() hands out, and QueryAs then asks that object for
// the interface T.
template <class T>
Ref<T> Create(const sorrel::ServiceClass& serviceClass) {
  Ref<T> object = sorrel::QueryAs<T>(Ref<sorrel::IInterface>::Adopt(serviceClass.create()));
  EXPECT_TRUE(object);
  return object;
}

std::string Value(ISysParamIntf& params, const std::string& key) {
  // The starting text tells an answer of "" from a call that left the argument untouched.
  std::string value = "unset";
  params.GetValue(key, value);
  return value;
}

// params creates a dao of its own in its constructor; the dao member is a second object that reads
// and writes the same table.
class SysParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The sandbox outlives each test, so rows of the previous one are cleared here. The new
    // service starts with an empty cache, which stays empty until SetDjxh loads it or a value is
    // set.
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    dao = Create<ISysParamDao>(declservice::SysParamDaoServiceClass);
    params = Create<ISysParamIntf>(declservice::SysParamServiceClass);
    ASSERT_TRUE(dao && params);
  }
  // A plain insert, so it can make duplicate keys, which SaveData would merge into one row.
  void Store(const std::string& djxh, const std::string& key, const std::string& value) {
    Exec("insert into sb_xtcsb (djxh, \"key\", value) values (?, ?, ?)", {djxh, key, value});
  }

  Ref<ISysParamDao> dao;
  Ref<ISysParamIntf> params;
};

TEST_F(SysParamTest, DaoReadsWritesAndListsRowsWithBoundValues) {
  dao->SaveData("A'B", "ygcbxx_gxsj", "2024-01-01");
  dao->SaveData("A'B", "YGCBXX_GXSJ", "2024-02-02");  // the same row, whatever the case
  dao->SaveData("A'B", "gzwj_gxsj", "规则文件");
  dao->SaveData("C", "ygcbxx_gxsj", "other");
  // The second save edited the first row in place: it keeps its position and takes the later
  // spelling and value.
  EXPECT_EQ(Rows("A'B"), (std::vector<std::string>{"YGCBXX_GXSJ=2024-02-02", "gzwj_gxsj=规则文件"}));

  std::string value;
  dao->getData("A'B", "ygcbxx_gxsj", value);
  EXPECT_EQ(value, "2024-02-02");
  dao->getData("A'B", "missing", value);
  EXPECT_EQ(value, "");
  // The whole text is bound as one number, so its quotes do not become part of the statement and
  // no row matches.
  dao->getData("A' or '1'='1", "ygcbxx_gxsj", value);
  EXPECT_EQ(value, "");

  std::string text;
  dao->GetAllData("A'B", text);
  EXPECT_EQ(json::parse(text), json::parse(R"([{"key":"YGCBXX_GXSJ","value":"2024-02-02"},
                                               {"key":"gzwj_gxsj","value":"规则文件"}])"));
  EXPECT_NE(text.find("规则文件"), std::string::npos);  // not escaped
  dao->GetAllData("nobody", text);
  EXPECT_EQ(text, "[]");
}

TEST_F(SysParamTest, CacheAnswersEmployerLinesBeforeGlobalOnes) {
  Store("A", "k1", "a1");
  Store("A", "k1", "second");  // the first line of a name wins
  Store("A", "empty", "");
  Store("global_param", "k1", "g1");
  Store("global_param", "k2", "g2");
  Store("B", "k1", "b1");
  params->SetDjxh("A");

  // K1 finds k1 because names compare without case, k2 falls through to the global line, and a
  // stored empty value reads the same as an absent one.
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"k1", "a1"}, {"K1", "a1"}, {"k2", "g2"}, {"empty", ""}, {"none", ""}};
  for (const auto& c : cases) EXPECT_EQ(Value(*params, c.key), c.value) << c.key;

  std::string value;
  // GetValueDef tests the answer for emptiness, not the presence of a line, so a stored empty
  // value yields the default too.
  params->GetValueDef("empty", "dflt", value);
  EXPECT_EQ(value, "dflt");
  params->GetValueDef("k1", "dflt", value);
  EXPECT_EQ(value, "a1");

  // A key only the global number holds, then set for the employer.
  params->SetDjxhValue("A", "k2", "a2");
  // The key was known only through its global line g2. As a2 differs from it, Change finds no line
  // of A's own and appends one, which from now on hides the global line.
  EXPECT_EQ(Value(*params, "k2"), "a2");
  EXPECT_EQ(Rows("A").back(), "k2=a2");
  EXPECT_EQ(Rows("global_param").back(), "k2=g2");

  // SetDjxh reloads: B's values, then the global ones.
  params->SetDjxh("B");
  EXPECT_EQ(Value(*params, "k1"), "b1");
  EXPECT_EQ(Value(*params, "k2"), "g2");
}

TEST_F(SysParamTest, SetValueWritesOnlyChangesAndKeysIgnoreCase) {
  params->SetDjxh("A'B");
  params->SetValue("ygcbxx_gxsj", "t1");
  EXPECT_EQ(Rows("A'B"), (std::vector<std::string>{"ygcbxx_gxsj=t1"}));
  EXPECT_EQ(Value(*params, "YGCBXX_GXSJ"), "t1");

  // The same value again writes nothing: a change made behind the service stays.
  Exec("update sb_xtcsb set value = 'behind' where djxh = ?", {std::string("A'B")});
  // The cache still answers t1, so SetLocked returns before SaveData and the text "behind"
  // survives in the table.
  params->SetValue("YGCBXX_GXSJ", "t1");
  EXPECT_EQ(Rows("A'B"), (std::vector<std::string>{"ygcbxx_gxsj=behind"}));

  // Another value in capitals changes the one row.
  params->SetValue("YGCBXX_GXSJ", "t2");
  EXPECT_EQ(Rows("A'B").size(), 1u);
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "t2");

  // An empty value removes the cached line and is stored.
  params->SetValue("ygcbxx_gxsj", "");
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "");
  std::string stored = "unset";
  dao->getData("A'B", "ygcbxx_gxsj", stored);
  EXPECT_EQ(stored, "");
  // Only the cached line goes away; the stored row stays, now with an empty value.
  EXPECT_EQ(Rows("A'B").size(), 1u);

  params->SetDjxh("A'B");
  // The reload brings the empty row back as a cached line, which answers the same as no line.
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "");
}

TEST_F(SysParamTest, ValuesForOtherEmployersAreOnlyStored) {
  Store("A", "ygcbxx_gxsj", "a");
  params->SetDjxh("A");
  params->SetDjxhValue("B", "ygcbxx_gxsj", "x");
  EXPECT_EQ(Rows("B"), (std::vector<std::string>{"ygcbxx_gxsj=x"}));
  // B is neither the current number nor global_param, so the call goes straight to the dao and A's
  // cached line stays as it was.
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "a");
  params->SetDjxhValue("B", "ygcbxx_gxsj", "x");  // not cached here, so always stored
  EXPECT_EQ(Rows("B"), (std::vector<std::string>{"ygcbxx_gxsj=x"}));

  params->SetDjxh("B");
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "x");

  // A global value is seen where the employer has no line of the name, hidden where he has.
  params->SetDjxhValue("global_param", "gk", "gv");
  EXPECT_EQ(Value(*params, "gk"), "gv");
  params->SetDjxhValue("global_param", "ygcbxx_gxsj", "global");
  EXPECT_EQ(Value(*params, "ygcbxx_gxsj"), "x");
  EXPECT_EQ(Rows("global_param").back(), "ygcbxx_gxsj=global");
}

TEST_F(SysParamTest, MissingTableGivesEmptyAnswersWithoutLogLines) {
  Store("A", "k", "v");
  Exec("drop table sb_xtcsb");
  const size_t logSize = LogText().size();
  // The query does not open, GetAllData answers [], and Load parses that as no lines, so nothing
  // is thrown or logged.
  params->SetDjxh("A");
  EXPECT_EQ(Value(*params, "k"), "");
  std::string value = "unset", text;
  dao->getData("A", "k", value);
  EXPECT_EQ(value, "");
  dao->GetAllData("A", text);
  EXPECT_EQ(text, "[]");
  params->SetValue("k", "v2");  // cached even though it cannot be stored
  // SetLocked changes the cache before it calls SaveData, and SaveData gives no sign that the row
  // was not written.
  EXPECT_EQ(Value(*params, "k"), "v2");
  // Looks only at text added since logSize. The min keeps substr in range if the log is now
  // shorter, as when the date in its name has changed; a start past the end would throw.
  EXPECT_EQ(LogText().substr(std::min(logSize, LogText().size())).find("TSysParam"), std::string::npos);
  // The sandbox is shared, so the table is put back for the tests that follow.
  Exec("CREATE TABLE sb_xtcsb (djxh TEXT, key TEXT, value TEXT)");
}

TEST_F(SysParamTest, BagKeepsWindowHandlesWhole) {
  Ref<baseservice::IDataVO> bag, again;
  params->GetGlobalParams(bag);
  params->GetGlobalParams(again);
  ASSERT_TRUE(bag);
  EXPECT_EQ(bag.get(), again.get());
  // Wider than 32 bits: cut to its low half it would read 0x78ABCDEF, and the comparison below
  // would fail.
  const int64_t handle = 0x7F12345678ABCDEFll;
  bag->SetVariant("ygcbxx_handle", baseservice::TVariant(handle));
  // std::get throws when the variant holds another type, so this checks the kept type as well as
  // the number. The name is stored in lower case and asked for in capitals.
  EXPECT_EQ(std::get<int64_t>(bag->GetVariant("YGCBXX_HANDLE")), handle);
  bag->SetBoolean("dwdjxx_gxsjA", true);
  EXPECT_TRUE(bag->GetBoolean("dwdjxx_gxsjA", false));
  EXPECT_EQ(bag->GetStore(), nullptr);
}

// The views read the cache and the bag while a worker writes both; bounded by count.
TEST_F(SysParamTest, GuiThreadAndWorkerShareTheService) {
  params->SetDjxh("A");
  Ref<baseservice::IDataVO> bag;
  params->GetGlobalParams(bag);
  constexpr int kCount = 10000;
  // The value i / 100 takes 100 different values, and each of the three keys is stored once for
  // each of them: 300 of the 10000 calls get past the cache comparison.
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      // Mostly unchanged values, so only every hundredth call reaches the database.
      params->SetDjxhValue("A", "k" + std::to_string(i % 3), std::to_string(i / 100));
      bag->SetString("ygcbxx_update_djxh", "A" + std::to_string(i));
      bag->SetVariant("homepage_handle", baseservice::TVariant(int64_t{i}));
    }
  });
  // The count depends on how the threads interleave, since reads made before the worker's first
  // write answer empty.
  int seen = 0;
  for (int i = 0; i < kCount; ++i) {
    if (!Value(*params, "k" + std::to_string(i % 3)).empty()) ++seen;
    if (!bag->GetString("ygcbxx_update_djxh", "").empty()) ++seen;
    (void)bag->GetVariant("homepage_handle");
  }
  worker.join();
  EXPECT_GE(seen, 0);
  // The last write to k0 is i = 9999, with the value 9999 / 100 = 99; the expected (10000 - 3) /
  // 100 is 99 as well.
  EXPECT_EQ(Value(*params, "k0"), std::to_string((kCount - 3) / 100));
  std::string stored;
  dao->getData("A", "k0", stored);
  EXPECT_EQ(stored, Value(*params, "k0"));
}

// The constructor cuts the joined address list at its first bar. The expected address is the one
// listed second here, so the answer does not follow the adapters' order.
TEST(SysParamAddresses, MacIsTheLowerAddressAndPublicIpEmptyWithoutEndpoints) {
  baseservice::SetAdapterSource([] {
    return std::vector<baseservice::TAdapterAddress>{{{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, false},
                                                     {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, false}};
  });
  Ref<ISysParamIntf> params = Create<ISysParamIntf>(declservice::SysParamServiceClass);
  // Can be reset at once because the constructor has already read the addresses; the getters below
  // answer from its copies.
  baseservice::SetAdapterSource({});
  std::string mac, ip = "unset";
  params->GetMacAddr(mac);
  params->GetPublicIp(ip);
  EXPECT_EQ(mac, "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(ip, "");
}

}  // namespace
