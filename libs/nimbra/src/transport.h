#pragma once
// The library's HTTP transfers over libcurl: certificates and host names verified, no
// proxy, HTTP/1.1. A service call is limited as a whole; a file transfer only by the time
// no byte moves in either direction, so a large file is not cut off while it flows.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {

struct THttpCall {
  std::string method = "GET";  // "GET", "POST" or "PUT"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;                // sent by POST and PUT
  long connectTimeoutMs = 5000;
  long totalTimeoutMs = 0;         // 0: none
  long idleTimeoutMs = 0;          // no byte up or down for this long ends the call; 0: none
  // Each piece of the answer's body with the answer's status; false aborts. Without it
  // the body is collected in THttpAnswer::body.
  std::function<bool(long status, const char* data, std::size_t size)> onChunk;
};

struct THttpAnswer {
  bool completed = false;  // the transfer ran to its end
  long status = 0;
  std::string body;
};

THttpAnswer Perform(const THttpCall& call);

}  // namespace nimbra
