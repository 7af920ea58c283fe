// The host control's readers of what the browser host hands over: the event data (a type,
// a name and the parameters, classified and written back), the posted events built from it,
// the cookie text, the URL of the browser program's arguments and a start record.
// Input: its bytes are the event data (as far as they go); the same bytes are also read as
// cookie text, URL and, when long enough, start record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/cefhost/cefrecords.h"

using namespace corvell::cefhost;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = false;
  if (!ready) {
    SetHostExecuteFuncProc([](std::string_view, std::string_view, std::string&) { return 0; });
    ready = true;
  }
  std::vector<std::uint8_t> buffer(data, data + size);
  THostEvents events;
  std::vector<TAsyExecuteTavrinEvent> posted;
  auto raise = [](int, const std::string&, std::string& params) { params += ";Seen=1"; };
  events.OnHostEvent(buffer.data(), buffer.size(), raise, [&](TAsyExecuteTavrinEvent r) { posted.push_back(std::move(r)); });
  for (const auto& r : posted) events.OnAsyncEvent(r, raise);
  const TEventData e = ReadEventData(buffer.data(), buffer.size());
  (void)events.Segments(1);

  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ParseCookieText(text);
  (void)EncodeUrlForArgument(text);
  (void)UrlHost(text);
  (void)CutAtCharBoundary(e.params, size / 2);
  if (size >= kStartRecordSize) (void)ReadStartRecord(data);
  return 0;
}
