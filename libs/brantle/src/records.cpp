/*
 * Holds lookups over the shared frame tables and the per-application settings built on them. A
 * code is first resolved to its TSubAppInfo record, the record gives the folder and the config
 * file name, and the ini readers and writers work on the resulting path. A failed lookup yields
 * null, an empty text or the caller's default rather than an exception. The tables, the user and
 * company data and the account object are process-wide, so a change made through a returned
 * reference or pointer is seen by other callers.
 */
#include "brantle/records.h"

#include <algorithm>

#include "ascii.h"
#include "brantle/config.h"
#include "brantle/log.h"
#include "brantle/portalaccounts.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace brantle {
namespace {

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2;
  else if ((c & 0xF0) == 0xE0) n = 3;
  else if ((c & 0xF8) == 0xF0) n = 4;
  else return 0;
  // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
  // from reading past the end.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// The number of bytes one character takes in GBK. A character that does not convert is counted as
// 4.
std::size_t GbkSize(std::string_view utf8Char) {
  if (utf8Char.size() == 1) return 1;
  auto gbk = win::Utf8ToGbk(utf8Char);
  return gbk ? gbk->size() : 4;
}

std::string UpperAscii(std::string_view s) { return win::AsciiUpper(s); }

// Null means that no account was set and the default from PortalAccount is in use.
IZevoAccount* gAccount = nullptr;

IZevoAccount& PortalAccount() {
  // Built on the first call and never deleted, so it can still be used while the program ends.
  static TPortalZevoAccount* account = new TPortalZevoAccount(TPortalAccounts::Default());
  return *account;
}

// Path of the application's user or system config file, resolved against its own folder. Empty
// when the code is unknown or the record names no file; the callers below take that as "no
// settings".
std::string SubAppFile(std::string_view code, bool user) {
  TSubAppInfo* rec = GetpSubAppInfo(code);
  if (!rec) return {};
  const std::string& name = user ? rec->UserConfigFile.str() : rec->SysConfigFile.str();
  if (name.empty()) return {};
  return win::NativePath(name, GetSubAppPath(code));
}

}  // namespace

// Cuts at a character boundary so that the GBK form of the result fits in maxBytes, while the
// result itself stays UTF-8. For "中文ab" (8 UTF-8 bytes) and a limit of 5, the costs add up to 2, 4
// and 5, and "b" would make 6, so "中文a" is returned although it takes 7 UTF-8 bytes.
std::string CutToGbkBytes(std::string_view text, std::size_t maxBytes) {
  // A character's GBK form is never longer than its UTF-8 form, so a text that fits in
  // UTF-8 bytes fits.
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t used = 0, i = 0;
  while (i < text.size()) {
    std::size_t n = Utf8SequenceLength(text, i);
    std::size_t cost = n == 0 ? 1 : GbkSize(text.substr(i, n));
    // An invalid byte is kept as a single unit of cost 1; without this step i would not advance
    // and the loop would not end.
    if (n == 0) n = 1;
    if (used + cost > maxBytes) break;
    used += cost;
    i += n;
  }
  return std::string(text.substr(0, i));
}

void TFuncNode::SetSTYPE(std::string_view v) { rec_.STYPE = UpperAscii(v); }
void TFuncNode::SetPTYPE(std::string_view v) { rec_.PTYPE = UpperAscii(v); }
void TFuncNode::SetOPENEDZONE(std::string_view v) { rec_.OPENEDZONE = UpperAscii(v); }
void TFuncNode::SetCLOSEDZONE(std::string_view v) { rec_.CLOSEDZONE = UpperAscii(v); }

// Copies field by field through the setters rather than assigning the record, so that STYPE, PTYPE
// and both zones end up in upper case here as well.
void TFuncNode::Assign(const TFuncConfig& rec) {
  SetFuncCode(rec.CODE.str());
  SetCOMMENT(rec.COMMENT.str());
  SetFUNCNAME(rec.FUNC_NAME.str());
  SetDISPLAY(rec.DISPLAY.str());
  SetSTYPE(rec.STYPE.str());
  SetENABLE(rec.ENABLE);
  SetVISIBLE(rec.VISIBLE);
  SetHOTKEY(rec.HOTKEY.str());
  SetSHORTCUT(rec.SHORTCUT.str());
  SetISFORM(rec.ISFORM);
  SetPTYPE(rec.PTYPE.str());
  SetOPENEDZONE(rec.OPENEDZONE);
  SetCLOSEDZONE(rec.CLOSEDZONE);
  SetMODULECODE(rec.MODULECODE.str());
  SetAPPCODE(rec.APPCODE.str());
  SetREPEATABLE(rec.REPEATABLE);
}

TFrameTables& FrameTables() {
  // Never destroyed: modules may still read the tables while the program ends.
  static TFrameTables* tables = new TFrameTables();
  return *tables;
}

