/*
 * Supplies the namespace URI for TaxML documents, from the configuration or a built-in default,
 * and escapes text for use in XML.
 */
#include "declservice/taxml.h"

#include "baseservice/runtime.h"
#include "sorrel/interfaces.h"

namespace declservice {

std::string TaxMLNamespace() {
  sorrel::Ref<sorrel::IServiceConfig> config;
  try {
    sorrel::Ref<sorrel::IServiceFactory> factory;
    baseservice::GetServiceFactory(factory);
    if (factory) factory->GetConfig(config);
  } catch (...) {
    // An exception leaves no half-obtained configuration, so the default is used.
    config.Reset();
  }
  if (!config) return DefaultTaxMLNamespace;
  // A setting that is present but empty counts as not set.
  std::string value = config->ReadValue("TaxMLNamespace", "");
  return value.empty() ? std::string(DefaultTaxMLNamespace) : value;
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    // Each input byte is looked at once, so inserted entities are not escaped again, but existing
    // ones are: "&lt;" becomes "&amp;lt;".
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendXmlEscaped(out, text);
  return out;
}

}  // namespace declservice
