// The regional switches.
#include "baseservice/sysdiffer.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "win/paths.h"
#include "win/text.h"

namespace baseservice {
namespace {

using nlohmann::json;

std::string AsText(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::string TextMember(const json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? std::string() : AsText(*it);
}

int32_t IntegerMember(const json& object, const char* name) {
  const std::string text = win::Trim(TextMember(object, name));
  int32_t v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() ? v : 0;
}

std::vector<std::string> SplitAtComma(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

const json& Member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw std::runtime_error(std::string("\"") + name + "\" is missing");
  return *it;
}

}  // namespace

std::string TSysDiffer::DefaultFileName() {
  sorrel::Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  const std::string folder = platform->GetSubAppPath(GetModuleSubAppCode());
  if (folder.empty()) throw std::runtime_error("the sub-application folder is unknown");
  return win::NativePath("AppComs\\Difference\\Differ.json", folder);
}

TSysDiffer::TSysDiffer() { Load(DefaultFileName()); }

TSysDiffer::TSysDiffer(const std::string& fileName) { Load(fileName); }

TSysDiffer::~TSysDiffer() = default;

void TSysDiffer::Load(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json root = json::parse(bytes, nullptr, false);
  if (root.is_discarded()) {
    // A file written in the system code page rather than UTF-8.
    if (std::optional<std::string> utf8 = win::GbkToUtf8(bytes)) root = json::parse(*utf8, nullptr, false);
  }
  if (!root.is_object()) throw std::runtime_error(fileName + " is no JSON object");

  for (std::string& code : SplitAtComma(AsText(Member(root, "topAreaCode"))))
    topAreaCodes_.push_back(std::move(code));
  const json& differs = Member(root, "differs");
  if (!differs.is_array()) throw std::runtime_error("\"differs\" is no array");
  for (const json& element : differs) {
    if (!element.is_object()) throw std::runtime_error("an element of \"differs\" is no object");
    const json& areas = Member(element, "areas");
    if (!areas.is_array()) throw std::runtime_error("\"areas\" is no array");
    auto item = std::make_unique<TDifferItem>();
    item->code = TextMember(element, "code");
    item->type = IntegerMember(element, "type");
    item->defaultValue = TextMember(element, "default");
    for (const json& entry : areas) {
      if (!entry.is_object()) throw std::runtime_error("an area entry is no object");
      item->areas.push_back({SplitAtComma(TextMember(entry, "area")), TextMember(entry, "value")});
    }
    table_.Add(item->code, item.get());
    items_.push_back(std::move(item));
  }
}

const TDifferItem* TSysDiffer::FindItem(std::string_view code) const {
  return static_cast<const TDifferItem*>(table_.GetValue(code));
}

std::string TSysDiffer::GetValue(std::string_view code, std::string_view area) {
  std::string areaCode(area);
  if (areaCode.empty()) {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    GetPlatformManager(platform);
    areaCode = platform->GetAreaCode();
  }
  const TDifferItem* item = FindItem(code);
  if (!item) return {};

  size_t topLength = 0;
  for (const std::string& top : topAreaCodes_)
    if (!top.empty() && areaCode.starts_with(top)) {
      topLength = top.size();
      break;
    }

  std::string_view current = areaCode;
  while (true) {
    for (const TDifferArea& entry : item->areas)
      for (const std::string& listed : entry.areas)
        if (listed == current) return entry.value;
    if (current.size() == topLength || current.size() <= 2) break;
    current.remove_suffix(2);
  }
  return item->defaultValue;
}

namespace {
constexpr sorrel::TGUID kSysDifferIids[] = {ISysDiffer::IID, IBusinessObject::IID};
}

const sorrel::ServiceClass SysDifferServiceClass{"TSysDiffer", &CreateBusinessObject<TSysDiffer>, kSysDifferIids};

}  // namespace baseservice
