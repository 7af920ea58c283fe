// The service library loaded as the bridge loads it: a copy of the built library in a
// folder of its own (with the "Sorrel.ini" each test writes beside it), started with
// InitServiceFactory and reached through the window class "TavrinSorrelClass".
#include <dlfcn.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "library_env.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/files.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/values.h"
#include "win/wndclass.h"

namespace {

using namespace sorrel;
using ::testing::HasSubstr;
using ::testing::Not;

using namespace sorrel_test;

// The object's count of references (the probe's own taken away again).
int32_t Refs(IInterface* object) {
  // Release returns what is left after the reference just added is gone, so the result is the
  // count before the call. Other threads must not touch the object meanwhile.
  object->AddRef();
  return object->Release();
}

// ---- Objects of the test program ----
template <class I>
class TTestObject : public I {
 public:
  // The output is cleared first, so a refused identifier leaves null and no stale pointer. Success
  // adds a reference that the caller must release.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    *object = nullptr;
    if (iid != IInterface::IID && iid != I::IID) return E_NOINTERFACE;
    *object = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs; }
  int32_t Release() noexcept override {
    // The count is kept in a local variable because the member is gone once the object has deleted
    // itself.
    const int32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  // Starts at 0: a new object has no owner until the first Ref takes it to 1.
  std::atomic<int32_t> refs{0};
  // One counter for each interface type the template is used with. Tests compare it before and
  // after to find objects that were never released.
  static inline std::atomic<int> alive{0};
  TTestObject() { ++alive; }
  virtual ~TTestObject() { --alive; }
};

class ISample : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{30577B5D-465A-4E0B-81E9-AA6A8BC02A5B}");
  virtual int Answer() = 0;
};
class TSample final : public TTestObject<ISample> {
 public:
  int Answer() override { return 42; }
};

// The Ref raises the count from 0 to 1 and Detach gives the pointer away without lowering it, so
// the caller receives exactly one reference.
IInterface* NewSample() noexcept { return Ref<ISample>(new TSample()).Detach(); }
IInterface* NewNothing() noexcept { return nullptr; }
constexpr TGUID kSampleIids[] = {ISample::IID};
// The three classes cover a creator that works, one that returns null and an entry with no creator
// at all. The list hands back the same pointers it was given, so they live as long as the program.
const ServiceClass SampleClass{"TSample", &NewSample, kSampleIids};
const ServiceClass NothingClass{"TNothing", &NewNothing, kSampleIids};
const ServiceClass NoCreateClass{"TNoCreate", nullptr, kSampleIids};

// Registers a class under a key for the length of a test.
class TRegistration {
 public:
  // The list is reached through the factory's system objects, the same list CreateService looks
  // in, so the class can be created as soon as the constructor returns.
  TRegistration(std::string key, const ServiceClass* cls) : key_(std::move(key)) {
    Ref<IInterface> object;
    Ref<ISystemObjects> objects;
    Factory()->GetSystemObjects(objects);
    objects->GetSystemObject(SystemObjectClassList, object);
    list_ = QueryAs<INamedClassList>(object);
    list_->Add(key_, cls);
  }
  ~TRegistration() {
    // The position is looked up now and not kept from Add, because deleting an earlier entry moves
    // the later ones down. A negative answer means the entry is already gone.
    const int32_t index = list_->IndexOf(key_);
    if (index >= 0) list_->Delete(index);
  }

 private:
  std::string key_;
  Ref<INamedClassList> list_;
};

