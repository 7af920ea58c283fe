// The factory's sub-application switch and its loading of the service modules a
// configuration file lists, with probe modules that record their starts.
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library_env.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using namespace sorrel;
using namespace sorrel_test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The name carries today's date, so a size taken before midnight does not belong to the file read
// after it.
std::string LogFile() {
  return g_folder + "Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
}
// A log that does not exist yet counts as 0 bytes, so a test can take its starting point before
// the first entry is written.
size_t LogSize() {
  auto bytes = win::ReadFileBytes(LogFile());
  return bytes ? bytes->size() : 0;
}
// The size check comes before substr, which would throw for a start beyond the end. An unreadable
// or shorter log gives an empty text.
std::string LogFrom(size_t from) {
  auto bytes = win::ReadFileBytes(LogFile());
  return bytes && bytes->size() >= from ? bytes->substr(from) : std::string();
}

// An unset variable gives a null pointer, which must not reach std::string. The probes' entries
// read like "C;A;B;", in the order of starting.
std::string Starts() {
  const char* starts = getenv("SORREL_PROBE_STARTS");
  return starts ? starts : "";
}

// The installation's "Conf/" folder holds the configuration files and, in "Common/", the
// probes; "Conf/Out" is a symbolic link to a folder outside the installation holding a
// probe too.
class ServiceConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path common = fs::path(g_folder) / "Conf/Common";
    fs::create_directories(common);
    for (const char* name : {"ConfigProbeA.so", "ConfigProbeB.so", "ConfigProbeC.so"})
      fs::copy_file(win::ProgramDir() + name, common / name, fs::copy_options::overwrite_existing);
    // The process number keeps test programs running at the same time out of each other's folder.
    outside_ = fs::temp_directory_path() / ("corvell-sorrel-outside-" + std::to_string(getpid()));
    fs::create_directories(outside_);
    // The probe really exists behind the link, so the refusal of "Out/ConfigProbeC.so" cannot come
    // from a missing file.
    fs::copy_file(win::ProgramDir() + "ConfigProbeC.so", outside_ / "ConfigProbeC.so",
                  fs::copy_options::overwrite_existing);
    // This throws if the link is there already, so the installation folder must not hold one from
    // an earlier run.
    fs::create_directory_symlink(outside_, fs::path(g_folder) / "Conf/Out");
  }
  static void TearDownTestSuite() {
    // With an error code given, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(outside_, ec);
  }
  // A module still loaded is not started again, so modules left by an earlier test would make the
  // record of starts too short.
  void SetUp() override {
    Host()->FreeServiceModules();
    unsetenv("SORREL_PROBE_STARTS");
  }
  void TearDown() override { Host()->FreeServiceModules(); }

  static std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string file = g_folder + "Conf/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the caller loads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
  }
  // The names go into the XML unescaped, so they must not contain quotes, "&" or "<". An empty
  // list gives a root element without modules, which still loads with true.
  static std::string Modules(std::initializer_list<std::string> files) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ServiceConfig>\n";
    for (const std::string& f : files) text += "  <Module file=\"" + f + "\"/>\n";
    return text + "</ServiceConfig>\n";
  }

  static inline fs::path outside_;
};

TEST_F(ServiceConfigTest, LoadsTheListedModulesInFileOrder) {
  struct Case {
    const char* name;
    std::string text;
    bool result;
    std::string starts;  // the probes started, in order
    std::vector<std::string> logged;
  };
  // Either slash is accepted and ".dll" finds the ".so": "Common\ConfigProbeC.dll" starts probe C.
  // One bad entry turns the answer to false without stopping the rest, so A, Missing, B records
  // "A;B;". A ".." is refused even where the path would lead back inside, as in
  // "Common\..\Common\ConfigProbeB.dll".
  const std::vector<Case> cases = {
      {"three modules, Windows-style names",
       Modules({"Common\\ConfigProbeC.dll", "Common/ConfigProbeA.dll", "Common\\ConfigProbeB.so"}), true,
       "C;A;B;", {}},
      {"a missing module is logged, the next still loads",
       Modules({"Common\\ConfigProbeA.dll", "Common\\Missing.dll", "Common\\ConfigProbeB.dll"}), false, "A;B;",
       {"Common\\Missing.dll"}},
      {"a path leaving the folder is refused",
       Modules({"../Conf/Common/ConfigProbeA.so", "Common\\..\\Common\\ConfigProbeB.dll", "Common\\ConfigProbeC.dll"}),
       false, "C;", {"../Conf/Common/ConfigProbeA.so", "Common\\..\\Common\\ConfigProbeB.dll"}},
      {"an absolute path is refused",
       Modules({g_folder + "Conf/Common/ConfigProbeA.so", "\\Conf\\Common\\ConfigProbeB.dll", "C:\\ConfigProbeC.dll"}),
       false, "", {"Conf/Common/ConfigProbeA.so", "\\Conf\\Common\\ConfigProbeB.dll", "C:\\ConfigProbeC.dll"}},
      {"a symbolic link out of the installation is refused", Modules({"Out/ConfigProbeC.so"}), false, "",
       {"Out/ConfigProbeC.so"}},
      {"an empty file attribute is refused", Modules({""}), false, "", {"LoadServiceConfig"}},
      {"no module listed", Modules({}), true, "", {}},
      {"not XML", "Common\\ConfigProbeA.dll\n<Module file=", false, "", {"LoadServiceConfig"}},
      {"another root", "<Modules><Module file=\"Common/ConfigProbeA.so\"/></Modules>", false, "",
       {"ServiceConfig"}},
  };
  Ref<IServiceFactory> factory = Factory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, not for each case, so the modules and the record are
    // cleared here again.
    Host()->FreeServiceModules();
    unsetenv("SORREL_PROBE_STARTS");
    // Taken after the modules are freed, so only what the load itself writes is compared.
    const size_t logStart = LogSize();
    const std::string file = WriteFile("ServiceConfig.app", c.text);
    EXPECT_EQ(factory->LoadServiceConfig(file, 0), c.result);
    EXPECT_EQ(Starts(), c.starts);
    const std::string log = LogFrom(logStart);
    for (const std::string& text : c.logged) EXPECT_THAT(log, HasSubstr(text));
    // A successful load must write nothing at all to the log.
    if (c.result) {
      EXPECT_EQ(log, "");
    }
  }
}

