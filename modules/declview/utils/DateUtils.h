#pragma once
// The month and date texts of the declaration views read back by their display format.
#include <string_view>

#include "win/values.h"

namespace dunmere {

struct TDateUtils {
  TDateUtils() = delete;

  // Reads the text by the format's tokens: for each field the long token is looked for
  // before the short one (year "yyyy"/"yy", month "mm"/"m", day "dd"/"d", hour "hh"/"h",
  // minute "nn"/"n", second "ss"/"s"); the text's characters at the token's place in the
  // format, for the token's length, trimmed, are the field's value when they are a
  // decimal integer. Missing tokens and values that are no number take the defaults:
  // year 2018 ("yyyy" or none) or 18 ("yy", taken as that year number), month and day 1,
  // hour, minute and second 0. The result is the date plus the time; an empty text and
  // fields that make no valid date or time give 2018-01-01 00:00:00. Never throws.
  // ("2024-03", "yyyy-mm") gives 2024-03-01 00:00:00.
  static win::TDateTime StrToDateTimeByFormat(std::string_view text, std::string_view format) noexcept;
};

}  // namespace dunmere
