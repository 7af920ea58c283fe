// The base service module as the service library loads it: its classes are registered
// under their identifiers and its services are created through the factory.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/tests/tempdir.h"
#include "authority/peer.h"
#include "baseservice/classrepository.h"
#include "baseservice/httpclient.h"
#include "baseservice/kjywr.h"
#include "baseservice/netcomm.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "baseservice/runtime.h"
#include "sorrel/host.h"
#include "sorrel/protocol.h"
#include "veyra/veyra.h"
#include "win/bstr.h"
#include "win/paths.h"
#include "win/values.h"
#include "staged_sorrel.h"

namespace {

using namespace sorrel;

// Tests the built module Ashmeld.so from outside: the fixture loads it through the service host
// for each test, and objects are then obtained from the factory by identifier. The tests cover
// shared singletons, sharing between separately loaded libraries, HTTP exchanges with a simulated
// authority server, and unloading. Order matters throughout: references to the module's objects
// have to be released before the module is freed, because their code lives in it. The two tests
// that use an installed folder work on a private copy whose server address is replaced by that of
// the peer.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes behind the last match, so matches do not overlap: "aa" occurs twice in
  // "aaaa". The part must not be empty, or the position would not move on.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string ReadFileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened yields an empty text, so counting in a log that does not exist
  // yet gives 0. The extra parentheses keep the compiler from reading the first argument as a
  // parameter declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}


// Each test starts with the module freshly loaded and ends with it freed, while the staged service
// library is loaded once for the whole suite. A test that frees the module itself has it freed
// again in TearDown, so a second call must do no harm.
class AshmeldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { baseservice::testing::LoadStagedSorrel(); }

  void SetUp() override {
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    // The host is another interface of the factory object, used here to load and free modules and
    // to set sub-application paths.
    host = QueryAs<IServiceHost>(factory);
    ASSERT_TRUE(host);
    std::string error;
    ASSERT_TRUE(host->LoadServiceModule(baseservice::testing::kStagedCommon + "Ashmeld.so", error)) << error;
  }

  void TearDown() override {
    // The host is empty when SetUp failed before the query; TearDown runs in that case too.
    if (host) host->FreeServiceModules();
  }

  Ref<IServiceFactory> factory;
  Ref<IServiceHost> host;
};

TEST_F(AshmeldTest, ClassRepositoryIsRegisteredAndSharedAsSingleton) {
  using baseservice::IClassRepository;
  // The textual identifier, in braces and upper case, is the key under which the class is
  // registered.
  const std::string key = GUIDToString(IClassRepository::IID);
  EXPECT_EQ(key, "{9653ACE2-C8FB-43B6-8829-003E725E081E}");

  Ref<IInterface> object;
  ASSERT_TRUE(factory->CreateService(key, IClassRepository::IID, object));
  Ref<IClassRepository> repository = QueryAs<IClassRepository>(object);
  ASSERT_TRUE(repository);
  // The repository stores a bare pointer, so any address with a long enough life can stand for a
  // class. A static variable provides one.
  static const int kViewClass = 0;
  repository->Register(&kViewClass, "dunlin_view_01-01-01-00");
  // Registered in lower case and found in upper case: names are compared without regard to case.
  // An unknown name gives a null pointer.
  EXPECT_EQ(repository->Find("DUNLIN_VIEW_01-01-01-00"), &kViewClass);
  EXPECT_EQ(repository->Find("dunlin_view_99"), nullptr);

  // The getters of every module share one repository through the factory.
  baseservice::TSingletonGetter<IClassRepository> getter{"创建ClassRepositoryService接口失败！"};
  // Two independent getters must end at the same object, which shows that the sharing happens in
  // the factory and not inside one getter.
  Ref<IClassRepository> a = getter.Get();
  baseservice::TSingletonGetter<IClassRepository> other{"创建ClassRepositoryService接口失败！"};
  Ref<IClassRepository> b = other.Get();
  EXPECT_EQ(a.get(), b.get());
  // The getters hold references as well as the local variables do, so each of them is released
  // before TearDown frees the module.
  getter.Reset();
  other.Reset();
  a.Reset();
  b.Reset();
  repository.Reset();
  object.Reset();
}

