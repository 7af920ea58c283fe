#pragma once
// The in-process browser's rules that need no engine: how a local page's path becomes the
// scheme's folder, domain and file, the name a download is proposed under, and the list of
// views kept parked after their browser was freed.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvell::engine {

// A local page's path split at "\" and "/" alike: the folder above the page's folder
// (`webpath`, with its separator), the page's file name (`webfile`) and the page's folder
// below webpath (`domain`, with its separator). Valid when the domain has a name.
struct TLocalPageSplit {
  std::string webpath;
  std::string webfile;
  std::string domain;
  // The domain without its trailing separator (the scheme's host).
  std::string Host() const;
  bool Valid() const { return !Host().empty(); }
};
TLocalPageSplit SplitLocalPage(std::string_view path);

// The download's proposed path: `folder` + the suggested name without any folder part
// ("\" and "/" alike); "download" when nothing usable is left.
std::string ProposedDownloadPath(std::string_view folder, std::string_view suggestedName);

// Views whose browser was freed, with the tick they were parked at. Thread-safe.
class TParkedList {
 public:
  void Park(void* view, std::uint64_t tick);
  // Takes out the views parked more than ageMs before now.
  std::vector<void*> TakeOlderThan(std::uint64_t now, std::uint64_t ageMs);
  std::vector<void*> TakeAll();
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, void*>> views_;
};

// Milliseconds of a steady clock (replaceable in tests; an empty function restores it).
using TParkTickClock = std::function<std::uint64_t()>;
void SetParkTickClock(TParkTickClock clock);
std::uint64_t ParkTick();

// How long a parked view is kept at least.
inline constexpr std::uint64_t kParkedViewMs = 5000;

}  // namespace corvell::engine
