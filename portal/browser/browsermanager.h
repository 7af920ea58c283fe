#pragma once
// The page list of a browser host: pages opened by address on a host control, with a tab
// strip of close buttons. Until the embedded browser lands the list keeps its pages (address,
// caption, parameter text) and logs every call; no page is shown.
#include <string>
#include <vector>

class QWidget;

namespace corvell {

class TBrowserManager {
 public:
  struct TPage {
    std::string Address;
    std::string Caption;
    std::string Params;
  };

  // The pages go on the host (not owned) at the offsets; closeable pages and the tab strip
  // as the flags say (callers pass 0, 0, 1, 1).
  TBrowserManager(QWidget* host, int left, int top, bool closeable, bool tabStrip);
  ~TBrowserManager();
  TBrowserManager(const TBrowserManager&) = delete;
  TBrowserManager& operator=(const TBrowserManager&) = delete;

  // Opens the address (trimmed) in a new page and selects it: a page already showing the
  // address is not reused. The page's index; -1 for an empty address.
  int OpenPage(const std::string& address, const std::string& caption, bool reuse, const std::string& params);
  // Frees the pages from the index on (0: all of them); the selection moves to the last
  // page left, -1 when none is.
  void DeletePagesFrom(int index);

  int PageCount() const { return static_cast<int>(pages_.size()); }
  int ActivePage() const { return active_; }
  // The page at the index; nullptr out of range.
  const TPage* Page(int index) const;
  QWidget* Host() const { return host_; }

 private:
  QWidget* host_;
  std::vector<TPage> pages_;
  int active_ = -1;
};

}  // namespace corvell