TEST_F(AshmeldTest, BaseFuncsAreTheNamedDefaultInstance) {
  Ref<IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  ASSERT_TRUE(funcs);
  Ref<IInterface> named;
  factory->GetNamedSingleton(IBaseFuncs::IID, "Default", named);
  // Comparing the pointers proves that the getter and the factory's instance named "Default" are
  // one object, not two of the same class.
  EXPECT_EQ(QueryAs<IBaseFuncs>(named).get(), funcs.get());
  EXPECT_EQ(funcs->NewSerial().size(), 32u);
  funcs.Reset();
  // Releasing the local reference is not enough when a getter has kept one of its own.
  baseservice::ResetServiceGetters();
}

TEST_F(AshmeldTest, FinalRemovesTheKeys) {
  const std::string key = GUIDToString(baseservice::IClassRepository::IID);
  Ref<INamedClassList> list;
  baseservice::GetServiceClassList(list);
  ASSERT_TRUE(list);
  EXPECT_GE(list->IndexOf(key), 0);
  // The list is released before the modules go, and fetched again afterwards so that the check
  // does not use the old reference.
  list.Reset();
  host->FreeServiceModules();
  baseservice::FinalizeModuleRuntime();  // the test program's cached class list
  baseservice::GetServiceClassList(list);
  ASSERT_TRUE(list);
  // A negative index means that the key is not in the list: unloading took the registration away.
  EXPECT_LT(list->IndexOf(key), 0);
}

TEST_F(AshmeldTest, TwoModulesShareOnePayerRecord) {
  using TProbe = bool (*)(const char*, char*, int);
  using TReset = void (*)();
  // RTLD_LOCAL keeps each library's symbols to itself. Both export the same names, so the
  // functions are looked up through the handle of each library. The paths are relative to the
  // current directory.
  void* a = dlopen("./PayerProbeA.so", RTLD_NOW | RTLD_LOCAL);
  void* b = dlopen("./PayerProbeB.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(a, nullptr) << dlerror();
  ASSERT_NE(b, nullptr) << dlerror();
  auto probeA = reinterpret_cast<TProbe>(dlsym(a, "ProbeDjxh"));
  auto probeB = reinterpret_cast<TProbe>(dlsym(b, "ProbeDjxh"));
  ASSERT_TRUE(probeA && probeB);
  char out[64] = {};
  // A probe called with a text stores it in the payer record; called with null it just reads the
  // record into the buffer. What A writes B must read, and then the other way round.
  ASSERT_TRUE(probeA("10013201000000000001", out, sizeof out));
  ASSERT_TRUE(probeB(nullptr, out, sizeof out));
  EXPECT_STREQ(out, "10013201000000000001");
  ASSERT_TRUE(probeB("2", out, sizeof out));
  ASSERT_TRUE(probeA(nullptr, out, sizeof out));
  EXPECT_STREQ(out, "2");
  // Drop the modules' references before the services' module goes.
  reinterpret_cast<TReset>(dlsym(a, "ProbeReset"))();
  reinterpret_cast<TReset>(dlsym(b, "ProbeReset"))();
  // The libraries are closed after their reset functions have run, since those functions are part
  // of them.
  dlclose(a);
  dlclose(b);
}

}  // namespace