// ---- Tests ----
TEST(Sorrel, InitServiceFactoryMakesOneFactoryReachable) {
  Ref<IServiceFactory> a = Factory();
  ASSERT_TRUE(a);
  auto init = reinterpret_cast<TInitServiceFactory>(dlsym(g_library, InitServiceFactoryExport));
  std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
  std::memcpy(buffer.data(), "M7", 2);
  init(buffer.data());  // a second call makes no second factory
  EXPECT_EQ(Factory(), a);
  // The getter gives one reference to the caller.
  const int32_t refs = a->AddRef();
  // AddRef had counted one too many for the measurement. If n references exist with a alone, refs
  // is n + 1.
  a->Release();
  {
    Ref<IServiceFactory> b = Factory();
    // With b held as well the same measurement gives n + 2, one more than refs. A getter that
    // forgot its reference, or gave two, would show here.
    const int32_t more = b->AddRef();
    b->Release();
    EXPECT_EQ(more, refs + 1);
  }
  win::WNDCLASS wc;
  // The name is written in lower case on purpose: window class names match whatever their case.
  ASSERT_TRUE(win::GetClassInfo(nullptr, "tavrinsorrelclass", &wc));
  auto* record = static_cast<TServiceFactoryGetterRecord*>(wc.lpfnWndProc);
  EXPECT_NE(record->getter, nullptr);
  EXPECT_EQ(Ref<IServiceHost>(Host()).get() != nullptr, true);
}

TEST(Sorrel, ConfigReadsTheIniBesideTheLibrary) {
  WriteConfig("Greeting = hello\n");
  Ref<IServiceConfig> config;
  Factory()->GetConfig(config);
  ASSERT_TRUE(config);
  // The key is found in another case than it was written in, and the spaces around "=" are not
  // part of the value.
  EXPECT_EQ(config->ReadValue("greeting", "x"), "hello");
  EXPECT_EQ(config->ReadValue("Missing", "fallback"), "fallback");
}

TEST(Sorrel, SystemObjectsAnswerTheClassListAs389) {
  Ref<ISystemObjects> objects;
  Factory()->GetSystemObjects(objects);
  ASSERT_TRUE(objects);
  Ref<IInterface> object;
  EXPECT_TRUE(objects->GetSystemObject(389, object));
  EXPECT_TRUE(QueryAs<INamedClassList>(object));
  // The object is still set from the call before, so the next check shows that a miss clears it.
  EXPECT_FALSE(objects->GetSystemObject(388, object));
  EXPECT_FALSE(object);
}

TEST(Sorrel, ClassListKeepsOrderedPairsAndMatchesKeysIgnoringCase) {
  Ref<ISystemObjects> objects;
  Factory()->GetSystemObjects(objects);
  Ref<IInterface> object;
  objects->GetSystemObject(389, object);
  Ref<INamedClassList> list = QueryAs<INamedClassList>(object);
  // The library's own classes are there from the start.
  EXPECT_GE(list->IndexOf(GUIDToString(IPlatformManager::IID)), 0);
  EXPECT_GE(list->IndexOf(GUIDToString(IBaseFuncs::IID)), 0);

  const int32_t a = list->Add("{AAAA}", &SampleClass);
  const int32_t b = list->Add("{BBBB}", &NothingClass);
  // Add answers the position of the new entry, and entries are appended, so two calls in a row
  // give neighbouring positions.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(list->IndexOf("{aaaa}"), a);
  EXPECT_EQ(list->GetClass(b), &NothingClass);
  list->SetClass(b, &SampleClass);
  EXPECT_EQ(list->GetClass(b), &SampleClass);
  // Deleting the first entry moves the second into its place, as the check two lines below shows.
  // A position kept across a Delete may therefore mean another entry.
  list->Delete(a);
  EXPECT_EQ(list->IndexOf("{AAAA}"), -1);
  EXPECT_EQ(list->IndexOf("{BBBB}"), a);
  list->Delete(list->IndexOf("{BBBB}"));
  // IndexOf answers -1 for a miss, so passing its result on unchecked ends in this exception.
  EXPECT_THROW(list->GetClass(-1), std::out_of_range);
  EXPECT_THROW(list->GetClass(100000), std::out_of_range);
  EXPECT_THROW(list->SetClass(100000, nullptr), std::out_of_range);
  EXPECT_THROW(list->Delete(100000), std::out_of_range);
}

