#pragma once
// What the notice list decides, free of Qt: five notices a page over five pages, the shown
// title, the rows' texts and weights, the page buttons' states and the click that opens a
// notice and marks it read.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/operatornotice.h"

namespace ashlow {

inline constexpr int kNoticeColor = 6710886;       // a title at rest
inline constexpr int kNoticeHoverColor = 16024898;  // a title under the mouse

// A title shorter than 26 characters whole; a longer one cut to its first 25 GBK bytes
// without splitting a character, followed by "...".
std::string NoticeTitleText(std::string_view title);

struct TNoticeRow {
  std::string no, title, date;
  bool bold = false;
  int index = -1;  // the notice's index in the page, -1 for an empty row
};

class TMsgListPresenter {
 public:
  static constexpr int kPageSize = 5;
  static constexpr int kPageCount = 5;

  struct TDeps {
    std::function<bool(std::vector<baseservice::TTzggEntity>&, std::string&, int32_t page, int32_t size)> read;
    std::function<bool(const std::vector<baseservice::TTzggEntity>&, std::string&)> store;
    std::function<void(const baseservice::TTzggEntity&)> open;
  };
  // The notice service (ITzggService) with the given way to open a notice.
  static TDeps ServiceDeps(std::function<void(const baseservice::TTzggEntity&)> open);

  explicit TMsgListPresenter(TDeps deps) : deps_(std::move(deps)) {}

  // Reads the current page.
  void Load();
  const std::array<TNoticeRow, kPageSize>& Rows() const { return rows_; }
  // Page 1 came back empty: the list gives way to the empty image.
  bool ShowsEmptyImage() const { return empty_; }

  int Page() const { return page_; }
  // Makes the page current and loads it; false (nothing loaded) for the current page or
  // one outside 1..5.
  bool GoTo(int page);
  bool Prev() { return GoTo(page_ - 1); }
  bool Next() { return GoTo(page_ + 1); }
  bool PrevEnabled() const { return page_ != 1; }
  bool NextEnabled() const { return page_ != kPageCount; }
  // Whether page button 1..5 shows the current page.
  bool IsCurrentButton(int button) const { return button == page_; }

  // A click on row 0..4: opens its notice; an unread one is then marked read (its row no
  // longer bold) and a copy with the read flag is stored (a failure is ignored). False for
  // an empty row.
  bool Click(int row);

 private:
  TDeps deps_;
  int page_ = 1;
  bool empty_ = false;
  std::vector<baseservice::TTzggEntity> notices_;
  std::array<TNoticeRow, kPageSize> rows_;
};

}  // namespace ashlow