TEST_F(AshmeldTest, HttpClientPostsThroughTheFactory) {
  using baseservice::IHttpClient;
  Ref<IInterface> object;
  ASSERT_TRUE(factory->CreateService(GUIDToString(IHttpClient::IID), IHttpClient::IID, object));
  Ref<IHttpClient> client = QueryAs<IHttpClient>(object);
  ASSERT_TRUE(client);
  // A new client's settings before anything is changed.
  EXPECT_EQ(client->GetPort(), 80);
  EXPECT_EQ(client->GetProxyPort(), 8080);
  EXPECT_EQ(client->GetTimeout(), 120);
  EXPECT_EQ(client->GetVerifyDepth(), 2);
  EXPECT_TRUE(client->GetDeleteTempFiles());
  const std::string folder = client->GetWorkFolder();
  // The compared ending has 14 characters: TEMP, a slash, HTTPTEMP and a slash.
  EXPECT_EQ(folder.substr(folder.size() - 14), "TEMP/HTTPTEMP/");
  client->SetTimeout(9);
  EXPECT_EQ(client->GetTimeout(), 9);
  client->SetSSLMethod(3);
  EXPECT_EQ(client->GetSSLMethod(), 3);
  // Operations of a later change answer false with error 1.
  EXPECT_FALSE(client->Get("http://127.0.0.1:1/x", "f"));
  EXPECT_EQ(client->GetLastErrorCode(), 1);

  sim::authority::TAuthorityPeer peer;
  peer.SetAnswer("/dkdj/ping", "{\"type\":\"SUCCESS\"}");
  // Exchange files go to a folder of the test's own.
  const platform_test::TempDir own;
  const std::string work = own / "http_work/";
  client->SetWorkFolder(work);
  // Compression and encryption are named for the task, yet the caller passes plain JSON and must
  // get plain JSON back; the client does the coding in between.
  client->SetTaskCoding("GZIP", "AES", "AES", "GZIP");
  std::string response;
  ASSERT_TRUE(client->PostByJson(peer.BaseUrl() + "/dkdj/ping", "{\"a\":1}", response, false))
      << client->GetLastErrorText();
  EXPECT_EQ(response, "{\"type\":\"SUCCESS\"}");
  const auto got = peer.Received();
  // This has to stop the test on failure, because the lines below read the first element.
  ASSERT_EQ(got.size(), 1u);
  // The text after << is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(got[0].problems.empty()) << got[0].problems.front();
  EXPECT_EQ(got[0].headers.at("reqsource"), "hollin_mr_tavrin");
  EXPECT_TRUE(std::filesystem::is_directory(work + "Request"));
  client.Reset();
  object.Reset();
}