TEST(Sorrel, CreateServiceMakesTheRegisteredClassAsTheWantedInterface) {
  TRegistration reg(GUIDToString(ISample::IID), &SampleClass);
  // The test compares with this starting count and not with zero, so objects alive for other
  // reasons do not disturb it.
  const int alive = TSample::alive;
  Ref<ISample> s = Create<ISample>(ISample::IID);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Answer(), 42);
  EXPECT_EQ(Refs(s.get()), 1);  // no reference left behind in the factory
  // The last reference goes here, so the object must be destroyed and the count of living ones
  // must fall back.
  s.Reset();
  EXPECT_EQ(TSample::alive, alive);
  // A class registered under the bare identifier also serves a request that names "Default".
  EXPECT_TRUE(Create<ISample>(ISample::IID, "Default"));
}

TEST(Sorrel, CreateServiceAnswersFalseOnAMissOrAFailure) {
  WriteConfig("");
  Ref<IServiceFactory> f = Factory();
  Ref<IInterface> object;
  const int alive = TSample::alive;
  // Nothing is registered under this key, so the lookup itself fails.
  EXPECT_FALSE(f->CreateService("{00000000-0000-0000-0000-00000000DEAD}", ISample::IID, object));
  {
    TRegistration reg("{NOTHING}", &NothingClass);
    // The class is found, but its creator returns null, which must not be queried for an
    // interface.
    EXPECT_FALSE(f->CreateService("{NOTHING}", ISample::IID, object));
  }
  {
    TRegistration reg("{NOCREATE}", &NoCreateClass);
    // The entry has a null creator, so it has to be checked before it is called.
    EXPECT_FALSE(f->CreateService("{NOCREATE}", ISample::IID, object));
  }
  {
    TRegistration reg("{WRONG}", &SampleClass);
    // Here an object is really created and only then found to lack the interface. The factory must
    // release it, or the count of living objects at the end would be too high.
    EXPECT_FALSE(f->CreateService("{WRONG}", IBaseFuncs::IID, object));  // not implemented
    EXPECT_FALSE(f->CreateNamedService("{WRONG}", IBaseFuncs::IID, "Default", object));
  }
  EXPECT_FALSE(object);
  EXPECT_EQ(TSample::alive, alive);  // the refused objects are gone
}

TEST(Sorrel, SingletonTableHoldsOneReferencePerKey) {
  Ref<IServiceFactory> f = Factory();
  // Used by no other test here, so the table has no entry for it at the start.
  const TGUID iid = GUIDFromText("{F7D5F29C-00C9-423B-978B-965A492C03A7}");
  Ref<IInterface> got;
  f->GetSingleton(iid, got);
  EXPECT_FALSE(got);

  Ref<ISample> first(new TSample());
  f->RegisterSingleton(iid, first.get());
  // One reference is held by first and one by the table.
  EXPECT_EQ(Refs(first.get()), 2);
  f->GetSingleton(iid, got);
  EXPECT_EQ(got.get(), static_cast<IInterface*>(first.get()));
  // Dropped so that the later counts contain only the named variable and the table.
  got.Reset();

  // Named and unnamed singletons of one identifier are apart.
  f->GetNamedSingleton(iid, "Default", got);
  EXPECT_FALSE(got);
  Ref<ISample> named(new TSample());
  f->RegisterNamedSingleton(iid, "Default", named.get());
  f->GetNamedSingleton(iid, "Default", got);
  EXPECT_EQ(got.get(), static_cast<IInterface*>(named.get()));
  // A miss also clears got, which still held the named object. Without that, the last count in
  // this test would be 2.
  f->GetNamedSingleton(iid, "Other", got);
  EXPECT_FALSE(got);

  // A new object replaces the old one, null removes the entry.
  Ref<ISample> second(new TSample());
  f->RegisterSingleton(iid, second.get());
  // Replacing the entry released the table's reference, so the count falls from 2 to 1.
  EXPECT_EQ(Refs(first.get()), 1);
  f->RegisterSingleton(iid, nullptr);
  EXPECT_EQ(Refs(second.get()), 1);
  f->GetSingleton(iid, got);
  EXPECT_FALSE(got);
  f->RegisterNamedSingleton(iid, "Default", nullptr);
  EXPECT_EQ(Refs(named.get()), 1);
}

