// The page arithmetic of a paged list view (declview/pagetable.h).
#include "declview/pagetable.h"

#include <charconv>
#include <exception>

#include "baseservice/commonutils.h"
#include "baseservice/services.h"
#include "declview/frame.h"

namespace declview {

// Keeps a list view's page size, page count and current page consistent with one another, and
// reads and writes the size in the user's configuration. Texts from the file and from the user
// pass through the same strict number parser, but bad text falls back to the default when loading
// and is refused when applying. Page changes go through the virtual SetCurrentPage, so a derived
// view can load its records there. LoadPageSize has to run before CalcPageCount can have an
// effect, since a page size of 0 leaves the count untouched.
std::optional<int> PageSizeNumber(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars accepts a minus but not a plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: the error covers texts without digits and values out of range, the end
  // position catches trailing characters as in "12px".
  if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "abc" gives 1000, while "0" and "-5" are numbers and give 1.
int StoredPageSize(std::string_view text) {
  const std::optional<int> n = PageSizeNumber(text);
  if (!n) return kDefaultPageSize;
  return *n < 1 ? 1 : *n;
}

std::string PageInfoText(int currentPage, int pageCount) {
  if (pageCount == 0) return "0/0";
  return std::to_string(currentPage) + "/" + std::to_string(pageCount);
}

std::string RecordCountText(int recordCount) { return "共" + std::to_string(recordCount) + "条记录"; }

TPageTable::~TPageTable() = default;

bool TPageTable::SetCurrentPage(int page) {
  CurrentPage = page;
  ShowPageInfo();
  return true;
}

void TPageTable::ShowPageInfo() {}

void TPageTable::CalcPageCount() {
  if (PageSize == 0) return;
  // Rounds up: 2001 records at 1000 per page are (2001 + 999) / 1000 = 3 pages, 2000 are 2. The
  // sum is made in 64 bits, as it could exceed int for large counts.
  const long long pages = (static_cast<long long>(RecordCount) + PageSize - 1) / PageSize;
  PageCount = RecordCount <= 0 ? 0 : static_cast<int>(pages);
}

void TPageTable::NextPage() {
  // Before the first load the current page is 0, so this leads to page 1 once there are pages.
  if (CurrentPage < PageCount) SetCurrentPage(CurrentPage + 1);
}

void TPageTable::PrevPage() {
  if (CurrentPage > 1) SetCurrentPage(CurrentPage - 1);
}

// Callers go by the result alone: funcs may already be filled when a later step throws.
bool TPageTable::PageSizeSetting(sorrel::Ref<sorrel::IBaseFuncs>& funcs, std::string& file) {
  try {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    baseservice::GetBaseFuncs(funcs);
    file = platform->GetSubAppUserConfigFile(baseservice::GetModuleSubAppCode());
    return funcs && !file.empty();
  } catch (const std::exception& e) {
    LogText(std::string("[TPageTable.PageSizeSetting]") + e.what());
  } catch (...) {
    LogText("[TPageTable.PageSizeSetting]unknown failure");
  }
  return false;
}

void TPageTable::LoadPageSize() {
  std::string text;
  try {
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    std::string file;
    if (PageSizeSetting(funcs, file)) text = funcs->ReadIniValue(file, kPageSizeSection, kPageSizeIdent, "");
  } catch (const std::exception& e) {
    LogText(std::string("[TPageTable.LoadPageSize]") + e.what());
    text.clear();
  }
  // Any failure above leaves the text empty, which is no number and so gives the default.
  PageSize = StoredPageSize(text);
}

bool TPageTable::ApplyPageSize(std::string_view text) {
  const std::optional<int> n = PageSizeNumber(text);
  if (!n) return false;
  const int size = *n < 1 ? 1 : *n;
  if (size == PageSize) return true;
  PageSize = size;
  CalcPageCount();
  // With 2500 records, page 5 at 500 per page becomes page 3 at 1000 per page. Without pages it
  // becomes 0.
  if (PageCount < CurrentPage) CurrentPage = PageCount;
  try {
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    std::string file;
    // A failed write is only logged, and the new size still applies to this view.
    if (PageSizeSetting(funcs, file) &&
        !funcs->WriteIniValue(file, kPageSizeSection, kPageSizeIdent, std::to_string(size)))
      LogText("[TPageTable.ApplyPageSize]" + file + " cannot be written");
  } catch (const std::exception& e) {
    LogText(std::string("[TPageTable.ApplyPageSize]") + e.what());
  }
  // Runs even if the page number is unchanged, because the same number now covers other records.
  SetCurrentPage(CurrentPage);
  return true;
}

}  // namespace declview
