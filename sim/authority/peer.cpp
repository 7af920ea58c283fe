// The authority's test peer (see authority/peer.h).
#include "authority/peer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cctype>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "baseservice/tasktable.h"
#include "sorrel/codec.h"
#include "state.h"
#include "win/text.h"

namespace sim::authority {

// Plays the authority's server on loopback. A relay thread takes each client connection, queues
// its raw header lines and forwards the request to an HTTP server, whose Handle() checks headers
// and signature, undoes the body, picks an answer and encodes it as the request asks. Answers set
// per path come first, then the seeded state. A second, silent listener stands in for the closing
// and stalling behaviours, so Port() and BaseUrl() change with SetBehaviour() and must be asked
// again after it. One mutex guards what the threads share.
extern const char* const kDemoSeed;  // demo_seed.cpp, made from seed/demo.json

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which GBK or
  // UTF-8 bytes give where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Is(const std::string& word, const char* what) { return Lower(word) == Lower(what); }

// Listens on 127.0.0.1:port (an ephemeral port for 0) and answers the port.
int ListenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const int one = 1;
  // Reuse is asked for a fixed port only, so that a restarted peer can bind while old connections
  // still linger on it.
  if (fd >= 0 && port != 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  socklen_t len = sizeof a;
  // getsockname reads back the port the kernel chose when 0 was asked for.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("authority peer: cannot listen on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
  return fd;
}

// Reads one HTTP message (header block and Content-Length bytes) from the socket; gives up
// after two seconds without data or when stop is set.
std::string ReadMessage(int c, const std::atomic<bool>& stop) {
  std::string data;
  char buffer[65536];
  size_t need = std::string::npos;
  // Forty empty polls of 50 ms make the two seconds; any data received sets the count back to
  // zero.
  for (int idle = 0; idle < 40 && !stop;) {
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) {
      ++idle;
      continue;
    }
    ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
    // The other side closed or failed: what has arrived so far is returned, possibly a partial
    // message or nothing.
    if (n <= 0) break;
    idle = 0;
    data.append(buffer, static_cast<size_t>(n));
    const size_t end = data.find("\r\n\r\n");
    if (end != std::string::npos && need == std::string::npos) {
      const std::string head = Lower(data.substr(0, end));
      const size_t cl = head.find("content-length:");
      // The total length is fixed once, when the header block is complete: with the blank line
      // found at 100 and "Content-Length: 20" it is 100 + 4 + 20 = 124. The 15 skips
      // "content-length:", and stoul skips the space after it. Without the header the message is
      // taken to have no body.
      need = end + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15)));
    }
    if (need != std::string::npos && data.size() >= need) break;
  }
  return data;
}