// A file that cannot be read is an ordinary false answer with its name in the log, not an
// exception.
TEST_F(ServiceConfigTest, AMissingFileAnswersFalse) {
  const size_t logStart = LogSize();
  EXPECT_FALSE(Factory()->LoadServiceConfig(g_folder + "Conf/None.app", 0));
  EXPECT_THAT(LogFrom(logStart), HasSubstr("None.app"));
  EXPECT_EQ(Starts(), "");
}

// Two spellings of one library, loaded twice, make four requests and a single start. A repeated
// module is no failure, so both loads answer true.
TEST_F(ServiceConfigTest, AModuleLoadedAlreadyIsNotStartedTwice) {
  const std::string file = WriteFile("Twice.app", Modules({"Common/ConfigProbeA.so", "Common\\ConfigProbeA.dll"}));
  EXPECT_TRUE(Factory()->LoadServiceConfig(file, 0));
  EXPECT_TRUE(Factory()->LoadServiceConfig(file, 0));
  EXPECT_EQ(Starts(), "A;");
}

TEST(SubApp, SwitchSetsTheCodeTheFolderAnswersUse) {
  WriteConfig("SubAppPath_M7=AppModules\\DUNLIN\\M7\\\nSubAppVersion_M7=1.2.0\n");
  auto init = reinterpret_cast<TInitServiceFactory>(dlsym(g_library, InitServiceFactoryExport));
  ASSERT_NE(init, nullptr);
  Ref<IServiceFactory> before = Factory();
  const TGUID probeIid = GUIDFromText("{3A1E0C55-2B7D-4C0F-9E61-6D1C2F4A8B90}");
  Ref<IPlatformManager> kept = Create<IPlatformManager>(IPlatformManager::IID);
  // Registered before the second start and the switch, so finding it at the end shows that neither
  // emptied the table.
  before->RegisterSingleton(probeIid, kept.get());

  std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
  // The rest of the buffer is zero, which ends the two-letter code.
  std::memcpy(buffer.data(), "X1", 2);
  init(buffer.data());
  Ref<IPlatformManager> pm = Create<IPlatformManager>(IPlatformManager::IID);
  ASSERT_TRUE(pm);
  EXPECT_EQ(pm->GetSubAppCode(), "X1");
  // An empty argument asks for the current sub-application. X1 has no path in the settings, so the
  // answer is empty.
  EXPECT_EQ(pm->GetSubAppPath(""), "");

  // The platform manager made before the switch must give the new answers, so it may not keep the
  // code it was created under.
  Factory()->SwitchSubApp("M7");
  EXPECT_EQ(pm->GetSubAppCode(), "M7");
  // The configured path is relative and has backslashes. The answer is placed under the
  // installation folder and has forward slashes.
  EXPECT_EQ(pm->GetSubAppPath(""), g_folder + "AppModules/DUNLIN/M7/");
  EXPECT_EQ(pm->GetSubAppPath(""), pm->GetSubAppPath("M7"));
  EXPECT_EQ(pm->GetSubAppVersion(""), "1.2.0");
  EXPECT_EQ(pm->GetSubAppUserConfigFile(""), g_folder + "AppModules/DUNLIN/M7/UserConfig.ini");

  // One factory, its singletons kept.
  Ref<IServiceFactory> after = Factory();
  EXPECT_EQ(after.get(), before.get());
  Ref<IInterface> found;
  after->GetSingleton(probeIid, found);
  EXPECT_TRUE(found);
  // The factory outlives this test, so the entry is taken out again; registering null does that.
  after->RegisterSingleton(probeIid, nullptr);
}

}  // namespace
