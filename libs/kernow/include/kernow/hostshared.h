#pragma once
// What the portal shares with the libraries it hosts in its process: two small named
// memory blocks whose names carry the portal's process id, the accessor of the table of
// shared records, the records in slots 0 and 2, and the table of fast routines. The host
// side is the portal's host initializer; this header is what every hosted library carries.
//
// Routines are plain extern "C" functions; records are plain structures. Texts are UTF-8,
// zero-terminated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "win/kernel.h"
#include "win/process.h"

namespace kernow {

// "_TavrinApplicationShared." / "_TavrinFastCodeShared." followed by the process id as
// eight upper-case hexadecimal digits (pid 6699 -> "_TavrinApplicationShared.00001A2B").
inline std::string SharedBlockName(const char* prefix, std::uint32_t pid) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(pid));
  return std::string(prefix) + digits;
}
inline constexpr const char* kAppSharedPrefix = "_TavrinApplicationShared.";
inline constexpr const char* kFastCodeSharedPrefix = "_TavrinFastCodeShared.";
inline std::string AppSharedBlockName(std::uint32_t pid) { return SharedBlockName(kAppSharedPrefix, pid); }
inline std::string FastCodeSharedBlockName(std::uint32_t pid) {
  return SharedBlockName(kFastCodeSharedPrefix, pid);
}
// Each block holds one address of the portal's process.
inline constexpr std::size_t kSharedBlockSize = sizeof(void*);

extern "C" {
// The record in the slot, or nullptr for an index < 0 or past the number of slots.
typedef void* (*TGetModuleShared)(std::int32_t index);
// Stores the record; indices outside 0..1023 are ignored; the list grows as needed.
typedef void (*TSetModuleShared)(std::int32_t index, void* record);
typedef void (*TFinalizeRoutine)();
}

// The accessor record the application-shared block points at.
struct TModuleSharedAccessor {
  TGetModuleShared GetModuleShared = nullptr;
  TSetModuleShared SetModuleShared = nullptr;
};
inline constexpr std::int32_t kMaxModuleSharedSlots = 1024;
inline constexpr std::int32_t kInitialModuleSharedSlots = 10;

// Slot 0: the process allocator, so that memory can cross library boundaries.
extern "C" {
typedef void* (*TGetMem)(std::size_t size);
typedef void (*TFreeMem)(void* p);
typedef void* (*TReallocMem)(void* p, std::size_t size);
typedef void* (*TAllocMem)(std::size_t size);  // zero-filled
}
struct TMemoryManager {
  TGetMem GetMem = nullptr;
  TFreeMem FreeMem = nullptr;
  TReallocMem ReallocMem = nullptr;
  TAllocMem AllocMem = nullptr;
};
struct TMemoryManagerShared {
  const TMemoryManager* manager = nullptr;
  std::int32_t reserved = 0;
};
inline constexpr std::int32_t kMemoryManagerSlot = 0;

// Slot 2: the core record. The core library stores its application object (a plain
// address of its IApplication, not a counted reference) and its finalize routine while it
// loads; the portal calls the routine before it frees the library.
struct TModuleShared {
  void* data = nullptr;
  std::int32_t dataInt = 0;
  std::uint64_t mainThreadId = 0;
  const char* applicationPath = nullptr;  // the resolved application folder
  void* application = nullptr;
  std::int32_t reserved = 0;
  TFinalizeRoutine finalize = nullptr;
};
inline constexpr std::int32_t kCoreSharedSlot = 2;

// The fast routines, in table order. Text routines take byte counts; positions are 1-based
// with 0 for "not found".
inline constexpr std::uint32_t kReplaceAll = 1;
inline constexpr std::uint32_t kReplaceIgnoreCase = 2;
extern "C" {
typedef void (*TFastMove)(const void* source, void* dest, std::size_t count);  // ranges may overlap
// A new zero-terminated text allocated with the memory manager's GetMem (free it with
// FreeMem), its length in *resultLength; nullptr when memory runs out. An empty pattern
// leaves the text as it is.
typedef char* (*TFastStringReplace)(const char* text, std::size_t length, const char* pattern,
                                    std::size_t patternLength, const char* replacement,
                                    std::size_t replacementLength, std::uint32_t flags,
                                    std::size_t* resultLength);
typedef int (*TFastCompareMem)(const void* a, const void* b, std::size_t count);  // 1 equal, else 0
typedef int (*TFastCompareStr)(const char* a, std::size_t aLength, const char* b, std::size_t bLength);
typedef void (*TFastFillChar)(void* dest, std::size_t count, std::uint8_t value);
typedef void (*TFastCaseMap)(const char* text, std::size_t length, char* out);  // out: length bytes
typedef std::size_t (*TFastPos)(const char* sub, std::size_t subLength, const char* text, std::size_t length);
typedef std::size_t (*TFastPosEx)(const char* sub, std::size_t subLength, const char* text,
                                  std::size_t length, std::size_t offset);
typedef int (*TFastStrComp)(const char* a, const char* b);
typedef char* (*TFastStrCopy)(char* dest, const char* source);
typedef std::size_t (*TFastStrLen)(const char* text);
// Leading blanks, an optional sign, decimal digits or "$"/"0x" and hexadecimal digits (up
// to 32 bits), nothing after them; 1 and *value, or 0 for any other text.
typedef int (*TFastStrToInt)(const char* text, std::size_t length, std::int32_t* value);
}
struct TFastCodeTable {
  TFastMove Move = nullptr;
  TFastStringReplace StringReplace = nullptr;
  TFastCompareMem CompareMem = nullptr;
  TFastCompareStr CompareStr = nullptr;   // case-sensitive, bytes unsigned, then lengths
  TFastCompareStr CompareText = nullptr;  // ASCII case ignored
  TFastFillChar FillChar = nullptr;
  TFastCaseMap LowerCase = nullptr;  // ASCII letters
  TFastCaseMap UpperCase = nullptr;
  TFastPos Pos = nullptr;
  TFastPosEx PosEx = nullptr;  // from the 1-based offset
  TFastStrComp StrComp = nullptr;
  TFastStrCopy StrCopy = nullptr;
  TFastStrComp StrIComp = nullptr;
  TFastStrLen StrLen = nullptr;
  TFastStrToInt StrToInt = nullptr;
};
static_assert(sizeof(TFastCodeTable) == 15 * sizeof(void*));

// Reads the address a block of this process holds (read-only, without creating the
// block); nullptr when the block does not exist.
inline void* ReadSharedBlock(const std::string& name) {
  win::HANDLE h = win::OpenFileMapping(win::FILE_MAP_READ, false, name.c_str());
  if (!h) return nullptr;
  void* address = nullptr;
  if (const void* view = win::MapViewOfFile(h, win::FILE_MAP_READ, 0, 0, kSharedBlockSize)) {
    address = *static_cast<void* const*>(view);
    win::UnmapViewOfFile(view);
  }
  win::CloseHandle(h);
  return address;
}

// The accessor the portal published for this process, or nullptr outside a portal.
inline const TModuleSharedAccessor* FindModuleSharedAccessor() {
  return static_cast<const TModuleSharedAccessor*>(
      ReadSharedBlock(AppSharedBlockName(win::GetCurrentProcessId())));
}
// The portal's fast routines, or nullptr outside a portal.
inline const TFastCodeTable* FindFastCodeTable() {
  return static_cast<const TFastCodeTable*>(
      ReadSharedBlock(FastCodeSharedBlockName(win::GetCurrentProcessId())));
}

}  // namespace kernow
