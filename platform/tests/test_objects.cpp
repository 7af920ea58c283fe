/*
 * Checks the named kernel objects (mutexes, events and memory mappings), the private runtime
 * folder that holds their files, and the calls that list, start, await and end processes. A named
 * object exists as files in that folder for as long as somebody holds it, so the object tests
 * close all their handles and then check that nothing is left. The last error is read straight
 * after the call it belongs to, since a successful create also sets it, to tell a new object from
 * an existing one. Where a second process matters, a helper child takes part and its output lines
 * fix the order of events.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "child.h"
#include "objects_support.h"
#include "tempdir.h"
#include "win/kernel.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/runtime.h"

namespace {

using platform_test::Child;
using platform_test::ExpectNothingLeft;
using platform_test::UniqueName;

// Handed to ExpectNothingLeft once a test has closed its handles, to look for leftovers by the
// common part of the names instead of by one full name.
std::string Prefix() { return UniqueName(""); }

// ---- runtime folder and names ----

class RuntimeFolder : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so the old value is kept for the tests that
  // follow. It is copied into a string because the pointer from getenv may not survive a later
  // setenv.
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    had_ = old != nullptr;
  }
  void TearDown() override {
    // A variable that was not set before must be removed again; setting it to an empty text would
    // be a different state.
    if (had_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  std::string saved_;
  // Tells a variable that was not set from one that was set but empty; saved_ is empty in both
  // cases.
  bool had_ = false;
};

TEST_F(RuntimeFolder, IsCreatedPrivateAndRefusedWhenOpenToOthers) {
  platform_test::TempDir tmp;
  setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
  const std::string dir = win::RuntimeDir();
  EXPECT_EQ(dir, tmp / "corvell/");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the permission bits together with set-user-id,
  // set-group-id and sticky. The result must be exactly 0700, whatever the umask is.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  // A folder that others can read is refused with an empty result, not quietly repaired. The mode
  // is set back afterwards.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(win::RuntimeDir(), "");
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  chmod(dir.c_str(), 0700);

  // A link in its place is not followed.
  platform_test::TempDir other;
  setenv("XDG_RUNTIME_DIR", other.path().c_str(), 1);
  const std::string target = other / "elsewhere";
  // The target is private and owned by this user, so the link itself is the only reason left for
  // the refusal.
  mkdir(target.c_str(), 0700);
  ASSERT_EQ(symlink(target.c_str(), (other / "corvell").c_str()), 0);
  EXPECT_EQ(win::RuntimeDir(), "");
}

TEST_F(RuntimeFolder, FallsBackToTmpWithoutTheVariable) {
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(win::RuntimeDir(), "/tmp/corvell-" + std::to_string(geteuid()) + "/");
  // A relative path is treated as if the variable were not set, so the folder does not depend on
  // the current directory.
  setenv("XDG_RUNTIME_DIR", "relative/path", 1);
  EXPECT_EQ(win::RuntimeDir(), "/tmp/corvell-" + std::to_string(geteuid()) + "/");
}

TEST(ObjectNames, KeepSafeBytesAndEncodeTheRest) {
  // Every file name starts with the effective user id and an underscore. For user 1000 the object
  // "%" becomes "1000_%25".
  const std::string uid = std::to_string(geteuid()) + "_";
  // The file member is the part after the user id. Each encoded byte becomes a percent sign and
  // two hex digits: a backslash gives %5C, a space %20, and a three-byte UTF-8 character gives
  // three groups. The percent sign is encoded too, so that different names stay different. Dots
  // are kept, which is harmless to the path because the slashes around them are not.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"ZEVOMAP-65579834-B9F8-4213-B932-6994069406F7", "ZEVOMAP-65579834-B9F8-4213-B932-6994069406F7"},
      {"_TavrinApplicationShared.00001A2B", "_TavrinApplicationShared.00001A2B"},
      {"Local\\A b", "Local%5CA%20b"},
      {"a/../b", "a%2F..%2Fb"},
      {"%", "%25"},
      {"\xE6\xB5\x8B", "%E6%B5%8B"},
  };
  for (const auto& c : cases) EXPECT_EQ(win::ObjectFileName(c.name), uid + c.file) << c.name;
}

// ---- mutexes ----

TEST(Mutex, SecondOpenerSeesItExistAndTheLastCloserRemovesIt) {
  const std::string name = UniqueName("m");
  win::HANDLE a = win::CreateMutex(nullptr, true, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  win::HANDLE b = win::CreateMutex(nullptr, true, name.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  // The second handle did not take it: a waits through b time out.
  std::atomic<win::DWORD> other{99};
  std::thread([&] { other = win::WaitForSingleObject(b, 20); }).join();
  EXPECT_EQ(other.load(), win::WAIT_TIMEOUT);

  EXPECT_TRUE(win::ReleaseMutex(a));
  // The mutex was taken once, at creation, so the second release has nothing to give back.
  EXPECT_FALSE(win::ReleaseMutex(a));
  EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_OWNER);
  EXPECT_EQ(win::WaitForSingleObject(b, 1000), win::WAIT_OBJECT_0);
  EXPECT_EQ(win::WaitForSingleObject(b, 0), win::WAIT_OBJECT_0);  // recursive
  // Two waits succeeded through b, so it takes two releases before the mutex is free.
  EXPECT_TRUE(win::ReleaseMutex(b));
  EXPECT_TRUE(win::ReleaseMutex(b));
  EXPECT_TRUE(win::CloseHandle(a));
  EXPECT_FALSE(platform_test::EntriesWith(win::RuntimeDir(), name).empty());  // b still holds it
  EXPECT_TRUE(win::CloseHandle(b));
  // A closed handle is recognised and refused, not closed a second time.
  EXPECT_FALSE(win::CloseHandle(b));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  ExpectNothingLeft(Prefix());

  // Opening does not create: the name is gone with its last handle, and the failed attempt must
  // not leave a file either.
  EXPECT_EQ(win::OpenMutex(win::MUTEX_ALL_ACCESS, false, name.c_str()), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  ExpectNothingLeft(Prefix());
}

TEST(Mutex, CloseHandleReleasesOwnership) {
  const std::string name = UniqueName("m");
  win::HANDLE a = win::CreateMutex(nullptr, true, name.c_str());
  win::HANDLE b = win::OpenMutex(win::MUTEX_ALL_ACCESS, false, name.c_str());
  ASSERT_NE(b, nullptr);
  // This is the thread that owns the mutex through a, and it still times out through b. Ownership
  // goes with the handle here, so taking the mutex again only works through the same one.
  EXPECT_EQ(win::WaitForSingleObject(b, 0), win::WAIT_TIMEOUT);
  // Closed without ReleaseMutex; the wait that follows succeeds at once because closing gives the
  // mutex up.
  win::CloseHandle(a);
  EXPECT_EQ(win::WaitForSingleObject(b, 0), win::WAIT_OBJECT_0);
  win::CloseHandle(b);
  ExpectNothingLeft(Prefix());
}

TEST(Mutex, UnnamedIsPrivateToTheProcess) {
  win::HANDLE a = win::CreateMutex(nullptr, false, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  EXPECT_EQ(win::WaitForSingleObject(a, 0), win::WAIT_OBJECT_0);
  std::atomic<win::DWORD> other{99};
  // The same handle used from a second thread does not get in while the first thread owns the
  // mutex.
  std::thread([&] { other = win::WaitForSingleObject(a, 10); }).join();
  EXPECT_EQ(other.load(), win::WAIT_TIMEOUT);
  EXPECT_TRUE(win::ReleaseMutex(a));
  win::CloseHandle(a);
}

TEST(KernelObjects, ANameBelongsToOneKind) {
  const std::string name = UniqueName("k");
  win::HANDLE m = win::CreateMutex(nullptr, false, name.c_str());
  ASSERT_NE(m, nullptr);
  // Mutexes, events and mappings share one set of names. Asking for another kind under a name in
  // use fails, and no handle to the existing object is returned.
  EXPECT_EQ(win::CreateEvent(nullptr, true, false, name.c_str()), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  EXPECT_EQ(win::CreateFileMapping(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 64,
                                   name.c_str()),
            nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  win::CloseHandle(m);
  ExpectNothingLeft(Prefix());
}

// ---- events ----

TEST(Event, AutomaticAndManualReset) {
  // With automatic reset, the first successful wait uses the signal up: an event that starts set
  // answers once and then times out. With manual reset it stays set for every wait until
  // ResetEvent.
  struct Case {
    bool manual;
    bool initial;
    win::DWORD first, second;  // two waits of 0 ms after creation
  } cases[] = {
      {false, true, win::WAIT_OBJECT_0, win::WAIT_TIMEOUT},
      {true, true, win::WAIT_OBJECT_0, win::WAIT_OBJECT_0},
      {false, false, win::WAIT_TIMEOUT, win::WAIT_TIMEOUT},
      {true, false, win::WAIT_TIMEOUT, win::WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    // Each case runs without and with a name, so that private and shared events are held to the
    // same behaviour.
    for (const bool named : {false, true}) {
      const std::string name = UniqueName(named ? "e" : "");
      win::HANDLE e = win::CreateEvent(nullptr, c.manual, c.initial, named ? name.c_str() : nullptr);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(win::WaitForSingleObject(e, 0), c.first) << c.manual << c.initial << named;
      EXPECT_EQ(win::WaitForSingleObject(e, 0), c.second) << c.manual << c.initial << named;
      EXPECT_TRUE(win::SetEvent(e));
      EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_OBJECT_0);
      EXPECT_EQ(win::WaitForSingleObject(e, 0), c.manual ? win::WAIT_OBJECT_0 : win::WAIT_TIMEOUT);
      // An automatic event is already unset at this point, and resetting it still succeeds.
      EXPECT_TRUE(win::ResetEvent(e));
      EXPECT_EQ(win::WaitForSingleObject(e, 0), win::WAIT_TIMEOUT);
      win::CloseHandle(e);
    }
  }
  ExpectNothingLeft(Prefix());
}

TEST(Event, AWaiterWakesWhenAnotherThreadSetsIt) {
  const std::string name = UniqueName("e");
  win::HANDLE e = win::CreateEvent(nullptr, false, false, name.c_str());
  // A second handle to the same event, opened by name; the signal is given through one handle and
  // awaited through the other.
  win::HANDLE same = win::OpenEvent(win::SYNCHRONIZE, false, name.c_str());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  std::thread setter([&] {
    // The delay gives the main thread time to be inside its wait, so that a sleeping waiter has to
    // be woken.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    win::SetEvent(same);
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(win::WaitForSingleObject(e, 5000), win::WAIT_OBJECT_0);
  // Well below the limit of 5000 ms, so the wait must end because of the signal and not by looking
  // again near the deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  setter.join();
  const auto t1 = std::chrono::steady_clock::now();
  EXPECT_EQ(win::WaitForSingleObject(e, 30), win::WAIT_TIMEOUT);
  // 25 ms are asked for after a wait of 30 ms, which leaves room for rounding in the timers.
  EXPECT_GE(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(25));
  win::CloseHandle(same);
  win::CloseHandle(e);
  EXPECT_EQ(win::OpenEvent(win::SYNCHRONIZE, false, name.c_str()), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
  ExpectNothingLeft(Prefix());
}

// ---- mappings ----

TEST(Mapping, SharedBetweenHandlesZeroFilledAndRemovedByTheLastHolder) {
  const std::string name = UniqueName("map");
  // INVALID_HANDLE_VALUE asks for a block of memory with no file of the caller behind it. The size
  // comes in two halves, high 0 and low 10240.
  win::HANDLE a = win::CreateFileMapping(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 10240,
                                         name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  // The size is reported as requested. 10240 is two and a half pages of 4096 bytes, so rounding up
  // to whole pages would show here.
  EXPECT_EQ(win::GetMappingSize(a), 10240u);
  auto* pa = static_cast<char*>(win::MapViewOfFile(a, win::FILE_MAP_WRITE, 0, 0, 10240));
  ASSERT_NE(pa, nullptr);
  for (int i = 0; i < 10240; ++i) ASSERT_EQ(pa[i], 0);
  std::strcpy(pa, "shared");

  win::HANDLE b = win::OpenFileMapping(win::FILE_MAP_READ, false, name.c_str());
  ASSERT_NE(b, nullptr);
  // A length of 0 maps everything from the offset to the end of the block.
  auto* pb = static_cast<const char*>(win::MapViewOfFile(b, win::FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(pb, nullptr);
  EXPECT_STREQ(pb, "shared");
  // A read-only handle gives no writable view; a view past the end fails.
  EXPECT_EQ(win::MapViewOfFile(b, win::FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  // One byte more than the block holds. Handle a may write, so the size is the only reason for the
  // refusal.
  EXPECT_EQ(win::MapViewOfFile(a, win::FILE_MAP_WRITE, 0, 0, 10241), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);

  // A second create gets the existing block, whatever size it asks for.
  win::HANDLE c = win::CreateFileMapping(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 4,
                                         name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(win::GetMappingSize(c), 10240u);
  win::CloseHandle(c);

  // Views keep the block alive after the handles are closed.
  win::CloseHandle(a);
  win::CloseHandle(b);
  EXPECT_STREQ(pb, "shared");
  EXPECT_TRUE(win::UnmapViewOfFile(pb));
  // The address stopped being a view with the first call, so a second one is refused.
  EXPECT_FALSE(win::UnmapViewOfFile(pb));
  EXPECT_TRUE(win::UnmapViewOfFile(pa));
  // The name disappears only now, with the last view; both handles were closed before.
  ExpectNothingLeft(Prefix());
  EXPECT_EQ(win::OpenFileMapping(win::FILE_MAP_READ, false, name.c_str()), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_NOT_FOUND);
}

TEST(Mapping, RefusesWhatItCannotDo) {
  // With no file to take a size from, a size of 0 leaves nothing to create.
  EXPECT_EQ(win::CreateFileMapping(win::INVALID_HANDLE_VALUE, nullptr, win::PAGE_READWRITE, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  // Any handle other than INVALID_HANDLE_VALUE asks to map a file, which is not offered.
  EXPECT_EQ(win::CreateFileMapping(reinterpret_cast<win::HANDLE>(3), nullptr, win::PAGE_READWRITE, 0, 8, nullptr),
            nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(win::MapViewOfFile(reinterpret_cast<win::HANDLE>(12345), win::FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
  // A Linux file name holds at most 255 bytes. 300 characters exceed that even before the user id
  // is added, so the name is refused and not cut short.
  EXPECT_EQ(win::CreateMutex(nullptr, false, std::string(300, 'x').c_str()), nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_FILENAME_EXCED_RANGE);
}

TEST(KernelObjects, StaleFilesOfEndedHoldersAreRemoved) {
  const std::string name = UniqueName("stale");
  const std::string lock = win::RuntimeDir() + win::ObjectFileName(name) + ".lock";
  // A lock file nobody holds, as a killed process leaves it.
  FILE* f = fopen(lock.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The file exists but no process has it locked, and that is how a leftover differs from an
  // object in use.
  win::RemoveStaleObjects();
  ExpectNothingLeft(Prefix());
}

// ---- between processes ----

TEST(CrossProcess, MutexHeldByAChildIsFreeAfterItIsKilled) {
  const std::string name = UniqueName("m");
  Child child({OBJECTS_CHILD, "mutex", name});
  ASSERT_TRUE(child.Started());
  // The number is the child's last error, 0 for a new object. Reading this line first also makes
  // sure that the child has the mutex before this process asks for it.
  ASSERT_EQ(child.ReadLine(), "created 0");

  win::HANDLE h = win::CreateMutex(nullptr, true, name.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(win::WaitForSingleObject(h, 0), win::WAIT_TIMEOUT);  // the child owns it

  child.Kill();
  // WAIT_ABANDONED still hands over the mutex: it says that the former owner ended without
  // releasing it. That is why the release below succeeds.
  EXPECT_EQ(win::WaitForSingleObject(h, 2000), win::WAIT_ABANDONED);
  EXPECT_TRUE(win::ReleaseMutex(h));
  win::CloseHandle(h);
  ExpectNothingLeft(Prefix());

  // Nobody holds it now: the next creator is the first again.
  h = win::CreateMutex(nullptr, true, name.c_str());
  EXPECT_EQ(win::GetLastError(), win::ERROR_SUCCESS);
  win::CloseHandle(h);
  ExpectNothingLeft(Prefix());
}

TEST(CrossProcess, ChildSetsAnEventTheParentWaitsOn) {
  const std::string name = UniqueName("e");
  // Created before the child starts, so that the child finds it. Manual reset keeps it set, so the
  // signal is not lost if the child is faster than the wait below.
  win::HANDLE e = win::CreateEvent(nullptr, true, false, name.c_str());
  ASSERT_NE(e, nullptr);
  Child child({OBJECTS_CHILD, "event-set", name});
  EXPECT_EQ(win::WaitForSingleObject(e, 5000), win::WAIT_OBJECT_0);
  EXPECT_EQ(child.ReadLine(), "set");
  EXPECT_EQ(child.Wait(), 0);
  win::CloseHandle(e);
  ExpectNothingLeft(Prefix());
}

// ---- processes ----

TEST(Processes, ProgramFileNamesMapAsLibraryNamesDo) {
  // The .exe ending is dropped in either case and backslashes become slashes, while a drive letter
  // stays as it is. A name that is nothing but .exe is kept, as there would be no name left.
  EXPECT_EQ(win::ProgramFileName("Corvell.exe"), "Corvell");
  EXPECT_EQ(win::ProgramFileName("C:\\p\\Tolbrig.EXE"), "C:/p/Tolbrig");
  EXPECT_EQ(win::ProgramFileName("/opt/x/prog"), "/opt/x/prog");
  EXPECT_EQ(win::ProgramFileName(".exe"), ".exe");
}

TEST(Processes, ListsReadsAndEndsAChild) {
  Child sleeper({"/bin/sleep", "30"});
  ASSERT_TRUE(sleeper.Started());
  const auto pid = static_cast<win::DWORD>(sleeper.Pid());
  const auto ids = win::ListProcessIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
  // Right after the start the child may not have reached its program yet.
  std::optional<std::vector<std::string>> args;
  // Up to 1000 tries, 2 ms apart, give the child at least two seconds. Two arguments are the sign
  // that it now runs sleep with its 30.
  for (int i = 0; i < 1000; ++i) {
    args = win::ProcessArguments(pid);
    if (args && args->size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, (std::vector<std::string>{"/bin/sleep", "30"}));
  const auto exe = win::ProcessExePath(pid);
  ASSERT_TRUE(exe.has_value());
  // Only part of the path is compared, because /bin/sleep may be a link and the system reports the
  // file it leads to.
  EXPECT_NE(exe->find("sleep"), std::string::npos);
  EXPECT_TRUE(win::ProcessIsRunning(pid));
  EXPECT_EQ(win::ParentProcessId(pid), win::GetCurrentProcessId());
  EXPECT_FALSE(win::ParentProcessId(0).has_value());

  EXPECT_TRUE(win::TerminateProcess(pid, 3));
  // The child helper reports an end by signal as the negative signal number. The exit code 3
  // passed to TerminateProcess does not appear. This wait also collects the child, so afterwards
  // its id no longer counts as running.
  EXPECT_EQ(sleeper.Wait(), -SIGKILL);
  EXPECT_FALSE(win::ProcessIsRunning(pid));
  EXPECT_FALSE(win::TerminateProcess(pid, 3));
}

TEST(Processes, StartsAProgramWithoutAShellInItsFolderAndWaitsForIt) {
  platform_test::TempDir dir;
  // For sh -c, the first argument after the script becomes $0, here this file, and the rest become
  // "$@". The script writes its folder as the first line. The printf format repeats for each
  // argument, so the second line shows with a bar where each one ended.
  const std::string out = dir.path() + "/args.txt";
  // The arguments reach the program as they are: no shell splits or expands them.
  const win::DWORD pid = win::CreateProcess(
      "/bin/sh", {"-c", "pwd > \"$0\"; printf '%s|' \"$@\" >> \"$0\"; exit 7", out, "a b", "$HOME;x", "*"},
      dir.path());
  ASSERT_NE(pid, 0u);
  int code = -1;
  ASSERT_TRUE(win::WaitForProcess(pid, 60000, code));
  EXPECT_EQ(code, 7);
  std::ifstream in(out);
  std::string folder, args;
  std::getline(in, folder);
  std::getline(in, args);
  // Both sides are resolved first, since the temporary folder may be reached through a link and
  // pwd may print either form.
  EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(dir.path()));
  EXPECT_EQ(args, "a b|$HOME;x|*|");
  // Waited for once: a second wait knows no such child.
  EXPECT_FALSE(win::WaitForProcess(pid, 0, code));
}

TEST(Processes, AFailedStartAnswersZeroWithTheReason) {
  // The start fails as a whole: the caller gets 0 and the system's error number, not the id of a
  // child that ends at once.
  EXPECT_EQ(win::CreateProcess("/nonexistent/program", {}), 0u);
  EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(ENOENT));
  // Here the program exists, so the error can only come from the folder.
  EXPECT_EQ(win::CreateProcess("/bin/true", {}, "/nonexistent/folder"), 0u);
  EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(ENOENT));
}

TEST(Processes, AWaitTimesOutWhileTheChildRuns) {
  const win::DWORD pid = win::CreateProcess("/bin/sleep", {"30"});
  ASSERT_NE(pid, 0u);
  int code = 0;
  // Running out of time does not use up the child; the later wait still finds it and gets its
  // code.
  EXPECT_FALSE(win::WaitForProcess(pid, 10, code));
  EXPECT_TRUE(win::TerminateProcess(pid, 0));
  ASSERT_TRUE(win::WaitForProcess(pid, win::INFINITE, code));
  // An end by signal is reported the way shells do it, as 128 plus the signal number: 128 + 9 =
  // 137. The 0 given to TerminateProcess is not what comes back.
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(Processes, NeverSignalsAGroup) {
  // For kill(), 0 means the caller's own process group and negative numbers mean groups. As a
  // signed 32-bit id, 0xFFFFFFFF is -1, every process the user may signal, and 0x80000000 is
  // negative as well. All three must be refused before a signal is sent.
  for (win::DWORD pid : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    EXPECT_FALSE(win::TerminateProcess(pid, 0)) << pid;
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
  }
}

TEST(Processes, LoadingTheProgramsOwnFileGivesItsHandle) {
  // The second name maps to the same file once .exe is dropped, so both must give a handle that
  // reports the program's own path.
  for (const std::string& name : {win::ProgramPath(), win::ProgramPath() + ".exe"}) {
    win::HMODULE h = win::LoadLibrary(name);
    ASSERT_NE(h, nullptr) << name << ": " << win::GetLastErrorText();
    EXPECT_EQ(win::GetModuleFileName(h), win::ProgramPath());
    win::FreeLibrary(h);
  }
}

}  // namespace
