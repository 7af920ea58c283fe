// The withholding client's database reader over a client folder of the test's own: the
// enciphered configuration, the database-manager library and a keyed database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../../../platform/tests/tempdir.h"
#include "../dkdjmanager.h"
#include "baseservice/commonutils.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/runtime.h"
#include "brantle/db.h"
#include "brantle/keys.h"
#include "sorrel/codec.h"
#include "sorrel/desfile.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/values.h"

namespace {

using namespace baseservice;
using nlohmann::json;
using sorrel::Ref;
namespace fs = std::filesystem;

sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
std::string g_configDir;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string LogText() {
  return ReadFile(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
}

class DkdjEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_configDir = (fs::temp_directory_path() / ("ashmeld_dkdj_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    RegisterServiceClass(IKjywrService::IID, &KjywrServiceServiceClass);
  }
  void TearDown() override {
    UnregisterServiceClass(IKjywrService::IID);
    SetDKDJToday({});
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new DkdjEnvironment());

constexpr char kClientKey[] = "client;key=1";

struct TUnit {
  int id;
  std::string bm, yxbz, zgswjg, djrq;
};

// One client installation: container, library, database and optionally ZevoStatic.cfg.
class DkdjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_sandbox && g_sandbox->ok());
    SetDKDJToday([] { return win::EncodeDate(2024, 6, 15) + 0.5; });
    folder = dir.path() + "Client/";
    db = folder + "AppModules/Ternlow/Data/client.db";
    WriteContainer(Config("Data/client.db", kClientKey));
    fs::copy_file(STORWEN_LIBRARY, folder + "Storwen.so");
    MakeDatabase();
  }
  void TearDown() override {
    // The mend: no plain configuration in the client's folder nor in the work folder.
    EXPECT_FALSE(fs::exists(folder + "AppModules/Ternlow/AppComs/DB/TernlowDB.xml"));
    for (const auto& e : fs::directory_iterator(sorrel::codec::CheckedWorkFolder()))
      EXPECT_EQ(e.path().filename().string().find("tmpConf_"), std::string::npos) << e.path();
    if (fs::exists(db)) {
      EXPECT_EQ(ReadFile(db), dbBytes) << "the client's database changed";
    }
  }

  static std::string Config(const std::string& localDb, const std::string& key) {
    return "<DATABASES><DATABASE><NAME>TernlowMainCon</NAME><LOCALDB>" + localDb + "</LOCALDB><DBKEY>" + key +
           "</DBKEY></DATABASE></DATABASES>";
  }
  void WriteContainer(const std::string& plain, bool goodDigest = true) {
    std::string key8, bytes = plain;
    ASSERT_TRUE(sorrel::codec::DesKeyOfText(brantle::ConfigFileKey(), key8));
    ASSERT_TRUE(sorrel::codec::DesEcbTransform(bytes, key8, true));
    std::string digest;
    sorrel::codec::MD5HexUpper(bytes, digest);
    if (!goodDigest) digest = win::AsciiLower(digest);
    WriteFile(folder + "AppModules/Ternlow/AppComs/DB/TernlowDB.dbc", digest + bytes);
  }
  void Exec(brantle::db::Database& d, const std::string& sql, const brantle::db::Values& values = {}) {
    ASSERT_TRUE(d.Execute(sql, values)) << sql << ": " << d.LastError();
  }
  void MakeDatabase(const std::vector<TUnit>& units = {{1, "abc123", "1", "133010000", "2020-03-04 05:06:07"}},
                    const std::vector<std::vector<brantle::db::Value>>& declarations = {}) {
    fs::remove(db);
    {
      std::string error;
      auto d = brantle::db::Database::Open(db, kClientKey, error);
      ASSERT_TRUE(d) << error;
      Exec(*d, "CREATE TABLE KJYWRXXB (KJYWRID INTEGER, KJYWRBM TEXT, KJYWRMC TEXT, DJXH TEXT, ZGSWJG TEXT, "
               "ZGSWJGMC TEXT, CWFZR TEXT, FRDB TEXT, DZ TEXT, YZBM TEXT, DH TEXT, DZXX TEXT, DJZCLX TEXT, "
               "JJLXMC TEXT, HY TEXT, HYMC TEXT, ZGSWSKFJ_DM TEXT, ZGSWSKFJ_MC TEXT, KZZTDJLX_DM TEXT, "
               "KZZTDJLX_MC TEXT, JDXZDM TEXT, DJRQ)");
      Exec(*d, "CREATE TABLE KJYWRXXBMFB (KJYWRBM TEXT, KJYWRID INTEGER, YXBZ TEXT)");
      Exec(*d, "CREATE TABLE SBZB (KJYWRID INTEGER, SBSJ TEXT, SDYF TEXT, NSRS INTEGER, SJYNSE REAL, SBBZ INTEGER, "
               "BBLB TEXT)");
      for (const TUnit& u : units) {
        brantle::db::Value djrq = u.djrq == "0" ? brantle::db::Value(int64_t{0}) : brantle::db::Value(u.djrq);
        Exec(*d,
             "INSERT INTO KJYWRXXB VALUES (?, ?, ?, ?, ?, '局', '财', '法', '地址', '210000', '电话', 'a@b', 'J', "
             "'经', 'H', '行', 'F', '分局', 'K', '控', 'X', ?)",
             {int64_t{u.id}, u.bm, "单位" + std::to_string(u.id), "D" + std::to_string(u.id), u.zgswjg, djrq});
        Exec(*d, "INSERT INTO KJYWRXXBMFB VALUES (?, ?, ?)", {u.bm, int64_t{u.id}, u.yxbz});
      }
      for (const auto& row : declarations) Exec(*d, "INSERT INTO SBZB VALUES (?, ?, ?, ?, ?, ?, ?)", row);
      brantle::db::Result mode;
      ASSERT_TRUE(d->Query("PRAGMA journal_mode = DELETE", {}, mode)) << d->LastError();
    }
    dbBytes = ReadFile(db);
  }
  void WriteCfg(const std::string& area, const std::string& inner) {
    WriteFile(folder + "AppComs/Main/ZevoStatic.cfg",
              "[StaticInfo]\r\nareaCode=" + area + "\r\nInnerVerType=" + inner + "\r\n");
  }

