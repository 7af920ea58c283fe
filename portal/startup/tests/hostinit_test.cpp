/*
 * Checks how the host loads a core library, what it shares with it and how it takes everything
 * down again. InitializeHost publishes blocks named after the process id, fills the shared slots
 * and loads the library, which stores its application and finalize routine in the core slot.
 * FinalizeHost runs that routine, unloads the library and removes the blocks. All of this is
 * process-wide, so a test that initializes also finalizes, even after a failed start, and many
 * then confirm that nothing is left. The last test calls the routine table that the fast-code
 * block points at.
 */
#include "startup/hostinit.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "startup/cmdline.h"
#include "startup/pathutil.h"
#include "startup/processlog.h"
#include "test_support.h"
#include "win/errors.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/runtime.h"

namespace {

using corvell::FinalizeHost;
using corvell::InitializeHost;

// The test core libraries lie in "hostlibs/" beside the test program.
const std::string kLibDir = "hostlibs";

// Plain concatenation: the program folder already ends in a slash, and the result has none. The
// expected paths below rely on both.
std::string LibFolder() { return corvell::GetModuleDir() + kLibDir; }

// Fetches a routine from the loaded core library. F has to match the real signature, since the
// cast checks nothing, and the pointer must not be called after FinalizeHost has unloaded the
// library.
template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(win::GetProcAddress(corvell::CoreLibHandle(), name));
}

// Nothing of this process's blocks is left.
void ExpectBlocksGone() {
  const std::string pid = std::to_string(getpid());
  for (const std::string& name : {kernow::AppSharedBlockName(win::GetCurrentProcessId()),
                                  kernow::FastCodeSharedBlockName(win::GetCurrentProcessId())}) {
    // A block leaves two traces, a lock file and the mapping itself, and both have to be gone.
    EXPECT_FALSE(std::filesystem::exists(win::RuntimeDir() + win::ObjectFileName(name) + ".lock")) << name;
    win::HANDLE h = win::OpenFileMapping(win::FILE_MAP_READ, false, name.c_str());
    EXPECT_EQ(h, nullptr) << name;
    // If the mapping is unexpectedly still there, the handle is closed so that this check does not
    // keep it open for later tests.
    if (h) win::CloseHandle(h);
  }
}

TEST(HostBlocks, NamesCarryTheProcessIdInEightHexDigits) {
  // 6699 is 0x1A2B, padded with zeros to 00001A2B. The largest 32-bit id below fills the eight
  // digits without padding.
  EXPECT_EQ(kernow::AppSharedBlockName(6699), "_TavrinApplicationShared.00001A2B");
  EXPECT_EQ(kernow::FastCodeSharedBlockName(6699), "_TavrinFastCodeShared.00001A2B");
  EXPECT_EQ(kernow::AppSharedBlockName(0xFFFFFFFF), "_TavrinApplicationShared.FFFFFFFF");
}

