#pragma once
// A loopback web server for tests: routes that answer a chosen status, headers, body,
// after a delay, or that stall or close the connection, over http or https (with a
// self-signed certificate made at start; its PEM file serves as the client's CA file).
// It listens on 127.0.0.1 only, on an ephemeral port unless one is given, and counts the
// requests of every path. Every answer carries a "Date" header of the current time unless
// the route sets its own (an empty value sends none).
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim::webpeer {

enum class TRouteBehaviour {
  Answer,  // status, headers and body (after delayMs)
  Stall,   // read the request, answer nothing until the peer stops or Release is called
  Close,   // send the status line and headers, then drop the connection before the body
           // (a HEAD request, which wants no body, therefore completes)
};

struct TRoute {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "text/plain";
  int delayMs = 0;
  TRouteBehaviour behaviour = TRouteBehaviour::Answer;
};

struct TWebPeerConfig {
  bool https = false;
  int port = 0;  // 0 takes an ephemeral one
};

class TWebPeer {
 public:
  explicit TWebPeer(TWebPeerConfig config = {});
  ~TWebPeer();
  TWebPeer(const TWebPeer&) = delete;
  TWebPeer& operator=(const TWebPeer&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string BaseUrl() const;
  // The certificate's PEM file (https), "" for http. It lies in a folder of its own that
  // the peer removes when it is destroyed.
  std::string CaFile() const;
  // A path's route; paths without one answer 404.
  void SetRoute(const std::string& path, TRoute route);
  // Requests received per path (all methods), including unrouted ones.
  int RequestCount(const std::string& path) const;
  // The headers of the last request to a path (names lower-cased).
  std::map<std::string, std::string> LastRequestHeaders(const std::string& path) const;
  // Lets stalled requests go on (they answer their route's status then); from then on
  // stalling routes answer at once.
  void Release();
  void Stop();

  // An HTTP date ("Tue, 15 Dec 2026 08:49:28 GMT") for seconds since 1970 (UTC).
  static std::string HttpDate(long long unixSeconds);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace sim::webpeer
