#pragma once
// The rules of the company registration wizard and its password and relation pages, free
// of Qt: the taxpayer number entries, the start-up taxpayer number, the verification
// methods and their looks, the hints, the road after the security check, the relation
// list and its wrapped values, and the shadow of a relation frame.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/kjywrinfo.h"

namespace ashlow {

// ---- Taxpayer number entries ----
inline constexpr const char* kIllegalNsrsbhText =
    "您输入的内容包含非法字符，支持数字、字母和特殊字符（仅限英文减号\"-\"）。";
enum class TNsrsbhCheck { Ok, Empty, Illegal, TooLong, Differ };
// The checks in order: the trimmed first entry empty; after upper-casing, a character
// other than 0-9, A-Z or "-" in it; the untrimmed first entry longer than 20 characters;
// the trimmed entries differ.
TNsrsbhCheck CheckNsrsbhEntries(std::string_view first, std::string_view second);
// The message of a failed check ("" for Ok).
std::string NsrsbhCheckText(TNsrsbhCheck check);

// ---- The start-up taxpayer number ----
// The value of "nsrsbh" in a start-up argument: the argument less its first 11 and last 9
// characters, split at ";"; the first item whose key (before the first "=") is "nsrsbh"
// without regard to ASCII case and whose value is not empty, unescaped; "" when none (also
// for an argument shorter than 21 characters).
std::string StartupNsrsbhOf(std::string_view argument);
// The program's command-line arguments (0 is the program); /proc/self/cmdline by default.
using TArgsSource = std::function<std::vector<std::string>()>;
void SetStartupArgsSource(TArgsSource source);  // an empty source restores the default
// The start-up taxpayer number of the program's argument 3.
std::string GetStartupParam();

// ---- Verification methods ----
enum TYzfs : int { yzfsSbmm = 1, yzfsCA = 2, yzfsWtmm = 4, yzfsIA = 8 };
// The regional mask: an integer, 1 when missing or not a number.
int ParseYzfsMask(std::string_view text);
struct TYzfsItem {
  int code;
  std::string text;
};
// The offered methods in the order CA, IA, declaration password, online hall.
std::vector<TYzfsItem> OfferedMethods(int mask);
// The index of the remembered method (its decimal text) among the items, else 0.
int RememberedIndex(const std::vector<TYzfsItem>& items, std::string_view remembered);

struct TMethodLook {
  bool passwordShown = true;
  std::string label;
  std::string hint;
  int hintLeft = 160;
  int hintWidth = 468;
};
// What the page shows for a method: the declaration password's hint depends on the
// sub-application ("M7" by the rule "sbmmcsh", "M8" its own text); the CA password row
// only when the area's CA asks for a password.
TMethodLook MethodLook(int code, std::string_view subAppCode, std::string_view sbmmcsh, bool caNeedsPassword);

// The hint of the declaration-password change page by the rule "sbmmcsh".
std::string ModifyPwdHint(std::string_view sbmmcsh);

// The page after a passed security check.
enum class TAfterCheck { ModifyPassword, Finish, Relations };
TAfterCheck AfterCheck(bool initialPassword, bool relationsConfirmed);

// ---- The unit record in the wizard ----
// The unit's JSON form, byte for byte that of TKjywrEntity::ToJson (which lives in the
// base service module, not in the view modules).
std::string EntityToJson(const baseservice::TKjywrEntity& entity);
// The unit from its JSON form; false when the text is no object.
bool EntityFromJson(std::string_view json, baseservice::TKjywrEntity& entity);

// ---- Relations ----
struct TRelation {
  std::string sbjbjgMc, dwsbbm, zgswjgMc;
};
// The relation array's elements (missing or non-text members read ""); false when the
// text is no JSON array.
bool ParseRelations(std::string_view json, std::vector<TRelation>& relations);
// The text cut into pieces of at most that many GBK bytes, never inside a character,
// joined by CR LF.
std::string WrapGbkBytes(std::string_view text, std::size_t bytes);

// ---- A relation frame's shadow ----
struct TShadowLine {
  int grey;  // red = green = blue
  int x1, y1, x2, y2;
};
// The 16 lines of a panel of that size: for i = 0 to 7 in grey 234 + 2i, the horizontal
// line at height - 8 + i from x 8 to width - 8 + i, then the vertical line at width - 8 +
// i from y 8 down to the same height.
std::vector<TShadowLine> ShadowLines(int width, int height);

}  // namespace ashlow