namespace {

// The two vectors are parallel: index[i] is the code of list[i]. The shorter size bounds the
// search, so a code without a record slot is not found. Case is ignored, the first match wins, and
// the result is null if that slot holds no record. The list keeps ownership.
TSubAppInfo* FindIn(const std::vector<std::string>& index, const std::vector<std::unique_ptr<TSubAppInfo>>& list,
                    std::string_view code) {
  if (code.empty()) return nullptr;
  const std::size_t n = std::min(index.size(), list.size());
  for (std::size_t i = 0; i < n; ++i)
    if (detail::EqualsIgnoreCase(index[i], code)) return list[i].get();
  return nullptr;
}

}  // namespace

TSubAppInfo* GetpSubAppInfo(std::string_view code) {
  auto& t = FrameTables();
  return FindIn(t.gsSubInfoIndexs, t.gsSubAppInfoList, code);
}

TSubAppInfo* Getp3rdAppInfo(std::string_view code) {
  auto& t = FrameTables();
  return FindIn(t.gs3rdInfoIndexs, t.gs3rdAppInfoList, code);
}

// Searches the records themselves, since the index holds application codes and not product codes.
// With several records for one product, the first is returned.
TSubAppInfo* GetpSubAppInfoByPdt(std::string_view productCode) {
  if (productCode.empty()) return nullptr;
  for (const auto& rec : FrameTables().gsSubAppInfoList)
    if (rec && detail::EqualsIgnoreCase(rec->ProductCode.str(), productCode)) return rec.get();
  return nullptr;
}

// Lists the codes in index order without the base application. The codes come from the index
// alone, so a listed code need not have a record.
std::vector<std::string> GetALLSubAppCodeList() {
  auto& t = FrameTables();
  std::vector<std::string> out;
  for (const std::string& code : t.gsSubInfoIndexs)
    if (!detail::EqualsIgnoreCase(code, t.Const_BaseAppCode)) out.push_back(code);
  return out;
}

std::vector<std::string> GetEnabledSubAppCodeList() {
  std::vector<std::string> out;
  for (const std::string& code : GetALLSubAppCodeList()) {
    TSubAppInfo* rec = GetpSubAppInfo(code);
    // The record can be null here, because the code list is taken from the index without looking
    // at the records.
    if (rec && rec->Enabled) out.push_back(code);
  }
  return out;
}

// Folder of the application, ending in a slash so that callers can append a file name directly.
// BaseAppPath from the record's TagVO replaces the install folder when it is set. An unknown code
// gives an empty text, which SysSkinFile relies on to choose its fallback.
std::string GetSubAppPath(std::string_view code) {
  TSubAppInfo* rec = GetpSubAppInfo(code);
  if (!rec) return {};
  std::string base = rec->TagVO.getStringParameter("BaseAppPath");
  if (base.empty()) base = win::InstallDir();
  std::string folder = win::NativePath(base + "/" + rec->RootPath.str());
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string GetSubAppUserPath(std::string_view code) { return GetSubAppPath(code); }

// An empty appCode searches the modules of every application, and the first match in table order
// wins. The result points into the tables and must not be deleted.
ModuleRec* GetSubAppMoudle(std::string_view moduleCode, std::string_view appCode) {
  if (moduleCode.empty()) return nullptr;
  for (const auto& rec : FrameTables().gsSubAppInfoList) {
    if (!rec) continue;
    if (!appCode.empty() && !detail::EqualsIgnoreCase(rec->SubAppCode.str(), appCode)) continue;
    for (const auto& m : rec->Modules)
      if (m && detail::EqualsIgnoreCase(m->ModuleCode.str(), moduleCode)) return m.get();
  }
  return nullptr;
}

TAppViewEntity* GetAppMainViewCfgHash(std::string_view code) {
  if (code.empty()) return nullptr;
  return FrameTables().gsAppMainViewCfgHash.Find(code);
}

// Child views share one table with the main views and are told apart by the key: code "A1" with
// child "7" is looked up as "A1-7", and without a child id the key is just "A1".
TAppViewEntity* GetAppViewCfgHash(std::string_view code, std::string_view childViewId) {
  if (code.empty()) return nullptr;
  if (childViewId.empty()) return GetAppMainViewCfgHash(code);
  return FrameTables().gsAppMainViewCfgHash.Find(std::string(code) + "-" + std::string(childViewId));
}

// Drops everything from the first caret on, so "1001^x=1" becomes "1001". A text that starts with
// a caret becomes empty, and GetFuncConfigHash then returns null.
std::string ConvertToFuncCode(std::string_view funcCode) {
  std::string code = win::Trim(funcCode);
  const auto caret = code.find('^');
  if (caret != std::string::npos) code.erase(caret);
  return code;
}

TFuncNode* GetFuncConfigHash(std::string_view funcCode) {
  const std::string code = ConvertToFuncCode(funcCode);
  if (code.empty()) return nullptr;
  return FrameTables().gsAppFuncHash.Find(code);
}

TSubAppInfo* GetMicroPortalInfo() { return FrameTables().gsMicroPortalInfo; }
TSubAppInfo* GetMainFrameInfo() { return FrameTables().gsMainFrameInfo; }

// Posture 1 alone has a portal record, that of the base application; other values give null.
TSubAppInfo* GetPortalInfoByRTPosture(int posture) {
  if (posture != 1) return nullptr;
  return GetpSubAppInfo(FrameTables().Const_BaseAppCode);
}

std::string GetSubAppSysConfigFile(std::string_view code) { return SubAppFile(code, false); }
std::string GetSubAppUserConfigFile(std::string_view code) { return SubAppFile(code, true); }

// The default is returned both when the application has no system config file and when the file
// lacks the key.
std::string GetSubAppSysConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                    std::string_view defaultValue) {
  const std::string file = GetSubAppSysConfigFile(code);
  if (file.empty()) return std::string(defaultValue);
  return win::GetPrivateProfileString(section, key, defaultValue, file);
}

