#pragma once
// What passes between the host control and the browser-host library, as bytes: the start
// record handed to CreateWebbrowser, the result record it fills, the event data the host
// writes before it sends its event message, and the records of events run later. Also the
// segment lists of classified host navigations, the host-event handling that needs no
// window, and the texts of the browser program's argument list. Free of Qt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win/window.h"

namespace corvell::cefhost {

// ---- messages (decimal numbers) ----
inline constexpr win::UINT kMsgHostServes = 3025;    // portal -> host: (panel, 1); 100 = serves it
inline constexpr win::UINT kMsgHostDocked = 3029;    // portal -> host: (1, 1) docked, (2, 2) going away
inline constexpr win::UINT kMsgHostPopped = 2037;    // portal -> host: (1, panel) out, (2, panel) back
inline constexpr std::uintptr_t kCopyCookies = 2039;  // WM_COPYDATA number: the cookie text
inline constexpr win::UINT kMsgHostFree = 3027;      // posted when the control is freed
inline constexpr win::UINT kMsgHostCommand = 2033;   // host -> panel: 1/2/3, or 4/1090 + reply window
inline constexpr win::UINT kMsgHostEvent = 2034;     // host -> panel: an event waits in the event data
inline constexpr win::UINT kMsgActivateDone = 2358;  // panel -> reply window: (101, panel)
inline constexpr win::UINT kMsgAsyncEvent = 9024;    // panel -> itself: a posted event record

inline constexpr win::LRESULT kHostServesAnswer = 100;

// Event types the control raises itself.
inline constexpr int kEventMinWindow = 1001;
inline constexpr int kEventMaxWindow = 1002;
inline constexpr int kEventCloseWindow = 1003;
inline constexpr int kEventScript = 90000001;

// Event types of the host stand-in (its own choice).
inline constexpr int kHostEventTitle = 1;       // "Text": the title
inline constexpr int kHostEventNavigate = 2;    // "OnBeforeNavigate2": URL, PageUrl, WebID; Cancel
inline constexpr int kHostEventLoadEnd = 3;     // the page has loaded
inline constexpr int kHostEventCloseRequest = 8;  // the page called window.close()

inline constexpr const char* kNoHandlerAnswer = "NONEWebBrowserEvent";

// ---- handles ----
// A record's 4-byte handle field holds the local number of a handle (its low 32 bits); the
// host lives in this process, whose id completes it.
std::uint32_t HandleField(win::HWND hwnd);
win::HWND HandleOfField(std::uint32_t field);
win::HWND HandleOfField(std::uint32_t field, std::uint32_t processId);

// ---- start and result records ----
inline constexpr std::size_t kStartRecordSize = 5028;
using TStartRecord = std::array<std::uint8_t, kStartRecordSize>;
using TResultRecord = std::array<std::uint8_t, kStartRecordSize>;

struct TStartOptions {
  win::HWND panel = 0;
  bool useIe = false;
  std::uint8_t openMode = 1;  // 0..3
  bool hidePageControl = false;
  bool hideToolBar = false;
  bool hideNativate = false;
  bool hideHeadBar = true;
  bool hideStatusBar = true;
  std::uint8_t hideWebBoarder = 0;
  std::string frameCode = "A01";  // at most 3 characters reach the record
  bool popMax = false;
  bool singProc = false;
  bool disabledGpu = false;
};

TStartRecord BuildStartRecord(const TStartOptions& options);
// The host's reading of a start record (the panel's handle completed with this process's id).
TStartOptions ReadStartRecord(const std::uint8_t* record);

// Result record offsets the host fills: 8 the browser window (0 when none), 12 the window
// the free message goes to, 4 the value it carries besides offset 8.
inline constexpr std::size_t kResultHostWindow = 8;
inline constexpr std::size_t kResultFreeWindow = 12;
inline constexpr std::size_t kResultFreeValue = 4;
std::uint32_t ReadUInt32(const std::uint8_t* data, std::size_t offset);
void WriteUInt32(std::uint8_t* data, std::size_t offset, std::uint32_t value);

// ---- event data ----
inline constexpr std::size_t kEventNameOffset = 4;
inline constexpr std::size_t kEventNameSize = 201;
inline constexpr std::size_t kEventParamsOffset = 205;
inline constexpr std::size_t kEventParamsSize = 5242881;
inline constexpr std::size_t kEventDataSize = kEventParamsOffset + kEventParamsSize;

struct TEventData {
  std::int32_t type = 0;
  std::string name;
  std::string params;
};

// Reads the event data from a buffer of `size` bytes (a short buffer reads as far as it
// goes; each text ends at its zero or at its field's end).
TEventData ReadEventData(const std::uint8_t* data, std::size_t size);
// Writes the parameters into the buffer, cut to its field (zero-terminated, cut only at a
// UTF-8 character boundary). The host side writes the whole event with WriteEventData.
void WriteEventParams(std::uint8_t* data, std::size_t size, std::string_view params);
void WriteEventData(std::uint8_t* data, std::size_t size, std::int32_t type, std::string_view name,
                    std::string_view params);
// The longest prefix of text of at most maxBytes bytes that ends at a UTF-8 character boundary.
std::string_view CutAtCharBoundary(std::string_view text, std::size_t maxBytes);

// ---- events run later ----
struct TAsyExecuteTavrinEvent {
  std::string name;
  std::string params;
  std::vector<std::string> segments;
  int flag = 0;
};

// The segment lists of classified navigations by id; "funParams" carries the id. Holds the
// newest kKeep lists; a forged or forgotten id finds nothing.
class TSegmentTable {
 public:
  static constexpr std::size_t kKeep = 64;
  std::int64_t Add(std::vector<std::string> segments);
  std::optional<std::vector<std::string>> Find(std::int64_t id) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::int64_t next_ = 1;
  std::map<std::int64_t, std::vector<std::string>> lists_;
};

// ---- functions of online pages ----
// [Browser] "TrustedHosts" of "AppComs\Main\ZevoStatic.cfg": hosts (comma or semicolon list,
// ASCII case ignored) whose pages may run portal functions through the host; empty by default.
std::vector<std::string> TrustedHosts();
// The host part of a URL ("http://user@Host:8080/x" -> "host"), lower case; "" when none.
std::string UrlHost(std::string_view url);
bool IsTrustedPage(std::string_view pageUrl, const std::vector<std::string>& trustedHosts);

inline constexpr std::size_t kFunctionTextLimit = 5000;
// Runs a portal function for a page: (application code, function code, buffer).
using TExecuteFuncExProc = std::function<int(std::string_view appCode, std::string_view funcCode, std::string& buffer)>;
void SetHostExecuteFuncProc(TExecuteFuncExProc proc);  // empty: the core library's ExecuteFuncEx

// The window-free half of the host events of one control.
class THostEvents {
 public:
  // Raises the control's event (type, name, parameters the handler may rewrite).
  using TRaise = std::function<void(int type, const std::string& name, std::string& params)>;
  using TPost = std::function<void(TAsyExecuteTavrinEvent record)>;

