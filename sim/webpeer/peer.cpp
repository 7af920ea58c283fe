// The loopback web peer (see webpeer/peer.h).
#include "webpeer/peer.h"

#include <algorithm>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace sim::webpeer {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale: "Last-Modified" becomes
// "last-modified". Header names compare without case, so the header maps and the "Date" check in
// Handle go through this.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Owns both OpenSSL objects, so a throw half-way through MakeCertificate or the peer's constructor
// still frees whatever was made. Copying one would free the pointers twice.
struct TKeyAndCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~TKeyAndCert() {
    if (cert) X509_free(cert);
    if (key) EVP_PKEY_free(key);
  }
};

// The certificate stands as both issuer and subject in the context, as fits a self-signed one. The
// "hash" value is computed from the subject's public key, so X509_set_pubkey has to come before
// the call. X509_add_ext stores a copy, which is why the extension is freed here.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("web peer: cannot build a certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A self-signed certificate for 127.0.0.1 and localhost that is its own authority.
void MakeCertificate(TKeyAndCert& kc) {
  kc.key = EVP_EC_gen("P-256");
  if (!kc.key) throw std::runtime_error("web peer: cannot make a key");
  kc.cert = X509_new();
  if (!kc.cert) throw std::runtime_error("web peer: cannot make a certificate");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(kc.cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the number within 63 bits, so its signed DER form needs no extra
  // leading zero byte.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(kc.cert));
  BN_free(bn);
  // Validity starts an hour in the past, so a client whose clock runs slightly behind still
  // accepts the certificate; it ends 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(kc.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(kc.cert), 30L * 86400);
  X509_set_pubkey(kc.cert, kc.key);
  X509_NAME* name = X509_get_subject_name(kc.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("web peer test"), -1,
                             -1, 0);
  // Issuer equal to subject is what makes the certificate its own authority, so a client can load
  // this one file as its CA.
  X509_set_issuer_name(kc.cert, name);
  AddExtension(kc.cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(kc.cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  AddExtension(kc.cert, NID_subject_key_identifier, "hash");
  AddExtension(kc.cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  // The signature covers all fields and extensions, so it must be the last step. X509_sign returns
  // the signature's size, and 0 on failure.
  if (X509_sign(kc.cert, kc.key, EVP_sha256()) <= 0) throw std::runtime_error("web peer: cannot sign");
}

void WritePem(X509* cert, const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw std::runtime_error("web peer: cannot write " + file);
  const int ok = PEM_write_X509(f, cert);
  // Closed before the result is looked at, so that the throw below does not leak the handle.
  std::fclose(f);
  if (!ok) throw std::runtime_error("web peer: cannot write " + file);
}

// One range "bytes=a-b" or "bytes=a-": false for anything else.
bool ParseRange(const std::string& header, long long& first, long long& last) {
  if (header.rfind("bytes=", 0) != 0) return false;
  const std::string spec = header.substr(6);
  const size_t dash = spec.find('-');
  // A dash at position 0 is the suffix form "bytes=-5", and a comma means several ranges; both are
  // refused, and the caller then sends the whole file.
  if (dash == std::string::npos || dash == 0 || spec.find(',') != std::string::npos) return false;
  try {
    first = std::stoll(spec.substr(0, dash));
    // -1 marks an open end: "bytes=8-" gives first 8 and last -1, which HandleFile turns into the
    // last byte.
    last = dash + 1 < spec.size() ? std::stoll(spec.substr(dash + 1)) : -1;
  } catch (...) {
    // stoll throws both for text without digits and for a number that overflows; either way the
    // header counts as no range.
    return false;
  }
  return first >= 0 && (last < 0 || last >= first);
}

// Runs without the peer's lock, on a copy of the route made by Handle. The order of the checks
// decides which switch wins: redirectTo, then refuseHead for HEAD, then failStatus. Those answers
// return before Last-Modified and Accept-Ranges are set.
void HandleFile(const httplib::Request& req, httplib::Response& res, const TFileRoute& f) {
  // The route answers ranges itself: the server library must not cut the body again.
  const std::string rangeHeader = req.get_header_value("Range");
  const_cast<httplib::Request&>(req).ranges.clear();
  const bool head = req.method == "HEAD";
  if (!f.redirectTo.empty()) {
    res.status = 302;
    res.set_header("Location", f.redirectTo);
    return;
  }
  if (head && f.refuseHead) {
    res.status = 405;
    return;
  }
  if (f.failStatus != 0) {
    res.status = f.failStatus;
    if (!head) res.set_content("refused", "text/plain");
    return;
  }
  res.set_header("Last-Modified", TWebPeer::HttpDate(f.lastModified));
  res.set_header("Accept-Ranges", "bytes");
  if (head && f.headWithoutLength) {
    res.status = 200;
    // A chunked provider has no known length, so the library sends no Content-Length. It finishes
    // at once because a HEAD answer has no body.
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      sink.done();
      return true;
    });
    return;
  }
  const long long size = static_cast<long long>(f.body.size());
  long long first = 0, last = 0;
  if (!f.ignoreRanges && ParseRange(rangeHeader, first, last)) {
    if (first >= size) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    // first is below size here, so the clamped end never falls before it: "bytes=7-100" of 10
    // bytes becomes 7-9.
    if (last < 0 || last >= size) last = size - 1;
    res.status = 206;
    res.set_header("Content-Range",
                   "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    // Both ends are inclusive, hence the + 1: 2-4 is three bytes.
    res.set_content(f.body.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)),
                    "application/octet-stream");
    return;
  }
  res.status = 200;
  // Ranged requests have returned by now, so a client that resumes a dropped download with a range
  // gets its rest in full.
  if (!head && f.dropAfterBytes > 0) {
    // The provider runs after this function has returned and the route copy is gone, so it
    // captures its own bytes by value.
    const std::string part = f.body.substr(0, std::min(f.dropAfterBytes, f.body.size()));
    // The full size is announced, but only the part is written. With 10 bytes and dropAfterBytes
    // 4, the first call writes 4, and the next, at offset 4, returns false. A limit at or above
    // the size sends everything.
    res.set_content_provider(f.body.size(), "application/octet-stream",
                             [part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset >= part.size()) return false;  // drops the connection
                               sink.write(part.data() + offset, part.size() - offset);
                               return true;
                             });
    return;
  }
  if (!head && f.getWithoutLength) {
    const std::string body = f.body;
    // offset is the number of bytes sent so far. A body of 100000 bytes goes out as 65536 and then
    // 34464, and the second call also ends the stream; an empty body ends at the first call
    // without a write.
    res.set_chunked_content_provider("application/octet-stream",
                                     [body](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset < body.size())
                                         sink.write(body.data() + offset, std::min<std::size_t>(65536, body.size() - offset));
                                       if (offset + 65536 >= body.size()) sink.done();
                                       return true;
                                     });
    return;
  }
  // HEAD comes here too: the library takes Content-Length from the content and leaves the body
  // out.
  res.set_content(f.body, "application/octet-stream");
}

}  // namespace