TEST(HostInit, PublishesTheAccessorTheSlotsAndTheRecords) {
  // Before initialization a slot reads as null and no accessor is found, so the later checks
  // cannot pass on leftovers from another test.
  EXPECT_EQ(corvell::GetModuleShared(0), nullptr);
  EXPECT_EQ(kernow::FindModuleSharedAccessor(), nullptr);
  ASSERT_NO_THROW(InitializeHost(LibFolder(), "HostTestCore.dll"));
  ASSERT_NE(corvell::HostApplication(), nullptr);
  EXPECT_NE(corvell::HostApplicationContext(), nullptr);
  EXPECT_NE(corvell::HostServiceRegistry(), nullptr);

  // A library finds the accessor through the block of its process.
  const kernow::TModuleSharedAccessor* accessor = kernow::FindModuleSharedAccessor();
  ASSERT_NE(accessor, nullptr);
  // The accessor carries the host's own functions, so a library that uses it works on the same
  // slot table as the program.
  EXPECT_EQ(accessor->GetModuleShared, &corvell::GetModuleShared);
  EXPECT_EQ(accessor->SetModuleShared, &corvell::SetModuleShared);

  EXPECT_EQ(corvell::ModuleSharedCount(), 10);
  auto* mm = static_cast<kernow::TMemoryManagerShared*>(corvell::GetModuleShared(kernow::kMemoryManagerSlot));
  ASSERT_NE(mm, nullptr);
  EXPECT_EQ(mm->reserved, 0);
  void* p = mm->manager->GetMem(16);
  ASSERT_NE(p, nullptr);
  std::free(p);  // one allocator for the whole process
  // Unlike GetMem, AllocMem returns zeroed memory; index 7 is the last of the 8 bytes.
  auto* zeroed = static_cast<unsigned char*>(mm->manager->AllocMem(8));
  EXPECT_EQ(zeroed[7], 0);
  mm->manager->FreeMem(zeroed);

  auto* core = static_cast<kernow::TModuleShared*>(corvell::GetModuleShared(kernow::kCoreSharedSlot));
  ASSERT_EQ(core, corvell::CoreShared());
  EXPECT_EQ(core->data, nullptr);
  EXPECT_EQ(core->dataInt, 0);
  // Holds the id of the thread that called InitializeHost, which is this one.
  EXPECT_EQ(core->mainThreadId, static_cast<std::uint64_t>(gettid()));
  EXPECT_STREQ(core->applicationPath, LibFolder().c_str());
  EXPECT_NE(core->application, nullptr);
  EXPECT_NE(core->finalize, nullptr);

  // The slot rules.
  int record = 0;
  // Valid indexes run from 0 to 1023. 1024 and -1 are ignored and the count stays at 10.
  corvell::SetModuleShared(1024, &record);
  corvell::SetModuleShared(-1, &record);
  EXPECT_EQ(corvell::ModuleSharedCount(), 10);
  // The count is the highest index in use plus one, so slot 15 makes it 16. The skipped slots 10
  // to 14 read as null.
  corvell::SetModuleShared(15, &record);
  EXPECT_EQ(corvell::ModuleSharedCount(), 16);
  for (int i = 10; i < 15; ++i) EXPECT_EQ(corvell::GetModuleShared(i), nullptr) << i;
  EXPECT_EQ(corvell::GetModuleShared(15), &record);
  EXPECT_EQ(corvell::GetModuleShared(-1), nullptr);
  // Reading just past the end gives null and does not extend the table.
  EXPECT_EQ(corvell::GetModuleShared(16), nullptr);
  corvell::SetModuleShared(1023, &record);
  EXPECT_EQ(corvell::ModuleSharedCount(), 1024);

  // A second call while the library is loaded changes nothing.
  EXPECT_NO_THROW(InitializeHost(LibFolder(), "HostTestCore.dll"));
  // The same record at the same address shows that the second call did not rebuild the shared data
  // under a library that still points to it.
  EXPECT_EQ(corvell::CoreShared(), core);

  FinalizeHost();
  EXPECT_EQ(corvell::HostApplication(), nullptr);
  // The table is emptied, which also drops the pointers to the local variable record before it
  // goes out of scope.
  EXPECT_EQ(corvell::GetModuleShared(2), nullptr);
  EXPECT_EQ(corvell::ModuleSharedCount(), 0);
  EXPECT_EQ(corvell::CoreLibHandle(), nullptr);
  ExpectBlocksGone();
}

TEST(HostInit, ARelativeFolderIsTakenInTheProgramsFolder) {
  // Only "hostlibs" is passed. The stored path is the full one, so it does not depend on the
  // working folder.
  ASSERT_NO_THROW(InitializeHost(kLibDir, "HostTestCore.dll"));
  EXPECT_STREQ(corvell::CoreShared()->applicationPath, LibFolder().c_str());
  FinalizeHost();
}

TEST(HostInit, AFolderMacroIsExpanded) {
  // The value ends in a slash, so the expanded macro followed by "hostlibs" gives exactly
  // LibFolder().
  setenv("CORVELL_HOST_TEST_DIR", corvell::GetModuleDir().c_str(), 1);
  ASSERT_NO_THROW(InitializeHost("%CORVELL_HOST_TEST_DIR%" + kLibDir, "HostTestCore.dll"));
  EXPECT_STREQ(corvell::CoreShared()->applicationPath, LibFolder().c_str());
  FinalizeHost();
  unsetenv("CORVELL_HOST_TEST_DIR");
}