TEST(Sorrel, SingletonLockKeepsOtherThreadsOut) {
  Ref<IServiceFactory> f = Factory();
  const TGUID iid = GUIDFromText("{9640E232-5475-4A95-BF2F-AF911D19DA67}");
  f->LockSingleton(iid, "");
  // Each lock needs its own unlock, so the thread now has to unlock twice.
  f->LockSingleton(iid, "");  // recursive on one thread
  std::atomic<bool> entered{false}, otherEntered{false};
  // Waits for the lock the main thread holds, and sets its flag only once it is inside.
  std::thread t([&] {
    f->LockSingleton(iid, "");
    entered = true;
    f->UnlockSingleton(iid, "");
  });
  std::thread other([&] {  // another identifier's lock is free
    f->LockSingleton(ISample::IID, "");
    otherEntered = true;
    f->UnlockSingleton(ISample::IID, "");
  });
  // Joined while the main thread still holds the first lock. If one lock served every identifier,
  // the test would hang here.
  other.join();
  EXPECT_TRUE(otherEntered);
  // Gives the waiting thread time to get in wrongly. A slow machine cannot make this check fail,
  // since a thread that has not yet run leaves the flag false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  // The first unlock takes the depth from 2 to 1, so the other thread must still wait.
  f->UnlockSingleton(iid, "");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  // The depth reaches 0 and the waiting thread can enter. The join then makes sure it has finished
  // before the flag is read.
  f->UnlockSingleton(iid, "");
  t.join();
  EXPECT_TRUE(entered);
}

// Gives what was written after a size taken earlier, or an empty text when the log is missing or
// shorter than that.
std::string LogTail(size_t from) {
  auto bytes = win::ReadFileBytes(g_folder + "Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
  if (!bytes || bytes->size() < from) return {};
  return bytes->substr(from);
}
size_t LogSize() {
  auto bytes = win::ReadFileBytes(g_folder + "Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log");
  return bytes ? bytes->size() : 0;
}

TEST(Sorrel, InactiveDebuggerWritesOnlyErrors) {
  WriteConfig("DebugActive=0\n");
  Ref<IDebugger> d;
  Factory()->GetDebugger(d);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->IsActive());
  // The log is shared by the tests, so only the part written from here on is examined.
  const size_t from = LogSize();
  d->EnterMethod("TInactive.Enter", "");
  d->LeaveMethod("TInactive.Leave", "");
  d->Log("inactive log", "", 0);
  d->Error("inactive error", "", 0);
  d->ErrorW("[TInactive.Run]异常：wide error", "", 0);
  const std::string tail = LogTail(from);
  EXPECT_THAT(tail, Not(HasSubstr("TInactive.Enter")));
  EXPECT_THAT(tail, Not(HasSubstr("inactive log")));
  // The text begins right after the thread's closing bracket and the kind, and the line ends right
  // after it: an empty source adds no brackets.
  EXPECT_THAT(tail, HasSubstr("] ERROR inactive error\n"));
  EXPECT_THAT(tail, HasSubstr("] ERROR [TInactive.Run]异常：wide error\n"));
  WriteConfig("");
  EXPECT_FALSE(d->IsActive());  // the default is "0"
}

