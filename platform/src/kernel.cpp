/*
 * Implements Win32-style mutexes, events and file mappings on Linux, shared between processes by
 * name. The create and open calls build an Object and hand it to OpenObject, which for a named one
 * calls Join on a lock file in the runtime folder, runs the kind's init callback inside the guard
 * and puts the object in the handle table. Later calls look the handle up and work through byte
 * locks for mutexes or a shared memory block for events. When the last reference goes, the
 * destructor runs and Leave deletes the names if no other holder remains.
 */
#include "win/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "win/runtime.h"

namespace win {
namespace {

// Byte-range locks of a lock file (open-file-description locks, independent of the flock
// that marks a holder): the guard serialises joining and leaving, the owner byte is the
// ownership of a mutex, the object byte backs LockObject.
constexpr off_t kGuardByte = 0;
constexpr off_t kOwnerByte = 1;
constexpr off_t kObjectLockByte = 2;
// Contents of a lock file: the kind tag (8 bytes), then for a mutex the owned flag.
constexpr off_t kTagOffset = 0;
// The tag fills bytes 0 to 7, so the flag is byte 8. The lock bytes 0 to 2 may overlap the tag
// because the locks are advisory and do not hinder pread or pwrite.
constexpr off_t kOwnedFlagOffset = 8;

enum class Kind { Mutex, Event, Mapping };

// Join writes and compares exactly 8 bytes, so each tag is padded to that length: "mutex" has 5
// letters and 3 zero bytes, "mapping" 7 letters and 1.
const char* KindTag(Kind k) {
  switch (k) {
    case Kind::Mutex: return "mutex\0\0\0";
    case Kind::Event: return "event\0\0\0";
    case Kind::Mapping: return "mapping\0";
  }
  return "\0\0\0\0\0\0\0\0";
}

pid_t ThreadId() { return gettid(); }

// Repeats a call that a signal interrupted. Other failures come back with errno still set, which
// the callers read.
int Retry(const std::function<int()>& f) {
  int r;
  do r = f();
  while (r < 0 && errno == EINTR);
  return r;
}

// The lock belongs to the open file description: it goes when the descriptor is closed, and
// threads that share the descriptor do not exclude each other. ThreadOwnership covers that second
// case.
bool RangeLock(int fd, off_t start, short type, bool wait) {
  // The braces zero the whole struct; open-file-description locks fail with EINVAL unless l_pid is
  // 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = 1;
  return Retry([&] { return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl); }) == 0;
}

void RangeUnlock(int fd, off_t start) { RangeLock(fd, start, F_UNLCK, false); }

bool WriteAt(int fd, const void* p, size_t n, off_t at) {
  return Retry([&] { return static_cast<int>(pwrite(fd, p, n, at)); }) == static_cast<int>(n);
}

bool ReadAt(int fd, void* p, size_t n, off_t at) {
  return Retry([&] { return static_cast<int>(pread(fd, p, n, at)); }) == static_cast<int>(n);
}

// ---- names ----

struct Names {
  std::string lockPath;
  std::string shmName;
};

// "/corvell.<device>.<inode>." of the runtime folder: the folder's identity keeps objects of
// different runtime folders (sessions, test runs) apart in the machine-wide shm namespace.
std::string ShmPrefix(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return {};
  char ns[48];
  // The longest result fits: 11 fixed characters, two 64-bit numbers of up to 16 hex digits each
  // and the terminator make 44 of 48 bytes.
  std::snprintf(ns, sizeof ns, "/corvell.%llx.%llx.", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return ns;
}

std::optional<Names> NamesFor(const char* name, DWORD& error) {
  const std::string dir = RuntimeDir();
  const std::string prefix = dir.empty() ? std::string() : ShmPrefix(dir);
  if (prefix.empty()) {
    error = ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  const std::string base = ObjectFileName(name);
  // The folder is joined without a separator, so it has to end in "/".
  Names n{dir + base + ".lock", prefix + base};
  // The 5 is the length of ".lock". With a NAME_MAX of 255, a base of 250 characters passes this
  // first test and one of 251 does not.
  if (base.size() + 5 > NAME_MAX || n.shmName.size() > NAME_MAX) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return std::nullopt;
  }
  return n;
}

// The shm name that belongs to a lock file name ("<base>.lock") of the folder.
std::string ShmNameForLockFile(const std::string& dir, const std::string& fileName) {
  const std::string prefix = ShmPrefix(dir);
  if (prefix.empty()) return {};
  // Must give the same name as NamesFor, or the cleanup would miss the memory. "abc.lock" loses
  // its last 5 characters and becomes the prefix plus "abc"; the caller has already checked the
  // suffix.
  return prefix + fileName.substr(0, fileName.size() - 5);
}

// ---- holders ----

// What the first holder creates, or a later holder opens, besides the lock file. Returns 0
// or an error code; runs inside the guard.
using InitFn = std::function<DWORD(bool first)>;

// Tells whether the path still leads to the file behind fd. An inode number is not reused while a
// descriptor keeps the file open, so equal device and inode mean the same file. lstat makes a
// symbolic link fail the test.
bool SameFile(int fd, const std::string& path) {
  struct stat a {}, b {};
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && S_ISREG(b.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::once_flag g_staleOnce;

// Joins the holders of a named object: returns 0 and the lock file descriptor (holding a
// shared flock), with `first` set when no other holder was present.
DWORD Join(const Names& names, Kind kind, bool create, const InitFn& init, int& fdOut, bool& first) {
  std::call_once(g_staleOnce, [] { RemoveStaleObjects(); });
  // A round that finds the path leading to another file starts over with a new open; after 1000
  // such rounds the result is ERROR_ACCESS_DENIED.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = Retry([&] { return open(names.lockPath.c_str(), flags, 0600); });
    if (fd < 0) {
      if (errno == ENOENT && !create) return ERROR_FILE_NOT_FOUND;
      return ErrorFromErrno(errno);
    }
    // Once this lock is held, other callers of Join and Leave wait for it. The early exits below
    // drop it simply by closing fd.
    if (!RangeLock(fd, kGuardByte, F_WRLCK, true)) {
      const DWORD e = ErrorFromErrno(errno);
      close(fd);
      return e;
    }
    if (!SameFile(fd, names.lockPath)) {  // the last holder removed it meanwhile
      close(fd);
      continue;
    }
    DWORD error = 0;
    // An exclusive flock is granted only while no other descriptor holds a shared one, so getting
    // it without waiting means this caller is the first holder.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Nobody holds the object: what the file describes is gone.
      shm_unlink(names.shmName.c_str());
      if (!create) {
        unlink(names.lockPath.c_str());
        close(fd);
        return ERROR_FILE_NOT_FOUND;
      }
      const char zero[16] = {};
      // Rewriting the file discards the tag and owned flag of a holder that died, so a new mutex
      // does not start out as abandoned.
      if (ftruncate(fd, 0) != 0 || !WriteAt(fd, KindTag(kind), 8, kTagOffset) ||
          !WriteAt(fd, zero, 1, kOwnedFlagOffset)) {
        error = ErrorFromErrno(errno);
      } else {
        error = init(true);
      }
      // Both names are removed while the guard is still held, so nobody can join a half-built
      // object.
      if (error != 0) {
        shm_unlink(names.shmName.c_str());
        unlink(names.lockPath.c_str());
        close(fd);
        return error;
      }
      flock(fd, LOCK_SH);  // inside the guard, so nobody can slip in between
      first = true;
    } else {
      // Other holders keep it shared; exclusive locks exist only inside the guard.
      if (Retry([&] { return flock(fd, LOCK_SH); }) != 0) {
        error = ErrorFromErrno(errno);
      } else {
        char tag[8] = {};
        if (!ReadAt(fd, tag, 8, kTagOffset) || std::memcmp(tag, KindTag(kind), 8) != 0)
          error = ERROR_INVALID_HANDLE;  // the name belongs to an object of another kind
        else
          error = init(false);
      }
      if (error != 0) {
        close(fd);  // the others still hold it; nothing to remove
        return error;
      }
      first = false;
    }
    // The guard is given up only after init has finished, so a later holder finds the shared
    // memory created, sized and filled.
    RangeUnlock(fd, kGuardByte);
    fdOut = fd;
    return 0;
  }
  return ERROR_ACCESS_DENIED;
}

// Leaves the holders; the last one removes the object.
void Leave(int fd, const Names& names) {
  if (fd < 0) return;
  RangeLock(fd, kGuardByte, F_WRLCK, true);
  // This descriptor already holds a shared flock, and it can become exclusive only if no other
  // holder is left. A joiner waiting for the guard then gets it on the removed file, fails
  // SameFile and opens the path again.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    shm_unlink(names.shmName.c_str());
    unlink(names.lockPath.c_str());
  }
  close(fd);
}

// Opens (or creates) an shm object of the user and checks that it is the user's own.
int OpenShm(const std::string& name, bool first, bool readOnly, DWORD& error) {
  int fd;
  if (first) {
    // Join has just unlinked the name, so O_EXCL guarantees that the first holder starts with new
    // memory.
    fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  } else {
    fd = shm_open(name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
  }
  if (fd < 0) {
    // EEXIST: a name taken by someone who may not be removed (another user).
    error = errno == EEXIST ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
    return -1;
  }
  struct stat st {};
  // The mask 077 covers the group and other permission bits: mode 0600 gives 0 and passes, mode
  // 0640 gives 040 and is refused.
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    close(fd);
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  return fd;
}

// ---- objects ----

// Recursive ownership by a thread, within the process.
struct ThreadOwnership {
  std::mutex m;
  std::condition_variable cv;
  // 0 means free, as no thread has that id. tid and count are changed only with m held.
  pid_t tid = 0;
  unsigned count = 0;
};

// One exists per create or open call, not per name. Two opens of one name give two Objects with
// separate lock descriptors, which compete for the byte locks just as two processes do. The handle
// table, the views and running calls share ownership of it.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  // Derived destructors run before this one, so a mutex can still write its flag and unlock its
  // byte while lockFd is open.
  virtual ~Object() {
    if (dataFd >= 0) close(dataFd);
    if (named)
      Leave(lockFd, names);
    else if (lockFd >= 0)
      close(lockFd);
  }
  Kind kind;
  // Set only after Join has succeeded; it decides whether the destructor has to leave the holders
  // or just close the descriptor.
  bool named = false;
  Names names;
  // The joined lock file, or a memfd for an unnamed object, so that byte locks work the same way
  // for both.
  int lockFd = -1;
  // The memory of an event or a mapping; it stays -1 for a mutex.
  int dataFd = -1;
  ThreadOwnership objectLock;  // LockObject
};

struct MutexObject : Object {
  MutexObject() : Object(Kind::Mutex) {}
  ~MutexObject() override {
    if (own.count > 0) {  // CloseHandle of the owner releases it
      const char zero = 0;
      // Clearing the flag before unlocking keeps the next owner from taking a plain close for an
      // abandoned mutex.
      WriteAt(lockFd, &zero, 1, kOwnedFlagOffset);
      RangeUnlock(lockFd, kOwnerByte);
    }
  }
  ThreadOwnership own;
};

// Lies in shared memory and is used by several processes at once, so its layout must be identical
// in all programs that share an event. The fields after magic are read and changed under the mutex
// once the block is set up.
struct EventBlock {
  std::uint32_t magic;
  std::uint32_t manualReset;
  std::uint32_t signaled;
  std::uint32_t reserved;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};
constexpr std::uint32_t kEventMagic = 0x45564E54;  // "EVNT"

struct EventObject : Object {
  EventObject() : Object(Kind::Event) {}
  // Only unmaps. The mutex and condition variable are not destroyed, because other processes may
  // still be using them.
  ~EventObject() override {
    if (block) munmap(block, sizeof(EventBlock));
  }
  EventBlock* block = nullptr;
};

struct MappingObject : Object {
  MappingObject() : Object(Kind::Mapping) {}
  // Makes MapViewOfFile refuse shared writable views, and makes a later holder open the memory
  // with O_RDONLY.
  bool readOnly = false;
  std::uint64_t size = 0;
};

// munmap needs the length, but the caller returns only the address. The object reference keeps the
// mapping alive after its handle has been closed.
struct View {
  size_t length;
  std::shared_ptr<Object> object;
};

// Guards both tables and the handle counter. CloseHandle and UnmapViewOfFile let go of it before
// an Object can be destroyed, because Leave may wait there for another process.
std::mutex g_tableMutex;
std::map<std::uintptr_t, std::shared_ptr<Object>> g_handles;
std::map<std::uintptr_t, View> g_views;
// Handles run 0x100, 0x104, 0x108 and so on. The counter only grows, so a closed handle's value is
// not given to the next object.
std::uintptr_t g_nextHandle = 0x100;

HANDLE AddHandle(std::shared_ptr<Object> obj) {
  std::lock_guard lock(g_tableMutex);
  const std::uintptr_t h = g_nextHandle;
  g_nextHandle += 4;
  g_handles.emplace(h, std::move(obj));
  return reinterpret_cast<HANDLE>(h);
}

// Returns a shared reference, so an object stays alive during a call even if another thread closes
// its handle. Sets no last error; that is left to the caller.
std::shared_ptr<Object> Lookup(HANDLE h) {
  std::lock_guard lock(g_tableMutex);
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_handles.end()) return nullptr;
  return it->second;
}

