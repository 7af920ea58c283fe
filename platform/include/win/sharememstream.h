#pragma once
// TShareMemStream: a stream over a named memory block that several processes open under one
// name (the portal keeps the state its running instances share in one). The block holds a
// text ended by a zero byte; there is no length field, so the text is what lies before the
// first zero byte, and a block without a zero byte reads as an empty text. A write from the
// start first clears the whole block, so it replaces the previous text entirely.
//
// Kernel objects for a block name N: the mapping N and the event N + "_ZEVOSHAREMEM_EVENT"
// (automatic reset, initially signalled), kept open alongside.
//
// When the block or its view cannot be created, no memory is mapped and the capacity is 0:
// reads give nothing and every write of one byte or more raises the range error.
#include <cstdint>
#include <string>
#include <string_view>

#include "win/kernel.h"
#include "win/stream.h"

namespace win {

inline constexpr const char* kShareMemEventSuffix = "_ZEVOSHAREMEM_EVENT";
// The text of the range error (an EAccessViolation).
inline constexpr const char* kShareMemRangeError = "write over common memory range";

class TShareMemStream : public TStream {
 public:
  // capacity in its low and high 32-bit halves; access holds the file-map access bits
  // (copy 1, write 2, read 4; bit 8 is ignored).
  TShareMemStream(std::string_view name, std::uint32_t capacityLow, std::uint32_t capacityHigh,
                  DWORD access);
  ~TShareMemStream() override;
  TShareMemStream(const TShareMemStream&) = delete;
  TShareMemStream& operator=(const TShareMemStream&) = delete;

  // Index of the first occurrence of the byte from start to the end of the block; -1 when
  // there is none or start lies outside the block.
  std::int64_t IndexOfByte(std::uint8_t byte, std::int64_t start) const;
  // count bytes from the position; see the definition for the exact rule.
  bool ReadString(std::string& text, std::int64_t count);
  // The whole text from the start.
  bool ReadText(std::string& text);

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Raises EAccessViolation(kShareMemRangeError) when position + count passes the capacity,
  // before anything changes. A write at position 0 clears the block first.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t WriteBuf(const char* chars, std::int64_t count) { return Write(chars, count); }
  // Writes the text's bytes (no zero byte). Raises the range error, changing nothing, unless
  // a zero byte still fits after the text (position + length < capacity), so a text that
  // was written can always be read back.
  std::int64_t WriteText(std::string_view text);
  // From the end: the end is the end of the text (the size is first set to the index of the
  // first zero byte; a block without one has an empty text).
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Changes the logical size only; a position at or past the new size becomes size - 1.
  void SetSize(std::int64_t newSize) override;
  void SetPointer(void* memory, std::int64_t capacity);

  // An exclusive lock on the block between threads and processes (released when a holder
  // dies), to serialise read-change-write sequences.
  void Lock();
  void Unlock();

  void* Memory() const { return memory_; }
  std::int64_t LogicalSize() const { return size_; }
  std::int64_t Capacity() const { return capacity_; }
  std::int64_t CurrentPosition() const { return position_; }
  // True when another holder had created the block before this stream opened it.
  bool Existed() const { return existed_; }
  HANDLE MappingHandle() const { return mapping_; }
  HANDLE EventHandle() const { return event_; }

 private:
  void* memory_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t position_ = 0;
  HANDLE mapping_ = nullptr;
  HANDLE event_ = nullptr;
  bool existed_ = false;
};

}  // namespace win