std::string GetSubAppUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                     std::string_view defaultValue) {
  const std::string file = GetSubAppUserConfigFile(code);
  if (file.empty()) return std::string(defaultValue);
  return win::GetPrivateProfileString(section, key, defaultValue, file);
}

// False when the application is unknown or names no user config file, in which case nothing is
// written.
bool SetSubAppUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                              std::string_view value) {
  const std::string file = GetSubAppUserConfigFile(code);
  return !file.empty() && win::WritePrivateProfileString(section, key, value, file);
}

// The common settings live in the same user config file, so a value written by either setter is
// read by both getters.
std::string GetSubAppCommonUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                           std::string_view defaultValue) {
  return GetSubAppUserConfigParam(code, section, key, defaultValue);
}

bool SetSubAppCommonUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                    std::string_view value) {
  return SetSubAppUserConfigParam(code, section, key, value);
}

std::string GetSubAppIndividuationParam(std::string_view code, std::string_view key, std::string_view defaultValue) {
  return GetSubAppSysConfigParam(code, "individuation", key, defaultValue);
}

// Reads the section from the frame-wide system config, whereas GetSubAppIndividuationParam reads
// it from one application's own file.
std::string GetIndividuationValue(std::string_view key, std::string_view defaultValue) {
  return GetSysConfigParam("individuation", key, defaultValue);
}

std::string SkinConfigFile() { return win::NativePath("Skin\\SkinConfig.ini"); }

std::string GetCustomSkinConfigParam(std::string_view section, std::string_view key, std::string_view defaultValue) {
  return win::GetPrivateProfileString(section, key, defaultValue, SkinConfigFile());
}

// One object for the whole process, created on first use and never destroyed, so references to it
// stay valid until the program ends.
TDataVO& GetUserInfoVO() {
  static TDataVO* vo = new TDataVO();
  return *vo;
}

TDataVO& GetCompanyInfoVO() {
  static TDataVO* vo = new TDataVO();
  return *vo;
}

// Takes a snapshot: later changes to the company data do not reach info.
void GetCurCompanyInfo(TCurCompanyInfo& info) {
  const TDataVO& company = GetCompanyInfoVO();
  info.nsrsbh = company.getStringParameter("QYSBH");
  info.djxh = company.getStringParameter("DJXH");
  info.qymc = company.getStringParameter("QYMC");
  info.hymc = company.getStringParameter("HYMC");
  info.hydm = company.getStringParameter("HYDM");
}

// Tries three sources in order. A ZONECODE loses its first character, so "D4403" gives "4403";
// XZQHDM is read only when ZONECODE is empty. If the chosen one yields nothing, the AreaCode
// static parameter is used.
std::string GetCurCompanyAreaCode() {
  const TDataVO& company = GetCompanyInfoVO();
  std::string areaCode;
  const std::string zone = company.getStringParameter("ZONECODE");
  if (!zone.empty()) areaCode = zone.substr(1);
  else areaCode = company.getStringParameter("XZQHDM");
  if (areaCode.empty()) areaCode = GetZevoStaticParam("AreaCode", "");
  return areaCode;
}

bool ISRunAtQelvarEx() { return false; }

bool InitADOCon(std::string_view appCode, std::string& msg) {
  msg.clear();
  WriteDebugLog("stand-in: InitADOCon " + std::string(appCode));
  return true;
}

void IniGlobalParameter() {}

IZevoAccount* GetZevoAccountImp() { return gAccount ? gAccount : &PortalAccount(); }
// Does not take ownership: the account must outlive its use. Passing null brings the default
// account back.
void SetZevoAccountImp(IZevoAccount* account) { gAccount = account; }

}  // namespace brantle