  // An event the host left in its event data: answers 1. Without a handler (raise empty)
  // the parameters become "NONEWebBrowserEvent".
  win::LRESULT OnHostEvent(std::uint8_t* data, std::size_t size, const TRaise& raise, const TPost& post);
  // A posted record: portal functions of "OnlineService"/"CallFun" (trusted pages, usable
  // codes, bounded text only), else the script event.
  void OnAsyncEvent(const TAsyExecuteTavrinEvent& record, const TRaise& raise);

  int WebId() const { return webId_; }
  std::optional<std::vector<std::string>> Segments(std::int64_t id) const { return segments_.Find(id); }
  void Clear() { segments_.Clear(); }

 private:
  void TakeWebId(const std::string& params);
  int webId_ = 0;
  TSegmentTable segments_;
};

// ---- the browser program's arguments ----
// Percent-encodes every byte outside RFC 3986's unreserved and reserved sets (a blank is
// "%20"); a "%" that already starts an escape stays.
std::string EncodeUrlForArgument(std::string_view url);
std::vector<std::string> BrowserProgramArguments(bool useIe, std::string_view url, std::string_view params);

// ---- cookies ----
// "name=value" pairs separated by ";" (blanks around them dropped; items without a name skipped).
std::vector<std::pair<std::string, std::string>> ParseCookieText(std::string_view text);

}  // namespace corvell::cefhost
