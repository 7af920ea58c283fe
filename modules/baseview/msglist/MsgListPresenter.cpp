/*
 * Turns the notices of one page into display rows and keeps the paging state. Load refills
 * notices_ and rows_ together, and a filled row remembers the index of its notice, which Click
 * uses to get back to it. Reading, storing and opening go through the three functions in deps_, so
 * the logic runs the same over the real service or a fake.
 */
#include "msglist/MsgListPresenter.h"

#include "controls/unicode/TreeHeaderRules.h"
#include "utils/NoticeUtils.h"
#include "win/text.h"

namespace ashlow {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one for each character.
size_t CodePoints(std::string_view utf8) {
  size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The first n code points.
std::string CodePointPrefix(std::string_view utf8, size_t n) {
  size_t i = 0;
  for (size_t seen = 0; i < utf8.size(); ++i) {
    // Stops at the first byte of character n + 1, so no character is split; a shorter text comes
    // back whole.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == n) break;
  }
  return std::string(utf8.substr(0, i));
}

}  // namespace

std::string NoticeTitleText(std::string_view title) {
  // The limit counts characters but the cut counts GBK bytes: 25 Chinese characters stay whole,
  // while 26 are cut to 12, the most that fit in 25 bytes at two bytes each.
  if (CodePoints(title) < 26) return std::string(title);
  const auto gbk = win::Utf8ToGbk(title);
  if (gbk) {
    if (const auto cut = win::GbkToUtf8(dunmere::CopyMbcsPrefix(*gbk, 25))) return *cut + "...";
  }
  // A title GBK cannot hold is cut by characters.
  return CodePointPrefix(title, 25) + "...";
}

TMsgListPresenter::TDeps TMsgListPresenter::ServiceDeps(std::function<void(const baseservice::TTzggEntity&)> open) {
  // The service is fetched anew at each call instead of being held in the deps.
  auto service = [] {
    sorrel::Ref<baseservice::ITzggService> tzgg;
    baseservice::GetTzggService(tzgg);
    return tzgg;
  };
  return {[service](std::vector<baseservice::TTzggEntity>& list, std::string& error, int32_t page, int32_t size) {
            return service()->getData(list, error, page, size);
          },
          [service](const std::vector<baseservice::TTzggEntity>& list, std::string& error) {
            return service()->addOrUpdateData(list, error);
          },
          std::move(open)};
}

void TMsgListPresenter::Load() {
  // Reset first, so rows beyond the notices read stay blank with index -1.
  rows_ = {};
  notices_.clear();
  std::string error;
  deps_.read(notices_, error, page_, kPageSize);
  const size_t count = std::min<size_t>(notices_.size(), kPageSize);
  for (size_t i = 0; i < count; ++i) {
    const baseservice::TTzggEntity& n = notices_[i];
    TNoticeRow& row = rows_[i];
    // Numbers run on across pages: the first row of page 3 is 0 + 1 + 2 * 5 = 11.
    row.no = std::to_string(static_cast<int>(i) + 1 + (page_ - 1) * kPageSize);
    row.title = NoticeTitleText(n.bt);
    row.bold = n.sfyd == 0;
    row.index = static_cast<int>(i);
    row.date = CodePointPrefix(n.fbgxsj, 10);
  }
  empty_ = page_ == 1 && notices_.empty();
}

bool TMsgListPresenter::GoTo(int page) {
  if (page == page_ || page < 1 || page > kPageCount) return false;
  // Must be set before Load, which reads page_.
  page_ = page;
  Load();
  return true;
}

bool TMsgListPresenter::Click(int row) {
  // The range check comes first because it protects the access to rows_.
  if (row < 0 || row >= kPageSize || rows_[row].index < 0) return false;
  baseservice::TTzggEntity& notice = notices_[rows_[row].index];
  deps_.open(notice);
  if (notice.sfyd == 0) {
    // Updating the notice in memory as well as the row keeps a second click from storing it again.
    notice.sfyd = 1;
    rows_[row].bold = false;
    baseservice::TTzggEntity copy = dunmere::CopyTzggEntity(notice);
    copy.sfyd = 1;
    std::string error;
    deps_.store({copy}, error);
  }
  return true;
}

}  // namespace ashlow
