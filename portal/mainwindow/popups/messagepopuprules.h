#pragma once
// The computations of the unread-message popup: page buttons, the page query, the row
// texts and the mark-read text. Qt-free.
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace corvell {

inline constexpr int kMessagesPerPage = 5;
inline constexpr int kPrevPageTag = -1;
inline constexpr int kNextPageTag = -2;

// Pages for a total: total / 5 rounded up (0 for 0).
int MessagePageCount(int total);
// The page buttons' tags after going to page p: p..p+4 when the last tag is below p or p is
// 1; p-4..p when p lies below the first tag (and above 0); else unchanged.
std::array<int, kMessagesPerPage> RenumberPageTags(const std::array<int, kMessagesPerPage>& tags, int p);
// A button is greyed when its tag lies above the page count.
inline bool PageTagGreyed(int tag, int pageCount) { return tag > pageCount; }

// The wide parameter text of a page query.
std::u16string PageQueryParams(int pageNo);

// The title cut from the end, one character at a time, until the widths of its characters
// add up to at most maxWidth; "..." follows when it was cut. width measures one UTF-8
// character.
std::string CutTitle(std::string_view title, int maxWidth, const std::function<int(std::string_view ch)>& width);
// The type text with a line break after every second character.
std::string TypeTextLines(std::string_view type);
// The time as "m.dd" (month without, day with a leading zero); "" for 0.
std::string MessageDateText(double time);

// The popup's left edge for an arrow at x: x - arrow height - 10 while the popup fits in
// the main window, else main width - popup width - 30.
int MessagePopupLeft(int x, int popupWidth, int arrowHeight, int mainWidth);

// The mark-read text of one message: [{"ID":id,"BizCode":code,"State":1,"StateType":0}];
// "" when the id is no number.
std::string MarkReadJson(std::string_view id, std::string_view bizCode);

}  // namespace corvell
