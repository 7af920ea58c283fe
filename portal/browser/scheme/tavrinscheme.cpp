#include "browser/scheme/tavrinscheme.h"

#include <algorithm>
#include <utility>

#include "brantle/funcexec.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "win/files.h"
#include "win/paths.h"

namespace corvell::scheme {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::string TrimText(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
TWindowCommandProc& WindowCommandProc() {
  static TWindowCommandProc proc;
  return proc;
}
TExecuteFuncSProc& ExecuteProc() {
  static TExecuteFuncSProc proc;
  return proc;
}

const char* CommandName(TWindowCommand command) {
  switch (command) {
    case TWindowCommand::Close: return "close";
    case TWindowCommand::Maximize: return "maximize";
    case TWindowCommand::Restore: return "restore";
    case TWindowCommand::Minimize: return "minimize";
  }
  return "?";
}

void PostWindowCommand(win::HWND window, TWindowCommand command) {
  TWindowCommandProc proc;
  {
    std::lock_guard lock(HookMutex());
    proc = WindowCommandProc();
  }
  if (proc)
    proc(window, command);
  else
    brantle::WriteLog(std::string("[RunNavigationCommand] window command ") + CommandName(command) +
                      " with no window handler");
}

int RunExecuteFuncS(std::string_view appCode, std::string_view funcCode, std::string& text, std::size_t size) {
  TExecuteFuncSProc proc;
  {
    std::lock_guard lock(HookMutex());
    proc = ExecuteProc();
  }
  if (proc) return proc(appCode, funcCode, text, size);
  return brantle::ExecuteFuncS(appCode, funcCode, text, size);
}

}  // namespace

std::string SchemeUrl(std::string_view name) { return std::string(kSchemeName) + "://" + std::string(name) + "/"; }

void TSchemeDomains::SetDomain(std::string_view domain, std::string_view webpath, std::string_view webfile) {
  std::lock_guard lock(mutex_);
  domains_[Lower(domain)] = TSchemeFolder{std::string(webpath), std::string(webfile)};
}

void TSchemeDomains::RemoveDomain(std::string_view domain) {
  std::lock_guard lock(mutex_);
  domains_.erase(Lower(domain));
}

void TSchemeDomains::Clear() {
  std::lock_guard lock(mutex_);
  domains_.clear();
}

std::optional<TSchemeFolder> TSchemeDomains::Find(std::string_view domain) const {
  if (domain.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = domains_.find(Lower(domain));
  if (it == domains_.end()) return std::nullopt;
  return it->second;
}

TSchemeDomains& SchemeDomains() {
  static TSchemeDomains domains;
  return domains;
}

std::string SchemeRequestPath(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return {};
  std::string_view path = url.substr(colon + 3);
  if (path.empty() || path.front() == '/') return {};
  path = path.substr(0, path.find('?'));
  path = path.substr(0, path.find('#'));
  return std::string(path);
}

std::string SchemeUrlHost(std::string_view url) {
  const std::string prefix = std::string(kSchemeName) + "://";
  if (!StartsWithNoCase(url, prefix)) return {};
  std::string_view rest = url.substr(prefix.size());
  rest = rest.substr(0, rest.find_first_of("/\\?#"));
  // A port or user part would make it no plain domain.
  if (rest.find_first_of(":@") != std::string_view::npos) return {};
  return Lower(rest);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string MimeTypeOfFile(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string ext = Lower(name.substr(dot + 1));
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "text") return "text/plain";
  return {};
}

std::string ReplyMimeType(std::string_view mime) {
  return mime.empty() ? std::string("application/octet-stream") : std::string(mime);
}

bool SchemeInitiatorAllowed(std::string_view initiator) {
  return initiator.empty() || StartsWithNoCase(initiator, std::string(kSchemeName) + "://");
}

bool IsLocalPageUrl(std::string_view url, const TSchemeDomains& domains) {
  const std::string host = SchemeUrlHost(url);
  return !host.empty() && domains.Contains(host);
}

void TTavrinScheme::NotFound(std::string_view shownPath) {
  filePath_.clear();
  status_ = 404;
  statusText_ = "Not found";
  mimeType_ = "text/html";
  body_ =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"/></head><body><h1>" +
      HtmlEscape(shownPath) + "</h1><h2>not found</h2></body></html>";
}

bool TTavrinScheme::ProcessRequest(std::string_view url) {
  readPos_ = 0;
  const std::string decoded = PercentDecode(SchemeRequestPath(url));
  const std::vector<std::string> parts = SplitPath(decoded);
  std::string shown;
  for (const auto& part : parts) shown += (shown.empty() ? "" : "/") + part;

  bool leaves = false;
  std::vector<std::string> kept;
  for (const auto& part : parts) {
    if (part == ".") continue;
    if (part == ".." || part.find('\0') != std::string::npos) leaves = true;
    kept.push_back(part);
  }
  const std::optional<TSchemeFolder> folder =
      (kept.empty() || leaves) ? std::nullopt : domains_.Find(kept.front());
  if (!folder || folder->webpath.empty()) {
    NotFound(shown);
    return true;
  }

  std::string file = win::NativePath(folder->webpath);
  if (!file.empty() && file.back() != '/') file += '/';
  for (std::size_t i = 0; i < kept.size(); ++i) file += (i ? "/" : "") + kept[i];
  file = win::ResolveCaseInsensitive(file);
  if (win::DirectoryExists(file)) {
    if (folder->webfile.empty()) {
      NotFound(shown);
      return true;
    }
    if (file.back() != '/') file += '/';
    for (const auto& part : SplitPath(folder->webfile)) {
      if (part == "..") {
        NotFound(shown);
        return true;
      }
      file += part + "/";
    }
    if (!file.empty() && file.back() == '/') file.pop_back();
    file = win::ResolveCaseInsensitive(file);
  }
  std::optional<std::string> bytes = win::FileExists(file) ? win::ReadFileBytes(file) : std::nullopt;
  if (!bytes) {
    NotFound(shown);
    return true;
  }
  filePath_ = file;
  status_ = 200;
  statusText_ = "OK";
  mimeType_ = MimeTypeOfFile(file);
  body_ = std::move(*bytes);
  return true;
}

void TTavrinScheme::GetResponseHeaders(int& status, std::string& statusText, std::string& mimeType,
                                       std::int64_t& length) const {
  status = status_;
  statusText = statusText_;
  mimeType = mimeType_;
  length = static_cast<std::int64_t>(body_.size());
}

bool TTavrinScheme::ReadResponse(char* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
  bytesRead = std::min(bytesToRead, body_.size() - readPos_);
  if (bytesRead > 0) std::copy_n(body_.data() + readPos_, bytesRead, buffer);
  readPos_ += bytesRead;
  return true;
}

void SetWindowCommandProc(TWindowCommandProc proc) {
  std::lock_guard lock(HookMutex());
  WindowCommandProc() = std::move(proc);
}

void SetExecuteFuncSProc(TExecuteFuncSProc proc) {
  std::lock_guard lock(HookMutex());
  ExecuteProc() = std::move(proc);
}

void RunNavigationCommand(win::HWND window, std::string_view url, bool& handled, std::string_view pageUrl,
                          const TSchemeDomains& domains) {
  if (!StartsWithNoCase(url, std::string(kSchemeName) + "://")) return;
  static const std::pair<std::string_view, TWindowCommand> kWindowCommands[] = {
      {"tavrin://windowcmd.closewindow/", TWindowCommand::Close},
      {"tavrin://windowcmd.maxwindow/", TWindowCommand::Maximize},
      {"tavrin://windowcmd.restorewindow/", TWindowCommand::Restore},
      {"tavrin://windowcmd.minwindow/", TWindowCommand::Minimize},
  };
  for (const auto& [commandUrl, command] : kWindowCommands) {
    if (url == commandUrl) {
      PostWindowCommand(window, command);
      handled = true;
      return;
    }
  }

  const std::string portalPrefix = SchemeUrl("zevoportal");
  if (!StartsWithNoCase(url, portalPrefix)) return;
  handled = true;  // the navigation is cancelled whatever follows: the page stays
  if (!IsLocalPageUrl(pageUrl, domains)) {
    brantle::WriteLog("[RunNavigationCommand] portal command refused for page: " + std::string(pageUrl));
    return;
  }
  std::string_view rest = url.substr(portalPrefix.size());
  rest = rest.substr(0, rest.find('#'));
  const std::size_t q = rest.find('?');
  const std::string_view document = rest.substr(0, q);
  std::string params(q == std::string_view::npos ? std::string_view() : rest.substr(q + 1));
  std::replace(params.begin(), params.end(), '&', ';');

  const std::string funcCode = brantle::ReadParamValue(params, "funccode");
  if (Lower(document) == "executefuncode.func" && !funcCode.empty()) {
    if (!brantle::CheckFunctionCanUse(funcCode)) {
      brantle::WriteLog("[RunNavigationCommand] function not allowed: " + funcCode);
      return;
    }
    const std::string appCode = brantle::ReadParamValue(params, "appcode");
    std::string text = params;
    const std::size_t size = 2 * params.size() + 1;
    RunExecuteFuncS(appCode, funcCode, text, size);
  }
  if (brantle::ReadParamValue(params, "winclose") == "1") PostWindowCommand(window, TWindowCommand::Close);
}

bool ClassifyHostUrl(std::string_view eventName, std::string& params, bool& sync, bool& posted, std::string& name,
                     std::vector<std::string>& segments) {
  sync = false;
  posted = false;
  name.clear();
  segments.clear();
  if (eventName != "OnBeforeNavigate2") return false;
  const std::string url = brantle::ReadParamValue(params, "URL") + "/";
  const std::string prefix = std::string(kSchemeName) + "://";
  if (!StartsWithNoCase(url, prefix)) return false;
  params = brantle::SetParamValue(params, "Cancel", "1");
  const std::string_view rest = std::string_view(url).substr(prefix.size());

  auto segmentsAfter = [&](std::size_t skip) {
    std::vector<std::string> out;
    std::string_view text = rest.substr(skip);
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t slash = text.find('/', start);
      const std::string part =
          TrimText(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
      if (!part.empty()) out.push_back(part);
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    return out;
  };

  if (StartsWithNoCase(rest, "OnlineService/")) {
    name = "OnlineService";
    segments = segmentsAfter(std::string_view("OnlineService/").size());
    segments.insert(segments.begin(), "01004-02-02");
    posted = true;
    return true;
  }
  if (StartsWithNoCase(rest, "CallFun/")) {
    segments = segmentsAfter(std::string_view("CallFun/").size());
    if (segments.empty()) return false;
    name = "CallFun";
    posted = true;
    return true;
  }
  if (StartsWithNoCase(rest, "windowcmd.") || StartsWithNoCase(rest, "zevoportal/")) return false;
  const bool isSync = StartsWithNoCase(rest, "syncFun/");
  segments = segmentsAfter(isSync ? std::string_view("syncFun/").size() : 0);
  if (segments.empty()) return false;
  name = segments.front();
  segments.erase(segments.begin());
  sync = isSync;
  return true;
}

}  // namespace corvell::scheme