bool SendAll(int c, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(c, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The header lines of a message as sent (name lower-cased, value with its spaces).
std::vector<std::pair<std::string, std::string>> RawHeaderLines(const std::string& message) {
  std::vector<std::pair<std::string, std::string>> lines;
  const size_t end = message.find("\r\n\r\n");
  // Starting at the first line end skips the request line. The loop ends when pos reaches end,
  // because the last header's line end is also the start of the blank-line mark.
  size_t pos = message.find("\r\n");
  while (pos != std::string::npos && pos < end) {
    pos += 2;
    size_t next = message.find("\r\n", pos);
    const std::string line = message.substr(pos, next - pos);
    const size_t colon = line.find(':');
    // An empty value is kept: "Token:" gives {"token", ""}, which is the reason these lines are
    // read here and not taken from the server.
    if (colon != std::string::npos) lines.emplace_back(Lower(line.substr(0, colon)), line.substr(colon + 1));
    pos = next;
  }
  return lines;
}

// The header by which the server tells the relay to close or hold a connection.
constexpr const char* kActionHeader = "x-authority-peer-action";

// A listener on its own port. Relay: reads each request, records its raw header lines and
// passes it to the HTTP server (whose parser drops headers with empty values), then the
// answer back, one request per connection. Silent: reads the request, then closes the
// connection or keeps it without an answer until stopped.
class TListener {
 public:
  using TRecord = std::function<void(std::vector<std::pair<std::string, std::string>>)>;
  // A backendPort of 0 makes the listener silent; any positive one makes it a relay. The thread
  // starts last, once the socket it polls exists.
  TListener(int backendPort, TRecord record, int port = 0)
      : port_(port), backend_(backendPort), record_(std::move(record)) {
    fd_ = ListenLoopback(port_);
    thread_ = std::thread([this] { Loop(); });
  }
  ~TListener() {
    // The loop sees stop_ at its next poll, within 50 ms when idle. Only after the join may held_
    // and fd_ be closed, as the loop thread uses both.
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }
  int Port() const { return port_; }
  // Read in silent mode only: true closes each connection, false holds it. It is atomic because
  // SetBehaviour() changes it while the loop runs. Since it hides the system call of that name,
  // the class writes ::close for the latter.
  std::atomic<bool> close{true};

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short timeout lets the loop notice stop_ although no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Each connection is served to its end before the next is accepted. Handle() relies on this
      // to match queued header blocks with requests.
      const std::string request = ReadMessage(c, stop_);
      if (backend_ > 0) {
        if (Relay(c, request)) held_.push_back(c);
        else ::close(c);
      } else if (close) {
        ::close(c);
      } else {
        // The socket stays open without an answer until the destructor closes it.
        held_.push_back(c);
      }
    }
  }
  // Passes one request on; true when the connection is to be held without an answer.
  bool Relay(int c, const std::string& request) {
    // A client that connected and sent nothing is dropped before recording, so no header block is
    // queued without a request to go with it.
    if (request.empty()) return false;
    // Recording comes before forwarding, because Handle() looks for the block as soon as the
    // server has the request.
    record_(RawHeaderLines(request));
    int b = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(backend_));
    if (b < 0 || ::connect(b, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !SendAll(b, request)) {
      if (b >= 0) ::close(b);
      return false;
    }
    std::string answer = ReadMessage(b, stop_);
    ::close(b);
    // The server marks answers that a script turns into a closed or a stalled connection.
    const std::string head = Lower(answer.substr(0, answer.find("\r\n\r\n")));
    // The header name is lower-case already, so it can be searched for in the lowered head. In
    // both cases the marked answer itself is never passed to the client.
    if (head.find(std::string(kActionHeader) + ": close") != std::string::npos) return false;
    if (head.find(std::string(kActionHeader) + ": stall") != std::string::npos) return true;
    // One request per connection.
    const size_t first = answer.find("\r\n");
    // Inserted right after the status line; the 2 steps over its line end. It tells the client not
    // to reuse the connection, which the loop closes next.
    if (first != std::string::npos) answer.insert(first + 2, "Connection: close\r\n");
    SendAll(c, answer);
    return false;
  }
  int fd_ = -1;
  int port_ = 0;
  int backend_ = 0;
  TRecord record_;
  std::atomic<bool> stop_{false};
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace

// Everything the threads share. The mutex guards the answers, counters, delays, settings, header
// queue, record and state; the state has its calls made under this lock.
struct TAuthorityPeer::TImpl {
  TPeerConfig config;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::unique_ptr<TListener> silent;
  std::unique_ptr<TListener> relay;
  std::vector<std::vector<std::pair<std::string, std::string>>> rawHeaders;  // by arrival
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> answers;  // in turn, the last repeats
  // Also the index of the next answer in the path's list, so it has to be reset whenever that list
  // is replaced.
  std::map<std::string, size_t> served;                    // answers given per path
  std::map<std::string, int> delays;                       // ms before a path's answer
  TBehaviour behaviour = TBehaviour::Answer;
  TTransportKind kind = TTransportKind::Json;
  bool breakAes = false;
  std::vector<TReceived> received;
  std::unique_ptr<TAuthorityState> state;
  std::map<std::string, std::pair<std::string, bool>> routes;  // URL path → code, is the poll URL

  void Handle(const httplib::Request& req, httplib::Response& res);
};

// ---- Own codecs ----
std::string TAuthorityPeer::Base64Encode(const std::string& bytes) {
  // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock writes: 5 bytes
  // need 4 * 2 + 1 = 9, of which 8 are kept.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string TAuthorityPeer::Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) throw std::runtime_error("Base64 length");
  std::string out(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("Base64 text");
  size_t len = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" reports 3; taking one off for
  // each "=" leaves the single byte "A".
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::string TAuthorityPeer::HmacSha256(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &len);
  // The result is the 32 raw bytes of the MAC, not hex; the caller encodes them.
  return std::string(reinterpret_cast<char*>(mac), len);
}

// key16 must hold at least 16 bytes, since the cipher reads that many whatever the string's size;
// Key16() ensures it.
std::string TAuthorityPeer::AesCbc(const std::string& bytes, const std::string& key16, bool encrypt) {
  const unsigned char iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 16 bytes when encrypting, so 32 spare bytes are enough.
  std::string out(bytes.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  // The chain stops at the first failure, including a null context. When decrypting, the final
  // step fails on wrong padding or on a length that is no multiple of 16, and the caller gets an
  // exception.
  bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr,
                                     reinterpret_cast<const unsigned char*>(key16.data()), iv, encrypt) == 1 &&
            EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                             reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("AES");
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

std::string TAuthorityPeer::GzipBytes(const std::string& bytes) {
  z_stream z{};
  // 31 is the largest window, 15, plus 16, which asks zlib for a gzip wrapper instead of its own.
  deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // With deflateBound's room, one deflate call with Z_FINISH can complete the whole stream, so no
  // loop is needed.
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip");
  return out;
}

std::string TAuthorityPeer::GunzipBytes(const std::string& bytes) {
  z_stream z{};
  // The same 31 makes inflate accept gzip data only.
  inflateInit2(&z, 31);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[65536];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // A pass adds what it wrote: the buffer's size less the room left. A full buffer means more
    // output may be pending even with all input used, so the loop then goes on.
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  // Input cut short never reaches the stream's end and is rejected here, although part of it was
  // unpacked.
  if (rc != Z_STREAM_END) throw std::runtime_error("not gzip");
  return out;
}

namespace {

std::string Key16(const std::string& bodyKey) {
  std::string key = TAuthorityPeer::Base64Decode(bodyKey);
  // A shorter key is filled with zero bytes and a longer one cut, so AesCbc() has its 16 bytes.
  key.resize(16, '\0');
  return key;
}

std::string Des(std::string bytes, const std::string& keyText, bool encrypt) {
  std::string key8;
  // The key is derived from the text first; both steps report failure by returning false, turned
  // into an exception here as with the other codecs. The bytes are transformed in place in the
  // by-value parameter.
  if (!sorrel::codec::DesKeyOfText(keyText, key8) || !sorrel::codec::DesEcbTransform(bytes, key8, encrypt))
    throw std::runtime_error("DES");
  return bytes;
}

}  // namespace

// Runs on the server's threads. A failed check does not end the request: each adds a text to
// r.problems, and a per-path answer is given regardless. Only the seeded state insists on a
// request without problems.
void TAuthorityPeer::TImpl::Handle(const httplib::Request& req, httplib::Response& res) {
  TReceived r;
  r.path = req.path;
  r.rawBody = req.body;
  // The server's own view of the headers, used only when the relay has queued no block for this
  // request.
  for (const auto& [name, value] : req.headers) {
    r.headers[Lower(name)] = value;
    r.headerOrder.push_back(Lower(name));
  }
  auto header = [&](const char* name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
  };
  auto problem = [&](std::string text) { r.problems.push_back(std::move(text)); };
  TTransportKind expect;
  TBehaviour behaviourNow;
  bool breakAesNow;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The relay handles one request at a time: the oldest recorded block is this one's.
    if (!rawHeaders.empty()) {
      r.headers.clear();
      r.headerOrder.clear();
      // The raw values still carry the space after the colon, so blanks are trimmed at both ends.
      // An all-blank value becomes empty but keeps its name, which the presence checks need.
      for (auto& [name, value] : rawHeaders.front()) {
        size_t b = 0, e = value.size();
        while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
        while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
        r.headers[name] = value.substr(b, e - b);
        r.headerOrder.push_back(name);
      }
      rawHeaders.erase(rawHeaders.begin());
    }
    // Copied under the lock, so that a setting changed meanwhile cannot alter this request
    // halfway.
    expect = kind;
    behaviourNow = behaviour;
    breakAesNow = breakAes;
  }

  // Headers of the transport.
  for (const char* name : {"sequenceid", "authorization", "date", "reqsource", "bsryxx"})
    if (!r.headers.count(name)) problem(std::string("missing header ") + name);
  // The two transports are checked in opposite ways: the second must send these headers even when
  // they are empty, the JSON one must not send an empty header at all.
  if (expect == TTransportKind::WinInet) {
    for (const char* name : {"version", "mac", "ip", "token"})
      if (!r.headers.count(name)) problem(std::string("missing header ") + name);
  } else {
    for (const auto& [name, value] : r.headers)
      if (value.empty() && name != "content-length") problem("empty header " + name);
  }
  if (header("accept") != "text/html, */*") problem("Accept is " + header("accept"));
  if (header("user-agent") != "Mozilla/3.0 (compatible; Indy Library)") problem("User-Agent is " + header("user-agent"));
  if (r.headers.count("expect")) problem("Expect sent");
  if (header("content-type") != "application/json") problem("Content-Type is " + header("content-type"));
  const std::string seq = header("sequenceid");
  if (seq.size() != 32 || seq.find_first_not_of("0123456789ABCDEF") != std::string::npos) problem("sequenceid " + seq);
  const std::string date = header("date");
  if (date.size() != 13 || date.find_first_not_of("0123456789") != std::string::npos) problem("Date " + date);

  // The client and its keys.
  const std::string auth = header("authorization");
  const size_t colon = auth.find(':');
  // Without a colon substr takes the whole text as the id; the second test below then still
  // reports it, even if such a client exists.
  const std::string clientId = auth.substr(0, colon);
  auto client = config.clients.find(clientId);
  if (client == config.clients.end() || colon == std::string::npos) {
    problem("unknown client " + clientId);
  } else if (header("reqsource") != clientId) {
    problem("reqsource differs from the signing client");
  }

  // Undo the body: Base64 and decrypt when encrypted, then ungzip.
  std::string body = req.body;
  const std::string enc = header("req-encryption"), zip = header("req-zip");
  try {
    if (client != config.clients.end()) {
      // Decryption precedes unzipping because the client compresses first and encrypts the result.
      // A body without an encryption header is taken as it came.
      if (Is(enc, "AES")) body = AesCbc(Base64Decode(body), Key16(client->second.bodyKey), false);
      else if (Is(enc, "BASIC")) body = Des(Base64Decode(body), config.basicKey, false);
      if (Is(zip, "GZIP")) {
        // Noted on its own, so the record names the wrong magic besides the "not gzip" error that
        // GunzipBytes() throws next.
        if (body.size() < 2 || static_cast<unsigned char>(body[0]) != 0x1F ||
            static_cast<unsigned char>(body[1]) != 0x8B)
          problem("compressed body does not start with the gzip magic");
        body = GunzipBytes(body);
      }
      // Stored before the signature check, so a badly signed request still shows its body. It
      // stays empty when undoing the body failed.
      r.plainBody = body;
      // Signature over the undone body.
      const std::string host = header("host");
      const std::string target = req.target;
      const size_t dk = target.find("/dkdj/");
      const std::string path = dk != std::string::npos ? target.substr(dk) : "http://" + host + target;
      // The digest is taken over the Base64 text of the plain body, neither over the plain bytes
      // nor over the body as sent.
      const std::string digest = sorrel::codec::Md5LowerHex(Base64Encode(body));
      const std::string canonical = "POST\n" + digest + "\napplication/json\n" + date + "\n" + path;
      const std::string expected = clientId + ":" + Base64Encode(HmacSha256(client->second.signingSecret, canonical));
      if (auth != expected) problem("signature does not verify");
      // The filing-person header decrypts to its JSON object.
      const std::string person = AesCbc(Base64Decode(header("bsryxx")), Key16(client->second.bodyKey), false);
      // rfind with position 0 is a prefix test; what follows the opening of the name is not
      // compared.
      if (person.rfind(R"({"dzdah":"000000000","xm":")", 0) != 0) problem("bsryxx " + person);
    }
  } catch (const std::exception& e) {
    // Any codec failure becomes a problem of the request instead of leaving the handler.
    problem(std::string("body: ") + e.what());
  }

  std::string answer;
  TAnswerAction action = TAnswerAction::Send;
  int delay = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = answers.find(req.path);
    auto route = routes.find(req.path);
    if (it != answers.end() && !it->second.empty()) {
      const size_t n = served[req.path]++;
      // The list is walked once and then stays on its last entry: with two answers the requests
      // get the first, the second, the second again.
      answer = it->second[std::min(n, it->second.size() - 1)];
    } else if (route != routes.end() && state) {
      if (!r.problems.empty()) {
        // The state is not asked, so a request that fails the checks uses up none of its scripted
        // steps.
        answer = ErrorAnswer("ERROR", "S0008", "请求校验失败");
      } else {
        // A body that is not valid GBK is handed on as the single byte 0xFF, which cannot be JSON,
        // so the state sees it as a malformed body.
        const std::string body = win::GbkToUtf8(r.plainBody).value_or(std::string("\xFF"));
        answer = state->Answer(route->second.first, route->second.second, body, action);
      }
    } else {
      answer = R"({"type":"SUCCESS"})";
    }
    // Recorded before the delay and before any close, stall or 401, so such requests appear in
    // Received() too.
    received.push_back(r);
    if (auto d = delays.find(req.path); d != delays.end()) delay = d->second;
  }
  // The lock is released by now; a slow answer does not block the setters or Received().
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));  // a slow server
  if (action == TAnswerAction::Close || action == TAnswerAction::Stall) {
    res.status = 200;
    // Only a mark: the handler cannot drop the connection itself, so the relay reads this header
    // and closes or holds the client's socket.
    res.set_header(kActionHeader, action == TAnswerAction::Close ? "close" : "stall");
    res.set_content("", "text/plain");
    return;
  }
  // This comes after the answer was chosen, so a request refused by the behaviour has still
  // advanced its path's list or reached the state.
  if (behaviourNow == TBehaviour::Unauthorized || action == TAnswerAction::Unauthorized) {
    res.status = 401;
    res.set_content("unauthorized", "text/plain");
    return;
  }
  try {
    const std::string acc = header("accept-encryption");
    // Without a known client there is no body key, and the answer goes out unencrypted.
    if (client != config.clients.end()) {
      if (Is(acc, "AES")) {
        std::string cipher = AesCbc(answer, Key16(client->second.bodyKey), true);
        // A whole number of 16-byte blocks less 5 is never a multiple of 16: 32 bytes become 27.
        if (breakAesNow) cipher.resize(cipher.size() - 5);
        // The encrypted answer travels as a JSON string, hence the quotes around the Base64 text.
        answer = "\"" + Base64Encode(cipher) + "\"";
      } else if (Is(acc, "BASIC")) {
        answer = "\"" + Base64Encode(Des(answer, config.basicKey, true)) + "\"";
      }
    }
    // Gzip is the outer layer here, the reverse of the request, where it lies inside the
    // encryption. The header must be exactly "gzip" in any case; a list of encodings does not
    // match.
    if (Is(header("accept-encoding"), "GZIP")) answer = GzipBytes(answer);
  } catch (const std::exception& e) {
    res.status = 500;
    return;
  }
  res.status = 200;
  res.set_content(answer, "application/octet-stream");
}