// The installation's declaration-client folder, with the server address of a test peer:
// the module's network component reads its task table and switches and posts a plain and
// a polled task.
TEST_F(AshmeldTest, NetworkComponentWorksWithTheInstalledTaskTable) {
  namespace fs = std::filesystem;
  using baseservice::INetCommIntf;
  using baseservice::IRequest;
  sim::authority::TAuthorityPeer peer;
  peer.ServeInstallationRoutes();
  const platform_test::TempDir own;
  const fs::path folder = own / "m7_copy";
  // The test changes a file in this folder, so it works on a copy and leaves the staged
  // installation as it is.
  fs::copy(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7", folder, fs::copy_options::recursive);
  const fs::path differ = folder / "AppComs/Difference/Differ.json";
  std::string text;
  {
    std::ifstream in(differ, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string installed = "http://127.0.0.1:18620/";
  // Stops the test if the staged address has changed; otherwise replace would be called with npos
  // and throw.
  ASSERT_NE(text.find(installed), std::string::npos);
  // The base address comes without a closing slash, while the installed one has it, so the slash
  // is added.
  text.replace(text.find(installed), installed.size(), peer.BaseUrl() + "/");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the component reads it.
  std::ofstream(differ, std::ios::binary) << text;
  host->SetSubAppPath("M7", folder.string());
  // The component takes its task table and switches from the folder of the current
  // sub-application, so code and path are set before it is created.
  veyra::SetCurSubAppCode("M7");

  Ref<IInterface> object;
  ASSERT_TRUE(factory->CreateService(GUIDToString(INetCommIntf::IID), INetCommIntf::IID, object));
  Ref<INetCommIntf> comm = QueryAs<INetCommIntf>(object);
  ASSERT_TRUE(comm);
  peer.ExpectTransport(sim::authority::TTransportKind::WinInet);  // "CommType" is not "indy"
  Ref<IRequest> request;
  comm->NewRequest(request);
  request->SetTaskID("0002");
  request->SetRequestText(R"({"swjgdm":"00000000000","gzwjLb":[{"name":"cskzGz","md5":""}]})");
  // The plain task answers 1 and has its data at once. The polled task further down answers 2
  // instead.
  EXPECT_EQ(comm->HttpPost(request.get(), nullptr, 0), 1) << comm->GetErrorMsg();
  EXPECT_NE(request->GetResponseData().find("\"cskzGz\""), std::string::npos);
  // The same request object is used again; the new task number and the serial replace what the
  // first post needed.
  request->SetTaskID("0026");
  request->SetSerial("S-1");
  EXPECT_EQ(comm->HttpPost(request.get(), nullptr, 0), 2) << comm->GetErrorMsg();
  for (const auto& received : peer.Received())
    EXPECT_TRUE(received.problems.empty()) << received.path << ": " << received.problems.front();
  // Exactly one result query must have arrived, carrying the serial that was set on the request.
  EXPECT_EQ(peer.Bodies("/dkdj/rw/0026/jg"), std::vector<std::string>{R"({"yblsh": "S-1"})"});

  // The installed message table (GBK) turns the polling code into a text.
  Ref<IInterface> table;
  ASSERT_TRUE(factory->CreateService(GUIDToString(baseservice::IMessageConvert::IID),
                                     baseservice::IMessageConvert::IID, table));
  Ref<baseservice::IMessageConvert> messages = QueryAs<baseservice::IMessageConvert>(table);
  ASSERT_TRUE(messages);
  EXPECT_EQ(messages->Convert("10042", "none"), "结果尚未生成，请稍后再查询。");
  messages.Reset();
  table.Reset();

  // The references go first, then the host gets its empty path back and the current code is
  // cleared for the tests that follow.
  request.Reset();
  comm.Reset();
  object.Reset();
  host->SetSubAppPath("M7", "");
  veyra::SetCurSubAppCode("");
}

// The payer service and its data access are registered under their identifiers.
TEST_F(AshmeldTest, PayerServiceAndDataAccessAreCreatedByTheirIdentifiers) {
  Ref<IInterface> object;
  // The identifiers are written out here, unlike in the other tests, so a change of a registered
  // identifier is noticed.
  ASSERT_TRUE(factory->CreateService("{FBCC84A3-B260-4B7D-B923-F8A8CA74B55E}", baseservice::IKjywrService::IID, object));
  EXPECT_TRUE(QueryAs<baseservice::IKjywrService>(object));
  object.Reset();
  ASSERT_TRUE(factory->CreateService("{CA80AD46-56AC-4B2C-9B3C-7288042226C9}", baseservice::IKjywrDao::IID, object));
  EXPECT_TRUE(QueryAs<baseservice::IKjywrDao>(object));
  object.Reset();
}

// Freeing the module waits for a notice update that its pool is running.
TEST_F(AshmeldTest, FreeingTheModuleWaitsForARunningNoticeUpdate) {
  namespace fs = std::filesystem;
  sim::authority::TAuthorityPeer peer;
  // "no json" makes parsing fail inside updateData, which then logs its failure as its last step.
  // That log entry is the sign that the call has ended.
  peer.SetAnswer("/dkdj/rw/0028", R"({"type":"SUCCESS","data":"no json"})");
  // The delayed answer keeps the update busy while the module is being freed; with a quick answer
  // the wait would not be put to the test.
  peer.SetAnswerDelay("/dkdj/rw/0028", 300);
  const platform_test::TempDir own;
  const fs::path folder = own / "m7_copy";
  fs::copy(std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7", folder, fs::copy_options::recursive);
  const fs::path differ = folder / "AppComs/Difference/Differ.json";
  std::string text;
  {
    std::ifstream in(differ, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string installed = "http://127.0.0.1:18620/";
  ASSERT_NE(text.find(installed), std::string::npos);
  text.replace(text.find(installed), installed.size(), peer.BaseUrl() + "/");
  std::ofstream(differ, std::ios::binary) << text;
  host->SetSubAppPath("M7", folder.string());
  veyra::SetCurSubAppCode("M7");

  const std::string logName =
      win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
  // Must stay equal to the beginning of the text that updateData logs, or the count below finds
  // nothing.
  const std::string failure = "[TTzggServiceImpl.updateData]异常：";
  // The day's log may already hold such entries from earlier runs, so the test compares counts and
  // not mere presence.
  const size_t before = Occurrences(ReadFileText(logName), failure);
  {
    Ref<IInterface> object;
    ASSERT_TRUE(factory->CreateService(GUIDToString(baseservice::ITzggService::IID), baseservice::ITzggService::IID,
                                       object));
    Ref<baseservice::ITzggService> service = QueryAs<baseservice::ITzggService>(object);
    ASSERT_TRUE(service);
    service->updateDataAsync();  // on the module's pool, with the module's own service object
  }
  // Once the call runs (one that has not started is cancelled when the module goes) ...
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (peer.Received().empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(peer.Received().empty());
  // ... freeing the module returns only after it ended (its failure is logged at its end).
  host->FreeServiceModules();
  // The log is read right after the return without any waiting. One more entry proves that freeing
  // waited for the running call, and that the call ran once.
  EXPECT_EQ(Occurrences(ReadFileText(logName), failure), before + 1);
  host->SetSubAppPath("M7", "");
  veyra::SetCurSubAppCode("");
}