TEST(Sorrel, ActiveDebuggerWritesOneMaskedLinePerCall) {
  WriteConfig("DebugActive=1\n");
  Ref<IDebugger> d;
  Factory()->GetDebugger(d);
  EXPECT_TRUE(d->IsActive());
  const size_t from = LogSize();
  d->EnterMethod("TActive.Run", "");
  // A line break inside the text is written as a backslash and an "n", with "\r\n" becoming one of
  // them, so the entry stays on one line. A source that is given follows in brackets.
  d->Log("first\r\nsecond", "src", 0);
  d->Log("login password=secret1;user=u", "", 0);
  d->LeaveMethod("TActive.Run", "");
  std::istringstream lines(LogTail(from));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Four calls must give four lines; a break let through would make five. The test stops here on a
  // mismatch because the entries are indexed below.
  ASSERT_EQ(got.size(), 4u);
  // "yyyy-mm-dd hh:nn:ss.zzz [thread] KIND text"
  const std::string tid = "[" + std::to_string(gettid()) + "] ";
  // The time stamp takes 23 characters, 10 for the date, a space and 12 for the time, so the
  // thread's part starts at position 23 with a space.
  EXPECT_EQ(got[0].substr(23, tid.size() + 1), " " + tid);
  EXPECT_THAT(got[0], HasSubstr(tid + "ENTER TActive.Run"));
  EXPECT_THAT(got[1], HasSubstr(tid + "LOG first\\nsecond (src)"));
  EXPECT_THAT(got[2], HasSubstr("password=***"));
  EXPECT_THAT(got[2], Not(HasSubstr("secret1")));
  EXPECT_THAT(got[3], HasSubstr(tid + "LEAVE TActive.Run"));
  win::TDateTime stamp;
  EXPECT_TRUE(win::TryStrToDateTime(got[0].substr(0, 23), stamp)) << got[0];
}

TEST(Sorrel, PlatformManagerAnswersHostValuesThenSettings) {
  WriteConfig("SubAppPath_M7=AppModules\\DUNLIN\nSubAppVersion_M7=1.0.3\nAreaCode=440000\n");
  Ref<IPlatformManager> pm = Create<IPlatformManager>(IPlatformManager::IID, "Default");
  ASSERT_TRUE(pm);
  Ref<IServiceHost> host = Host();
  EXPECT_EQ(pm->GetSubAppCode(), "M7");
  // The setting has a backslash and no slash at the end. The answer is rooted in the installation
  // folder, with forward slashes and a closing one.
  EXPECT_EQ(pm->GetSubAppPath("M7"), g_folder + "AppModules/DUNLIN/");
  EXPECT_EQ(pm->GetSubAppVersion("m7"), "1.0.3");
  EXPECT_EQ(pm->GetAreaCode(), "440000");
  // A sub-application without a setting has an empty path, not the bare installation folder.
  EXPECT_EQ(pm->GetSubAppPath("X1"), "");

  // A value from the host goes before the setting. An absolute path stays as it is apart from the
  // closing slash, and "m7" also serves "M7".
  host->SetSubAppPath("m7", "/opt/corvell/M7");
  host->SetSubAppVersion("M7", "2.0.0");
  host->SetAreaCode("310000");
  EXPECT_EQ(pm->GetSubAppPath("M7"), "/opt/corvell/M7/");
  EXPECT_EQ(pm->GetSubAppVersion("M7"), "2.0.0");
  EXPECT_EQ(pm->GetAreaCode(), "310000");

  host->SetSubAppPath("M7", "");  // forgotten: the setting again
  host->SetSubAppVersion("M7", "");
  host->SetAreaCode("");
  EXPECT_EQ(pm->GetSubAppPath("M7"), g_folder + "AppModules/DUNLIN/");
  EXPECT_EQ(pm->GetSubAppVersion("M7"), "1.0.3");
  EXPECT_EQ(pm->GetAreaCode(), "440000");

  Ref<IDBObject> connection;
  EXPECT_FALSE(pm->GetConnection("NoSuchCon", connection));  // no file configured
  EXPECT_FALSE(connection);
}

