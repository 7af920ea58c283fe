#pragma once
// The core library's XML reader over pugixml.
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace brantle {

// Parses an XML text. The text is UTF-8 unless its declaration names the encoding GBK or
// GB2312 (any case), in which case it is converted to UTF-8 first. Raises
// std::runtime_error with a readable message when the conversion or the parsing fails.
std::unique_ptr<pugi::xml_document> LoadXmlDocumentFromXML(std::string_view text);

}  // namespace brantle