// The order counts: the state and routes exist before anything listens, and the server is bound
// before the relay, which needs its port. Any step that fails throws.
TAuthorityPeer::TAuthorityPeer(TPeerConfig config) : impl_(std::make_unique<TImpl>()) {
  if (config.clients.empty()) {
    config.clients["hollin_mr_tavrin"] = {"DunlinSecret14", "RHVhxJbsOn7jaNavcYXxIp=="};
    config.clients["brackwen_mr_tavrin"] = {"CalderSecret015", "Q2AwHMXiCn6muVfmuKZwWy=="};
  }
  impl_->config = std::move(config);
  impl_->state = std::make_unique<TAuthorityState>(impl_->config.seedJson.empty() ? DemoSeed()
                                                                                   : impl_->config.seedJson);
  const std::string table =
      impl_->config.taskTablePath.empty() ? std::string(AUTHORITY_TASK_TABLE) : impl_->config.taskTablePath;
  ashmeld::TTaskTable tasks;
  if (!ashmeld::LoadTaskTable(table, tasks) || !tasks.error.empty())
    throw std::runtime_error("authority peer: cannot read the task table " + table);
  // Task table URLs may lack the leading slash that request paths have: "a/b" becomes "/a/b". An
  // empty URL stays empty.
  auto urlPath = [](std::string url) { return url.empty() || url[0] == '/' ? url : "/" + url; };
  for (const auto& [id, task] : tasks.tasks) {
    impl_->routes[urlPath(task.Request.URL)] = {task.TaskID, false};
    // A polled task has two paths under one code; the flag tells the state which of them was
    // called.
    if (task.HasAutoResponse) impl_->routes[urlPath(task.AutoResponse.URL)] = {task.TaskID, true};
  }
  impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); });
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("authority peer: cannot listen on 127.0.0.1");
  // Port 0 as the backend makes this the silent listener; without a relay role it needs no record
  // function.
  impl_->silent = std::make_unique<TListener>(0, nullptr);
  impl_->relay = std::make_unique<TListener>(
      impl_->port,
      [this](auto lines) {
        // Called on the relay's thread, while Handle() takes blocks out on the server's.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->rawHeaders.push_back(std::move(lines));
      },
      impl_->config.port);
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  // Waits up to 500 * 2 ms, one second, for the server to run, so that a test can send its first
  // request, or stop the peer, right after construction.
  for (int i = 0; i < 500 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TAuthorityPeer::~TAuthorityPeer() { Stop(); }

void TAuthorityPeer::Stop() {
  // Makes a second call harmless to the thread, as when a test stops the peer and the destructor
  // does so again.
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
  // Resetting a listener joins its thread and closes the connections it held, which is when a
  // stalled client is let go.
  impl_->silent.reset();
  impl_->relay.reset();
}

int TAuthorityPeer::Port() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Clients are sent to the silent listener by its port alone, so requests made there reach
  // neither Handle() nor the record.
  if ((impl_->behaviour == TBehaviour::Close || impl_->behaviour == TBehaviour::Stall) && impl_->silent)
    return impl_->silent->Port();
  return impl_->relay ? impl_->relay->Port() : impl_->port;
}

