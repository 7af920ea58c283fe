// "Dunrell.so" loaded with dlopen from temporary installations (each its own copy, so each
// case has its own service object), from this test program's folder elsewhere; the
// database configuration made with dunlincipher.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "brantle/db.h"
#include "brantle/keys.h"
#include "extservice/externalservice.h"
#include "extservice/service.h"
#include "sorrel/codec.h"
#include "sorrel/desfile.h"
#include "sorrel/testing/sandbox.h"
#include "win/bstr.h"
#include "win/debugout.h"
#include "win/paths.h"
#include "win/process.h"

namespace {

namespace fs = std::filesystem;
using extservice::IExternalService;

// Guards g_lines, which the debug output sink fills while a test reads or clears it.
std::mutex g_mutex;
std::vector<std::string> g_lines;

// Hands out a copy made under the lock, so a test can inspect it while further lines arrive.
std::vector<std::string> DebugLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, closed at the end of the statement, so the file is complete when
  // the next step or another process opens it.
  std::ofstream(file, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the cipher tool and waits for it. The result is the tool's exit code, or -1 when it could
// not be started or waited for, so a comparison with 0 covers both kinds of failure.
int Cipher(const std::vector<std::string>& args) {
  const win::DWORD pid = win::CreateProcess(DUNLINCIPHER, args);
  if (pid == 0) return -1;
  int code = -1;
  if (!win::WaitForProcess(pid, win::INFINITE, code)) return -1;
  return code;
}

// Takes the table from the real schema file instead of a copy in the test. The first statement
// that mentions the upper-case name wins; "" means that the schema could not be read or has no
// such statement, which MakeDatabase asserts against.
std::string PayerTableStatement() {
  std::vector<sorrel::testdb::TSchemaVersion> versions;
  std::string error;
  if (!sorrel::testdb::ReadSchema(sorrel::testdb::SchemaFile(), versions, error)) return {};
  for (const auto& v : versions)
    for (const std::string& s : v.statements)
      if (s.find("KJYWRXXB") != std::string::npos) return s;
  return {};
}

// A temporary installation with its own copy of the library.
class TInstallation {
 public:
  TInstallation() {
    std::string tmpl = (fs::temp_directory_path() / "dunrell-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real folder name afterwards.
    // The "/" matters because paths are built by plain concatenation.
    if (mkdtemp(tmpl.data())) root_ = tmpl + "/";
    // dlopen gives the same handle for the same file, so sharing one library file would also share
    // its static service object and that object's open database between installations.
    fs::copy_file(DUNRELL_FILE, root_ + "Dunrell.so");
  }
  ~TInstallation() {
    // The reference must go before dlclose, because the code of Release lies in the library. The
    // folder is deleted last, when the library has let go of its files.
    if (service_) service_->Release();
    if (library_) dlclose(library_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }

  // The checked container of a configuration whose LOCALDB is the text.
  void WriteConfig(const std::string& localDb) {
    // The text goes into the XML unescaped, so it must not hold characters such as "<" or "&".
    WriteFile(root_ + "DUNLINDB.xml", "<DBCONFIG><DATABASES><DATABASE><LOCALDB>" + localDb +
                                          "</LOCALDB></DATABASE></DATABASES></DBCONFIG>");
    fs::create_directories(root_ + "AppModules/DUNLIN/AppComs/DB");
    // The last argument is the installation whose settings supply the key. A test that wants its
    // own key must therefore write ZevoStatic.cfg before calling this.
    ASSERT_EQ(Cipher({"checked", "encrypt", "ConfigFileKey", root_ + "DUNLINDB.xml",
                      root_ + "AppModules/DUNLIN/AppComs/DB/DUNLINDB.dbc", root_}),
              0);
    // Leaves the container as the only source of the configuration, as the service would find it.
    fs::remove(root_ + "DUNLINDB.xml");
  }
  // A keyed database of the payer table with the rows (djxh, kjywrbm, kjywrmc; "\x01" for null).
  void MakeDatabase(const std::string& relative, const std::vector<std::vector<std::string>>& rows,
                    const std::string& key) {
    std::string error;
    auto db = brantle::db::Database::Open(root_ + relative, key, error);
    ASSERT_TRUE(db) << error;
    const std::string create = PayerTableStatement();
    ASSERT_FALSE(create.empty());
    ASSERT_TRUE(db->Execute(create)) << db->LastError();
    for (const auto& row : rows) {
      brantle::db::Values values;
      for (const std::string& v : row) {
        // The marker keeps a null apart from an empty text, which a plain string could not do.
        if (v == "\x01") values.emplace_back(brantle::db::Null);
        else values.emplace_back(v);
      }
      ASSERT_TRUE(db->Execute("INSERT INTO KJYWRXXB (djxh, kjywrbm, kjywrmc) VALUES (?, ?, ?)", values))
          << db->LastError();
    }
  }
  IExternalService* Service() {
    // The library is loaded on the first call only, so a test can finish preparing its files
    // before the service exists.
    if (service_) return service_;
    // RTLD_NOW makes an unresolved function fail here and not in the middle of a call; RTLD_LOCAL
    // keeps the library's symbols out of the lookup for libraries loaded later.
    library_ = dlopen((root_ + "Dunrell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_TRUE(library_) << dlerror();
    if (!library_) return nullptr;
    auto get = reinterpret_cast<extservice::TGetExternalService>(dlsym(library_, extservice::kGetExternalServiceExport));
    EXPECT_TRUE(get);
    if (!get) return nullptr;
    get(&service_);
    IExternalService* again = nullptr;
    get(&again);
    EXPECT_EQ(again, service_);  // one object per library
    // Each call of the export adds a reference, so the second one is given back here and the first
    // is kept for the destructor.
    if (again) again->Release();
    return service_;
  }
  // Calls the service; the response's text (or "<untouched>" when the caller's text stayed).
  bool Invoke(const char* request, std::string& response) {
    IExternalService* service = Service();
    if (!service) return false;
    char* const passed = win::SysAllocString("caller's text");
    char* text = passed;
    const bool ok = service->InvokeDunlin(request, &text);
    response = text == passed ? "<untouched>" : win::BstrToString(text);
    if (text == passed) {
      EXPECT_EQ(win::BstrToString(text), "caller's text");
    }
    // Frees whichever text is there now: the caller's own when it was left alone, otherwise the
    // one the service put in its place.
    win::SysFreeString(text);
    return ok;
  }
  // Files beside the library that look like the deciphered configuration.
  std::vector<std::string> LeftTemporaries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_))
      if (e.path().filename().string().find("_sbtmp.xml") != std::string::npos) names.push_back(e.path().string());
    return names;
  }

 private:
  std::string root_;
  void* library_ = nullptr;
  IExternalService* service_ = nullptr;
};

class DunrellTest : public ::testing::Test {
 protected:
  // Sends debugger output to g_lines and starts each test with an empty list. The sink takes the
  // mutex itself, so code that holds the lock must not write debug output.
  void SetUp() override {
    win::SetDebugOutputSink([](std::string_view line) {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lines.emplace_back(line);
    });
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
  }
  // Removes the sink so that later tests outside this fixture do not add to g_lines.
  void TearDown() override { win::SetDebugOutputSink({}); }
};

// The upper-case name makes each test that uses it also check that the function name is matched
// ignoring case.
constexpr const char* kList = R"({"funcName":"GETCOMPANYLIST","params":{}})";

TEST_F(DunrellTest, CompanyListOfTheConfiguredDatabase) {
  TInstallation inst;
  inst.WriteConfig("AppModules/DUNLIN/Data/data.db");
  inst.MakeDatabase("AppModules/DUNLIN/Data/data.db",
                    {{"1001", "91110000X", "北京甲公司"}, {"1002", "\x01", "乙\"公司\""}}, brantle::DatabaseKey());
  std::string response;
  EXPECT_TRUE(inst.Invoke(kList, response)) << response;
  // Compares the whole text, which fixes the compact form, the order of the members and the
  // unescaped Chinese characters.
  EXPECT_EQ(response,
            R"([{"djxh":"1001","kjywrbm":"91110000X","kjywrmc":"北京甲公司"},)"
            R"({"djxh":"1002","kjywrbm":"","kjywrmc":"乙\"公司\""}])");
  // Another function: true, untouched; the database stays open for the next call.
  EXPECT_TRUE(inst.Invoke(R"({"funcName":"getOther"})", response));
  EXPECT_EQ(response, "<untouched>");
  // Without a funcName the name is read as "", which matches no function, so this is treated like
  // an unknown one and not as an error.
  EXPECT_TRUE(inst.Invoke(R"({"params":1})", response));
  EXPECT_EQ(response, "<untouched>");
  EXPECT_TRUE(inst.Invoke(R"({"funcName":"getCompanyList"})", response));
  EXPECT_EQ(response.front(), '[');
  // The configuration was deciphered during the first call, so its plain copy must be gone by now.
  EXPECT_EQ(inst.LeftTemporaries(), std::vector<std::string>{});
  EXPECT_EQ(DebugLines(), std::vector<std::string>{});
}

TEST_F(DunrellTest, EmptyTableAndRequestsThatAreNotJson) {
  TInstallation inst;
  inst.WriteConfig("AppModules/DUNLIN/Data/data.db");
  inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {}, brantle::DatabaseKey());
  std::string response;
  EXPECT_TRUE(inst.Invoke(kList, response));
  // The list is created as an array before any row is added, so no rows give "[]" and not "null".
  EXPECT_EQ(response, "[]");

