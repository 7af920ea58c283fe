/*
 * Packs and unpacks the byte records shared with the browser host, and decides what becomes of the
 * events the host leaves in them. An event is read from the buffer and classified by its address:
 * an ordinary one is raised at once, a classified one is raised or posted with its segments stored
 * under an id. Changed parameters are written back into the same buffer. Posted records come back
 * through OnAsyncEvent, which either runs a portal function after its checks or raises the script
 * event. The function runner is shared by the whole process under a mutex, while page ids and
 * segment lists belong to each THostEvents.
 */
#include "browser/cefhost/cefrecords.h"

#include <algorithm>
#include <cstring>

#include "brantle/config.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/paramstr.h"
#include "browser/scheme/tavrinscheme.h"
#include "win/ini.h"
#include "win/process.h"

namespace corvell::cefhost {

namespace {

// Folds ASCII letters only, so the bytes of UTF-8 characters pass unchanged whatever the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string TrimBlanks(std::string_view text) {
  // Control characters count as blanks too. The unsigned casts matter: as signed chars, UTF-8
  // bytes from 0x80 up would be negative and get trimmed.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

// A zero-terminated text inside a field of `size` bytes.
std::string FieldText(const std::uint8_t* data, std::size_t size) {
  const auto* begin = reinterpret_cast<const char*>(data);
  // The search is bounded by the field, so a text without a zero is taken whole instead of being
  // read past its end.
  const void* zero = std::memchr(begin, 0, size);
  return std::string(begin, zero ? static_cast<const char*>(zero) - begin : size);
}

// Keeps one byte for the zero, so at most fieldSize - 1 bytes of text fit. Bytes after the zero
// keep their old contents, which readers ignore because they stop at the zero.
void WriteField(std::uint8_t* data, std::size_t fieldSize, std::string_view text) {
  if (fieldSize == 0) return;
  const std::string_view cut = CutAtCharBoundary(text, fieldSize - 1);
  std::memcpy(data, cut.data(), cut.size());
  data[cut.size()] = 0;
}

// Guards the function object in ExecProc, both when it is replaced and when it is copied.
std::mutex gExecMutex;
TExecuteFuncExProc& ExecProc() {
  static TExecuteFuncExProc proc;
  return proc;
}

// Copies the runner under the lock but calls it after releasing it, so a long function blocks
// nobody and may itself call SetHostExecuteFuncProc without a deadlock.
int RunPortalFunction(std::string_view funcCode, std::string& buffer) {
  TExecuteFuncExProc proc;
  {
    std::lock_guard lock(gExecMutex);
    proc = ExecProc();
  }
  if (proc) return proc("", funcCode, buffer);
  return brantle::ExecuteFuncEx("", funcCode, buffer);
}

}  // namespace

// ---- handles ----

std::uint32_t HandleField(win::HWND hwnd) { return static_cast<std::uint32_t>(hwnd & 0xFFFFFFFFu); }

// The process id goes into the high 32 bits: process 5 and field 7 give 0x500000007. Field 0 stays
// 0, so "no window" does not turn into a handle that looks valid.
win::HWND HandleOfField(std::uint32_t field, std::uint32_t processId) {
  if (field == 0) return 0;
  return (static_cast<win::HWND>(processId) << 32) | field;
}

win::HWND HandleOfField(std::uint32_t field) { return HandleOfField(field, win::GetCurrentProcessId()); }

// Low byte first, independent of the machine's byte order and alignment. The caller must make sure
// that four bytes are there; neither this nor WriteUInt32 checks.
std::uint32_t ReadUInt32(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16) | (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

void WriteUInt32(std::uint8_t* data, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ---- start record ----

TStartRecord BuildStartRecord(const TStartOptions& o) {
  // Starts with all bytes zero, so offsets that are not set below have a defined value.
  TStartRecord r{};
  const std::uint32_t panel = HandleField(o.panel);
  WriteUInt32(r.data(), 0, panel);
  // The panel stands at offsets 0 and 12; ReadStartRecord takes it from 0.
  WriteUInt32(r.data(), 12, panel);
  r[16] = o.useIe ? 1 : 0;
  r[17] = 1;
  r[18] = static_cast<std::uint8_t>(std::min<int>(o.openMode, 3));
  // Modes above 3 become 3, here and again on reading, so neither side passes on a larger one.
  r[19] = 1;
  r[20] = o.hidePageControl ? 1 : 0;
  r[21] = o.hideToolBar ? 1 : 0;
  r[5009] = o.hideNativate ? 1 : 0;
  r[5010] = o.hideHeadBar ? 1 : 0;
  r[5011] = o.hideStatusBar ? 1 : 0;
  r[5012] = o.hideWebBoarder;
  WriteUInt32(r.data(), 5016, 1);
  // A longer code loses everything after its third byte, and a shorter one is ended by the zeros
  // already there.
  const std::size_t n = std::min<std::size_t>(o.frameCode.size(), 3);
  std::memcpy(r.data() + 5020, o.frameCode.data(), n);  // the rest of the 4 bytes stays zero
  r[5024] = o.popMax ? 1 : 0;
  r[5025] = o.singProc ? 1 : 0;
  r[5026] = o.disabledGpu ? 1 : 0;
  return r;
}

// Needs the full kStartRecordSize bytes, since no length is passed. The constants written at 17,
// 19 and 5016 are not read back.
TStartOptions ReadStartRecord(const std::uint8_t* r) {
  TStartOptions o;
  o.panel = HandleOfField(ReadUInt32(r, 0));
  o.useIe = r[16] != 0;
  o.openMode = std::min<std::uint8_t>(r[18], 3);
  o.hidePageControl = r[20] != 0;
  o.hideToolBar = r[21] != 0;
  o.hideNativate = r[5009] != 0;
  o.hideHeadBar = r[5010] != 0;
  o.hideStatusBar = r[5011] != 0;
  o.hideWebBoarder = r[5012];
  o.frameCode = FieldText(r + 5020, 3);
  o.popMax = r[5024] != 0;
  o.singProc = r[5025] != 0;
  o.disabledGpu = r[5026] != 0;
  return o;
}

// ---- event data ----

std::string_view CutAtCharBoundary(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t n = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so a character is never split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

TEventData ReadEventData(const std::uint8_t* data, std::size_t size) {
  TEventData e;
  // Without room for the 4-byte type the default event comes back: type 0 and empty texts.
  if (!data || size < 4) return e;
  e.type = static_cast<std::int32_t>(ReadUInt32(data, 0));
  if (size > kEventNameOffset)
    e.name = FieldText(data + kEventNameOffset, std::min(kEventNameSize, size - kEventNameOffset));
  if (size > kEventParamsOffset)
    e.params = FieldText(data + kEventParamsOffset, std::min(kEventParamsSize, size - kEventParamsOffset));
  return e;
}

void WriteEventParams(std::uint8_t* data, std::size_t size, std::string_view params) {
  // A buffer that ends before the parameter field is left untouched.
  if (!data || size <= kEventParamsOffset) return;
  WriteField(data + kEventParamsOffset, std::min(kEventParamsSize, size - kEventParamsOffset), params);
}

void WriteEventData(std::uint8_t* data, std::size_t size, std::int32_t type, std::string_view name,
                    std::string_view params) {
  // Too small a buffer for the type gets nothing; one that ends inside the name field gets the
  // type and a shortened name.
  if (!data || size < 4) return;
  WriteUInt32(data, 0, static_cast<std::uint32_t>(type));
  if (size > kEventNameOffset)
    WriteField(data + kEventNameOffset, std::min(kEventNameSize, size - kEventNameOffset), name);
  WriteEventParams(data, size, params);
}

// ---- segment lists ----

std::int64_t TSegmentTable::Add(std::vector<std::string> segments) {
  std::lock_guard lock(mutex_);
  // Ids only rise, so the map's first entry is the oldest list. Adding the 65th list therefore
  // drops id 1.
  const std::int64_t id = next_++;
  lists_.emplace(id, std::move(segments));
  while (lists_.size() > kKeep) lists_.erase(lists_.begin());
  return id;
}

std::optional<std::vector<std::string>> TSegmentTable::Find(std::int64_t id) const {
  std::lock_guard lock(mutex_);
  auto it = lists_.find(id);
  if (it == lists_.end()) return std::nullopt;
  // Hands out a copy, which stays usable after the lock is released and the list is dropped.
  return it->second;
}

void TSegmentTable::Clear() {
  std::lock_guard lock(mutex_);
  // next_ is left alone, so an id given out before the clearing cannot later find a different
  // list.
  lists_.clear();
}

// ---- trusted pages ----

std::vector<std::string> TrustedHosts() {
  // The list is read anew on each call, so nothing here holds an older copy of the setting.
  const std::string text = win::GetPrivateProfileString("Browser", "TrustedHosts", "", brantle::ZevoStaticFile());
  std::vector<std::string> out;
  std::size_t start = 0;
  // start may equal the size after a final separator; that yields an empty item, which is skipped.
  // "a.org; B.org," gives "a.org" and "b.org".
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;", start);
    const std::string item =
        LowerText(TrimBlanks(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (!item.empty()) out.push_back(item);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

std::string UrlHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  // User information may itself contain an "@", so the last one marks the start of the host.
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host keeps its brackets, since its colons would otherwise be taken for the port:
  // "[::1]:80" gives "[::1]". A missing "]" gives no host.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string() : LowerText(rest.substr(0, close + 1));
  }
  return LowerText(rest.substr(0, rest.find(':')));
}

bool IsTrustedPage(std::string_view pageUrl, const std::vector<std::string>& trustedHosts) {
  const std::string host = UrlHost(pageUrl);
  if (host.empty()) return false;
  return std::any_of(trustedHosts.begin(), trustedHosts.end(),
                     [&](const std::string& h) { return EqualsNoCase(h, host); });
}

void SetHostExecuteFuncProc(TExecuteFuncExProc proc) {
  std::lock_guard lock(gExecMutex);
  ExecProc() = std::move(proc);
}

// ---- host events ----

void THostEvents::TakeWebId(const std::string& params) {
  const std::string text = TrimBlanks(brantle::ReadParamValue(params, "WebID"));
  // Nine digits at most keep std::stoi within int, so it cannot throw. Missing, malformed or zero
  // ids leave the previous webId_ in place.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  const int id = std::stoi(text);
  if (id > 0) webId_ = id;
}

win::LRESULT THostEvents::OnHostEvent(std::uint8_t* data, std::size_t size, const TRaise& raise, const TPost& post) {
  if (!data) return 1;
  // Without a handler the event is not even read, so its WebID is not taken either.
  if (!raise) {
    WriteEventParams(data, size, kNoHandlerAnswer);
    return 1;
  }
  TEventData e = ReadEventData(data, size);
  // Kept for the comparison at the end, which saves writing the buffer when nothing changed.
  const std::string original = e.params;
  TakeWebId(e.params);

  bool sync = false, posted = false;
  std::string name;
  std::vector<std::string> segments;
  if (scheme::ClassifyHostUrl(e.name, e.params, sync, posted, name, segments)) {
    // The handler gets only the id in "funParams" and can fetch the list through Segments while
    // the table still holds it.
    const std::int64_t id = segments_.Add(segments);
    e.params = brantle::SetParamValue(e.params, "funParams", std::to_string(id));
    if (sync) {
      // A synchronous handler may rewrite e.params, and the host finds its answer in the buffer
      // after this call.
      raise(kEventScript, name, e.params);
    } else if (post) {
      // The record carries its own copy of the segments, so it does not depend on the table still
      // holding the id.
      post(TAsyExecuteTavrinEvent{name, e.params, segments, 0});
    }
  } else {
    raise(e.type, e.name, e.params);
  }
  if (e.params != original) WriteEventParams(data, size, e.params);
  return 1;
}

void THostEvents::OnAsyncEvent(const TAsyExecuteTavrinEvent& record, const TRaise& raise) {
  TakeWebId(record.params);
  // The first segment is the function code, so an event without segments goes on to the script
  // event even under these names.
  if (!record.segments.empty() && (EqualsNoCase(record.name, "OnlineService") || EqualsNoCase(record.name, "CallFun"))) {
    const std::string& code = record.segments.front();
    const std::string pageUrl = brantle::ReadParamValue(record.params, "PageUrl");
    // The page's host is checked first, then the right to the function, then the text length. A
    // refusal is logged and ends here, without raising the script event instead.
    if (!IsTrustedPage(pageUrl, TrustedHosts())) {
      brantle::WriteLog("[TCefWebBrowser] function " + code + " refused: page host not trusted: " + UrlHost(pageUrl));
      return;
    }
    if (!brantle::CheckFunctionCanUse(code)) {
      brantle::WriteLog("[TCefWebBrowser] function " + code + " refused: no right to use it");
      return;
    }
    std::string text;
    // Each segment after the code gets a closing semicolon: {"F1", "a", "b"} gives "a;b;". The
    // semicolons count towards the limit, and exactly 5000 bytes still pass.
    for (std::size_t i = 1; i < record.segments.size(); ++i) text += record.segments[i] + ";";
    if (text.size() > kFunctionTextLimit) {
      brantle::WriteLog("[TCefWebBrowser] function " + code + " refused: parameters longer than 5000 bytes");
      return;
    }
    // The result code and whatever the function leaves in text are dropped, as nobody is waiting
    // for a posted event.
    RunPortalFunction(code, text);
    return;
  }
  if (raise) {
    // The handler needs a parameter string it can write to; its changes end with this copy.
    std::string params = record.params;
    raise(kEventScript, record.name, params);
  }
}

// ---- the browser program ----

std::string EncodeUrlForArgument(std::string_view url) {
  static constexpr const char* kKeep = "-._~:/?#[]@!$&'()*+,;=";
  auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  static constexpr const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const auto u = static_cast<unsigned char>(c);
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Only a "%" followed by two hex digits is kept, so existing escapes are not encoded twice: "a
    // b%20%z" becomes "a%20b%20%25z".
    const bool escape = c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]);
    // The test for zero is needed because strchr also finds the terminator of kKeep, which would
    // let a zero byte through.
    if (alnum || (u != 0 && std::strchr(kKeep, c)) || escape) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::vector<std::string> BrowserProgramArguments(bool useIe, std::string_view url, std::string_view params) {
  // The order is fixed: browser kind, address, parameters. The parameters stay one unencoded
  // argument, even with blanks in them.
  return {useIe ? "IE" : "CEF", EncodeUrlForArgument(url), std::string(params)};
}

// ---- cookies ----

std::vector<std::pair<std::string, std::string>> ParseCookieText(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(';', start);
    const std::string item = TrimBlanks(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    const std::size_t eq = item.find('=');
    // The first "=" separates name and value, so "sid=a=b" gives "sid" and "a=b". Empty values are
    // kept, and repeated names stay as separate pairs in their order.
    if (eq != std::string::npos) {
      std::string name = TrimBlanks(std::string_view(item).substr(0, eq));
      if (!name.empty()) out.emplace_back(std::move(name), TrimBlanks(std::string_view(item).substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace corvell::cefhost
