/*
 * A stream over a named block of shared memory that holds one zero-terminated text. The text's
 * length isn't stored in the block: size_ is a local copy, found again by searching for the first
 * zero byte when the block is opened, by ReadText() and on a seek from the end. Reads and writes
 * move position_ within capacity_ and take no lock themselves, so callers sharing the block put
 * Lock() and Unlock() around a whole operation.
 */
#include "win/sharememstream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "win/errors.h"

namespace win {

TShareMemStream::TShareMemStream(std::string_view name, std::uint32_t capacityLow,
                                 std::uint32_t capacityHigh, DWORD access) {
  position_ = 0;
  size_ = 0;
  memory_ = nullptr;
  const std::string blockName(name);
  const std::string eventName = blockName + kShareMemEventSuffix;
  event_ = CreateEvent(nullptr, false, true, eventName.c_str());

  // The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes. The cast to 64
  // bits must come before the shift.
  const std::int64_t capacity =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(capacityHigh) << 32) | capacityLow);
  capacity_ = capacity;

  const DWORD bits = access & ~DWORD{8};
  DWORD protect = PAGE_READWRITE;
  // The order decides when several bits are set: write access wins over read, and read over copy.
  // With none set, the block is opened for reading and writing.
  if (bits & FILE_MAP_WRITE)
    protect = PAGE_READWRITE;
  else if (bits & FILE_MAP_READ)
    protect = PAGE_READONLY;
  else if (bits & FILE_MAP_COPY)
    protect = PAGE_WRITECOPY;

  mapping_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, protect, capacityHigh, capacityLow,
                               blockName.c_str());
  void* view = nullptr;
  if (mapping_) {
    // Must be read before the view is mapped, since a later call may replace the last error.
    existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
    view = MapViewOfFile(mapping_, bits == 0 ? FILE_MAP_WRITE : bits, 0, 0,
                         static_cast<std::size_t>(capacity));
  }
  if (!view) {
    SetPointer(nullptr, 0);  // no memory: nothing is read or written
    return;
  }
  SetPointer(view, capacity);
  // An existing block keeps its content, and size_ becomes -1 if it holds no zero byte. A new one
  // is cleared, which makes its text empty.
  if (existed_)
    size_ = IndexOfByte(0, 0);
  else
    std::memset(memory_, 0, static_cast<std::size_t>(capacity_));
}

TShareMemStream::~TShareMemStream() {
  // The view goes first, then the handles that back it.
  if (memory_) {
    UnmapViewOfFile(memory_);
    SetPointer(nullptr, 0);
    position_ = 0;
  }
  if (mapping_) CloseHandle(mapping_);
  if (event_) CloseHandle(event_);
}

void TShareMemStream::SetPointer(void* memory, std::int64_t capacity) {
  memory_ = memory;
  capacity_ = capacity;
}

std::int64_t TShareMemStream::IndexOfByte(std::uint8_t byte, std::int64_t start) const {
  if (!memory_ || start < 0 || start >= capacity_) return -1;
  const auto* p = static_cast<const std::uint8_t*>(memory_);
  const void* hit = std::memchr(p + start, byte, static_cast<std::size_t>(capacity_ - start));
  return hit ? static_cast<const std::uint8_t*>(hit) - p : -1;
}

bool TShareMemStream::ReadString(std::string& text, std::int64_t count) {
  text.clear();
  // The range check uses the capacity and not size_. On failure the text is empty and the position
  // stays where it was.
  const bool ok = position_ + count <= capacity_;
  if (position_ < 0 || count < 0 || !ok) return ok;
  if (count > 0) text.assign(static_cast<const char*>(memory_) + position_, static_cast<std::size_t>(count));
  position_ += count;
  return true;
}

bool TShareMemStream::ReadText(std::string& text) {
  text.clear();
  // Another process may have changed the text, so its length is searched for anew.
  size_ = IndexOfByte(0, 0);
  Seek(0, TSeekOrigin::soBeginning);  // a size of -1 becomes 0 here
  return ReadString(text, size_);
}

std::int64_t TShareMemStream::Read(void* buffer, std::int64_t count) {
  if (position_ < 0 || count < 0 || position_ >= capacity_) return 0;
  // Short reads are limited by the capacity, so bytes behind the text's end can be returned as
  // well.
  const std::int64_t n = std::min(count, capacity_ - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, static_cast<const char*>(memory_) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TShareMemStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t end = position_ + count;
  // Thrown before anything changes, so a write that is too long leaves the block and the position
  // as they were.
  if (end > capacity_) throw EAccessViolation(kShareMemRangeError);
  if (end > size_) SetSize(end);
  if (position_ < 0 || count < 0) return 0;
  // A write at the start begins a new text. Clearing the block removes the tail of a longer old
  // one: "abc" over "hello" would otherwise read back as "abclo".
  if (position_ == 0 && memory_) std::memset(memory_, 0, static_cast<std::size_t>(capacity_));
  if (end <= 0) return 0;
  std::memcpy(static_cast<char*>(memory_) + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int64_t TShareMemStream::WriteText(std::string_view text) {
  const auto length = static_cast<std::int64_t>(text.size());
  // The text needs a zero byte after it to be read back as written.
  if (position_ + length >= capacity_ && length > 0) throw EAccessViolation(kShareMemRangeError);
  return WriteBuf(text.data(), length);
}

std::int64_t TShareMemStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      target = offset;
      break;
    case TSeekOrigin::soCurrent:
      target = position_ + offset;
      break;
    case TSeekOrigin::soEnd:
      size_ = IndexOfByte(0, 0);
      target = std::max<std::int64_t>(size_, 0) + offset;
      break;
  }
  // The position stays unchanged when the target lies before the start.
  if (target < 0) return -1;
  // Must come before position_ is set, because SetSize() may pull the old position back.
  if (target > size_) SetSize(target);
  position_ = target;
  return target;
}

void TShareMemStream::SetSize(std::int64_t newSize) {
  if (newSize == size_) return;
  size_ = newSize;
  // Just the local values change, not the shared bytes. Position 5 with a new size of 3 becomes 2.
  if (position_ >= newSize) position_ = newSize - 1;
}

void TShareMemStream::Lock() {
  // Without a mapping both calls do nothing, so callers needn't test whether the block could be
  // opened.
  if (mapping_) LockObject(mapping_);
}

void TShareMemStream::Unlock() {
  if (mapping_) UnlockObject(mapping_);
}

}  // namespace win
