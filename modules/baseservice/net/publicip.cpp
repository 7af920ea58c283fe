// The public address lookup: the endpoints of the factory's configuration asked in turn.
#include <curl/curl.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "baseservice/netutils.h"
#include "baseservice/runtime.h"
#include "win/text.h"

namespace baseservice {
namespace {

// The data has no closing NUL, so the length must be passed on. libcurl treats a return value
// other than the number of bytes delivered as an error and stops the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Bad JSON gives a discarded value, which is no object, and so ends as an empty result. A null ip
// is also empty and not the text "null".
std::string IpMember(std::string_view jsonText) {
  nlohmann::json value = nlohmann::json::parse(jsonText, nullptr, false);
  if (!value.is_object()) return {};
  auto it = value.find("ip");
  if (it == value.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The trimmed text between the first `open` and the first `close` after it.
std::string Between(std::string_view text, char open, char close, bool& found) {
  found = false;
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const size_t end = text.find(close, start + 1);
  if (end == std::string_view::npos) return {};
  found = true;
  return win::Trim(text.substr(start + 1, end - start - 1));
}

}  // namespace

// For Call, cb({"ip":"A"}) is cut to the part in brackets and then read as JSON, giving A. The
// result is not checked for being an address; an empty one means no answer.
std::string ParseIpAnswer(TIpParser parser, std::string_view answer) {
  try {
    bool found = false;
    switch (parser) {
      case TIpParser::Call: {
        const std::string inner = Between(answer, '(', ')', found);
        return inner.empty() ? std::string() : IpMember(inner);
      }
      case TIpParser::Json:
        return IpMember(answer);
      case TIpParser::Bracket:
        return Between(answer, '[', ']', found);
    }
  } catch (...) {
  }
  return {};
}

std::string FetchText(const std::string& url, long timeoutMs) {
  static std::once_flag once;
  // curl_global_init must run once before the first handle is made, also when several threads
  // arrive together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::string body;
  CURL* curl = curl_easy_init();
  if (!curl) return {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, PublicIPUserAgent);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Keeps libcurl from using signals for timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // A partly received body is dropped. An HTTP error status still counts as CURLE_OK here, so its
  // page goes on to the parser.
  if (code != CURLE_OK) return {};
  return body;
}

// The position links each address to its parser, so an empty entry is skipped in place and the
// list must not be closed up. The timeout applies per address, so the worst case is five times
// timeoutMs.
std::string GetPublicIPFrom(const std::array<std::string, 5>& urls, long timeoutMs) {
  for (size_t i = 0; i < urls.size(); ++i) {
    try {
      if (win::Trim(urls[i]).empty()) continue;
      std::string ip = ParseIpAnswer(PublicIPParsers[i], FetchText(win::Trim(urls[i]), timeoutMs));
      if (!ip.empty()) return ip;
    } catch (...) {
    }
  }
  return {};
}

std::string GetPublicIP() {
  try {
    Ref<sorrel::IServiceFactory> factory;
    GetServiceFactory(factory);
    if (!factory) return {};
    Ref<sorrel::IServiceConfig> config;
    factory->GetConfig(config);
    if (!config) return {};
    std::array<std::string, 5> urls;
    for (size_t i = 0; i < urls.size(); ++i) urls[i] = config->ReadValue("PublicIPUrl" + std::to_string(i + 1), "");
    return GetPublicIPFrom(urls);
  } catch (...) {
    return {};
  }
}

}  // namespace baseservice