TEST(HostInit, AMissingLibraryIsFileNotFound) {
  try {
    InitializeHost(LibFolder(), "NoSuchCore.dll");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The library was asked for as .dll, but the message names the .so file that was really looked
    // for.
    EXPECT_EQ(std::string(e.what()), "file not found:" + LibFolder() + "/NoSuchCore.so");
  }
  EXPECT_EQ(corvell::CoreLibHandle(), nullptr);
  // A failed start may already have published its blocks, so FinalizeHost has to work without a
  // loaded library too.
  FinalizeHost();
  ExpectBlocksGone();
}

TEST(HostInit, ALibraryWithoutAnApplicationFailsAndIsStillFreed) {
  const std::string path = LibFolder() + "/HostTestNoApp.so";
  EXPECT_THROW(InitializeHost(LibFolder(), "HostTestNoApp.dll"), win::EOSError);
  // The library did load and only failed to store an application, so its handle is kept for
  // FinalizeHost to free.
  EXPECT_NE(corvell::CoreLibHandle(), nullptr);
  EXPECT_EQ(corvell::HostApplication(), nullptr);
  // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already in the process.
  // A handle it does return counts as a reference, which has to be closed again or the library
  // could not be unloaded below.
  void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(probe, nullptr);
  if (probe) dlclose(probe);  // the probe's own reference
  FinalizeHost();
  EXPECT_EQ(corvell::CoreLibHandle(), nullptr);
  // Null here means that the last reference is gone and the library has really left the process.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  ExpectBlocksGone();
}

