#pragma once
// The "tavrin" scheme without the browser engine: serving local pages from the folders of
// the open local pages' domains, the navigation commands pages send through "tavrin://"
// addresses, and the classification of the out-of-process host's scheme navigations. The
// engine's scheme handler and page adapt these (no Qt here).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/window.h"

namespace corvell::scheme {

inline constexpr std::string_view kSchemeName = "tavrin";

// "tavrin://" + name + "/".
std::string SchemeUrl(std::string_view name);

// The folder a domain's pages are served from: `webpath` (the domain's folder lies below it)
// and `webfile`, the file a folder request gets.
struct TSchemeFolder {
  std::string webpath;
  std::string webfile;
};

// Domain (ASCII case ignored) -> folder; each local page's open fills its entry. Safe to
// use from any thread.
class TSchemeDomains {
 public:
  void SetDomain(std::string_view domain, std::string_view webpath, std::string_view webfile);
  void RemoveDomain(std::string_view domain);
  void Clear();
  std::optional<TSchemeFolder> Find(std::string_view domain) const;
  bool Contains(std::string_view domain) const { return Find(domain).has_value(); }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, TSchemeFolder> domains_;  // keys in lower case
};

// The process's table.
TSchemeDomains& SchemeDomains();

// The request path of a scheme URL: the text after the first ":" followed by "//", cut at
// the first "?" and then at the first "#"; empty when there is no "//" part or the text
// after it is empty or begins with "/".
std::string SchemeRequestPath(std::string_view url);

// The host of a "tavrin://" URL (lower case), empty for other URLs.
std::string SchemeUrlHost(std::string_view url);

// Percent-decoding of a URL part ("%" not followed by two hex digits stays as it is).
std::string PercentDecode(std::string_view text);

// "&", "<", ">", '"' and "'" as HTML entities.
std::string HtmlEscape(std::string_view text);

// The MIME type of a file name by its lower-case extension: "html"/"htm" text/html, "js"
// text/javascript, "css" text/css, "text" text/plain, any other empty.
std::string MimeTypeOfFile(std::string_view fileName);

// The type a reply carries: an empty type as "application/octet-stream".
std::string ReplyMimeType(std::string_view mime);

// Whether a request from this initiator (origin) may be served: none, or a "tavrin://" page.
bool SchemeInitiatorAllowed(std::string_view initiator);

// Whether the URL shows a local page: scheme "tavrin" with a domain of the table as host.
bool IsLocalPageUrl(std::string_view url, const TSchemeDomains& domains = SchemeDomains());

// One request of the scheme.
class TTavrinScheme {
 public:
  explicit TTavrinScheme(const TSchemeDomains& domains = SchemeDomains()) : domains_(domains) {}

  // Answers the URL: 200 with the file, or 404 with the "not found" page (a missing file,
  // an unknown domain, a path leaving the domain's folder). Always true.
  bool ProcessRequest(std::string_view url);
  void GetResponseHeaders(int& status, std::string& statusText, std::string& mimeType,
                          std::int64_t& length) const;
  // Copies up to `bytesToRead` bytes of the rest of the body; true.
  bool ReadResponse(char* buffer, std::size_t bytesToRead, std::size_t& bytesRead);

  const std::string& FilePath() const { return filePath_; }  // the file served, or empty
  int Status() const { return status_; }
  const std::string& StatusText() const { return statusText_; }
  const std::string& MimeType() const { return mimeType_; }
  const std::string& Body() const { return body_; }

 private:
  void NotFound(std::string_view shownPath);

  const TSchemeDomains& domains_;
  std::string filePath_;
  int status_ = 0;
  std::string statusText_;
  std::string mimeType_;
  std::string body_;
  std::size_t readPos_ = 0;
};

// ---- navigation commands ----

enum class TWindowCommand { Close, Maximize, Restore, Minimize };

// Carries out a window command on the top-level window of `window` (the engine sets it;
// by default the command is only logged).
using TWindowCommandProc = std::function<void(win::HWND window, TWindowCommand command)>;
void SetWindowCommandProc(TWindowCommandProc proc);  // empty: back to the default

// Runs a portal function for a page (brantle::ExecuteFuncS by default); replaceable so a
// caller can observe the calls.
using TExecuteFuncSProc =
    std::function<int(std::string_view appCode, std::string_view funcCode, std::string& text, std::size_t size)>;
void SetExecuteFuncSProc(TExecuteFuncSProc proc);  // empty: back to the default

// Carries out the command a "tavrin://" navigation names (scheme compared ignoring case).
//  - "tavrin://windowcmd.closewindow/", ".maxwindow/", ".restorewindow/", ".minwindow/"
//    (exactly, case matters): the window command, for any page; Handled.
//  - "tavrin://zevoportal/...": only for a local page (`pageUrl`, see IsLocalPageUrl): the
//    query with "&" as ";" is the parameter string; document "executefuncode.func" with a
//    `funccode` the operator may use runs it (buffer 2 x length + 1), then `winclose` "1"
//    closes. From another page, or with a function the operator may not use, nothing runs
//    and the refusal is logged. Handled in every case (the page stays).
// Anything else leaves Handled as it was. The caller passes main-frame navigations only.
void RunNavigationCommand(win::HWND window, std::string_view url, bool& handled, std::string_view pageUrl,
                          const TSchemeDomains& domains = SchemeDomains());

// ---- the out-of-process host's navigations ----

// Classifies the host's "OnBeforeNavigate2" event of a "tavrin://" URL (its `URL` in the
// parameters): sets `Cancel` to "1", gives the event name, the segments (`segments`) and
// whether it is synchronous (`sync`) or posted at once (`posted`). False when the event is
// another, the URL no scheme URL, a "windowcmd." or "zevoportal/" command, or a name is
// missing.
bool ClassifyHostUrl(std::string_view eventName, std::string& params, bool& sync, bool& posted, std::string& name,
                     std::vector<std::string>& segments);

}  // namespace corvell::scheme
