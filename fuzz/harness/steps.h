#pragma once
// The steps of the fuzz targets that the targets' own tests drive with chosen inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// envelope: the first byte chooses the coding words the answer is undone with (bit 0 gzip,
// bit 1 AES, bit 2 read as the task table instead); the rest is the answer. The client's
// decoding, then the answer's JSON members and the exchange-file masking of the text.
struct TEnvelopeOutcome {
  bool decoded = false;
  std::string failureText;  // the client's failure text when not decoded
};
TEnvelopeOutcome EnvelopeStep(const std::uint8_t* data, std::size_t size);

// ipcframe: the bytes are sent into one end of a socket pair, whose sending end is then
// shut; the process socket's frame reader reads the other end.
struct TFrameOutcome {
  bool complete = false;
  std::uint32_t kind = 0;
  std::size_t textBytes = 0;     // bytes of text read
  std::size_t textCapacity = 0;  // bytes the reader held for the text
  std::size_t sent = 0;          // bytes that went into the socket
};
// At most kMaxFrameInput bytes of the input are sent.
inline constexpr std::size_t kMaxFrameInput = 64 * 1024;
TFrameOutcome FrameStep(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
