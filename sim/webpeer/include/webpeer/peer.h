#pragma once
// A loopback web server for tests: routes that answer a chosen status, headers, body,
// after a delay, or that stall or close the connection, and file routes for downloads
// (GET and HEAD with Last-Modified, Content-Length and byte ranges), over http or https
// (with a self-signed certificate made at start; its PEM file serves as the client's CA
// file).
// It listens on 127.0.0.1 only, on an ephemeral port unless one is given, and counts the
// requests of every path. Every answer carries a "Date" header of the current time unless
// the route sets its own (an empty value sends none).
#include <functional>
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

// A file for downloads. GET and HEAD answer 200 with Last-Modified, Content-Length and
// "Accept-Ranges: bytes"; a GET with one range "bytes=a-b" or "bytes=a-" answers 206 with
// Content-Range (b clamped to the end), 416 with "bytes */size" when a lies at or beyond
// the end.
struct TFileRoute {
  std::string body;
  long long lastModified = 0;      // seconds since 1970 (UTC)
  bool refuseHead = false;         // HEAD answers 405
  bool ignoreRanges = false;       // a ranged GET answers 200 with the whole body
  bool headWithoutLength = false;  // HEAD sends no Content-Length
  int failStatus = 0;              // when set, every request answers this status (404 "Not Found", 416, ...)
  std::string redirectTo;          // when set, every request answers 302 with this Location
  // A whole-file GET: announce the full length but send only this many bytes, then drop
  // the connection (0: send everything).
  std::size_t dropAfterBytes = 0;
  bool getWithoutLength = false;   // a whole-file GET is sent chunked, without Content-Length
};

// One request as the peer saw it.
struct TRequestRecord {
  std::string method;
  std::string range;  // the Range header, "" without one
  std::string body;  // "" for a multipart form, whose parts the server reads
  std::vector<std::pair<std::string, std::string>> parts;  // a multipart form's name and content, in order
};
// A request as a handler sees it.
struct TWebRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query text after "?" ("" when none)
  std::multimap<std::string, std::string> params;  // the query's parameters, decoded
  std::map<std::string, std::string> headers;      // names lower-cased
};
// Chooses the route of one request (called on the peer's worker thread, no lock held).
using TRouteHandler = std::function<TRoute(const TWebRequest&)>;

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
  // A path's route; paths without one answer 404. A file route takes the place of a route
  // of the same path (and the other way round).
  void SetRoute(const std::string& path, TRoute route);
  void SetFileRoute(const std::string& path, TFileRoute route);
  // The requests of a path in the order received.
  std::vector<TRequestRecord> Requests(const std::string& path) const;
  // A path whose route a handler chooses per request (it takes the place of a route or
  // file route of the same path).
  void SetHandler(const std::string& path, TRouteHandler handler);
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