std::string TAuthorityPeer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }

void TAuthorityPeer::SetAnswer(const std::string& path, const std::string& utf8Json) {
  SetAnswers(path, {utf8Json});
}

void TAuthorityPeer::SetAnswerDelay(const std::string& path, int milliseconds) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->delays[path] = milliseconds;
}

void TAuthorityPeer::SetAnswers(const std::string& path, std::vector<std::string> utf8Answers) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->answers[path] = std::move(utf8Answers);
  // The counter starts over, so the new list is served from its first entry. An empty list counts
  // as no answer, and the path falls back to the state or to plain "SUCCESS".
  impl_->served[path] = 0;
}

void TAuthorityPeer::SetPolledTask(const std::string& path, const std::string& pollPath, int notReadyPolls,
                                   const std::string& finalAnswer) {
  SetAnswer(path, NotReadyAnswer());
  // With notReadyPolls 2 the poll path gets "10042", "10042", then finalAnswer, which repeats from
  // there on. A negative count is taken as 0.
  std::vector<std::string> polls(static_cast<size_t>(std::max(notReadyPolls, 0)), NotReadyAnswer());
  polls.push_back(finalAnswer);
  SetAnswers(pollPath, std::move(polls));
}

std::string TAuthorityPeer::NotReadyAnswer() {
  return R"({"type":"SUCCESS","data":null,"errorCode":"10042","errorMessage":"结果尚未生成","reason":null})";
}

