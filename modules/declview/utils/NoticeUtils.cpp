/*
 * Copies a notice record and turns its encoded content into page text, both without shared state.
 */
#include "utils/NoticeUtils.h"

#include "baseservice/base64.h"

namespace dunmere {

// Fields are copied one by one, so a field added to the entity needs a line here or the copy keeps
// its default.
baseservice::TTzggEntity CopyTzggEntity(const baseservice::TTzggEntity& notice) {
  baseservice::TTzggEntity copy;
  copy.bt = notice.bt;
  copy.djs = notice.djs;
  copy.lx = notice.lx;
  copy.nr = notice.nr;
  copy.yxqq = notice.yxqq;
  copy.fbgxsj = notice.fbgxsj;
  copy.yxqz = notice.yxqz;
  copy.xxId = notice.xxId;
  copy.id = notice.id;
  copy.sftc = notice.sftc;
  copy.sfyd = notice.sfyd;
  return copy;
}

std::string NoticePageText(std::string_view content) {
  static constexpr std::string_view kFullWidthQuestionMark = "\xEF\xBC\x9F";  // U+FF1F
  std::string text = baseservice::DecodeBase64Text(content);
  // The search resumes at the erased place, because the following text has moved there; adjacent
  // marks are thus removed too.
  for (size_t at = text.find(kFullWidthQuestionMark); at != std::string::npos; at = text.find(kFullWidthQuestionMark, at))
    text.erase(at, kFullWidthQuestionMark.size());
  return text;
}

}  // namespace dunmere
