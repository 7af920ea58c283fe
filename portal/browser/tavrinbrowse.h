#pragma once
// The browser control a web form hosts. Until the embedded browser lands it is a plain
// placeholder: it keeps the address it was told to show and counts its refreshes.
#include <QWidget>
#include <string>
#include <string_view>

namespace corvell {

class TTavrinBrowse : public QWidget {
 public:
  explicit TTavrinBrowse(QWidget* parent = nullptr);
  // Keeps the address (the page itself is not loaded yet).
  void Navigate(std::string_view url);
  const std::string& Url() const { return url_; }
  // Loads the current page again.
  void Refresh();
  int RefreshCount() const { return refreshCount_; }

 private:
  std::string url_;
  int refreshCount_ = 0;
};

}  // namespace corvell
