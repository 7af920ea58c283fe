// Reading the sub-application descriptors (*.app, enciphered) and the external-application
// descriptors (*.trd, plain XML) into the frame tables.
#include <ctime>
#include <exception>
#include <stdexcept>

#include <pugixml.hpp>

#include "brantle/config.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/strcipher.h"
#include "brantle/xmldoc.h"
#include "hosting/appcontainer.h"
#include "startup/commonfuncs2.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell {
namespace {

// Turns descriptor files into records of the frame tables, which the rest of the program looks up
// by code. A folder scan feeds files one at a time to a loader that reads the text, parses the
// XML, fills a record, checks it for duplicates and only then hands it to the tables.
// Sub-applications must come before external applications, because an external code is also
// checked against the registered sub-applications. The program folder is read before the base
// application's user folder, since that folder can be found only once the base code is known.
// Product, code and path lists travel through the main frame's data bag, so a later dynamic load
// can extend them.
constexpr std::string_view kMainFolder = "AppComs/Main/";
constexpr std::string_view kErrorLoad3rd = "加载第三方系统配置文件[%s]出错。";

// Both separators count, because paths here mix "/" and "\". Without a separator the whole text is
// the name.
std::string FileNameOf(std::string_view path) {
  const std::size_t p = path.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// A separator of either kind at the end is kept as it is; an empty text becomes "/", so callers
// for whom empty means "no folder" must test for that first.
std::string WithSlash(std::string s) {
  if (s.empty() || (s.back() != '/' && s.back() != '\\')) s += '/';
  return s;
}

// As WithSlash, but it adds "\". An absent or empty ROOTPATH therefore becomes "\" and not an
// empty text.
std::string WithBackslash(std::string s) {
  if (s.empty() || (s.back() != '\\' && s.back() != '/')) s += '\\';
  return s;
}

// The base application's user folder + "AppComs/Main/", "" when it is the program's own
// folder or the base application is not registered.
std::string UserDescriptorFolder(const std::string& programFolder) {
  const std::string user = brantle::GetSubAppUserPath(brantle::FrameTables().Const_BaseAppCode);
  // This must be tested before WithSlash, which would turn the empty path into "/" and send the
  // search to a folder under the root.
  if (user.empty()) return {};
  const std::string folder = WithSlash(win::NativePath(WithSlash(user) + std::string(kMainFolder)));
  // Both sides go through the same normalisation so that only real differences count. When the two
  // folders are one, answering "" keeps its descriptors from being loaded twice and reported as
  // duplicates.
  if (win::SameTextAscii(folder, WithSlash(win::NativePath(programFolder)))) return {};
  return folder;
}

// The local date as "yyyy-mm-dd", with dashes, unlike the "yyyymmdd" form the URL rules use. Its
// ten characters and the terminator fit the buffer.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The child element of that name (nullptr node for an empty name).
pugi::xml_node Child(const pugi::xml_node& node, std::string_view name) {
  if (!node || name.empty()) return {};
  return node.child(std::string(name).c_str());
}

// Accepts "true" and "false" in any ASCII case, or a whole number with an optional sign. The
// digits are only looked at, never converted, so a number of any length works: "007" and "-1" are
// true, "-0" is false, "1.5" and "+" are refused. On refusal the answer is false and out keeps its
// value.
bool ParseBool(std::string_view text, bool& out) {
  const std::string t = win::Trim(text);
  if (win::SameTextAscii(t, "true")) return out = true, true;
  if (win::SameTextAscii(t, "false")) return out = false, true;
  if (t.empty()) return false;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  bool nonZero = false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    if (t[i] != '0') nonZero = true;
  }
  out = nonZero;
  return true;
}

// Parses through long long so that a value outside the int range can be seen and refused instead
// of being cut. The whole trimmed text must be used up: "12ab" stops after two characters and is
// refused. The exceptions std::stoll throws for non-numbers and overflow also end as false, with
// out unchanged.
bool ParseInt(std::string_view text, int& out) {
  const std::string t = win::Trim(text);
  if (t.empty()) return false;
  try {
    std::size_t used = 0;
    const long long v = std::stoll(t, &used, 10);
    if (used != t.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
  } catch (...) {
    return false;
  }
}

// Texts whose defaults apply also when the element is empty.
std::string TextOrDefault(const pugi::xml_node& root, std::string_view name, std::string_view def) {
  std::string v = ReadXmlChildText(root, name, def);
  return v.empty() ? std::string(def) : v;
}

std::string Reason(std::string_view text, std::string_view what) {
  return std::string(text) + "\r\n原因：" + std::string(what);
}

void AddUnique(win::TStringList& list, const std::string& item) {
  if (list.IndexOf(item) < 0) list.Add(item);  // the list compares without regard to case
}

}  // namespace

// ---- XML helpers ----

std::string ReadXmlChildRaw(const pugi::xml_node& node, std::string_view name, std::string_view def) {
  // The default stands in only for a missing element. One that is present but empty gives "", and
  // the text comes back untrimmed; TextOrDefault is the variant that treats empty as missing.
  const pugi::xml_node c = Child(node, name);
  if (!c) return std::string(def);
  return c.text().get();
}

std::string ReadXmlChildText(const pugi::xml_node& node, std::string_view name, std::string_view def) {
  const pugi::xml_node c = Child(node, name);
  if (!c) return std::string(def);
  return win::Trim(c.text().get());
}

bool ReadXmlChildBool(const pugi::xml_node& node, std::string_view name, bool def) {
  const pugi::xml_node c = Child(node, name);
  if (!c) return def;
  bool v = def;
  // Text that ParseBool refuses, such as "yes" or an empty element, counts as missing and gives
  // the default.
  return ParseBool(c.text().get(), v) ? v : def;
}

int ReadXmlChildInt(const pugi::xml_node& node, std::string_view name, int def) {
  const pugi::xml_node c = Child(node, name);
  if (!c) return def;
  int v = def;
  return ParseInt(c.text().get(), v) ? v : def;
}

// Stricter than ParseBool: the text is not trimmed and numbers are not understood, so "1" is false
// here. Only an empty text gives the default.
bool IsTrueText(std::string_view text, bool def) {
  if (text.empty()) return def;
  return win::SameTextAscii(text, "true");
}

// ---- paths ----

std::string GetDescriptorBasePath(std::string_view path) {
  const std::string app = brantle::GetAppPath();
  const std::string p(path);
  if (p.find(app) != std::string::npos) return app;
  const std::size_t slash = p.find_last_of("/\\");
  // The last separator stays in the folder text, since the markers end with one and would not
  // match without it.
  const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  for (std::string_view marker : {std::string_view("AppComs/Main/"), std::string_view("AppComs\\Main\\")}) {
    const std::size_t at = folder.find(marker);
    if (at != std::string::npos) return folder.substr(0, at);
  }
  return app;
}

// ---- descriptor of a sub-application ----

bool TAppContainer::IsOtherFrameBaseConfig(std::string_view fileName) const {
  bool other = false;
  for (const auto& cfg : AppCfgs) {
    if (!win::SameTextAscii(cfg.BaseAppConfig, fileName)) continue;
    if (cfg.IsCurrent) return false;
    other = true;
  }
  return other;
}

// Keeps the code list ascending by plain text comparison: a new code goes before the first greater
// one. With 10, 20 and 30 registered, 25 gets index 2 and 40 gets 3, the end. The base application
// asks for the front whatever its code.
int TAppContainer::GetSubAppInsertIndex(std::string_view code) const {
  const auto& index = brantle::FrameTables().gsSubInfoIndexs;
  if (index.empty()) return 0;
  if (code == BaseAppCode) return 0;
  for (std::size_t i = 0; i < index.size(); ++i)
    if (std::string_view(index[i]).compare(code) > 0) return static_cast<int>(i);
  return static_cast<int>(index.size());
}

// The type stays "10" when the file is missing, the value is blank, or it deciphers to blank. A
// failure while reading or deciphering is logged and also ends in "10", so it cannot stop a
// descriptor from loading.
void TAppContainer::GetStaticAppType(std::string& appType) const {
  appType = "10";
  const std::string file = brantle::GetAppPath() + std::string(kMainFolder) + "ZevoStatic.cfg";
  try {
    if (!win::FileExists(file)) return;
    const std::string v = win::Trim(win::GetPrivateProfileString("StaticInfo", "AppType", "", file));
    if (v.empty()) return;
    const std::string plain = win::Trim(brantle::DecryptStr(v));
    if (!plain.empty()) appType = plain;
  } catch (const std::exception& e) {
    brantle::WriteLog(Reason("70017016" + file, e.what()));
    appType = "10";
  }
}

// The result tells the folder scan whether to go on, not whether a record was registered: a
// descriptor skipped for the frame or refused as a duplicate also answers true. False stops the
// scan. The three output texts are filled on the way, ahead of the frame and duplicate checks, so
// they can be set even when nothing is registered.
bool TAppContainer::LoadAppCfgFile(const std::string& path, std::string& errorText, std::string& rootPath,
                                   std::string& code, std::string& upgradeItem) {
  errorText.clear();
  rootPath.clear();
  code.clear();
  upgradeItem.clear();
  brantle::WriteLog("Load app File:[" + path + "]");

  // 2. The plain text, asked for twice.
  std::string text, reason;
  int readerCode = -1;
  if (LoadEncryptConfig(path, text, reason, &readerCode) != 1) {
    // The second attempt starts from cleared values, so that the text, reason and reader code
    // reported below come from it alone.
    text.clear();
    reason.clear();
    readerCode = -1;
    if (LoadEncryptConfig(path, text, reason, &readerCode) != 1) {
      errorText = brantle::GetMsg(101040, brantle::JoinMsgFields({"70017021", path, reason}));
      // Reader code 1 is recorded as kind 0 and code 2 as kind -1; any other value, including the
      // initial -1, is recorded as 1.
      const int kind = readerCode == 1 ? 0 : (readerCode == 2 ? -1 : 1);
      RecordDecryptFailure(kind, path, reason);
      brantle::WriteLog(errorText);
      return false;
    }
  }

  auto& t = brantle::FrameTables();
  try {
    // 3.
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node root;
    try {
      doc = brantle::LoadXmlDocumentFromXML(text);
      root = doc->document_element();
    } catch (const std::exception& e) {
      errorText = brantle::GetMsg(101024, brantle::JoinMsgFields({"70017016", path}));
      brantle::WriteLog(Reason(errorText, e.what()));
      // A parse failure goes on into the empty-root check below, whose message is the one the
      // caller receives; the cause itself is only in the log.
      root = {};
    }
    if (!root) {
      errorText = brantle::GetMsg(101024, brantle::JoinMsgFields({"70017017", path}));
      brantle::WriteLog(errorText);
      return false;
    }

    // 4.
    const bool canUpgrade = ReadXmlChildBool(root, "CANUPGRADE", true);
    const std::string productCode = ReadXmlChildText(root, "PRODUCTCODE", "");
    std::string outProduct = ReadXmlChildText(root, "OUTPRODUCTCODE", "");
    if (outProduct.empty()) outProduct = productCode;
    const std::string version = ReadXmlChildText(root, "VERSION", "");
    // Built before the frame check, so a descriptor skipped for this frame still takes part in the
    // upgrade list. With no OUTPRODUCTCODE, PRODUCTCODE "P1" and VERSION "1.2.0" the item is
    // "P1=1.2.0". With CANUPGRADE false it stays empty and the callers leave it out.
    if (canUpgrade) upgradeItem = outProduct + "=" + version;

    // 5.
    const std::string frameCodes = ReadXmlChildText(root, "BASEAPPFRAMECODE", "A01,A02,A03");
    const bool microPortal = ReadXmlChildBool(root, "MICROPORTAL", false);
    const std::string subAppCode = ReadXmlChildText(root, "SUBAPPCODE", "");
    const std::string root_ = WithBackslash(ReadXmlChildText(root, "ROOTPATH", ""));
    // Code and root path are handed out only while no sub-application is registered under this
    // code, so a duplicate does not report its own path for the path list.
    if (!brantle::GetpSubAppInfo(brantle::TText<2>(subAppCode).str())) {
      code = subAppCode;
      rootPath = root_;
    }

    // 6. Frame acceptance.
    if (!win::SameTextAscii(subAppCode, BaseAppCode)) {
      const std::string frame = brantle::GetFrameAppCode();
      // The added comma gives the last entry the same ending as the others, so searching for
      // "A02," finds it in "A01,A02" and does not take "A021" for it.
      const std::string list = frameCodes + ",";
      bool accepted;
      if (frame != "A03") {
        accepted = list.find(frame + ",") != std::string::npos;
      } else {
        // Frame A03 also takes descriptors written for A02. The exception is a micro portal whose
        // list is exactly "A02": it is refused, while one listing "A01,A02" is accepted.
        accepted = list.find("A03,") != std::string::npos || list.find("A02,") != std::string::npos;
        if (microPortal && frameCodes == "A02") accepted = false;
      }
      if (!accepted) {
        brantle::WriteLog("Load app File:[" + path + "] skipped for frame " + frame);
        return true;
      }
    }

    // 7.
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->DescriptorFile = path;
    rec->Version = version;
    rec->LoadDate = Today();
    rec->FrameLowVersion = ReadXmlChildText(root, "FRAMELOWVERSION", "");
    rec->SubAppName = ReadXmlChildText(root, "SUBAPPNAME", "");
    rec->SubAppCode = subAppCode;
    rec->ProductCode = productCode;
    rec->RootPath = root_;
    rec->ViewCode = ReadXmlChildText(root, "VIEW", "");
    rec->Enabled = ReadXmlChildBool(root, "ENABLE", false);
    rec->Visible = ReadXmlChildBool(root, "VISIBLE", false);
    std::string appType;
    GetStaticAppType(appType);
    rec->AppType = appType;
    // The type comes from the installation, not from the descriptor, so each descriptor that gets
    // this far writes the frame-wide value again.
    t.gsAppVerTypeCode = appType;
    rec->RegPath = ReadXmlChildBool(root, "REGPATH", false);
    rec->MicroPortal = microPortal;
    rec->Icon = ReadXmlChildText(root, "ICON", "");
    rec->Help = ReadXmlChildText(root, "HELP", "");
    rec->Tutorial = ReadXmlChildText(root, "TUTORIAL", "");
    rec->MessageConfig = ReadXmlChildText(root, "MESSAGECONFIG", "");
    rec->AboutConfig = ReadXmlChildText(root, "ABOUTCONFIG", "");
    rec->FunConfig = ReadXmlChildText(root, "FUNCONFIG", "");
    rec->MenuConfig = ReadXmlChildText(root, "MENUCONFIG", "");
    rec->DBConfig = ReadXmlChildText(root, "DBCONFIG", "");
    rec->ComConfig = ReadXmlChildText(root, "COMCONFIG", "");
    rec->ParmsConfig = ReadXmlChildText(root, "PARMSCONFIG", "");
    rec->Desc = ReadXmlChildText(root, "DESC", "");
    rec->BaseAppFrameCodes = frameCodes;
    rec->DifferDir = TextOrDefault(root, "DIFFERDIR", "AppComs\\Difference");
    rec->DifferXml = TextOrDefault(root, "DIFFERXML", "SysDifference.XML");
    rec->SysConfigFile = TextOrDefault(root, "SYSCONFIG", "SysConfig.ini");
    rec->UserConfigFile = TextOrDefault(root, "USERCONFIG", "UserConfig.ini");
    rec->CookieFile = TextOrDefault(root, "COOKIEFILE", "cookie.ini");
    rec->Kind = microPortal ? 1 : 2;
    rec->CanUpgrade = canUpgrade;
    rec->OutProductCode = outProduct;

    // 8. Duplicates.
    if (const brantle::TSubAppInfo* old = brantle::GetpSubAppInfo(rec->SubAppCode.str())) {
      errorText = brantle::GetMsg(101027, brantle::JoinMsgFields({"70017018", "系统编码", old->SubAppName.str(),
                                                                  old->SubAppCode.str(), rec->SubAppName.str(),
                                                                  rec->SubAppCode.str()}));
      brantle::WriteLog(errorText);
      return true;
    }
    if (const brantle::TSubAppInfo* old = brantle::GetpSubAppInfoByPdt(rec->ProductCode.str())) {
      errorText = brantle::GetMsg(101027, brantle::JoinMsgFields({"70017018", "子系统产品编码", old->SubAppName.str(),
                                                                  old->ProductCode.str(), rec->SubAppName.str(),
                                                                  rec->ProductCode.str()}));
      brantle::WriteLog(errorText);
      return true;
    }

    // 9. The base application.
    const std::string fileName = FileNameOf(path);
    // The base application is recognised in one of two ways. When its descriptor's file name is
    // configured, the matching file supplies the code and product code. Otherwise the known code
    // picks the descriptor, and its file name is stored, so later files take the first branch.
    if (!CurAppCfg.BaseAppConfig.empty()) {
      if (win::SameTextAscii(CurAppCfg.BaseAppConfig, fileName)) {
        BaseAppCode = rec->SubAppCode.str();
        BaseAppProductCode = rec->ProductCode.str();
        // A configured version replaces the descriptor's in the record; an empty one is filled
        // from the descriptor. The upgrade item was built earlier and keeps the version written in
        // the descriptor.
        if (!CurAppCfg.Version.empty()) rec->Version = CurAppCfg.Version;
        else CurAppCfg.Version = rec->Version.str();
      }
    } else if (rec->SubAppCode.str() == BaseAppCode) {
      CurAppCfg.BaseAppConfig = fileName;
      BaseAppProductCode = rec->ProductCode.str();
      CurAppCfg.Version = rec->Version.str();
    }

    // 11. The main-view entity.
    auto entity = std::make_unique<brantle::TAppViewEntity>();
    entity->AppCode = rec->SubAppCode.str();
    entity->ID = rec->SubAppCode.str();
    const pugi::xml_node mv = root.child("MAINVIEW");
    if (mv) {
      entity->ViewModuleCode = ReadXmlChildText(mv, "MODULECODE", "");
      // An empty or missing MODULECODE falls back to the VIEW code, the same module that is used
      // when there is no MAINVIEW at all.
      if (entity->ViewModuleCode.empty()) entity->ViewModuleCode = rec->ViewCode.str();
      entity->DisplayType = win::SameTextAscii(ReadXmlChildText(mv, "DISPLAYTYPE", "WIN"), "WEB")
                                ? brantle::TViewDisplayType::Web
                                : brantle::TViewDisplayType::Window;
      // Element names are matched exactly as spelled here; a descriptor that spells one
      // differently silently gets the default.
      entity->MenuBarVisible = ReadXmlChildBool(mv, "MENUBARVISBLE", false);
      entity->NavToolBarVisible = ReadXmlChildBool(mv, "NAVTOOLBARVISBLE", true);
      entity->ToolBarVisible = ReadXmlChildBool(mv, "TOOLBARVISBLE", false);
      entity->ExportNameInit = ReadXmlChildText(mv, "EXPORTNAMEINIT", "");
      entity->ExportNameShow = ReadXmlChildText(mv, "EXPORTNAMESHOW", "");
      entity->ExportNameFree = ReadXmlChildText(mv, "EXPORTNAMEFREE", "");
      entity->ExportNameFreeCompany = ReadXmlChildText(mv, "EXPORTNAMEFREECOMPANY", "");
      entity->ExportNameInitCompany = ReadXmlChildText(mv, "EXPORTNAMEINITCOMPANY", "");
      entity->DefaultChildViewID = ReadXmlChildText(mv, "DEFAULTCHILDVIEW", "");
      entity->ChildViewConfig = ReadXmlChildText(mv, "CHILDVIEWCONFIG", "");
      entity->NavBarConfig = ReadXmlChildText(mv, "NAVBARCONFIG", "");
      entity->MenuBarConfig = ReadXmlChildText(mv, "MENUBARCONFIG", "");
    } else {
      entity->ViewModuleCode = rec->ViewCode.str();
      entity->DisplayType = brantle::TViewDisplayType::Window;
      entity->MenuBarVisible = true;
    }

    // 12. Modules.
    const pugi::xml_node modules = root.child("MODULES");
    if (!modules) return false;  // an invalid descriptor: nothing of it is registered
    const std::string basePath = GetDescriptorBasePath(path);
    for (const pugi::xml_node m : modules.children("MODULE")) {
      auto mod = std::make_unique<brantle::ModuleRec>();
      mod->ModuleCode = ReadXmlChildText(m, "MODULECODE", "");
      mod->ModuleName = ReadXmlChildText(m, "MODULENAME", "");
      mod->DllName = ReadXmlChildText(m, "DLL_NAME", "");
      mod->ModuleType = win::AsciiUpper(ReadXmlChildText(m, "TYPE", ""));
      mod->Visible = ReadXmlChildBool(m, "VISIBLE", false);
      mod->Enabled = ReadXmlChildBool(m, "ENABLE", false);
      mod->Desc = ReadXmlChildText(m, "DESC", "");
      mod->AppCode = rec->SubAppCode.str();
      // The base path depends on where the descriptor lies, so modules of a user-folder descriptor
      // are looked for under the user folder: base "/home/u/", ROOTPATH "Tools" and DLL_NAME
      // "m.dll" give "/home/u/Tools\m.dll".
      mod->LibraryPath = basePath + rec->RootPath.str() + mod->DllName.str();
      mod->Handle = 0;
      mod->Loaded = false;
      rec->Modules.push_back(std::move(mod));
    }
    // The key is copied first because the call below moves the entity away, and the order in which
    // arguments are evaluated does not guarantee that its ID would be read before that.
    const std::string entityKey = entity->ID;
    t.gsAppMainViewCfgHash.Add(entityKey, std::move(entity));
    // 10 (the last micro-portal descriptor loaded wins).
    if (rec->MicroPortal) {
      // These are plain pointers without ownership. They stay valid when rec is moved into the
      // list below, since the record itself does not move, but whoever removes it from the list
      // must reset them.
      t.gsMicroPortalInfo = rec.get();
      t.gsDefaultMicroPortalInfo = rec.get();
    }

    // 13.
    rec->TagVO.setStringParameter("InnerTag_AppRefFuncsLoaded", "none");
    rec->TagVO.setStringParameter("BaseAppPath", basePath);

    // 14.
    int index;
    try {
      index = GetSubAppInsertIndex(rec->SubAppCode.str());
    } catch (...) {
      index = static_cast<int>(t.gsSubInfoIndexs.size());
    }
    // An index outside the list would make the insertions below undefined, so it is replaced by
    // the end position.
    if (index < 0 || index > static_cast<int>(t.gsSubInfoIndexs.size()))
      index = static_cast<int>(t.gsSubInfoIndexs.size());
    // The two lists run in parallel and must get the entry at the same index. The code goes in
    // first because rec is empty once it has been moved.
    t.gsSubInfoIndexs.insert(t.gsSubInfoIndexs.begin() + index, rec->SubAppCode.str());
    t.gsSubAppInfoList.insert(t.gsSubAppInfoList.begin() + index, std::move(rec));
    return true;
  } catch (const std::exception& e) {
    errorText = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", path}));
    brantle::WriteLog(Reason(errorText, e.what()));
    return false;
  }
}

// Loads the folder's descriptors in turn and stops at the first one that answers false; those
// loaded before it stay registered. The three lists are added to, not replaced, which lets the
// caller run two folders into the same ones.
bool TAppContainer::LoadDescriptorFolder(const std::string& folder, win::TStringList& products,
                                         win::TStringList& codes, win::TStringList& paths, std::string& errorText) {
  std::vector<std::string> files;
  FindFilesByMask(folder, "*.app", files, true);
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file);
    if (win::SameTextAscii(name, "application.app")) continue;
    if (IsOtherFrameBaseConfig(name)) continue;
    std::string rootPath, code, upgrade;
    if (!LoadAppCfgFile(file, errorText, rootPath, code, upgrade)) return false;
    if (!upgrade.empty()) products.Add(upgrade);
    codes.Add(code);
    if (!rootPath.empty()) AddUnique(paths, rootPath);
    // Also noted for descriptors skipped for the frame, so FindNewAppCfgFiles does not offer them
    // again as new.
    LoadedDescriptors.Add(code + "=" + file);
  }
  return true;
}

