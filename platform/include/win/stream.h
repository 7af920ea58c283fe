#pragma once
// The abstract stream of the platform: descendants give Read, Write, Seek and SetSize; the
// size and position properties are built on Seek, as the platform builds them.
#include <cstdint>

namespace win {

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(std::int64_t newSize) = 0;

  // Seek(0, soCurrent).
  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  // Seek(position, soBeginning).
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  // The position after Seek(0, soEnd), the position restored afterwards.
  virtual std::int64_t Size();
};

}  // namespace win
