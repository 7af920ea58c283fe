/*
 * Runs one blocking HTTP exchange on a libcurl handle of its own. Perform fills in the options and
 * gives the callbacks a TState from its own stack, through which they reach the call, the answer
 * and the upload position, so that pointer holds only until curl_easy_perform returns. Progress
 * calls keep the idle clock; a callback that breaks off the transfer shows up as completed ==
 * false.
 */
#include "transport.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace nimbra {
namespace {

struct TState {
  const THttpCall* call;
  CURL* handle;
  THttpAnswer* answer;
  std::size_t sent = 0;
  // The start value -1 matches no real sum, so the first progress call counts as movement and
  // starts the idle time there.
  curl_off_t lastNow = -1;  // bytes moved when last seen
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<TState*>(user);
  const std::size_t n = size * count;
  if (s->call->onChunk) {
    long status = 0;
    curl_easy_getinfo(s->handle, CURLINFO_RESPONSE_CODE, &status);
    // curl takes any count other than n as a write error and ends the transfer.
    return s->call->onChunk(status, data, n) ? n : 0;
  }
  s->answer->body.append(data, n);
  return n;
}

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* s = static_cast<TState*>(user);
  const std::size_t room = size * count;
  // At the end of the body this gives 0, which curl reads as the end of the upload.
  const std::size_t n = std::min(room, s->call->body.size() - s->sent);
  std::copy_n(s->call->body.data() + s->sent, n, buffer);
  s->sent += n;
  return n;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
  auto* s = static_cast<TState*>(user);
  if (s->call->idleTimeoutMs <= 0) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (dlNow + ulNow != s->lastNow) {
    s->lastNow = dlNow + ulNow;
    s->lastMove = now;
    return 0;
  }
  // A nonzero result makes curl abort.
  return now - s->lastMove > std::chrono::milliseconds(s->call->idleTimeoutMs) ? 1 : 0;
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

THttpAnswer Perform(const THttpCall& call) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  THttpAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return answer;
  CURL* h = curl.get();
  TState state{&call, h, &answer};
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // An empty proxy name also overrides proxies named in environment variables.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  if (call.connectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, call.connectTimeoutMs);
  if (call.totalTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, call.totalTimeoutMs);

  std::unique_ptr<curl_slist, SlistFree> headers;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return false;
    // The append returns the same head for a list that has one, so the old pointer is let go
    // first; a plain reset would free the list just extended.
    headers.release();
    headers.reset(next);
    return true;
  };
  for (const auto& [name, value] : call.headers)
    if (!addHeader(name + ": " + value)) return answer;
  // The body goes at once, without waiting for an interim answer.
  if (!addHeader("Expect:")) return answer;
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (call.method == "POST") {
    // curl keeps this pointer without copying, so the body must outlive the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  } else if (call.method == "PUT") {
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &state);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  }
  const CURLcode code = curl_easy_perform(h);
  // Set even after a failed transfer, so a status of 200 can come with completed == false.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.completed = code == CURLE_OK;
  return answer;
}

}  // namespace nimbra