  // The reader's result and the log lines it wrote.
  json Read(json config, std::string* log = nullptr) {
    if (!config.contains("dkdjPath")) config["dkdjPath"] = {{"path", folder}};
    const size_t before = LogText().size();
    const std::string result = LoadDKDJData(config.dump());
    if (log) *log = LogText().substr(before);
    return json::parse(result);
  }
  std::vector<std::string> Numbers(const json& result) {
    std::vector<std::string> out;
    for (const json& u : result.at("companyList")) out.push_back(u.at("djxh").get<std::string>());
    return out;
  }

  platform_test::TempDir dir;
  std::string folder, db, dbBytes;
};

TEST_F(DkdjTest, ListsTheActiveUnits) {
  MakeDatabase({{1, "abc123", "1", "133010000", "2020-03-04 05:06:07"},
                {2, "n2", "0", "133010000", "2020-01-01"},
                {3, "n3", "1", "133010000", "0"}});
  json result = Read(json::object());
  ASSERT_TRUE(result.contains("companyList")) << result.dump();
  ASSERT_EQ(Numbers(result), (std::vector<std::string>{"D1", "D3"}));
  const json expected = json::parse(R"({"kjywrmc":"单位1","nsrsbh":"ABC123","djxh":"D1","zgswjg":"133010000",
    "zgswjgmc":"局","cwfzr":"财","fddbr":"法","address":"地址","yzbm":"210000","lxdh":"电话","dzyx":"a@b",
    "jjlx":"J","jjlxmc":"经","hy":"H","hymc":"行","zgswskfj_dm":"F","zgswskfj_mc":"分局","kzztdjlx_dm":"K",
    "kzztdjlx_mc":"控","djrq":"2020-03-04 05:06:07","jdxzdm":"X","innerver":0,"nsrs":"0","se":"0.00"})");
  EXPECT_EQ(result["companyList"][0], expected);
  EXPECT_EQ(result["companyList"][1]["djrq"], "");

  // "innerver" is the client's version; the folder as a plain text works too.
  WriteCfg("", "7");
  result = Read({{"dkdjPath", folder}});
  ASSERT_EQ(Numbers(result).size(), 2u);
  EXPECT_EQ(result["companyList"][0]["innerver"], 7);
}

TEST_F(DkdjTest, FailuresGiveAnEmptyResult) {
  std::string log;
  // A wrong database key.
  WriteContainer(Config("Data/client.db", "wrong key"));
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_NE(log.find("InitSqlite初始化失败！"), std::string::npos) << log;

  // A database file that is not there is not created.
  WriteContainer(Config("Data/none.db", kClientKey));
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_FALSE(fs::exists(folder + "AppModules/Ternlow/Data/none.db"));

  // A malformed configuration.
  WriteContainer("<DATABASES><DATABASE>");
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_NE(log.find("调用LoadDBConfig失败！"), std::string::npos) << log;

  // Another connection name.
  WriteContainer(ReplaceText(Config("Data/client.db", kClientKey), "TernlowMainCon", "OtherCon", true));
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_NE(log.find("IDBMechanism创建失败！"), std::string::npos) << log;

  // A digest mismatch: only the closing line.
  WriteContainer(Config("Data/client.db", kClientKey), false);
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_EQ(log.find("文件不存在"), std::string::npos) << log;
  EXPECT_NE(log.find("InitSqlite初始化失败！"), std::string::npos) << log;

  // No library.
  WriteContainer(Config("Data/client.db", kClientKey));
  fs::remove(folder + "Storwen.so");
  EXPECT_EQ(Read(json::object(), &log), json::object());
  EXPECT_NE(log.find("Storwen.dll文件不存在"), std::string::npos) << log;

  // A missing container: its name, then the closing line.
  fs::remove(folder + "AppModules/Ternlow/AppComs/DB/TernlowDB.dbc");
  EXPECT_EQ(Read(json::object(), &log), json::object());
  const size_t missing = log.find("TernlowDB.dbc文件不存在");
  ASSERT_NE(missing, std::string::npos) << log;
  EXPECT_NE(log.find("InitSqlite初始化失败！", missing), std::string::npos) << log;
}

