/*
 * Queues the input in one end of a socket pair, shuts that direction and then lets the frame
 * reader drain the other end, all in one thread.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "steps.h"
#include "win/window.h"

namespace fuzz {

TFrameOutcome FrameStep(const std::uint8_t* data, std::size_t size) {
  TFrameOutcome outcome;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  int bufferSize = static_cast<int>(2 * kMaxFrameInput);
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
  setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  const std::size_t toSend = std::min(size, kMaxFrameInput);
  // Nothing reads yet, so a blocking send on a full buffer would hang; send may also take fewer
  // bytes than asked, hence the loop.
  while (outcome.sent < toSend) {
    const ssize_t n = send(pair[1], data + outcome.sent, toSend - outcome.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0) break;  // the socket is full: the rest is a frame that ends early
    outcome.sent += static_cast<std::size_t>(n);
  }
  // Ends the stream, so a reader wanting more than was sent meets end of file instead of waiting.
  shutdown(pair[1], SHUT_WR);
  const win::detail::TFrameRead read = win::detail::ReadSocketFrame(pair[0], 5000);
  outcome.complete = read.complete;
  outcome.kind = read.kind;
  outcome.textBytes = read.textBytes;
  outcome.textCapacity = read.textCapacity;
  close(pair[0]);
  close(pair[1]);
  return outcome;
}

}  // namespace fuzz
