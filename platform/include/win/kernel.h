#pragma once
// Kernel objects under the names the system gives them: mutexes, events and memory
// mappings, shared by the processes of one user and invisible to other users.
//
// A named object lives while a process holds a handle to it (or a view of a mapping): each
// holder keeps a shared flock on "<RuntimeDir()>/<ObjectFileName(name)>.lock". The opener
// that finds no other holder is the first: it creates the object afresh (a mapping
// zero-filled, an event in its initial state) and GetLastError() is ERROR_SUCCESS; later
// openers get the existing object and ERROR_ALREADY_EXISTS. The last holder to close removes
// the lock file and the memory. Objects left by a process that died are recreated by the
// next opener and removed by RemoveStaleObjects(). Names of mutexes, events and mappings
// share one namespace: opening a name as another kind fails with ERROR_INVALID_HANDLE.
// A null or empty name gives an object private to the process.
//
// Handles are small numbers that are never reused; calls with an unknown handle fail with
// ERROR_INVALID_HANDLE. All functions are thread-safe and set the last error.
#include <cstddef>
#include <cstdint>

#include "win/errors.h"

namespace win {

using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Page protection of CreateFileMapping.
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_WRITECOPY = 0x08;
// Access of MapViewOfFile and OpenFileMapping.
inline constexpr DWORD FILE_MAP_COPY = 0x01;
inline constexpr DWORD FILE_MAP_WRITE = 0x02;
inline constexpr DWORD FILE_MAP_READ = 0x04;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;
// Access of OpenEvent and OpenMutex (accepted; a handle of the user has every right).
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;

// Accepted for the calls' shape: objects are always private to the user and handles are
// never inherited by child processes.
struct SECURITY_ATTRIBUTES {
  DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
  void* lpSecurityDescriptor = nullptr;
  bool bInheritHandle = false;
};

// ---- Mutexes ----
// A mutex is owned by a thread, recursively (each wait that succeeds needs one
// ReleaseMutex). With initialOwner the calling thread owns a mutex it created; an existing
// mutex is not taken. Ownership ends with ReleaseMutex, with CloseHandle of the owning
// handle, or with the death of the process; the next wait after a death answers
// WAIT_ABANDONED (and owns the mutex). Two handles of one process to one mutex are two
// claimants: a thread that owns it through one handle waits on the other.
HANDLE CreateMutex(const SECURITY_ATTRIBUTES* attributes, bool initialOwner, const char* name);
HANDLE OpenMutex(DWORD access, bool inheritHandle, const char* name);  // ERROR_FILE_NOT_FOUND
bool ReleaseMutex(HANDLE mutex);  // ERROR_NOT_OWNER when the calling thread does not own it

// ---- Events ----
// A flag in a small shared block guarded by a process-shared robust mutex, with a
// condition variable. An automatic-reset event lets one wait through per SetEvent.
HANDLE CreateEvent(const SECURITY_ATTRIBUTES* attributes, bool manualReset, bool initialState,
                   const char* name);
HANDLE OpenEvent(DWORD access, bool inheritHandle, const char* name);  // ERROR_FILE_NOT_FOUND
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

// Mutexes and events: WAIT_OBJECT_0, WAIT_ABANDONED (mutexes), WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// ---- Memory mappings ----
// Memory backed by shm_open (mode 0600), of the size given by the creator (high and low
// 32-bit halves; 0 is refused). Only file == INVALID_HANDLE_VALUE (memory, not a file) is
// supported. PAGE_READONLY handles map read-only views.
HANDLE CreateFileMapping(HANDLE file, const SECURITY_ATTRIBUTES* attributes, DWORD protect,
                         DWORD maximumSizeHigh, DWORD maximumSizeLow, const char* name);
HANDLE OpenFileMapping(DWORD desiredAccess, bool inheritHandle, const char* name);
// A view of `bytes` bytes (0 = to the end) from the offset (a multiple of the page size).
// FILE_MAP_WRITE or FILE_MAP_ALL_ACCESS give a shared read-write view, FILE_MAP_READ a
// read-only one, FILE_MAP_COPY a private copy-on-write one. A view that would pass the end
// of the mapping fails with ERROR_ACCESS_DENIED. The view keeps the object alive until
// UnmapViewOfFile, also after CloseHandle of the mapping.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                    DWORD fileOffsetLow, std::size_t numberOfBytesToMap);
bool UnmapViewOfFile(const void* baseAddress);
// The size of the mapping behind a handle (0 for an invalid handle).
std::uint64_t GetMappingSize(HANDLE mapping);

bool CloseHandle(HANDLE object);

// ---- Beyond the platform's calls ----
// An exclusive lock bound to the object, between threads and between processes; a lock held
// by a process that dies is released. Lock waits without limit. Unlock from the thread that
// locked.
bool LockObject(HANDLE object);
bool UnlockObject(HANDLE object);

// Removes the lock files and memory of named objects no process holds any more, and the
// sockets of processes that have ended, from the user's runtime folder. Runs once by itself
// when a process first opens a named object.
void RemoveStaleObjects();

}  // namespace win