TEST_F(DkdjTest, AreaFilter) {
  MakeDatabase({{1, "n1", "1", "133020000", "2020-01-01"},
                {2, "n2", "1", "133010000", "2020-01-01"},
                {3, "n3", "1", "144010000", "2020-01-01"}});
  const json on = {{"filterAreaCode", true}, {"areaCode", "33"}};
  // Without the client's cfg the configuration's area is not used.
  EXPECT_EQ(Numbers(Read(on)), (std::vector<std::string>{"D1", "D2", "D3"}));
  WriteCfg("", "0");
  EXPECT_EQ(Numbers(Read(on)), (std::vector<std::string>{"D2"}));
  EXPECT_EQ(Numbers(Read({{"filterAreaCode", false}, {"areaCode", "33"}})),
            (std::vector<std::string>{"D1", "D2", "D3"}));
  // An empty area filters nothing; the file's area stands in for an empty configured one.
  EXPECT_EQ(Numbers(Read({{"filterAreaCode", true}, {"areaCode", ""}})), (std::vector<std::string>{"D1", "D2", "D3"}));
  WriteCfg("44", "0");
  EXPECT_EQ(Numbers(Read({{"filterAreaCode", true}, {"areaCode", ""}})), (std::vector<std::string>{"D3"}));
  EXPECT_EQ(Numbers(Read(on)), (std::vector<std::string>{"D2"}));
}

TEST_F(DkdjTest, MonthsAndDeclarations) {
  using V = brantle::db::Value;
  MakeDatabase({{1, "n1", "1", "133010000", "2020-01-01"}, {2, "n2", "1", "133010000", "2020-01-01"},
                {3, "n3", "1", "133010000", "2020-01-01"}},
               {
                   {V(int64_t{1}), V("2024-04-10 09:00:00"), V("202307"), V(int64_t{3}), V(10.0), V(int64_t{2}), V("SB0603")},
                   {V(int64_t{1}), V("2024-04-10 09:00:00"), V("202406"), V(int64_t{12}), V(1234.5), V(int64_t{2}), V("SB0603")},
                   {V(int64_t{1}), V("2024-04-10 09:00:00"), V("202407"), V(int64_t{99}), V(1.0), V(int64_t{2}), V("SB0603")},
                   {V(int64_t{2}), V("2024-03-31 23:59:59"), V("202306"), V(int64_t{8}), V(80.0), V(int64_t{2}), V("SB0603")},
                   {V(int64_t{3}), V("2024-06-02 00:00:00"), V("202405"), V(int64_t{4}), V(40.0), V(int64_t{1}), V("SB0603")},
                   {V(int64_t{3}), V("2024-06-02 00:00:00"), V("202404"), V(int64_t{5}), V(50.0), V(int64_t{2}), V("SB0601")},
               });
  json all = Read(json::object());
  ASSERT_EQ(Numbers(all), (std::vector<std::string>{"D1", "D2", "D3"}));
  EXPECT_EQ(all["companyList"][0]["nsrs"], "12");
  EXPECT_EQ(all["companyList"][0]["se"], "1234.50");
  // 202306 lies outside the window; the other rows have another flag or table.
  EXPECT_EQ(all["companyList"][1]["nsrs"], "0");
  EXPECT_EQ(all["companyList"][1]["se"], "0.00");
  EXPECT_EQ(all["companyList"][2]["nsrs"], "0");

  EXPECT_EQ(Numbers(Read({{"monthCount", "3"}})), (std::vector<std::string>{"D1", "D3"}));
  EXPECT_EQ(Numbers(Read({{"monthCount", "x"}})), (std::vector<std::string>{"D3"}));
  EXPECT_EQ(Numbers(Read({{"monthCount", "4"}})), (std::vector<std::string>{"D1", "D2", "D3"}));
}

TEST_F(DkdjTest, ThroughThePayerService) {
  const char* key = "SOFTWARE\\TavRin\\31770200020000";
  ASSERT_TRUE(win::RegWriteString(win::HKEY_CURRENT_USER, key, "AppPath", folder));
  MakeDatabase({{1, "n1", "1", "133010000", "2020-01-01"}, {2, "n2", "1", "133010000", "2020-01-01"}});
  Ref<sorrel::IInterface> object;
  ASSERT_TRUE(g_sandbox->Factory()->CreateService(sorrel::GUIDToString(IKjywrService::IID), IKjywrService::IID,
                                                  object));
  Ref<IKjywrService> service = sorrel::QueryAs<IKjywrService>(object);
  ASSERT_TRUE(service);
  TKjywrList list;
  ASSERT_TRUE(service->getDKDJData(list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].DJXH, "D1");
  EXPECT_EQ(list[1].KJYWRBM, "N2");

  WriteContainer(Config("Data/client.db", "wrong key"));
  EXPECT_FALSE(service->getDKDJData(list));
  EXPECT_TRUE(list.empty());
  win::RegDeleteKey(win::HKEY_CURRENT_USER, key);
}

}  // namespace