std::string TAuthorityPeer::ReadyAnswer(const std::string& dataJson) {
  // The data is put in as it stands, so it has to be JSON text itself: a string needs its own
  // quotes.
  return R"({"type":"SUCCESS","data":)" + dataJson + R"(,"errorCode":null,"errorMessage":null,"reason":null})";
}

std::string TAuthorityPeer::ErrorAnswer(const std::string& type, const std::string& code, const std::string& message) {
  // Nothing is escaped here, so a quote or backslash in an argument must come already escaped for
  // the answer to be valid JSON.
  return R"({"type":")" + type + R"(","data":null,"errorCode":")" + code + R"(","errorMessage":")" + message +
         R"(","reason":null})";
}

void TAuthorityPeer::ServeInstallationRoutes() {
  // The codes of the state answer from it; the other routes of the task table get canned
  // answers: plain tasks "SUCCESS", polled ones ready at the first poll. The password
  // codes stay canned too: the program then takes any declaration password.
  std::vector<std::pair<std::string, std::string>> polled;  // request path, poll path
  {
    // The lock covers only this block. Polled tasks are collected and set after it, because
    // SetPolledTask() takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::map<std::string, std::string> request, poll;  // code → path
    // Splits the routes by their poll flag into two maps keyed by code, so a task's request path
    // and poll path can be paired.
    for (const auto& [path, route] : impl_->routes) (route.second ? poll : request)[route.first] = path;
    for (const auto& [code, path] : request) {
      // Leaving a code out of the canned answers is what sends its requests to the state, since
      // Handle() looks at the answers first.
      if (TAuthorityState::IsServed(code) && code != "0024" && code != "0025" && code != "0026") continue;
      auto p = poll.find(code);
      if (p != poll.end()) polled.emplace_back(path, p->second);
      else {
        impl_->answers[path] = {R"({"type":"SUCCESS"})"};
        impl_->served[path] = 0;
      }
    }
  }
  for (const auto& [path, pollPath] : polled) SetPolledTask(path, pollPath, 0, ReadyAnswer());
}

