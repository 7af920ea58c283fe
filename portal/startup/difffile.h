#pragma once
// The difference file of a difference folder: the zone code it is meant for, the parameters
// it sets and the files it copies. Element texts are unescaped and trimmed.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

struct TDiffParameter {
  std::string name, type, value;
};
struct TDiffFile {
  std::string name, type, targetDir;
};
struct TDiffDocument {
  std::string zcode;  // the root's "ZCODE", trimmed; "" when absent
  std::vector<TDiffParameter> parameters;
  std::vector<TDiffFile> files;
};

// Parses a difference file (UTF-8, or GBK when its declaration says so). Raises
// std::runtime_error with a readable message when the text is no XML document.
TDiffDocument ParseDifferenceXml(std::string_view text);

// "&lt;", "&gt;", "&quot;", "&apos;" and "&amp;" replaced in that order, then trimmed.
std::string UnescapeDiffText(std::string_view text);

}  // namespace corvell
