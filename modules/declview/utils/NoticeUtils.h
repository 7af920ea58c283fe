#pragma once
// The notice pieces that need no window: a notice's copy, and the page text of its
// content.
#include <string>
#include <string_view>

#include "baseservice/operatornotice.h"

namespace dunmere {

// A new notice with every field of the given one.
baseservice::TTzggEntity CopyTzggEntity(const baseservice::TTzggEntity& notice);

// The page of a notice's content: the content (Base64 of UTF-8 text) decoded, with every
// full-width question mark "？" removed.
std::string NoticePageText(std::string_view content);

}  // namespace dunmere
