#include "browser/browsermanager.h"

#include <cstdint>

#include "brantle/log.h"

namespace corvell {

TBrowserManager::TBrowserManager(QWidget* host, int left, int top, bool closeable, bool tabStrip) : host_(host) {
  brantle::WriteLog("TBrowserManager.Create: no browser; host=" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(host)) + " left=" + std::to_string(left) +
                    " top=" + std::to_string(top) + " closeable=" + (closeable ? "1" : "0") +
                    " tabStrip=" + (tabStrip ? "1" : "0"));
}

TBrowserManager::~TBrowserManager() = default;

int TBrowserManager::OpenPage(const std::string& address, const std::string& caption, bool reuse,
                              const std::string& params) {
  brantle::WriteLog("TBrowserManager.OpenPage: no browser; address=" + address + " caption=" + caption +
                    " reuse=" + (reuse ? "1" : "0") + " params=" + params);
  // A new page is always created; reuse only names the page's initial address, which is
  // the address here. An empty address opens nothing.
  const auto first = address.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return -1;
  const auto last = address.find_last_not_of(" \t\r\n");
  const std::string url = address.substr(first, last - first + 1);
  pages_.push_back({url, caption, params});
  active_ = PageCount() - 1;
  return active_;
}

void TBrowserManager::DeletePagesFrom(int index) {
  brantle::WriteLog("TBrowserManager.DeletePagesFrom(" + std::to_string(index) + ")");
  if (index < 0) index = 0;
  if (index < PageCount()) pages_.resize(static_cast<std::size_t>(index));
  if (active_ >= PageCount()) active_ = PageCount() - 1;
}

const TBrowserManager::TPage* TBrowserManager::Page(int index) const {
  return index >= 0 && index < PageCount() ? &pages_[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace corvell