template <typename T>
std::shared_ptr<T> LookupAs(HANDLE h, Kind kind) {
  std::shared_ptr<Object> o = Lookup(h);
  if (!o || o->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The cast is valid because each kind is set by the constructor of exactly one class.
  return std::static_pointer_cast<T>(o);
}

bool IsNamed(const char* name) { return name && name[0] != '\0'; }

// Opens or creates the object behind a handle. `create` false: the object must exist.
HANDLE OpenObject(std::shared_ptr<Object> obj, const char* name, bool create, const InitFn& init) {
  DWORD error = 0;
  bool first = true;
  if (IsNamed(name)) {
    std::optional<Names> names = NamesFor(name, error);
    if (!names) {
      SetLastError(error);
      return nullptr;
    }
    // Stored before Join, because the init callbacks read the shm name from the object.
    obj->names = *names;
    int fd = -1;
    error = Join(obj->names, obj->kind, create, init, fd, first);
    if (error != 0) {
      SetLastError(error);
      return nullptr;
    }
    obj->named = true;
    obj->lockFd = fd;
  } else {
    if (!create) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    // An unnamed object needs no file in the folder, but the byte locks still need a descriptor.
    // If a later step fails, the destructor closes it.
    obj->lockFd = memfd_create("corvell-object", MFD_CLOEXEC);
    if (obj->lockFd < 0) {
      SetLastError(ErrorFromErrno(errno));
      return nullptr;
    }
    // Nobody else can reach an unnamed object, so its creator is always first and no guard is
    // needed.
    error = init(true);
    if (error != 0) {
      SetLastError(error);
      return nullptr;
    }
  }
  HANDLE h = AddHandle(std::move(obj));
  // Success also sets the last error, since that is how a caller learns whether the object was
  // created or already there.
  SetLastError(first ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return h;
}

timespec MonotonicAfter(std::chrono::milliseconds d) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum can exceed one second and is split again: 950,000,000 ns plus 100 ms is 1,050,000,000
  // ns, which adds 1 to tv_sec and leaves 50,000,000 in tv_nsec.
  const long long ns = static_cast<long long>(ts.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  ts.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
  return ts;
}

using Clock = std::chrono::steady_clock;

// Takes the in-process part of a thread ownership; false on time-out.
bool TakeInProcess(ThreadOwnership& o, std::unique_lock<std::mutex>& lock, DWORD ms,
                   Clock::time_point deadline) {
  const pid_t me = ThreadId();
  // Acquire has dealt with re-entry by the owner before this point; a thread waiting here for
  // itself would block its own release.
  auto free = [&] { return o.tid == 0; };
  if (ms == INFINITE) {
    o.cv.wait(lock, free);
  } else if (!o.cv.wait_until(lock, deadline, free)) {
    return false;
  }
  o.tid = me;
  o.count = 1;
  return true;
}

enum class Take { Taken, TimedOut, Failed };

// Takes a byte-range lock, waiting at most until the deadline (always for INFINITE).
Take TakeRange(int fd, off_t byte, DWORD ms, Clock::time_point deadline) {
  if (ms == INFINITE) return RangeLock(fd, byte, F_WRLCK, true) ? Take::Taken : Take::Failed;
  // These locks have no timed wait, so a limited wait polls with pauses of 1, 2, 4, 8 and then 10
  // ms, cut to the time left. With 5 ms the tries fall at about 0, 1, 3 and 5 ms; with 0 ms there
  // is one try.
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (RangeLock(fd, byte, F_WRLCK, false)) return Take::Taken;
    // These two codes mean that another descriptor holds the byte; other errors will not pass by
    // waiting.
    if (errno != EAGAIN && errno != EACCES) return Take::Failed;
    const auto now = Clock::now();
    if (now >= deadline) return Take::TimedOut;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

// Ownership of a mutex or an object lock: in the process (thread), then between processes
// (byte-range lock).
DWORD Acquire(ThreadOwnership& o, int fd, off_t byte, DWORD ms, bool abandonFlag) {
  // Computed once, so the thread stage and the process stage share one time limit instead of
  // getting the full time each.
  const auto deadline =
      ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lock(o.m);
  if (o.tid == ThreadId()) {
    // The owner re-enters without touching the byte lock; two waits by one thread therefore need
    // two releases.
    ++o.count;
    return WAIT_OBJECT_0;
  }
  if (!TakeInProcess(o, lock, ms, deadline)) return WAIT_TIMEOUT;
  const Take taken = TakeRange(fd, byte, ms, deadline);
  if (taken != Take::Taken) {
    // Saved at once, since the calls that follow may change errno.
    const int err = errno;
    // The thread stage was won but the process stage was not, so the first is undone and another
    // waiting thread gets its turn.
    o.tid = 0;
    o.count = 0;
    o.cv.notify_one();
    if (taken == Take::Failed) {
      SetLastError(ErrorFromErrno(err));
      return WAIT_FAILED;
    }
    return WAIT_TIMEOUT;
  }
  DWORD result = WAIT_OBJECT_0;
  if (abandonFlag) {
    char flag = 0;
    // The kernel drops a dead process's byte lock but leaves its flag at 1. Finding 1 right after
    // taking the lock thus means the previous owner never released it. The caller owns the mutex
    // in this case too.
    if (ReadAt(fd, &flag, 1, kOwnedFlagOffset) && flag == 1) result = WAIT_ABANDONED;
    const char one = 1;
    WriteAt(fd, &one, 1, kOwnedFlagOffset);
  }
  return result;
}

bool Release(ThreadOwnership& o, int fd, off_t byte, bool abandonFlag) {
  std::lock_guard lock(o.m);
  if (o.tid != ThreadId() || o.count == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--o.count == 0) {
    if (abandonFlag) {
      const char zero = 0;
      // Has to come before the unlock. Otherwise the next owner could read the old 1 as
      // abandonment, and this late 0 could then wipe out the 1 it had set.
      WriteAt(fd, &zero, 1, kOwnedFlagOffset);
    }
    RangeUnlock(fd, byte);
    o.tid = 0;
    o.cv.notify_one();
  }
  return true;
}

// ---- event blocks ----

bool LockBlock(EventBlock* b) {
  int r = pthread_mutex_lock(&b->mutex);
  if (r == EOWNERDEAD) {  // a process died holding it; the flag is still coherent
    // Unlocking without this call would leave the mutex unusable for everyone (ENOTRECOVERABLE).
    pthread_mutex_consistent(&b->mutex);
    r = 0;
  }
  return r == 0;
}

void InitEventBlock(EventBlock* b, bool manualReset, bool initialState) {
  std::memset(b, 0, sizeof *b);
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  // With a robust mutex, the death of its owner is reported to the next locker as EOWNERDEAD
  // instead of blocking it forever.
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&b->mutex, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  // Must be the same clock that MonotonicAfter reads, because pthread_cond_timedwait takes an
  // absolute time.
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&b->cond, &ca);
  pthread_condattr_destroy(&ca);
  b->manualReset = manualReset ? 1 : 0;
  b->signaled = initialState ? 1 : 0;
  // Written last, so the magic is present only in a block whose setup ran to the end.
  b->magic = kEventMagic;
}

DWORD WaitEvent(EventBlock* b, DWORD ms) {
  const auto deadline =
      ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
  if (!LockBlock(b)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The flag is tested before the deadline, so a wait of 0 ms still succeeds on a signaled event.
  // Rechecking also covers spurious wakeups and waiters that lost the signal to another.
  while (!b->signaled) {
    const auto now = Clock::now();
    if (now >= deadline) {
      pthread_mutex_unlock(&b->mutex);
      return WAIT_TIMEOUT;
    }
    // Short slices: a waiter that died inside the wait cannot hold up the others for long.
    auto slice = std::chrono::milliseconds(100);
    // A limit of 250 ms is waited in slices of about 100, 100 and 50 ms. Rounding up turns a rest
    // of 0.4 ms into 1 ms; rounding down would give 0 and make the loop spin.
    if (ms != INFINITE)
      slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    const timespec until = MonotonicAfter(slice);
    const int r = pthread_cond_timedwait(&b->cond, &b->mutex, &until);
    if (r == EOWNERDEAD) pthread_mutex_consistent(&b->mutex);
  }
  // An auto-reset event is consumed while the mutex is still held, so one signal lets exactly one
  // waiter through.
  if (!b->manualReset) b->signaled = 0;
  pthread_mutex_unlock(&b->mutex);
  return WAIT_OBJECT_0;
}

DWORD MapEventBlock(EventObject& e, int fd, bool first, bool manualReset, bool initialState) {
  if (first && ftruncate(fd, sizeof(EventBlock)) != 0) return ErrorFromErrno(errno);
  struct stat st {};
  // Touching mapped pages beyond the end of a shorter object would raise SIGBUS, so the size is
  // checked before mapping.
  if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(EventBlock)))
    return ERROR_INVALID_HANDLE;
  void* p = mmap(nullptr, sizeof(EventBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return ErrorFromErrno(errno);
  e.block = static_cast<EventBlock*>(p);
  // Only the first holder's reset mode and initial state count; a later one takes the block as it
  // is, provided the magic matches.
  if (first)
    InitEventBlock(e.block, manualReset, initialState);
  else if (e.block->magic != kEventMagic)
    return ERROR_INVALID_HANDLE;
  return 0;
}

HANDLE MakeEvent(bool manualReset, bool initialState, const char* name, bool create) {
  auto e = std::make_shared<EventObject>();
  EventObject* raw = e.get();
  // The plain pointers are enough because OpenObject runs the callback before it returns, while it
  // still holds the object.
  InitFn init = [raw, name, manualReset, initialState](bool first) -> DWORD {
    DWORD error = 0;
    int fd;
    if (IsNamed(name)) {
      fd = OpenShm(raw->names.shmName, first, false, error);
      if (fd < 0) return error;
    } else {
      fd = memfd_create("corvell-event", MFD_CLOEXEC);
      if (fd < 0) return ErrorFromErrno(errno);
    }
    raw->dataFd = fd;
    error = MapEventBlock(*raw, fd, first, manualReset, initialState);
    if (error != 0) {
      // Resetting both fields keeps the destructors from unmapping or closing a second time.
      if (raw->block) munmap(raw->block, sizeof(EventBlock));
      raw->block = nullptr;
      close(fd);
      raw->dataFd = -1;
    }
    return error;
  };
  return OpenObject(std::move(e), name, create, init);
}

HANDLE MakeMapping(DWORD protect, std::uint64_t size, const char* name, bool create) {
  auto m = std::make_shared<MappingObject>();
  MappingObject* raw = m.get();
  raw->readOnly = (protect & 0xFF) == PAGE_READONLY;
  InitFn init = [raw, name, size](bool first) -> DWORD {
    DWORD error = 0;
    int fd;
    if (IsNamed(name)) {
      // The first holder needs write access even for a read-only mapping, because ftruncate has to
      // set the size.
      fd = OpenShm(raw->names.shmName, first, raw->readOnly && !first, error);
      if (fd < 0) return error;
    } else {
      fd = memfd_create("corvell-mapping", MFD_CLOEXEC);
      if (fd < 0) return ErrorFromErrno(errno);
    }
    if (first && ftruncate(fd, static_cast<off_t>(size)) != 0) {
      error = ErrorFromErrno(errno);
      close(fd);
      return error;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
      close(fd);
      return ERROR_INVALID_HANDLE;
    }
    raw->dataFd = fd;
    // Read back from the memory, so opening an existing name yields the size its creator chose,
    // whatever this caller asked for.
    raw->size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  };
  return OpenObject(std::move(m), name, create, init);
}

}  // namespace

// ---- mutexes ----

HANDLE CreateMutex(const SECURITY_ATTRIBUTES*, bool initialOwner, const char* name) {
  auto m = std::make_shared<MutexObject>();
  MutexObject* raw = m.get();
  HANDLE h = OpenObject(std::move(m), name, true, [](bool) -> DWORD { return 0; });
  if (!h) return nullptr;
  // Kept because Acquire may overwrite the last error, which tells the caller whether the mutex is
  // new. On an existing mutex initialOwner has no effect.
  const DWORD created = GetLastError();
  if (initialOwner && created == ERROR_SUCCESS) Acquire(raw->own, raw->lockFd, kOwnerByte, 0, true);
  SetLastError(created);
  return h;
}

HANDLE OpenMutex(DWORD, bool, const char* name) {
  auto m = std::make_shared<MutexObject>();
  HANDLE h = OpenObject(std::move(m), name, false, [](bool) -> DWORD { return 0; });
  // OpenObject reports ERROR_ALREADY_EXISTS for each object it opens, which would be misleading
  // after a plain open.
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

bool ReleaseMutex(HANDLE mutex) {
  auto m = LookupAs<MutexObject>(mutex, Kind::Mutex);
  if (!m) return false;
  return Release(m->own, m->lockFd, kOwnerByte, true);
}

// ---- events ----

HANDLE CreateEvent(const SECURITY_ATTRIBUTES*, bool manualReset, bool initialState, const char* name) {
  return MakeEvent(manualReset, initialState, name, true);
}

HANDLE OpenEvent(DWORD, bool, const char* name) {
  // The two false values are not used, because a caller that may not create is never the first
  // holder.
  HANDLE h = MakeEvent(false, false, name, false);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

bool SetEvent(HANDLE event) {
  auto e = LookupAs<EventObject>(event, Kind::Event);
  if (!e) return false;
  if (!LockBlock(e->block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  e->block->signaled = 1;
  // Wakes all waiters. With manual reset they all pass; with auto-reset the first to get the mutex
  // clears the flag and the others wait again. Setting an event that is already signaled adds
  // nothing.
  pthread_cond_broadcast(&e->block->cond);
  pthread_mutex_unlock(&e->block->mutex);
  return true;
}

bool ResetEvent(HANDLE event) {
  auto e = LookupAs<EventObject>(event, Kind::Event);
  if (!e) return false;
  if (!LockBlock(e->block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  e->block->signaled = 0;
  pthread_mutex_unlock(&e->block->mutex);
  return true;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  std::shared_ptr<Object> o = Lookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  switch (o->kind) {
    case Kind::Mutex: {
      auto* m = static_cast<MutexObject*>(o.get());
      return Acquire(m->own, m->lockFd, kOwnerByte, milliseconds, true);
    }
    case Kind::Event:
      return WaitEvent(static_cast<EventObject*>(o.get())->block, milliseconds);
    case Kind::Mapping:
      break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

// ---- mappings ----

HANDLE CreateFileMapping(HANDLE file, const SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, const char* name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Joins the two halves: high 1 and low 0 give 4,294,967,296 bytes. The upper limit below exists
  // because off_t is signed.
  const std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0 || size > static_cast<std::uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return MakeMapping(protect, size, name, true);
}

HANDLE OpenFileMapping(DWORD desiredAccess, bool, const char* name) {
  const bool wantsWrite = (desiredAccess & FILE_MAP_WRITE) != 0;
  // The page protection only decides the object's readOnly here; the size 0 is ignored, as the
  // memory must already exist.
  HANDLE h = MakeMapping(wantsWrite ? PAGE_READWRITE : PAGE_READONLY, 0, name, false);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                    std::size_t numberOfBytesToMap) {
  auto m = LookupAs<MappingObject>(mapping, Kind::Mapping);
  if (!m) return nullptr;
  const std::uint64_t offset = (static_cast<std::uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  const long pageSize = sysconf(_SC_PAGESIZE);
  struct stat st {};
  if (fstat(m->dataFd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (pageSize <= 0 || offset % static_cast<std::uint64_t>(pageSize) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Testing the offset first keeps size - offset from wrapping below zero. For a size of 10,000
  // and an offset of 8192, 1808 bytes remain, so a request for 2000 is refused.
  if (offset >= size || (numberOfBytesToMap != 0 && numberOfBytesToMap > size - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const size_t length = numberOfBytesToMap ? numberOfBytesToMap : static_cast<size_t>(size - offset);
  int prot = PROT_READ;
  int flags = MAP_SHARED;
  if (desiredAccess == FILE_MAP_ALL_ACCESS || (desiredAccess & FILE_MAP_WRITE)) {
    prot |= PROT_WRITE;
  } else if (desiredAccess & FILE_MAP_COPY) {
    prot |= PROT_WRITE;
    // Copy access writes to private pages: changes stay in this view, and it works even when the
    // memory was opened read-only.
    flags = MAP_PRIVATE;
  } else if (!(desiredAccess & FILE_MAP_READ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((prot & PROT_WRITE) && flags == MAP_SHARED && m->readOnly) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  void* p = mmap(nullptr, length, prot, flags, m->dataFd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  std::lock_guard lock(g_tableMutex);
  g_views[reinterpret_cast<std::uintptr_t>(p)] = View{length, m};
  SetLastError(ERROR_SUCCESS);
  return p;
}

bool UnmapViewOfFile(const void* baseAddress) {
  std::shared_ptr<Object> keep;  // released after the table lock
  {
    std::lock_guard lock(g_tableMutex);
    auto it = g_views.find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == g_views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // Unmapped and erased under one lock. The kernel may give the address to a new view at once,
    // but that view can be entered only after the old entry is gone.
    munmap(const_cast<void*>(baseAddress), it->second.length);
    keep = std::move(it->second.object);
    g_views.erase(it);
  }
  return true;
}

// 0 means failure, since a mapping of size 0 cannot be opened.
std::uint64_t GetMappingSize(HANDLE mapping) {
  auto m = LookupAs<MappingObject>(mapping, Kind::Mapping);
  return m ? m->size : 0;
}

bool CloseHandle(HANDLE object) {
  std::shared_ptr<Object> keep;
  {
    std::lock_guard lock(g_tableMutex);
    auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == g_handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Moved out so that the destructor, if this was the last reference, runs after the table lock
    // is released.
    keep = std::move(it->second);
    g_handles.erase(it);
  }
  return true;  // the object goes when its last handle or view does
}

bool LockObject(HANDLE object) {
  std::shared_ptr<Object> o = Lookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // Uses a byte and an owner record of its own, so locking a mutex object this way does not take
  // the mutex. With INFINITE there is no time-out, which leaves WAIT_FAILED as the only failure.
  if (Acquire(o->objectLock, o->lockFd, kObjectLockByte, INFINITE, false) == WAIT_FAILED) return false;
  return true;
}

bool UnlockObject(HANDLE object) {
  std::shared_ptr<Object> o = Lookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return Release(o->objectLock, o->lockFd, kObjectLockByte, false);
}

void RemoveStaleObjects() {
  const std::string dir = RuntimeDir();
  if (dir.empty()) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const std::string self = std::to_string(getpid());
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const std::string path = dir + name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) {
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      // Nothing here waits: a busy guard means someone is joining or leaving, and a refused flock
      // means a holder is alive. Either way the file is left alone, and closing fd drops whatever
      // was taken.
      if (RangeLock(fd, kGuardByte, F_WRLCK, false) && SameFile(fd, path) &&
          flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const std::string shm = ShmNameForLockFile(dir, name);
        if (!shm.empty()) shm_unlink(shm.c_str());
        unlink(path.c_str());
      }
      close(fd);
    } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) {
      const std::string pid = name.substr(0, name.size() - 5);
      // Nine digits are the limit because 999,999,999 still fits a 32-bit pid_t, while ten digits
      // might not.
      if (pid.empty() || pid == self || pid.find_first_not_of("0123456789") != std::string::npos ||
          pid.size() > 9)
        continue;
      // Signal 0 only tests for existence. ESRCH alone proves that the process is gone; EPERM
      // would mean it runs under another user.
      if (kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) unlink(path.c_str());
    }
  }
  closedir(d);
}

}  // namespace win
