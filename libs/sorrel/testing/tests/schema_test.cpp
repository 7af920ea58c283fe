// The declaration client's schema: it applies to an empty keyed database and creates
// every table the services read and write, with their columns; the service library's main
// connection reaches it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "brantle/keys.h"
#include "sorrel/testing/sandbox.h"

namespace {

using namespace sorrel;

// Set between SetUp and TearDown and null outside them. All tests share this one sandbox and its
// database, so rows written by one test are seen by the next unless cleared.
testdb::TSorrelSandbox* g_sandbox = nullptr;

// Builds the sandbox once for the whole program rather than per test, because the library stays
// loaded and can be started for one sandbox per process.
class SchemaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new testdb::TSorrelSandbox();
    // A fatal failure during global set-up makes googletest skip the tests, so they need not check
    // the sandbox themselves.
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
  }
  void TearDown() override {
    // Deleting here, and not at process exit, lets the sandbox's destructor call into the library
    // before static objects are torn down.
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// The variable exists to run the registration before main starts. Googletest takes ownership of
// the environment, so the pointer must not be deleted here.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new SchemaEnvironment());

// ASSERT macros cannot be used in a function that returns a value, so a failure is noted with
// EXPECT and the caller must test the returned reference.
Ref<IDBObject> MainConnection() {
  Ref<IDBObject> db;
  Ref<IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// Joins the column names in table order with single blanks, "djxh key value" for sb_xtcsb. A
// failed query returns its error text, and a missing table gives no rows and so an empty string;
// neither equals an expected list, so both show up in the comparison.
std::string Columns(IDBObject* db, const std::string& table) {
  Ref<IDBRecordSet> rs;
  if (!db->OpenQuery("PRAGMA table_info(" + table + ")", rs)) return "error: " + db->LastError();
  Ref<IDBFields> fields;
  rs->Fields(fields);
  Ref<IDBField> name;
  fields->FieldByName("name", name);
  std::string out;
  // The field is fetched once, before the loop, and gives the value of whichever row the record
  // set has reached.
  for (; !rs->Eof(); rs->Next()) out += (out.empty() ? "" : " ") + name->AsString();
  return out;
}

TEST(Schema, EveryTableExistsWithItsColumns) {
  struct Table {
    const char* name;
    const char* columns;
  } tables[] = {
      {"sb_xtcsb", "djxh key value"},
      {"sb_dwcbjgxxb", "djxh swjgdm sbjbjgdm dwsbbm jfrztDm yxbz xzqhDm xzqhMc lxrxm lxdh lxdz yzbm dwcbztDm dwcbztMc tsdwlbDm tsdwlbMc djzclxDm sshyDm zgswksDm zgswksMc"},
      {"sb_dwcbxmb", "djxh swjgdm sbjbjgdm dwsbbm zsxmdm zspmdm zszmdm tcqBm tcqMc dwcbjfztDm dwcbjfztMc dwcbtslbDm dwcbtslbMc jsbzdm ksjfyf tzjfyf"},
      {"sb_ryxxb", "id djxh rydjxh rynsrsbh xm zjlx zjhm gjdq csrq xb zhgxsj"},
      {"sb_rycbjgxxb", "djxh rydjxh sbjbjgdm dwsbbm grsbbm hjlxMc hjlxDm sbhm yddh txdz jfgz"},
      {"sb_rycbxmb", "djxh rydjxh sbjbjgdm dwsbbm cbxzid zsxmdm zspmdm zszmdm jfgz ksjfyf tzjfyf tcqBm tcqMc rycbztDm rycbztMc rycbtslbDm rycbtslbMc"},
      {"sb_rycbxmjfjsb", "id djxh cbxzid yxqq yxqz jfjs zhgxsj"},
      {"sb_sbzb", "ID sbzl yblsh djxh sbdh swjgdm yzpzxh yzpzzldm sbzt sbsj sbjgcode sbjgxxxx jkzt jkjgxxxx"},
      {"sb_rcsbkzxxb", "zbid ybtfehj xssr zzzggzze zgzrs snapcjjyrs jfzrs yjfehj sjly sbms ssqq ssqz"},
      {"sb_rcsbmxb", "zbID dwhdid sblsh xxh sbjbjgdm dwsbbm hdscrq zsxmdm zspmdm zszmdm jfrs jfjs fl yjfe sfyrymx jhsx sfyxzrymx sjly zzgzze xzsbfsdm ssqq ssqz zjtzlsh"},
      {"sb_rcsbryjfmxb", "zbID dwhdid rydjxh xm grsbbm zjlx zjhm jfjs fl yjfe zzgz"},
      {"sb_jssbkzxxb", "zbid jsnf jhsx ybjfehj tbsj bz"},
      {"sb_jssbmxb", "id zbid sbjbjgdm dwsbbm zsxmdm zspmdm zszmdm jsssqq jsssqz gzze kkjxmje ybjfjs ynfe yjfe fl ybjfe tzjehj tjjehj"},
      {"sb_jssbtzxmb", "id mxbID xmdm xmmc tzbz tzje"},
      {"sb_fkjnxxb", "id djxh hsjg yzpzxh yzpzmxxh sbbm sbjbjgDm skssqq skssqz zsxmDm zspmDm zszmDm yskmDm ysfpblDm yjjcDm skgkDm qfje zsjgDm zsuuid jkqx jkzt jksj sjje dyzt dysj dzsphm jkfs jkzh yhyywdMc skgkMc zsswjgMc dzjfpzdyID"},
      {"sb_jkcslsb", "djxh hsjg yzpzxh yzpzmxxh sbbm sbjbjgDm skssqq skssqz zsxmDm zspmDm zszmDm yskmDm ysfpblDm yjjcDm skgkDm qfje zsjgDm zsuuid jkqx jkzt jksj sjje dyzt dysj yblsh jkfs jkzh yhyywdMc"},
      {"sb_dzjfpzdyjl", "id djxh dysj dycs no sign"},
      {"sb_jfgzsbb", "id djxh rydjxh swjgdm xm zjlx zjhm yjfgz xjfgz sxny sbtype sbly"},
      {"sb_jfgzsbxzb", "zbID cbxzId zsxmdm zspmdm zszmdm yjfgz xjfgz sxny"},
      {"sb_jfgzsbjlb", "id yblsh djxh swjgdm zgzs sbrq sbtype sbly zt fkjg"},
      {"sb_jfgzsbjlmxb", "id zbID rydjxh xm zjlx zjhm yjfgz xjfgz sxny zt fkjg"},
      {"sb_jfgzsbjlmxxzb", "zbID cbxzId zsxmdm zspmdm zszmdm yjfgz xjfgz sxny zt fkjg"},
      {"KJYWRXXB", "DJXH KJYWRBM KJYWRMC ZGSWJG ZGSWJGMC ZGSWSKFJDM ZGSWSKFJMC LXDZ LXDH YZBM DZXX CWFZR FRDB HYDM HYMC DJZCLX DJZCLXMC SFSSGS XZQHDM LXR DJRQ BZ NSRZTDM NSRZTMC KZZTDJLXDM KZZTDJLXMC"},
      {"CZYXXB", "GDDH GW LXDZ MM SFJZMM SFQY SJ XM"},
      {"TZGGXXB", "id bt djs lx nr yxqq fbgxsj yxqz xxId sftc sfyd"},
  };
  Ref<IDBObject> db = MainConnection();
  ASSERT_TRUE(db);
  // The whole string is compared, so a missing, added, renamed or reordered column fails. EXPECT
  // lets the loop go on and report each differing table in one run.
  for (const Table& t : tables) EXPECT_EQ(Columns(db.get(), t.name), t.columns) << t.name;
  // Catches a table added to the schema without a row in the list above, which the loop alone
  // would not notice.
  EXPECT_EQ(testdb::SchemaTables().size(), std::size(tables));
}

// Follows one database through its life: the version stored by ApplySchema, keys given out on
// insert, and what ClearTables removes and keeps. The steps build on each other and must stay in
// this order.
TEST(Schema, KeysAreAssignedAndTheVersionIsRecorded) {
  Ref<IDBObject> db = MainConnection();
  ASSERT_TRUE(db);
  Ref<IDBRecordSet> rs;
  ASSERT_TRUE(db->OpenQuery("select value from sb_xtcsb where djxh = ? AND key = ?",
                            {std::string("global_param"), std::string("DBVersion")}, rs));
  ASSERT_TRUE(rs->HasRecord());
  Ref<IDBFields> fields;
  rs->Fields(fields);
  Ref<IDBField> value;
  fields->FieldByName("value", value);
  std::vector<testdb::TSchemaVersion> versions;
  std::string readError;
  ASSERT_TRUE(testdb::ReadSchema(testdb::SchemaFile(), versions, readError)) << readError;
  // Guards the front and back calls below, which are undefined on an empty vector.
  ASSERT_FALSE(versions.empty());
  EXPECT_EQ(versions.front().version, "1.0");
  EXPECT_EQ(value->AsString(), versions.back().version);  // the newest version

  // No ID is given, so the database assigns it. The table starts empty, so the two rows get 1 and
  // 2, which is what both checks below expect.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(db->ExecSQL("INSERT INTO sb_sbzb (sbzl, djxh) VALUES (1, ?)", {std::string("d")}));
  ASSERT_TRUE(db->OpenQuery("SELECT max(ID) AS m FROM sb_sbzb", rs));
  // The record set was replaced by the new query, so fields and value must be fetched again before
  // they are read.
  rs->Fields(fields);
  fields->FieldByName("m", value);
  EXPECT_EQ(value->AsInteger(), 2);
  EXPECT_EQ(db->LastInsertId(), 2);

  std::string error;
  // Works through a connection it asks for itself, yet the effect is visible through db: the two
  // rows inserted above are gone in the count that follows.
  ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
  ASSERT_TRUE(db->OpenQuery("SELECT count(*) AS n FROM sb_sbzb", rs));
  rs->Fields(fields);
  fields->FieldByName("n", value);
  EXPECT_EQ(value->AsInteger(), 0);
  ASSERT_TRUE(db->OpenQuery("SELECT * FROM sb_xtcsb", rs));
  EXPECT_EQ(rs->RecordCount(), 1);  // the version stays
}

}  // namespace