TEST(HostInit, FinalizeLogsItsStepsInOrderAndRunsTheFinalizeRoutine) {
  corvell::SetCommandLine({win::ProgramPath(), "-DEBUG"});
  corvell::StartProcessLog();
  ASSERT_NO_THROW(InitializeHost(LibFolder(), "HostTestCore.dll"));
  auto finalized = Export<int (*)()>("HostTestFinalized");
  ASSERT_NE(finalized, nullptr);
  // The counter can only be read before FinalizeHost, because its code is unloaded there. After
  // that the log has to prove that the routine ran.
  EXPECT_EQ(finalized(), 0);
  FinalizeHost();
  corvell::EndProcessLog();

  const std::string log = corvell::GetModuleFolder() + corvell::GetModuleFileNameOnly() + "_" +
                          std::to_string(getpid()) + ".log";
  const std::string text = startup_test::ReadFile(log);
  // Removed before the checks, so a failed assertion leaves no log file behind. The text is
  // already in memory.
  std::remove(log.c_str());
  const std::vector<std::string> expected = {
      "Tavrin_Application_HostInitializer.Finalize begin",
      "Free interface end.",
      "CoreShared.Finalize begin;",
      "CoreShared.Finalize end;",
      "FreeLibrary(CoreLibHandle, 0);",
      "FreeLibrary end.",
      "Dispose(MemoryManagerShared) begin.",
      "Dispose(CoreShared) begin.",
      "Tavrin_Application_HostInitializer.Finalize end",
  };
  size_t at = 0;
  for (const auto& line : expected) {
    // Each search starts after the previous match, so the lines must come in this order while
    // others may stand between them. The surrounding marks make sure that a whole message is
    // matched.
    const size_t found = text.find("]  " + line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found + line.size();
  }
}

TEST(HostInit, HostsTheCoreHelperLibrary) {
  ASSERT_NO_THROW(InitializeHost(CORVELL_STAGE_DIR, "Kernow.dll"));
  kernow::IApplication* app = corvell::HostApplication();
  ASSERT_NE(app, nullptr);
  kernow::Ref<kernow::IApplicationInitializer> init;
  ASSERT_TRUE(app->GetInitializer(init.Put()));
  EXPECT_TRUE(init->LoadFromFile(kernow::kApplicationInitializeFile));  // shipped, empty
  EXPECT_TRUE(init->LoadFromFile("NoSuchInitialize.xml"));             // missing: logged, fine

  void* found = nullptr;
  ASSERT_TRUE(corvell::HostServiceRegistry()->GetService(kernow::kEventBusId, kernow::IEventBus::IID, &found));
  // Adopt takes over the reference that came with found. Counting another one would keep the bus
  // alive for good.
  auto bus = kernow::Ref<kernow::IEventBus>::Adopt(static_cast<kernow::IEventBus*>(found));
  struct Seen {
    std::string params, name;
    int flag = -1;
  } seen;
  // The handler is a lambda without captures, so it can serve as a plain function pointer. It
  // reaches seen through the object pointer that is passed back as its first argument.
  const std::int32_t id = bus->Subscribe(
      "OnHYChanged", {[](void* o, const char* p, const char* n, std::int32_t f) noexcept {
                        auto* s = static_cast<Seen*>(o);
                        s->params = p;
                        s->name = n;
                        s->flag = f;
                      },
                      &seen});
  EXPECT_GT(id, 0);
  // The name differs in case from the subscribed "OnHYChanged" and still has to arrive.
  bus->Publish("HYMC=制造业;HYDM=C", "onhychanged", 0);
  EXPECT_EQ(seen.params, "HYMC=制造业;HYDM=C");
  EXPECT_EQ(seen.flag, 0);
  bus->Unsubscribe(id);
  // -1 is never published, so finding it again after the next Publish proves that the handler was
  // not called.
  seen.flag = -1;
  bus->Publish("x", "OnHYChanged", 1);
  EXPECT_EQ(seen.flag, -1);

  // The end announcement reaches an active registration when the host finalizes.
  kernow::Ref<kernow::IEndNotificationRegistration> reg;
  // Static, because a lambda without captures can still change it.
  static int ended = 0;
  ASSERT_TRUE(corvell::HostApplicationContext()->RegisterEndNotification(
      {[](void*) noexcept { ++ended; }, nullptr}, reg.Put()));
  reg->Activate();
  // The references are given up before FinalizeHost, since releasing one later would run code of
  // an unloaded library. The registration still fires, so the context must hold a reference of its
  // own.
  reg.Reset();
  bus.Reset();
  init.Reset();
  FinalizeHost();
  EXPECT_EQ(ended, 1);
  ExpectBlocksGone();
}

// The fast routines, through the table the fast-code block points at.
TEST(FastCode, TheTableOfTheBlockHoldsTheRoutines) {
  ASSERT_NO_THROW(InitializeHost(LibFolder(), "HostTestCore.dll"));
  const kernow::TFastCodeTable* t = kernow::FindFastCodeTable();
  ASSERT_NE(t, nullptr);

  char buf[8] = "abcdef";
  // Source and target overlap: "abc" moves one place to the right, giving "aabcef". A simple
  // forward copy would repeat the first letter and give "aaaaef".
  t->Move(buf, buf + 1, 3);
  EXPECT_STREQ(buf, "aabcef");
  t->FillChar(buf, 2, 'z');
  EXPECT_EQ(std::string(buf, 2), "zz");
  // The result means "equal", not an order: 1 for the matching first two bytes, 0 once the third
  // differs.
  EXPECT_EQ(t->CompareMem("abc", "abd", 2), 1);
  EXPECT_EQ(t->CompareMem("abc", "abd", 3), 0);

  struct Cmp {
    const char* a;
    const char* b;
    int sensitive, insensitive;
  } cmps[] = {{"abc", "abc", 0, 0}, {"abc", "ABC", 1, 0}, {"ab", "abc", -1, -1}, {"b", "A", 1, 1}};
  for (const auto& c : cmps) {
    // Only the sign of a comparison is defined, so results are reduced to -1, 0 or 1 before they
    // are checked.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(t->CompareStr(c.a, std::strlen(c.a), c.b, std::strlen(c.b))), c.sensitive) << c.a << c.b;
    EXPECT_EQ(sign(t->CompareText(c.a, std::strlen(c.a), c.b, std::strlen(c.b))), c.insensitive) << c.a << c.b;
    EXPECT_EQ(sign(t->StrComp(c.a, c.b)), c.sensitive);
    EXPECT_EQ(sign(t->StrIComp(c.a, c.b)), c.insensitive);
  }

  char out[4];
  // The length counts bytes and cuts the two-byte Ä after \xC3. That byte has to pass unchanged,
  // so only ASCII letters are converted.
  t->LowerCase("AbÄ", 3, out);
  EXPECT_EQ(std::string(out, 3), "ab\xC3");
  t->UpperCase("aB1", 3, out);
  EXPECT_EQ(std::string(out, 3), "AB1");
  // Positions count from 1: the first "lo" in "hello lo" starts at 4, and searching from 5 finds
  // the next at 7. 0 means not found, and also answers an empty pattern or a start of 0.
  EXPECT_EQ(t->Pos("lo", 2, "hello lo", 8), 4u);
  EXPECT_EQ(t->PosEx("lo", 2, "hello lo", 8, 5), 7u);
  EXPECT_EQ(t->Pos("x", 1, "hello", 5), 0u);
  EXPECT_EQ(t->Pos("", 0, "hello", 5), 0u);
  EXPECT_EQ(t->PosEx("h", 1, "hello", 5, 0), 0u);
  char copy[8];
  EXPECT_EQ(t->StrCopy(copy, "abc"), copy);
  EXPECT_STREQ(copy, "abc");
  EXPECT_EQ(t->StrLen("abcd"), 4u);

  // Without flags only the first match is replaced, with regard to case. An empty pattern matches
  // nothing and returns the text as it was.
  struct Rep {
    const char* text;
    const char* pat;
    const char* with;
    std::uint32_t flags;
    const char* result;
  } reps[] = {
      {"a-b-c", "-", "+", 0, "a+b-c"},
      {"a-b-c", "-", "+", kernow::kReplaceAll, "a+b+c"},
      {"aXbxc", "x", "", kernow::kReplaceAll | kernow::kReplaceIgnoreCase, "abc"},
      {"aXbxc", "x", "_", kernow::kReplaceAll, "aXb_c"},
      {"abc", "", "z", kernow::kReplaceAll, "abc"},
  };
  for (const auto& r : reps) {
    std::size_t n = 0;
    char* s = t->StringReplace(r.text, std::strlen(r.text), r.pat, std::strlen(r.pat), r.with, std::strlen(r.with),
                               r.flags, &n);
    ASSERT_NE(s, nullptr);
    // The length comes from n and not from a terminator. The buffer belongs to the caller and is
    // freed with std::free.
    EXPECT_EQ(std::string(s, n), r.result) << r.text;
    std::free(s);
  }

  // Blanks are accepted in front but not behind. Hex digits may fill 32 bits, so $FFFFFFFF is -1,
  // while $100000000 needs a 33rd bit and fails. Decimal input must fit the signed range:
  // 2147483648 is one too large.
  struct Num {
    const char* text;
    int ok;
    std::int32_t value;
  } nums[] = {
      {"42", 1, 42},          {"  -17", 1, -17},       {"+5", 1, 5},         {"$1F", 1, 31},
      {"0x1f", 1, 31},        {"$FFFFFFFF", 1, -1},    {"-$10", 1, -16},     {"2147483647", 1, 2147483647},
      {"-2147483648", 1, INT32_MIN}, {"2147483648", 0, 0}, {"12 ", 0, 0},     {"", 0, 0},
      {"$", 0, 0},            {"0x", 0, 0},            {"1a", 0, 0},         {"$100000000", 0, 0},
  };
  for (const auto& n : nums) {
    std::int32_t v = 0;
    EXPECT_EQ(t->StrToInt(n.text, std::strlen(n.text), &v), n.ok) << n.text;
    // The value is compared only after a success; nothing is expected of it when the conversion
    // fails.
    if (n.ok) {
      EXPECT_EQ(v, n.value) << n.text;
    }
  }
  FinalizeHost();
  // The table is reached through the block, so it can no longer be found once the host is
  // finalized.
  EXPECT_EQ(kernow::FindFastCodeTable(), nullptr);
}

}  // namespace