std::string TAuthorityPeer::DemoSeed() { return std::string(kDemoSeed); }

std::vector<std::pair<std::string, bool>> TAuthorityPeer::ServedCodes() { return TAuthorityState::Codes(); }

bool TAuthorityPeer::RouteOf(const std::string& path, std::string& code, bool& isPoll) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->routes.find(path);
  // For an unknown path code and isPoll keep the values the caller gave them.
  if (it == impl_->routes.end()) return false;
  code = it->second.first;
  isPoll = it->second.second;
  return true;
}

void TAuthorityPeer::AddScript(const std::string& code, TCodeScript step) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state->AddScript(code, std::move(step));
}

void TAuthorityPeer::LoadScripts(const std::string& jsonText) {
  // With exceptions turned off a syntax error yields a discarded value, which is no object, so the
  // next line rejects both cases.
  const nlohmann::json scripts = nlohmann::json::parse(jsonText, nullptr, false);
  if (!scripts.is_object()) throw std::runtime_error("authority scripts: not a JSON object");
  // Steps are gathered first and added only after the whole text has passed, so a bad entry leaves
  // the state's scripts as they were.
  std::vector<std::pair<std::string, TCodeScript>> steps;
  for (const auto& [code, list] : scripts.items()) {
    if (!list.is_array()) throw std::runtime_error("authority scripts: " + code + " is not an array");
    for (const auto& item : list) {
      if (!item.is_object()) throw std::runtime_error("authority scripts: a step of " + code + " is not an object");
      static const std::map<std::string, TScriptKind> kinds = {
          {"10042", TScriptKind::NotReady}, {"error", TScriptKind::Error}, {"business", TScriptKind::BusinessCode},
          {"401", TScriptKind::Unauthorized}, {"close", TScriptKind::Close}, {"stall", TScriptKind::Stall},
          {"nonjson", TScriptKind::NotJson}, {"nonjsondata", TScriptKind::NotJsonData},
          {"data", TScriptKind::Data}, {"rawdata", TScriptKind::RawData}};
      auto kind = kinds.find(item.value("kind", std::string()));
      if (kind == kinds.end()) throw std::runtime_error("authority scripts: unknown kind in " + code);
      TCodeScript step;
      step.kind = kind->second;
      // Missing members take the defaults given here; a member of the wrong type makes value()
      // throw.
      step.polls = item.value("polls", 0);
      step.type = item.value("type", std::string("ERROR"));
      step.code = item.value("code", std::string());
      step.message = item.value("message", std::string());
      steps.emplace_back(code, std::move(step));
    }
  }
  // The steps of one code keep the order of their array, the order in which its requests use them
  // up.
  for (auto& [code, step] : steps) AddScript(code, std::move(step));
}