  // The first two fail in the parser; "[1,2]" is valid JSON and fails the check for an object.
  for (const char* request : {"not json", "", "[1,2]"}) {
    SCOPED_TRACE(request);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // Cleared for each request, so the count of one below belongs to this request alone.
      g_lines.clear();
    }
    EXPECT_FALSE(inst.Invoke(request, response));
    EXPECT_EQ(response, "<untouched>");
    const auto lines = DebugLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks that the line begins with
    // the prefix.
    EXPECT_EQ(lines[0].rfind(extservice::kInvokeFailurePrefix, 0), 0u) << lines[0];
  }
}

TEST_F(DunrellTest, MissingConfigurationOrDatabase) {
  std::string response;
  {
    TInstallation inst;  // no container
    // The database lies at the default place, yet must not be used: the fallback applies only
    // after the configuration has been deciphered.
    inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {}, brantle::DatabaseKey());
    EXPECT_FALSE(inst.Invoke(kList, response));
    EXPECT_EQ(response, "数据库文件不存在！");
  }
  {
    TInstallation inst;  // a container, no database anywhere
    // Here the configuration is readable, but neither none.db nor the default file exists.
    // DatabasePath returns a path, and OpenDatabase rejects it with the same text as an empty one.
    inst.WriteConfig("AppModules/DUNLIN/Data/none.db");
    EXPECT_FALSE(inst.Invoke(kList, response));
    EXPECT_EQ(response, "数据库文件不存在！");
    EXPECT_EQ(inst.LeftTemporaries(), std::vector<std::string>{});
  }
  {
    TInstallation inst;  // a container under another key
    // The settings exist only while the container is made. Once they are removed, the service
    // derives another key and cannot decipher it.
    WriteFile(inst.Root() + "AppComs/Main/ZevoStatic.cfg", "[Keys]\nConfigFileKey=SomeOtherKey42\n");
    inst.WriteConfig("AppModules/DUNLIN/Data/data.db");
    fs::remove(inst.Root() + "AppComs/Main/ZevoStatic.cfg");
    // With a usable database in place, the failure can come only from the configuration.
    inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {}, brantle::DatabaseKey());
    EXPECT_FALSE(inst.Invoke(kList, response));
    EXPECT_EQ(response, "数据库文件不存在！");
  }
}