TEST(Sorrel, ProxyParamsAreNoProxyUntilTheHostSetsThem) {
  Ref<IPlatformManager> pm = Create<IPlatformManager>(IPlatformManager::IID, "Default");
  Ref<IProxyParams> params;
  pm->GetProxyParams("", 0, params);
  ASSERT_TRUE(params);
  // These first answers hold only while no earlier test has left proxy settings in the host.
  EXPECT_FALSE(params->UseProxy());
  EXPECT_EQ(params->ProxyServer(), "");

  TProxySettings settings;
  settings.useProxy = true;
  settings.kind = 1;
  settings.server = "proxy.local";
  settings.port = 3128;
  settings.user = "u";
  settings.password = "p";
  Host()->SetProxyParams(settings);
  pm->GetProxyParams("", 0, params);
  EXPECT_TRUE(params->UseProxy());
  EXPECT_EQ(params->ProxyKind(), 1);
  EXPECT_EQ(params->ProxyServer(), "proxy.local");
  EXPECT_EQ(params->ProxyPort(), 3128);
  EXPECT_EQ(params->ProxyUser(), "u");
  EXPECT_EQ(params->ProxyPassword(), "p");
  // The host lives on after this test, so the defaults are put back for the tests that follow.
  Host()->SetProxyParams(TProxySettings{});
}

TEST(Sorrel, PasswordDigestIsTheSha256OfTheGbkBytes) {
  Ref<IPlatformManager> pm = Create<IPlatformManager>(IPlatformManager::IID, "Default");
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"密码", "b236e47c1d5edb97c7469e71cdded8be1a2c0c6c78f64c1da9306db51da3c17c"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  // The Chinese text shows which bytes are digested: its two characters are four bytes in GBK but
  // six in UTF-8, and the two forms give different digests.
  for (const Case& c : cases) {
    EXPECT_EQ(pm->PasswordDigest(c.text), c.digest) << c.text;
    EXPECT_EQ(pm->PasswordDigest(c.text), c.digest) << c.text;  // the same every time
  }
  // A text without a GBK form is refused rather than digested to a shared value.
  EXPECT_THROW(pm->PasswordDigest("\xF0\x9F\x98\x80"), std::invalid_argument);
  // A lone 0xFF is no valid UTF-8, so there is no character to convert.
  EXPECT_THROW(pm->PasswordDigest("\xFF"), std::invalid_argument);
}