bool TAppContainer::LoadAppBaseCfgFiles(std::string& errorText) {
  brantle::WriteLog("TAppContainer.LoadAppBaseCfgFiles begin");
  errorText.clear();
  try {
    win::TStringList products, codes, paths;
    const std::string programFolder = WithSlash(brantle::GetAppPath() + std::string(kMainFolder));
    if (!LoadDescriptorFolder(programFolder, products, codes, paths, errorText)) return false;
    auto& t = brantle::FrameTables();
    // The code may have been learned only while loading the program folder. It must be in the
    // frame tables before UserDescriptorFolder runs, which uses it to look up the user path.
    t.Const_BaseAppCode = BaseAppCode;
    t.gsBaseAppProductCode = BaseAppProductCode;
    const std::string userFolder = UserDescriptorFolder(programFolder);
    if (!userFolder.empty()) {
      if (!LoadDescriptorFolder(userFolder, products, codes, paths, errorText)) return false;
    }
    auto& bag = brantle::GetMainFrameDataVO();
    brantle::WriteLog(
        "TAppContainer.LoadAppBaseCfgFiles GetMainFrameDataVO.setStringParameter(const_DataVO_UpdateProducts)");
    // Stored as comma texts because DynLoadSubAppInfoImpl reads them back under the same names. A
    // folder that fails returns earlier and leaves the bag untouched.
    bag.setStringParameter("DLCS_UpdateProduct", products.CommaText());
    brantle::WriteLog("TAppContainer.LoadAppBaseCfgFiles sProductList.const_DataVO_UpdateProducts:" +
                      bag.getStringParameter("DLCS_UpdateProduct"));
    bag.setStringParameter("DLCS_ALLAppCodeLst", codes.CommaText());
    bag.setStringParameter("DLCS_ALLSubAppPathLst", paths.CommaText());
    return true;
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TAppContainer.LoadAppBaseCfgFiles ") + e.what());
    return false;
  }
}