TEST_F(DunrellTest, AMissingConfiguredFileFallsBackToTheDefaultFile) {
  TInstallation inst;
  inst.MakeDatabase("Other/client.db", {{"1", "A", "configured"}}, brantle::DatabaseKey());
  inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {{"2", "B", "default"}}, brantle::DatabaseKey());
  {
    // The configured file is missing while both other databases exist, so row "2" in the answer
    // shows that the default file was opened.
    inst.WriteConfig("Other/missing.db");
    std::string response;
    EXPECT_TRUE(inst.Invoke(kList, response)) << response;
    EXPECT_EQ(response, R"([{"djxh":"2","kjywrbm":"B","kjywrmc":"default"}])");
  }
  // A new installation is needed because the first one's service keeps its database open and would
  // not read a changed configuration.
  TInstallation second;
  // This installation has no default file, so a correct answer can come only from the configured
  // path.
  second.MakeDatabase("Other/client.db", {{"1", "A", "configured"}}, brantle::DatabaseKey());
  second.WriteConfig("Other\\client.db");  // relative to the library's folder, either separator
  std::string response;
  EXPECT_TRUE(second.Invoke(kList, response)) << response;
  EXPECT_EQ(response, R"([{"djxh":"1","kjywrbm":"A","kjywrmc":"configured"}])");
}

