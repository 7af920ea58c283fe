#pragma once
// A container's value object and its parameter text ("key=value;key=value"). Both ways use
// the parameter-text escaping of the core library: "=" and ";" inside a value travel as
// "&eq%" and "&lim%", so every text value survives the round trip, blanks included.
#include <string>
#include <string_view>

#include "baseservice/datavo.h"

namespace ashlow {

class TDataVOHelper {
 public:
  // Splits the text at ";" (nothing else separates items); each non-empty item sets the
  // text value of its name, the name being the text before the first "=" (trimmed; an item
  // without "=" is a name with an empty value) and the value the unescaped rest. Nothing
  // for a null object.
  static void TextToDataVO(std::string_view text, baseservice::IDataVO* value);
  // Each entry's text value in the object's order, escaped; "" for an empty or null object.
  static std::string DataVOToText(baseservice::IDataVO* value);
};

}  // namespace ashlow