// Searches the program folder only, with the same exclusions as LoadDescriptorFolder. A file
// counts as loaded when its bare name matches a loaded one, ASCII case ignored, even if that one
// came from the user folder.
void TAppContainer::FindNewAppCfgFiles(std::vector<std::string>& out) const {
  out.clear();
  std::vector<std::string> files;
  FindFilesByMask(brantle::GetAppPath() + std::string(kMainFolder), "*.app", files, true);
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file);
    if (win::SameTextAscii(name, "application.app")) continue;
    if (IsOtherFrameBaseConfig(name)) continue;
    bool loaded = false;
    for (int i = 0; i < LoadedDescriptors.Count() && !loaded; ++i)
      loaded = win::SameTextAscii(FileNameOf(LoadedDescriptors.ValueFromIndex(i)), name);
    if (!loaded) out.push_back(file);
  }
}

namespace {
// Optional hook that loads a new sub-application's configuration; while it is empty,
// DynLoadSubAppInfoImpl skips that step.
TLoadSubAppConfig gLoadSubAppConfig;
}

void SetLoadSubAppConfig(TLoadSubAppConfig loader) { gLoadSubAppConfig = std::move(loader); }

// Turns an exception from the work below into false, with its text as the error, so callers have
// only one kind of failure to handle.
bool TAppContainer::DynLoadSubAppInfo(std::vector<std::string>& newCodes, std::string& errorText) {
  try {
    return DynLoadSubAppInfoImpl(newCodes, errorText);
  } catch (const std::exception& e) {
    errorText = e.what();
    brantle::WriteLog(std::string("TAppContainer.DynLoadSubAppInfo ") + e.what());
    return false;
  }
}