TEST_F(DunrellTest, TheInstallationsDatabaseKeyIsUsed) {
  std::string response;
  {
    TInstallation inst;
    // Written before the service is first called, since the key is looked up in the installation's
    // folder when the database is opened.
    WriteFile(inst.Root() + "AppComs/Main/ZevoStatic.cfg", "[Keys]\nDatabaseKey=Ownkey99\n");
    inst.WriteConfig("AppModules/DUNLIN/Data/data.db");
    // The key is given literally, so the test does not depend on the lookup that the service
    // itself uses.
    inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {{"7", "K", "keyed"}}, "Ownkey99");
    EXPECT_TRUE(inst.Invoke(kList, response)) << response;
    EXPECT_EQ(response, R"([{"djxh":"7","kjywrbm":"K","kjywrmc":"keyed"}])");
  }
  {
    TInstallation inst;  // the settings name a key the database was not made with
    WriteFile(inst.Root() + "AppComs/Main/ZevoStatic.cfg", "[Keys]\nDatabaseKey=Wrongkey\n");
    inst.WriteConfig("AppModules/DUNLIN/Data/data.db");
    // Made with the key for no particular folder, while the service takes the one from this
    // installation's settings.
    inst.MakeDatabase("AppModules/DUNLIN/Data/data.db", {}, brantle::DatabaseKey());
    EXPECT_FALSE(inst.Invoke(kList, response));
    // The file exists, so the answer must carry the database engine's own message and not the text
    // for a missing file. Only a part is compared, as other words may surround it.
    EXPECT_NE(response.find("file is encrypted or is not a database"), std::string::npos) << response;
  }
}

// The staged configuration names the file the service library's main connection uses.
TEST(DunrellStage, TheStagedConfigurationNamesTheMainDatabase) {
  const std::string stage = std::string(CORVELL_STAGE_DIR) + "/";
  // The process id keeps test runs at the same time from sharing a folder.
  const std::string work = (fs::temp_directory_path() / ("dunrell-stage-" + std::to_string(getpid()))).string();
  fs::create_directories(work);
  const std::string plain = work + "/DUNLINDB.xml";
  ASSERT_EQ(sorrel::codec::DecryptCheckedFile(stage + extservice::kDBConfigFile, plain, brantle::ConfigFileKey(stage)),
            0);
  const std::string local = extservice::LocalDbOfConfig(ReadFile(plain));
  // The deciphered copy is deleted before the checks on its content, so a failure there leaves no
  // plain configuration behind.
  fs::remove_all(work);
  ASSERT_FALSE(local.empty());
  // Compares resolved paths, not the raw text, because the configuration may write the same file
  // with other separators.
  EXPECT_EQ(win::NativePath(local, stage), brantle::DatabaseFileOf(brantle::kMainConnectionName, {}, stage));
  EXPECT_TRUE(fs::exists(stage + "Dunrell.so"));
}

