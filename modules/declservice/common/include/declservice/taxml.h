#pragma once
// What the TaxML documents of the declaration services share: the namespace URI of the
// authority's data schemas and the escaping of element texts and attribute values.
#include <string>
#include <string_view>

namespace declservice {

// The placeholder an installation replaces with the authority's namespace.
inline constexpr const char* DefaultTaxMLNamespace = "http://www.taxml.invalid/dataspec/";

// The service library's setting [Config] "TaxMLNamespace", the default when it is not set
// or when there is no factory.
std::string TaxMLNamespace();

// The text with "&", "<", ">", '"' and "'" written as entities; every other byte as it is.
std::string XmlEscaped(std::string_view text);
void AppendXmlEscaped(std::string& out, std::string_view text);

}  // namespace declservice