bool TAppContainer::DynLoadSubAppInfoImpl(std::vector<std::string>& newCodes, std::string& errorText) {
  newCodes.clear();
  errorText.clear();
  std::vector<std::string> files;
  FindNewAppCfgFiles(files);
  if (files.empty()) return true;
  auto& bag = brantle::GetMainFrameDataVO();
  win::TStringList products, codes, paths;
  // The lists are taken from the bag, extended and written back whole, so entries from the first
  // load are kept.
  products.SetCommaText(bag.getStringParameter("DLCS_UpdateProduct"));
  codes.SetCommaText(bag.getStringParameter("DLCS_ALLAppCodeLst"));
  paths.SetCommaText(bag.getStringParameter("DLCS_ALLSubAppPathLst"));
  for (const std::string& file : files) {
    std::string rootPath, code, upgrade;
    if (!LoadAppCfgFile(file, errorText, rootPath, code, upgrade)) return false;
    if (!upgrade.empty()) products.Add(upgrade);
    codes.Add(code);
    if (!rootPath.empty()) AddUnique(paths, rootPath);
    LoadedDescriptors.Add(code + "=" + file);
    newCodes.push_back(code);
  }
  bag.setStringParameter("DLCS_UpdateProduct", products.CommaText());
  bag.setStringParameter("DLCS_ALLAppCodeLst", codes.CommaText());
  bag.setStringParameter("DLCS_ALLSubAppPathLst", paths.CommaText());
  // Runs only after all the new descriptors are loaded and the lists are published, so the hook
  // for the first code can already rely on the later ones. Only its answer 2 ends the load as a
  // failure.
  for (const std::string& code : newCodes) {
    if (!gLoadSubAppConfig) continue;
    if (gLoadSubAppConfig(code, errorText) == 2) return false;
  }
  return true;
}

