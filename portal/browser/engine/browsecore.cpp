/*
 * Splits local page paths, builds download paths and keeps the list of parked views, all without
 * touching a view or the engine. The list stores bare pointers with the tick they were parked at
 * and hands them back for the caller to deal with. Ticks passed to it should come from ParkTick(),
 * so that ages are measured on one clock.
 */
#include "browser/engine/browsecore.h"

#include <chrono>

namespace corvell::engine {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Trim(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::mutex g_clockMutex;
TParkTickClock g_clock;

}  // namespace

// A domain of separators alone gives an empty host, which makes the split invalid.
std::string TLocalPageSplit::Host() const {
  std::string host = domain;
  while (!host.empty() && IsSeparator(host.back())) host.pop_back();
  return host;
}

TLocalPageSplit SplitLocalPage(std::string_view path) {
  TLocalPageSplit split;
  std::size_t lastSep = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (IsSeparator(path[i])) lastSep = i;
  // A bare file name has no folder, so the domain stays empty and the split is not valid.
  if (lastSep == std::string_view::npos) {
    split.webfile = std::string(path);
    return split;
  }
  const std::string_view folder = path.substr(0, lastSep + 1);
  split.webfile = std::string(path.substr(lastSep + 1));
  // The folder's parts, each with the separator that follows it; webpath joins all but the last.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (!IsSeparator(folder[i])) continue;
    parts.push_back(Trim(folder.substr(start, i - start)) + folder[i]);
    start = i + 1;
  }
  // For "C:\web\app\page.html" the parts are "C:\", "web\" and "app\"; webpath becomes "C:\web\"
  // and the domain keeps "app\". With "app/page.html" there is one part, so webpath is empty and
  // the domain is "app/".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) split.webpath += parts[i];
  std::string domain(folder);
  if (!split.webpath.empty()) {
    const std::size_t at = domain.find(split.webpath);
    if (at != std::string::npos) domain.erase(at, split.webpath.size());
  }
  split.domain = std::move(domain);
  return split;
}

std::string ProposedDownloadPath(std::string_view folder, std::string_view suggestedName) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < suggestedName.size(); ++i)
    if (IsSeparator(suggestedName[i])) cut = i + 1;
  std::string name = Trim(suggestedName.substr(cut));
  // "." and ".." would name a folder and not a file. "x/y\a.pdf" gives "a.pdf", while "x/" leaves
  // nothing and becomes "download".
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) name = "download";
  std::string path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  return path + name;
}

void TParkedList::Park(void* view, std::uint64_t tick) {
  std::lock_guard lock(mutex_);
  views_.emplace_back(tick, view);
}

std::vector<void*> TParkedList::TakeOlderThan(std::uint64_t now, std::uint64_t ageMs) {
  std::lock_guard lock(mutex_);
  std::vector<void*> taken;
  std::vector<std::pair<std::uint64_t, void*>> kept;
  for (const auto& [tick, view] : views_) {
    // The first test keeps the unsigned difference from wrapping when a tick lies after now; such
    // a view stays. The age must be exceeded: parked at 1000 with an age of 5000, a view stays at
    // 6000 and is taken at 6001.
    if (now >= tick && now - tick > ageMs)
      taken.push_back(view);
    else
      kept.emplace_back(tick, view);
  }
  views_ = std::move(kept);
  return taken;
}

std::vector<void*> TParkedList::TakeAll() {
  std::lock_guard lock(mutex_);
  std::vector<void*> taken;
  for (const auto& entry : views_) taken.push_back(entry.second);
  views_.clear();
  return taken;
}

std::size_t TParkedList::Count() const {
  std::lock_guard lock(mutex_);
  return views_.size();
}

void SetParkTickClock(TParkTickClock clock) {
  std::lock_guard lock(g_clockMutex);
  g_clock = std::move(clock);
}

std::uint64_t ParkTick() {
  {
    std::lock_guard lock(g_clockMutex);
    // The replacement clock runs with the mutex held, so it must not call SetParkTickClock() or
    // ParkTick() itself.
    if (g_clock) return g_clock();
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace corvell::engine
