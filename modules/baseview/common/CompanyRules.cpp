/*
 * Holds the wizard's decisions as functions on plain text and numbers, so that they run without
 * widgets. Text from outside is parsed leniently: a bad mask or remembered method falls back to a
 * default, while a JSON text of the wrong kind is answered with false. The one shared state is the
 * source of the command-line arguments, kept under a mutex.
 */
#include "common/CompanyRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <mutex>

#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "win/files.h"
#include "win/text.h"

namespace ashlow {
namespace {

using nlohmann::json;

// Cuts every byte up to 32, so tabs and line ends go as well as blanks. The unsigned cast matters:
// where char is signed, UTF-8 bytes from 0x80 up would be negative and be cut too. The result
// points into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// The number of characters of a UTF-8 text (bytes that are no UTF-8 count one each).
std::size_t CharCount(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a character and are skipped, so a three-byte Chinese
  // character adds one.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::mutex g_argsMutex;
TArgsSource g_argsSource;

std::vector<std::string> ProcCmdline() {
  std::vector<std::string> args;
  const std::optional<std::string> bytes = win::ReadFileBytes("/proc/self/cmdline");
  if (!bytes) return args;
  std::string current;
  // Each NUL closes an argument, and an empty one is kept, so later arguments hold their
  // positions; GetStartupParam relies on that for index 3.
  for (char c : *bytes) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

}  // namespace

// The upper-casing serves the character check alone. The entries are compared as typed, so "91ab"
// and "91AB" differ.
TNsrsbhCheck CheckNsrsbhEntries(std::string_view first, std::string_view second) {
  const std::string_view trimmed = Trim(first);
  if (trimmed.empty()) return TNsrsbhCheck::Empty;
  for (char c : win::AsciiUpper(trimmed))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-')) return TNsrsbhCheck::Illegal;
  if (CharCount(first) > 20) return TNsrsbhCheck::TooLong;
  if (trimmed != Trim(second)) return TNsrsbhCheck::Differ;
  return TNsrsbhCheck::Ok;
}

std::string NsrsbhCheckText(TNsrsbhCheck check) {
  switch (check) {
    case TNsrsbhCheck::Empty: return "请输入纳税人识别号。";
    case TNsrsbhCheck::Illegal: return kIllegalNsrsbhText;
    case TNsrsbhCheck::TooLong: return "您输入的纳税人识别号长度不能大于20位，请检查有无空格。";
    case TNsrsbhCheck::Differ: return "您两次输入的纳税人识别号不一致，请重新输入。";
    case TNsrsbhCheck::Ok: break;
  }
  return {};
}

std::string StartupNsrsbhOf(std::string_view argument) {
  // The 20 characters cut off are 11 in front and 9 behind. Without this check the unsigned size -
  // 20 would wrap for a shorter argument.
  if (argument.size() < 21) return {};
  std::string_view rest = argument.substr(11, argument.size() - 20);
  while (true) {
    const std::size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    const std::size_t eq = item.find('=');
    // An item with an empty value does not end the search: "nsrsbh=;NSRSBH=91X" gives "91X".
    // Unescaping comes after the splitting, so an escaped ";" or "=" stays part of the value.
    if (eq != std::string_view::npos && win::SameTextAscii(item.substr(0, eq), "nsrsbh") && eq + 1 < item.size())
      return brantle::UnescapeParamText(item.substr(eq + 1));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

void SetStartupArgsSource(TArgsSource source) {
  std::lock_guard<std::mutex> lock(g_argsMutex);
  g_argsSource = std::move(source);
}

std::string GetStartupParam() {
  TArgsSource source;
  {
    // The source is copied under the lock and called outside it, so a source that itself calls
    // SetStartupArgsSource cannot deadlock.
    std::lock_guard<std::mutex> lock(g_argsMutex);
    source = g_argsSource;
  }
  const std::vector<std::string> args = source ? source() : ProcCmdline();
  return args.size() > 3 ? StartupNsrsbhOf(args[3]) : std::string();
}

int ParseYzfsMask(std::string_view text) {
  const std::string_view t = Trim(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The number must fill the whole trimmed text and fit an int: " 12 " gives 12, "12x" gives 1. A
  // plain "0" is a valid number and is returned, and OfferedMethods then yields an empty list.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 1;
  return value;
}

std::vector<TYzfsItem> OfferedMethods(int mask) {
  std::vector<TYzfsItem> items;
  // Each method is one bit, so 12 = 8 + 4 offers IA and the online hall. Bits without a method
  // here are ignored.
  if (mask & yzfsCA) items.push_back({yzfsCA, "CA"});
  if (mask & yzfsIA) items.push_back({yzfsIA, "IA"});
  if (mask & yzfsSbmm) items.push_back({yzfsSbmm, "申报密码"});
  if (mask & yzfsWtmm) items.push_back({yzfsWtmm, "网厅密码"});
  return items;
}

int RememberedIndex(const std::vector<TYzfsItem>& items, std::string_view remembered) {
  const std::string_view t = Trim(remembered);
  int code = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
  // Index 0 also stands for unreadable text, a method not offered and an empty list, so a caller
  // must check that the list has items before using it.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].code == code) return static_cast<int>(i);
  return 0;
}

// Starts from TMethodLook's defaults and changes what the method needs. An unknown code keeps the
// defaults, with empty label and hint; the declaration password under a sub-application other than
// M7 or M8 has a label but no hint.
TMethodLook MethodLook(int code, std::string_view subAppCode, std::string_view sbmmcsh, bool caNeedsPassword) {
  TMethodLook look;
  switch (code) {
    case yzfsSbmm:
      look.label = "申报密码：";
      look.hintLeft = 50;
      if (win::SameTextAscii(subAppCode, "M7")) {
        look.hint = sbmmcsh == "01"
                        ? "初始化申报密码为单位编号后6位（存在多个单位编号时，优先使用参保医疗的单位编号，若验证不通过请依次尝试其他单位编号）。"
                        : "1.使用【衡税管理系统扣缴客户端】办理个税的企业，初始化申报密码为个税申报密码。\r\n"
                          "2.仅办理社保的企业，初始化申报密码为单位编号后6位（存在多个单位编号时，优先使用参保医疗的单位编号，若验证不通过请依次尝试其他单位编号）。";
      } else if (win::SameTextAscii(subAppCode, "M8")) {
        look.hint = "初始化申报密码为纳税人识别号后6位，如您已修改申报密码，请输入新申报密码。";
      }
      break;
    case yzfsCA:
      look.passwordShown = caNeedsPassword;
      look.label = "CA密码：";
      look.hint = "请插入CA USBKey。";
      break;
    case yzfsIA:
      look.label = "IA密码：";
      look.hint = "请插入IA USBKey。";
      break;
    case yzfsWtmm:
      look.label = "网厅密码：";
      look.hint = "请输入网上办税服务厅登录密码。";
      break;
    default: break;
  }
  return look;
}

std::string ModifyPwdHint(std::string_view sbmmcsh) {
  if (sbmmcsh == "01")
    return "该密码每次登录、切换单位及缴款的时候都要使用，请牢记并保管好该密码，如忘记密码请去税务部门办税大厅重置密码。";
  return "1.申报密码修改后，新申报密码作为【衡缴客户端】专属申报密码，不再和【衡税管理系统扣缴客户端】共同。\r\n"
         "2.该密码每次登录、切换单位及缴款的时候都要使用，请牢记并保管好该密码，如忘记密码请去税务部门办税大厅重置密码。";
}

TAfterCheck AfterCheck(bool initialPassword, bool relationsConfirmed) {
  // An initial password goes first, whatever the state of the relations.
  if (initialPassword) return TAfterCheck::ModifyPassword;
  return relationsConfirmed ? TAfterCheck::Finish : TAfterCheck::Relations;
}

std::string EntityToJson(const baseservice::TKjywrEntity& entity) {
  json object = json::object();
// The macro turns each field name into its JSON key, so renaming a field changes the format.
// EntityFromJson uses the same list and must stay in step.
#define KJYWR_PUT(F) object[#F] = entity.F;
  KJYWR_TEXT_FIELDS(KJYWR_PUT)
#undef KJYWR_PUT
  object["SFSSGS"] = entity.SFSSGS;
  object["GLQR"] = entity.GLQR;
  // Writes compact text with Chinese characters unescaped. Invalid UTF-8 is replaced; the
  // library's default handler would throw.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool EntityFromJson(std::string_view text, baseservice::TKjywrEntity& entity) {
  // With exceptions off, bad JSON gives a discarded value, which is no object. The entity is reset
  // only after that check, so a failed call leaves it unchanged.
  const json object = json::parse(text, nullptr, false);
  if (!object.is_object()) return false;
  auto get = [&object](const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  entity = {};
#define KJYWR_READ(F) entity.F = get(#F);
  KJYWR_TEXT_FIELDS(KJYWR_READ)
#undef KJYWR_READ
  entity.GLQR = get("GLQR");
  if (const auto it = object.find("SFSSGS"); it != object.end() && it->is_number_integer())
    entity.SFSSGS = it->get<int32_t>();
  return true;
}

bool ParseRelations(std::string_view text, std::vector<TRelation>& relations) {
  // Cleared before parsing, so a false result leaves the list empty and not with old entries.
  relations.clear();
  const json array = json::parse(text, nullptr, false);
  if (!array.is_array()) return false;
  for (const json& element : array) {
    auto get = [&element](const char* key) {
      // An element that is no object still yields a relation with three empty texts, so the list
      // has as many entries as the array.
      if (!element.is_object()) return std::string();
      const auto it = element.find(key);
      return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    relations.push_back({get("sbjbjgMc"), get("dwsbbm"), get("zgswjgMc")});
  }
  return true;
}

std::string WrapGbkBytes(std::string_view text, std::size_t bytes) {
  std::string out;
  while (!text.empty()) {
    std::string piece = brantle::CutToGbkBytes(text, bytes);
    // Without this branch an empty piece would remove nothing and the loop would never end. "甲乙"
    // at 1 byte takes this way twice and gives one character a line.
    if (piece.empty()) {  // a character wider than the line: it stands alone
      std::size_t n = 1;
      while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
      piece = std::string(text.substr(0, n));
    }
    if (!out.empty()) out += "\r\n";
    out += piece;
    text.remove_prefix(piece.size());
  }
  return out;
}

std::vector<TShadowLine> ShadowLines(int width, int height) {
  std::vector<TShadowLine> lines;
  // For a 300 by 100 panel, i = 0 gives grey 234 at y 92 and x 292, and i = 7 gives grey 248 at y
  // 99 and x 299: the shadow grows lighter towards the edge.
  for (int i = 0; i < 8; ++i) {
    const int grey = 234 + 2 * i;
    lines.push_back({grey, 8, height - 8 + i, width - 8 + i, height - 8 + i});
    lines.push_back({grey, width - 8 + i, 8, width - 8 + i, height - 8 + i});
  }
  return lines;
}

}  // namespace ashlow