// ---- external applications ----

bool TAppContainer::Load3rdAppInfo(std::string& errorText) {
  errorText.clear();
  try {
    std::vector<std::string> files;
    const std::string programFolder = WithSlash(brantle::GetAppPath() + std::string(kMainFolder));
    FindFilesByMask(programFolder, "*.trd", files, true);
    const std::string userFolder = UserDescriptorFolder(programFolder);
    if (!userFolder.empty()) FindFilesByMask(userFolder, "*.trd", files, false);

    int limit = 8;
    const std::string limitText = win::Trim(brantle::GetSysConfigParam("SysCofig", "MaxSupport3rdAppCount", "8"));
    if (!ParseInt(limitText, limit)) limit = 8;
    // A limit of zero or less loads none; testing for that first matters because a negative number
    // cast to size_t would become huge. With a limit of 8 and ten files, the first eight found are
    // used.
    const std::size_t count = limit <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(limit), files.size());

    auto& t = brantle::FrameTables();
    // An exception while releasing the old records is swallowed so that both lists below are still
    // cleared together.
    try {
      for (auto it = t.gs3rdAppInfoList.rbegin(); it != t.gs3rdAppInfoList.rend(); ++it) Free3rdAppInfo(*it);
    } catch (...) {
    }
    t.gs3rdAppInfoList.clear();
    t.gs3rdInfoIndexs.clear();

    for (std::size_t i = 0; i < count; ++i)
      if (!Load3rdAppCfgFile(files[i], errorText)) return false;
    return true;
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TAppContainer.Load3rdAppInfo ") + e.what());
    return false;
  }
}

