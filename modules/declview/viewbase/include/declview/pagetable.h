#pragma once
// The page arithmetic of a paged list view, free of Qt: the page size the user keeps in
// the sub-application's user configuration ("system" / "pagesize"), the page count for the
// record count, the current page and the texts of the page bar. Tfrm_PageViewBase is this
// table with the bar's widgets; views derived from it override SetCurrentPage to load the
// page.
#include <optional>
#include <string>
#include <string_view>

#include "sorrel/interfaces.h"

namespace declview {

inline constexpr int kDefaultPageSize = 1000;
inline constexpr const char* kPageSizeSection = "system";
inline constexpr const char* kPageSizeIdent = "pagesize";

// A decimal integer (blanks around it and a sign allowed, 32-bit range); nothing else.
std::optional<int> PageSizeNumber(std::string_view text);
// The stored text as a page size: a number, at least 1; 1000 for anything else.
int StoredPageSize(std::string_view text);
// "%d/%d" with the current page and the page count; "0/0" without pages.
std::string PageInfoText(int currentPage, int pageCount);
// "共%d条记录".
std::string RecordCountText(int recordCount);

class TPageTable {
 public:
  virtual ~TPageTable();

  int PageSize = 0;     // rows per page
  int PageCount = 0;    // pages for RecordCount
  int CurrentPage = 0;  // 1-based page shown; 0 before the first load
  int RecordCount = 0;  // records of the current query, set by the derived view

  // The current page := page, then ShowPageInfo. True.
  virtual bool SetCurrentPage(int page);
  // PageSize from the user configuration (1000 when it cannot be read).
  virtual void LoadPageSize();
  // A new page size from the text (the page-size edit's): a text that is not a number
  // changes and writes nothing (false); the size is at least 1; the same size again
  // changes and writes nothing; otherwise the page count is worked out again, the current
  // page kept within it, the size written and SetCurrentPage run with the current page.
  virtual bool ApplyPageSize(std::string_view text);

  // The page count for RecordCount; left alone while PageSize is 0.
  void CalcPageCount();
  // The page bar's text (ShowPageInfo shows it).
  std::string PageInfo() const { return PageInfoText(CurrentPage, PageCount); }
  // The next and previous page, within 1..PageCount.
  void NextPage();
  void PrevPage();

 protected:
  // Shows PageInfo(); the base shows nothing.
  virtual void ShowPageInfo();
  // Where the size is kept: the common functions and the file. The base takes the
  // platform manager's user configuration file of the module's sub-application and the
  // shared common functions; false (logged) when they cannot be had.
  virtual bool PageSizeSetting(sorrel::Ref<sorrel::IBaseFuncs>& funcs, std::string& file);
};

}  // namespace declview