// The tool's checked containers as the container reader reads them.
TEST(DunlinCipher, CheckedContainersReadBack) {
  const fs::path dir = fs::temp_directory_path() / ("dunlincipher-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string key = brantle::ConfigFileKey();
  const std::string plain = "<DBCONFIG>0123456789</DBCONFIG>";
  WriteFile(dir / "plain.xml", plain);
  ASSERT_EQ(Cipher({"checked", "encrypt", "ConfigFileKey", (dir / "plain.xml").string(), (dir / "c.dbc").string()}), 0);
  const std::string container = ReadFile(dir / "c.dbc");
  // A container is a 32-character digest followed by a payload as long as the plain text: 32 + 31
  // = 63 bytes here.
  ASSERT_EQ(container.size(), 32 + plain.size());

  EXPECT_EQ(sorrel::codec::DecryptCheckedFile((dir / "c.dbc").string(), (dir / "out.xml").string(), key), 0);
  EXPECT_EQ(ReadFile(dir / "out.xml"), plain);
  // Result 1 stands for a container that does not exist, apart from the 2 for one that fails its
  // check.
  EXPECT_EQ(sorrel::codec::DecryptCheckedFile((dir / "none.dbc").string(), (dir / "none.xml").string(), key), 1);

  struct Case {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"lower-case digest", sorrel::codec::Md5LowerHex(container.substr(32)) + container.substr(32)},
      {"payload byte changed", container.substr(0, 40) + char(container[40] ^ 1) + container.substr(41)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "bad.dbc", c.bytes);
    EXPECT_EQ(sorrel::codec::DecryptCheckedFile((dir / "bad.dbc").string(), (dir / "bad.xml").string(), key), 2);
    // A rejected container must leave no output file, so a caller cannot take a partial text for
    // the configuration.
    EXPECT_FALSE(fs::exists(dir / "bad.xml"));
    // The tool must refuse the same container with an exit code other than 0.
    EXPECT_NE(Cipher({"checked", "decrypt", "ConfigFileKey", (dir / "bad.dbc").string(), (dir / "bad.xml").string()}), 0);
  }

  // A 13-byte file keeps its last 5 bytes; a 5-character key acts as the 5 and "???".
  WriteFile(dir / "inst/AppComs/Main/ZevoStatic.cfg", "[Keys]\nConfigFileKey=abcde\n");
  WriteFile(dir / "p13", "0123456789abc");
  ASSERT_EQ(Cipher({"checked", "encrypt", "ConfigFileKey", (dir / "p13").string(), (dir / "c13.dbc").string(),
                    (dir / "inst").string()}),
            0);
  // Only whole blocks of 8 bytes are enciphered: 13 = 8 + 5, so after the digest and one block, at
  // offset 40, the last 5 bytes stand in plain form.
  EXPECT_EQ(ReadFile(dir / "c13.dbc").substr(32 + 8), "89abc");
  // Passes the filled-up key directly, which proves that the tool extended the 5 characters from
  // the settings to 8 in the same way.
  EXPECT_EQ(sorrel::codec::DecryptCheckedFile((dir / "c13.dbc").string(), (dir / "o13").string(), "abcde???"), 0);
  EXPECT_EQ(ReadFile(dir / "o13"), "0123456789abc");
  // The way back uses the tool and the short key from the settings, so both directions must fill
  // it up alike.
  ASSERT_EQ(Cipher({"checked", "decrypt", "ConfigFileKey", (dir / "c13.dbc").string(), (dir / "back13").string(),
                    (dir / "inst").string()}),
            0);
  EXPECT_EQ(ReadFile(dir / "back13"), "0123456789abc");

  // The file cipher round trip, under the default upgrade key.
  ASSERT_EQ(Cipher({"file", "encrypt", "DBUpgradeKey", (dir / "p13").string(), (dir / "u.dat").string()}), 0);
  // Guards against a tool that merely copies the file, which the comparison after the round trip
  // alone would not notice.
  EXPECT_NE(ReadFile(dir / "u.dat"), "0123456789abc");
  ASSERT_TRUE(sorrel::codec::TransformFile((dir / "u.dat").string(), (dir / "u.xml").string(), "DunlinUp", 0, false));
  EXPECT_EQ(ReadFile(dir / "u.xml"), "0123456789abc");
  // An unknown key name must end the tool with its own exit code 2, which also differs from the -1
  // that Cipher gives when the tool did not run.
  EXPECT_EQ(Cipher({"file", "encrypt", "NoSuchKey", (dir / "p13").string(), (dir / "x").string()}), 2);
  fs::remove_all(dir);
}

}  // namespace