// Unlike a sub-application's descriptor, this one is plain XML read directly, it is not checked
// against the current frame, and a duplicate code answers false, which stops Load3rdAppInfo.
bool TAppContainer::Load3rdAppCfgFile(const std::string& path, std::string& errorText) {
  errorText.clear();
  try {
    const auto bytes = win::ReadFileBytes(path);
    if (!bytes) {
      errorText = FormatText(kErrorLoad3rd, {path});
      brantle::WriteLog(errorText);
      return false;
    }
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node root;
    try {
      doc = brantle::LoadXmlDocumentFromXML(*bytes);
      root = doc->document_element();
    } catch (const std::exception& e) {
      errorText = brantle::GetMsg(101024, brantle::JoinMsgFields({"70017016", path}));
      brantle::WriteLog(Reason(errorText, e.what()));
      root = {};
    }
    if (!root) {
      errorText = brantle::GetMsg(101024, brantle::JoinMsgFields({"70017017", path}));
      brantle::WriteLog(errorText);
      return false;
    }

    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->DescriptorFile = path;
    rec->Version = ReadXmlChildText(root, "VERSION", "");
    rec->LoadDate = Today();
    rec->SubAppName = ReadXmlChildText(root, "SUBAPPNAME", "");
    rec->SubAppCode = ReadXmlChildText(root, "SUBAPPCODE", "");
    rec->RootPath = WithBackslash(ReadXmlChildText(root, "ROOTPATH", ""));
    std::string frames = ReadXmlChildText(root, "BASEAPPFRAMECODE", "");
    rec->BaseAppFrameCodes = frames.empty() ? std::string("A01") : frames;
    const std::string icon = ReadXmlChildText(root, "ICON", "");
    const std::string full = brantle::GetAppPath() + rec->RootPath.str() + icon;
    // A full path of up to 99 bytes is stored as it is; from 100 on, only the part relative to the
    // program folder is kept.
    rec->Icon = full.size() > 99 ? rec->RootPath.str() + icon : full;
    rec->Enabled = ReadXmlChildBool(root, "ENABLE", false);
    rec->Visible = ReadXmlChildBool(root, "VISIBLE", false);
    rec->AppType = "900";
    rec->Desc = ReadXmlChildText(root, "DESC", "");
    rec->ChildViewParams = FormatText("BELONGCHILDVIEW=%s;DISPLAYINDEX=%s",
                                      {ReadXmlChildText(root, "BELONGCHILDVIEW", ""),
                                       ReadXmlChildText(root, "DISPLAYINDEX", "")});

    // The code must be free among the sub-applications as well as among the external applications
    // registered so far.
    const brantle::TSubAppInfo* old = brantle::GetpSubAppInfo(rec->SubAppCode.str());
    if (!old) old = brantle::Getp3rdAppInfo(rec->SubAppCode.str());
    if (old) {
      errorText = brantle::GetMsg(101027, brantle::JoinMsgFields({"70017018", "系统编码", old->SubAppName.str(),
                                                                  old->SubAppCode.str(), rec->SubAppName.str(),
                                                                  rec->SubAppCode.str()}));
      brantle::WriteLog(errorText);
      return false;
    }
    rec->TagVO.setStringParameter("BaseAppPath", GetDescriptorBasePath(path));
    auto& t = brantle::FrameTables();
    // Appended in loading order, not sorted as the sub-applications are. The code is read before
    // rec is moved, and both lists grow together to stay in step.
    t.gs3rdInfoIndexs.push_back(rec->SubAppCode.str());
    t.gs3rdAppInfoList.push_back(std::move(rec));
    return true;
  } catch (const std::exception& e) {
    errorText = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", path}));
    brantle::WriteLog(Reason(errorText, e.what()));
    return false;
  }
}

}  // namespace corvell