TEST(Sorrel, BaseFuncs) {
  Ref<IBaseFuncs> bf = Create<IBaseFuncs>(IBaseFuncs::IID, "Default");
  ASSERT_TRUE(bf);
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(g_folder + "other.ini") << "[S]\nK=v\n";
  EXPECT_EQ(bf->ReadIniValue(g_folder + "other.ini", "s", "k", "d"), "v");
  EXPECT_EQ(bf->ReadIniValue(g_folder + "other.ini", "S", "Missing", "d"), "d");
  // A missing file gives the default just as a missing key does.
  EXPECT_EQ(bf->ReadIniValue(g_folder + "none.ini", "S", "K", "d"), "d");
  // Exactly "1" is true. A leading space, a leading zero, another number or the word "true" all
  // make it false.
  for (const char* t : {"0", "", "true", " 1", "01", "2"}) EXPECT_FALSE(bf->TextToBool(t)) << t;
  EXPECT_TRUE(bf->TextToBool("1"));
  EXPECT_EQ(bf->BoolToInt(true), 1);
  EXPECT_EQ(bf->BoolToInt(false), 0);
  // The codec formats (tested in depth by sorrel_codec_tests) reach the interface.
  EXPECT_EQ(bf->Digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The lengths are fixed: 32 characters for a serial and 26 for a file tag.
  EXPECT_EQ(bf->NewSerial().size(), 32u);
  EXPECT_EQ(bf->NewFileTag().size(), 26u);
  // These 13 bytes fill no whole number of 8- or 16-byte blocks, so the round trip also shows that
  // the original length comes back.
  std::ofstream(g_folder + "plain.bin", std::ios::binary) << "0123456789ABC";
  EXPECT_TRUE(bf->EncryptFile(g_folder + "plain.bin", g_folder + "cipher.bin", "AshBasic", 1));
  EXPECT_TRUE(bf->DecryptFile(g_folder + "cipher.bin", g_folder + "back.bin", "AshBasic", 1));
  std::ifstream back(g_folder + "back.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "0123456789ABC");
  // Mode 0 (the files of the installation) is the same cipher; other modes are refused.
  EXPECT_TRUE(bf->EncryptFile(g_folder + "plain.bin", g_folder + "cipher0.bin", "AshBasic", 0));
  std::ifstream cipher0(g_folder + "cipher0.bin", std::ios::binary), cipher1(g_folder + "cipher.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cipher0), {}),
            std::string(std::istreambuf_iterator<char>(cipher1), {}));
  EXPECT_TRUE(bf->DecryptFile(g_folder + "cipher0.bin", g_folder + "back0.bin", "AshBasic", 0));
  std::ifstream back0(g_folder + "back0.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back0), {}), "0123456789ABC");
  // An unknown mode is refused in both directions, even though the source file is there.
  EXPECT_FALSE(bf->EncryptFile(g_folder + "plain.bin", g_folder + "x.bin", "k", 2));
  EXPECT_FALSE(bf->DecryptFile(g_folder + "cipher.bin", g_folder + "x.bin", "k", 2));
  EXPECT_FALSE(bf->DecryptFile(g_folder + "missing.bin", g_folder + "x.bin", "k", 1));
}

TEST(Sorrel, BaseFuncsParameterTexts) {
  Ref<IBaseFuncs> bf = Create<IBaseFuncs>(IBaseFuncs::IID, "Default");
  ASSERT_TRUE(bf);
  std::string params = "funccode=M7300-01;Mode=1";
  // The value contains both separators, so it has to be stored in a form that keeps it one item,
  // and GetParamValue has to undo that form.
  bf->SetParamValue(params, "Filter", "a=b;c");
  EXPECT_EQ(bf->GetParamValue(params, "filter"), "a=b;c");
  EXPECT_EQ(bf->GetParamValue(params, "FUNCCODE"), "M7300-01");
  // The key matches "Mode" whatever its case, so the item is replaced and not added. The text
  // keeps three items, which is two semicolons.
  bf->SetParamValue(params, "MODE", "2");
  EXPECT_EQ(bf->GetParamValue(params, "mode"), "2");
  EXPECT_EQ(bf->GetParamValue(params, "missing"), "");
  // The value survives as one item of the text.
  EXPECT_EQ(std::count(params.begin(), params.end(), ';'), 2);
}

TEST(Sorrel, BaseFuncsFilesAndIni) {
  Ref<IBaseFuncs> bf = Create<IBaseFuncs>(IBaseFuncs::IID, "Default");
  ASSERT_TRUE(bf);
  const std::string a = bf->NewTempFileName(".xml");
  const std::string b = bf->NewTempFileName(".xml");
  EXPECT_NE(a, b);
  // rfind with position 0 looks at the start of the text only, so this checks the prefix.
  EXPECT_EQ(a.rfind(g_folder + "Temp/", 0), 0u) << a;
  // A name is 32 characters, and the extension ".xml" adds 4.
  EXPECT_EQ(a.size(), (g_folder + "Temp/").size() + 32 + 4);
  EXPECT_EQ(a.substr(a.size() - 4), ".xml");
  // The call makes the folder but not the file. The caller gets a name to write to, and has to
  // create the file itself.
  EXPECT_TRUE(std::filesystem::is_directory(g_folder + "Temp"));
  EXPECT_FALSE(std::filesystem::exists(a));

  const std::string ini = g_folder + "new/folder/user.ini";
  // The write has to make the folders "new/folder" itself, since nothing in this test does.
  EXPECT_TRUE(bf->WriteIniValue(ini, "Grid", "PageSize", "50"));
  EXPECT_EQ(bf->ReadIniValue(ini, "grid", "pagesize", "20"), "50");
  EXPECT_TRUE(bf->WriteIniValue(ini, "Grid", "PageSize", "100"));
  EXPECT_EQ(bf->ReadIniValue(ini, "Grid", "PageSize", "20"), "100");
  // An empty section name is refused with false.
  EXPECT_FALSE(bf->WriteIniValue(ini, "", "PageSize", "1"));
}

TEST(Sorrel, BaseFuncsAmountInCapitals) {
  Ref<IBaseFuncs> bf = Create<IBaseFuncs>(IBaseFuncs::IID, "Default");
  ASSERT_TRUE(bf);
  // A run of zeros is spoken as one "零", and "整" closes only amounts without a fraction. 2.005 is
  // stored in binary slightly below its written value and must still round up to "壹分". -0.004
  // rounds to zero and loses its sign. 1e16 is too large and gives an empty text.
  const std::pair<double, const char*> cases[] = {
      {0, "零元整"},
      {10, "壹拾元整"},
      {100.5, "壹佰元伍角"},
      {1005.07, "壹仟零伍元零柒分"},
      {100000000, "壹亿元整"},
      {-3.2, "负叁元贰角"},
      {1234567.89, "壹佰贰拾叁万肆仟伍佰陆拾柒元捌角玖分"},
      {100010, "壹拾万零壹拾元整"},
      {100000001, "壹亿零壹元整"},
      {1000000000000.0, "壹万亿元整"},
      {0.5, "伍角"},
      {0.07, "柒分"},
      {2.005, "贰元零壹分"},
      {-0.004, "零元整"},
      {1e16, ""},
  };
  for (const auto& [amount, text] : cases) EXPECT_EQ(bf->AmountToCapital(amount), text) << amount;
}

TEST(Sorrel, LoadServiceModuleRefusesWhatIsNotAServiceModule) {
  Ref<IServiceHost> host = Host();
  std::string error;
  // The failure is a false answer with a text in error, and the text names the file.
  EXPECT_FALSE(host->LoadServiceModule(g_folder + "Missing.so", error));
  EXPECT_THAT(error, HasSubstr("Missing"));
  // A library without the protocol exports (the platform library is one).
  const std::string platform = win::ModuleFileNameOfAddress(reinterpret_cast<const void*>(&win::RegisterClass));
  // This library exists and is already loaded, since its path was taken from one of its own
  // functions. The refusal therefore comes from the missing exports and not from the loading.
  EXPECT_FALSE(host->LoadServiceModule(platform, error));
  EXPECT_THAT(error, HasSubstr("is not a service module"));
}

}  // namespace

namespace {

TEST(Guid, TextFormsRoundTrip) {
  constexpr sorrel::TGUID g = sorrel::GUIDFromText("{b822f3a3-8eef-4176-a790-35a9112982e5}");
  // Checked at compile time, so the parser must stay usable in constant expressions. The last
  // eight bytes keep the order of the text: A7 first, E5 last.
  static_assert(g.D1 == 0xB822F3A3u && g.D2 == 0x8EEF && g.D3 == 0x4176 && g.D4[0] == 0xA7 && g.D4[7] == 0xE5);
  // The input was in lower case; the text form comes out in upper case with braces.
  EXPECT_EQ(sorrel::GUIDToString(g), "{B822F3A3-8EEF-4176-A790-35A9112982E5}");
  EXPECT_EQ(sorrel::GUIDToString(sorrel::IInterface::IID), "{00000000-0000-0000-C000-000000000046}");
  auto parsed = sorrel::TryStringToGUID(sorrel::GUIDToString(sorrel::IServiceFactory::IID));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, sorrel::IServiceFactory::IID);
  // In order: an empty text, no braces, one digit too few, a "+" in place of a hyphen, and a "G"
  // that is no hexadecimal digit.
  for (const char* bad : {"", "B822F3A3-8EEF-4176-A790-35A9112982E5", "{B822F3A3-8EEF-4176-A790-35A9112982E}",
                          "{B822F3A3-8EEF-4176-A790+35A9112982E5}", "{G822F3A3-8EEF-4176-A790-35A9112982E5}"})
    EXPECT_FALSE(sorrel::TryStringToGUID(bad)) << bad;
  // GUIDFromText throws for a bad text where TryStringToGUID answers empty. In a constant
  // expression the same mistake would stop the compilation.
  EXPECT_THROW(sorrel::GUIDFromText("{x}"), std::invalid_argument);
}

}  // namespace