void TAuthorityPeer::ClearScripts() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state->ClearScripts();
}

void TAuthorityPeer::SetPollsBeforeReady(int polls) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state->SetPollsBeforeReady(polls);
}

void TAuthorityPeer::SetPageSize(int employees) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state->SetPageSize(employees);
}

void TAuthorityPeer::SetProcessingQueries(int queries) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->state->SetProcessingQueries(queries);
}

bool TAuthorityPeer::SetRule(const std::string& name, const std::string& ruleJson) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state->SetRule(name, ruleJson);
}

bool TAuthorityPeer::SetEmployeeWage(const std::string& rydjxh, const std::string& wage) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state->SetEmployeeWage(rydjxh, wage);
}

std::vector<std::string> TAuthorityPeer::Submissions() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->state->Submissions();
}

std::vector<std::string> TAuthorityPeer::Bodies(const std::string& path) {
  // A body that is not valid GBK is returned with its bytes unchanged, so the result has one entry
  // for each recorded request on the path.
  std::vector<std::string> bodies;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const TReceived& r : impl_->received)
    if (r.path == path) bodies.push_back(win::GbkToUtf8(r.plainBody).value_or(r.plainBody));
  return bodies;
}

void TAuthorityPeer::SetBehaviour(TBehaviour behaviour) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->behaviour = behaviour;
  // Close makes the silent listener drop connections, any other behaviour makes it hold them.
  // After Stop() there is no such listener, and only the setting changes.
  if (impl_->silent) impl_->silent->close = behaviour == TBehaviour::Close;
}

void TAuthorityPeer::ExpectTransport(TTransportKind kind) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->kind = kind;
}

void TAuthorityPeer::SetBreakAesAnswer(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->breakAes = on;
}

std::vector<TReceived> TAuthorityPeer::Received() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Returns a copy made under the lock, so the caller can go through it while requests keep
  // arriving.
  return impl_->received;
}

void TAuthorityPeer::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Only the record is emptied; answer counters, scripts and the state carry on from where they
  // were.
  impl_->received.clear();
}

}  // namespace sim::authority