// The mutex guards the two flags and all the maps, which worker threads and the owner's thread
// share. The members above it are set up by the constructor before the listening thread starts.
struct TWebPeer::TImpl {
  TWebPeerConfig config;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string folder;  // the certificate's folder (https)
  std::string caFile;

  mutable std::mutex mutex;
  // Signalled by Release and Stop; Handle waits on it for delays and stalls.
  std::condition_variable wake;
  bool stopping = false;
  bool released = false;
  std::map<std::string, TRoute> routes;
  std::map<std::string, TFileRoute> fileRoutes;
  std::map<std::string, std::vector<TRequestRecord>> records;
  std::map<std::string, TRouteHandler> handlers;
  std::map<std::string, int> counts;
  std::map<std::string, std::map<std::string, std::string>> lastHeaders;

  // Works in two locked steps. The first looks for a handler, which then runs unlocked and may
  // therefore call the peer's own methods. The second records the request and picks the route,
  // with a handler winning over a file route and that over a plain one. A handler thus sees counts
  // that do not yet include its own request.
  void Handle(const httplib::Request& req, httplib::Response& res) {
    TRoute route;
    bool found = false;
    TRouteHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = handlers.find(req.path);
      // Copied, so that a SetHandler during the call cannot destroy the function while it runs.
      if (it != handlers.end()) handler = it->second;
    }
    if (handler) {
      TWebRequest request;
      request.method = req.method;
      request.path = req.path;
      const std::size_t q = req.target.find('?');
      // Taken from the raw target because params is already decoded: "/a?x=1%202" gives the query
      // "x=1%202" and the parameter x as "1 2".
      if (q != std::string::npos) request.query = req.target.substr(q + 1);
      for (const auto& [k, v] : req.params) request.params.emplace(k, v);
      for (const auto& [k, v] : req.headers) request.headers[Lower(k)] = v;
      route = handler(request);
      found = true;
    }
    {
      std::unique_lock<std::mutex> lock(mutex);
      ++counts[req.path];
      auto& h = lastHeaders[req.path];
      // Without this, headers of an earlier request to the path would linger among those of the
      // last one.
      h.clear();
      for (const auto& [k, v] : req.headers) h[Lower(k)] = v;
      TRequestRecord record{req.method, req.get_header_value("Range"), req.body, {}};
      for (const auto& [name, part] : req.files) record.parts.emplace_back(name, part.content);
      records[req.path].push_back(std::move(record));
      auto file = fileRoutes.find(req.path);
      if (!handler && file != fileRoutes.end()) {
        // The copy lets the lock go before the answer is built; a SetFileRoute may then replace
        // the entry, so the iterator must not be used after the unlock.
        const TFileRoute f = file->second;
        lock.unlock();
        HandleFile(req, res, f);
        return;
      }
      auto it = routes.find(req.path);
      if (!handler && it != routes.end()) {
        route = it->second;
        found = true;
      }
      // Waiting gives up the mutex, so other requests and the setters go on meanwhile. Stop cuts
      // the delay short; Release does not.
      if (found && route.delayMs > 0)
        wake.wait_for(lock, std::chrono::milliseconds(route.delayMs), [&] { return stopping; });
      // Both flags stay set once raised, so later stalls pass straight through. The code then goes
      // on to the normal answer below.
      if (found && route.behaviour == TRouteBehaviour::Stall)
        wake.wait(lock, [&] { return stopping || released; });
    }
    if (!found) {
      route.status = 404;
      route.body = "not found";
    }
    res.status = route.status;
    bool hasDate = false;
    for (const auto& [k, v] : route.headers) {
      if (Lower(k) == "date") {
        hasDate = true;
        // An empty value still counts as the route's own date, so neither this header nor the
        // current time is sent.
        if (v.empty()) continue;
      }
      res.set_header(k, v);
    }
    if (!hasDate) res.set_header("Date", HttpDate(static_cast<long long>(std::time(nullptr))));
    if (route.behaviour == TRouteBehaviour::Close) {
      // The extra 16 keeps the announced length above zero even for an empty body, so the library
      // does ask the provider for bytes; its false then drops the connection.
      const std::size_t length = route.body.size() + 16;
      res.set_content_provider(length, route.contentType,
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content(route.body, route.contentType);
  }
};

// Binds before the thread starts, so Port is final when the constructor returns. Failures to make
// the certificate, its folder or the listening socket throw.
TWebPeer::TWebPeer(TWebPeerConfig config) : impl_(std::make_unique<TImpl>()) {
  impl_->config = config;
  if (config.https) {
    TKeyAndCert kc;
    MakeCertificate(kc);
    std::string pattern = (std::filesystem::temp_directory_path() / "webpeer-XXXXXX").string();
    // mkdtemp writes the name it chose back into the string. A new folder per peer keeps peers
    // running side by side from overwriting each other's ca.pem.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("web peer: cannot make a folder");
    impl_->folder = pattern;
    impl_->caFile = impl_->folder + "/ca.pem";
    WritePem(kc.cert, impl_->caFile);
    // The server's TLS context takes its own references, so kc may free its pair at the end of
    // this block. The private key is not written to disk.
    impl_->server = std::make_unique<httplib::SSLServer>(kc.cert, kc.key);
    if (!impl_->server->is_valid()) throw std::runtime_error("web peer: the TLS server cannot start");
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); };
  // The pattern matches every path, leaving the choice of route to Handle. The library also sends
  // HEAD requests to the Get handlers.
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  impl_->server->Put(".*", handler);
  impl_->server->Delete(".*", handler);
  impl_->server->Options(".*", handler);
  if (config.port > 0) {
    if (!impl_->server->bind_to_port("127.0.0.1", config.port))
      throw std::runtime_error("web peer: cannot listen on 127.0.0.1:" + std::to_string(config.port));
    impl_->port = config.port;
  } else {
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("web peer: cannot listen on 127.0.0.1");
  }
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  // The library's stop does nothing until the server is running, so a Stop right after
  // construction could otherwise join a thread that never ends. The wait lasts about 10 seconds at
  // most (5000 times 2 ms).
  for (int i = 0; i < 5000 && !impl_->server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TWebPeer::~TWebPeer() {
  // Joins the server's thread first, so no request still uses impl_ when it is freed.
  Stop();
  if (!impl_->folder.empty()) {
    // Taking an error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(impl_->folder, ec);
  }
}

int TWebPeer::Port() const { return impl_->port; }

std::string TWebPeer::BaseUrl() const {
  return std::string(impl_->config.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string TWebPeer::CaFile() const { return impl_->caFile; }

// The file route must go because Handle looks at file routes first. A handler set for the path
// stays and keeps winning.
void TWebPeer::SetRoute(const std::string& path, TRoute route) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fileRoutes.erase(path);
  impl_->routes[path] = std::move(route);
}

void TWebPeer::SetFileRoute(const std::string& path, TFileRoute route) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes.erase(path);
  impl_->fileRoutes[path] = std::move(route);
}

// Returns a copy, which later requests do not change; a path never asked for gives an empty list.
std::vector<TRequestRecord> TWebPeer::Requests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->records.find(path);
  return it == impl_->records.end() ? std::vector<TRequestRecord>{} : it->second;
}

// Other routes of the path are left in place, so setting an empty function hands the path back to
// them.
void TWebPeer::SetHandler(const std::string& path, TRouteHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->handlers[path] = std::move(handler);
}

int TWebPeer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

std::map<std::string, std::string> TWebPeer::LastRequestHeaders(const std::string& path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->lastHeaders.find(path);
  return it == impl_->lastHeaders.end() ? std::map<std::string, std::string>{} : it->second;
}

// The flag changes under the lock, so a request that has just tested it and is about to sleep
// cannot miss the wake-up.
void TWebPeer::Release() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->released = true;
  }
  impl_->wake.notify_all();
}

// Waiting requests are woken before the server stops, because the join waits for them and a
// stalled one would block it for good. A second call finds no joinable thread, so the destructor
// may call this again.
void TWebPeer::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Uses its own name tables because HTTP dates are English whatever the locale. 0 gives "Thu, 01
// Jan 1970 00:00:00 GMT".
std::string TWebPeer::HttpDate(long long unixSeconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // The reentrant form matters, as several workers may format dates at once.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace sim::webpeer
