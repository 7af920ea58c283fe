// A sub-application's configuration files: functions and menu positions.
#include "hosting/subappconfig.h"

#include <exception>

#include <pugixml.hpp>

#include "brantle/log.h"
#include "brantle/messages.h"
#include "brantle/xmldoc.h"
#include "hosting/appcontainer.h"
#include "hosting/funcconfig.h"
#include "win/text.h"

namespace corvell {
namespace {

// The mark is stored in the record's own TagVO, so it disappears together with a dropped record.
constexpr const char* kLoadTag = "InnerTag_AppRefFuncsLoaded";

// Folds ASCII letters only, independent of the locale; the bytes of multi-byte characters pass
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool ReadAppTypeCodeDef(const pugi::xml_node& entry, std::string& text) {
  // Cleared first so that a false answer never leaves an old value behind. An attribute that is
  // present but empty still answers true, with "".
  text.clear();
  const pugi::xml_node n = entry.child("APPTYPE");
  if (!n) return false;
  const pugi::xml_attribute a = n.attribute("CODEDEF");
  if (!a) return false;
  text = a.value();
  return true;
}

void DropSubApp(std::string_view code) {
  auto& t = brantle::FrameTables();
  // The two lists run in parallel: entry i of the codes names record i. The first code that
  // matches without regard to ASCII case ends the search, and an unknown code changes nothing.
  for (std::size_t i = 0; i < t.gsSubInfoIndexs.size() && i < t.gsSubAppInfoList.size(); ++i) {
    if (Lower(t.gsSubInfoIndexs[i]) != Lower(std::string(code))) continue;
    brantle::TSubAppInfo* rec = t.gsSubAppInfoList[i].get();
    // Nothing may keep pointing at the record once it is released.
    if (t.gsMicroPortalInfo == rec) t.gsMicroPortalInfo = nullptr;
    if (t.gsDefaultMicroPortalInfo == rec) t.gsDefaultMicroPortalInfo = nullptr;
    if (t.gsMainFrameInfo == rec) t.gsMainFrameInfo = nullptr;
    auto& h = HostState();
    // The four globals describe one sub-application and are cleared together; gsCurSubAppVo points
    // into the record, so it may not outlast it.
    if (h.gsCurSubAppInfo == rec) {
      h.gsCurSubAppInfo = nullptr;
      h.gsCurSubAppCode.clear();
      h.gsCurSubAppPath.clear();
      h.gsCurSubAppVo = nullptr;
    }
    // Its views go with it.
    if (TAppContainer* c = GetAppContainer(); c->SubAppViews) {
      // The container's current views are cleared before the views are freed, while the record
      // they are compared with still exists.
      if (c->CurSubAppView && c->CurSubAppView->SubAppInfo == rec) c->CurSubAppView = nullptr;
      if (c->CurChildView && c->CurChildView->SubAppInfo == rec) c->CurChildView = nullptr;
      try {
        // A view's destructor may throw; the error is logged and the removal goes on, since
        // stopping here would leave the record half detached.
        c->SubAppViews->FreeObjectsOf(rec);
      } catch (const std::exception& e) {
        brantle::WriteLog(std::string("释放子系统视图出错：") + e.what());
      } catch (...) {
        brantle::WriteLog("释放子系统视图出错！");
      }
    }
    // Ownership leaves the list first, so erasing the slot does not destroy the record. Both lists
    // then lose the same index to stay aligned, and only after that is the record released.
    std::unique_ptr<brantle::TSubAppInfo> owned = std::move(t.gsSubAppInfoList[i]);
    t.gsSubAppInfoList.erase(t.gsSubAppInfoList.begin() + static_cast<std::ptrdiff_t>(i));
    t.gsSubInfoIndexs.erase(t.gsSubInfoIndexs.begin() + static_cast<std::ptrdiff_t>(i));
    TAppContainer::FreeSubAppInfo(owned);
    return;
  }
}

bool LoadMenuPosConfig(std::string_view file, std::string_view configuredFile, std::string& errorText,
                       TMenuPosConfigList& list, std::string_view subAppName) {
  errorText.clear();
  const std::string path(file);
  // The configured name is tested instead of the full path, because the caller puts the folder in
  // front and the path would not be empty even without a name.
  if (configuredFile.empty()) {
    errorText = "子系统[" + std::string(subAppName) + "]没有配置功能菜单设置文件路径！";
    brantle::WriteLog(errorText);
    return false;
  }
  try {
    std::unique_ptr<pugi::xml_document> doc;
    pugi::xml_node root;
    if (!ReadEncipheredXmlConfig(path, doc, root, errorText)) return false;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
      // The element name is compared in exactly this spelling; other elements, comments and text
      // are skipped without an error.
      if (e.type() != pugi::node_element || std::string_view(e.name()) != "POSTTION") continue;
      auto rec = std::make_unique<brantle::TMenuPosConfig>();
      rec->Code = ReadXmlChildText(e, "CODE", "");
      std::string display = ReadXmlChildText(e, "DISPLAYNAME", "");
      if (display.empty()) {
        // An entry without a name of its own shows the display text of the function with the same
        // code; if there is none either, the name stays empty.
        if (const brantle::TFuncNode* f = brantle::GetFuncConfigHash(rec->Code.str())) display = f->GetDISPLAY();
      }
      rec->DisplayName = display;
      rec->Level = ReadXmlChildInt(e, "LEVEL", 0);
      rec->ParentCode = ReadXmlChildText(e, "PARENT", "");
      rec->HasEvent = ReadXmlChildBool(e, "EVENT", false);
      rec->Icon = ReadXmlChildText(e, "ICON", "");
      rec->Flag1 = false;
      rec->Flag2 = true;
      std::string codeDef;
      if (ReadAppTypeCodeDef(e, codeDef)) rec->CodeDef = codeDef;
      rec->DetailTips = ReadXmlChildRaw(e, "DETAILTIPS", "");
      rec->MenuFuncParams = ReadXmlChildRaw(e, "MENUFUNCPARAMS", "");
      // Entries are appended to what the list already holds, and those read before an exception
      // stay in it.
      list.push_back(std::move(rec));
    }
    return true;
  } catch (const std::exception& ex) {
    errorText = brantle::GetMsg(101026, brantle::JoinMsgFields({"70017016", path}));
    brantle::WriteLog(errorText + "\r\n原因：" + ex.what());
    return false;
  }
}

// The function file is read before the menu file, and the record is marked only after both
// succeeded. If either file fails, the whole record is dropped, so pointers to it held by the
// caller are invalid after such a failure.
int LoadSubAppConfig(std::string_view code, std::string& errorText) {
  const auto notFound = [&] {
    errorText = brantle::GetMsg(101007, brantle::JoinMsgFields({"70017023", std::string(code)}));
    return 2;
  };
  try {
    brantle::TSubAppInfo* rec = brantle::GetpSubAppInfo(code);
    if (!rec) return notFound();
    // A record already marked is answered without touching its files or the error text.
    if (Lower(rec->TagVO.getStringParameter(kLoadTag)) == "load") return 1;
    const std::string folder = brantle::GetSubAppPath(code);
    const std::string name = rec->SubAppName;
    const std::string funConfig = rec->FunConfig;
    const std::string menuConfig = rec->MenuConfig;
    if (!LoadFuncConfig(rec->SubAppCode.str(), folder + funConfig, errorText, rec->FuncConfigs, name, funConfig)) {
      // `rec` is released here, which is why the method returns at once and does not go on to the
      // menu file.
      DropSubApp(code);
      return 2;
    }
    if (!LoadMenuPosConfig(folder + menuConfig, menuConfig, errorText, rec->MenuPosConfigs, name)) {
      DropSubApp(code);
      return 2;
    }
    rec->TagVO.setStringParameter(kLoadTag, "load");
    return 0;
  } catch (const std::exception&) {
    return notFound();
  }
}

}  // namespace corvell
