#pragma once
// The records the container and the modules share (sub-applications, their modules, menu
// positions, functions, view entities), the process-wide tables that hold them and the
// lookups over those tables. The container creates, fills and frees the table contents;
// everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/datavo.h"
#include "brantle/hashtable.h"

namespace brantle {

// The code of the base application until the container names another one.
inline constexpr std::string_view kDefaultBaseAppCode = "01";

// The longest prefix of a UTF-8 text whose GBK form has at most maxBytes bytes, never
// cutting a character. A character GBK has no code for counts as 4 bytes (its GB18030
// size); bytes that are not UTF-8 count one each.
std::string CutToGbkBytes(std::string_view text, std::size_t maxBytes);

// A text field of at most N bytes in GBK; assigning a longer text keeps the longest prefix
// that fits.
template <std::size_t N>
class TText {
 public:
  TText() = default;
  TText(std::string_view s) : value_(CutToGbkBytes(s, N)) {}  // NOLINT: converts like a text
  TText& operator=(std::string_view s) {
    value_ = CutToGbkBytes(s, N);
    return *this;
  }
  const std::string& str() const { return value_; }
  operator const std::string&() const { return value_; }  // NOLINT
  bool empty() const { return value_.empty(); }
  static constexpr std::size_t capacity = N;
  friend bool operator==(const TText& a, std::string_view b) { return a.value_ == b; }

 private:
  std::string value_;
};

// One module of a sub-application.
struct ModuleRec {
  TText<100> ModuleCode;
  TText<100> ModuleName;
  TText<100> DllName;      // relative to the sub-application folder
  TText<50> ModuleType;    // upper case
  bool Visible = false;
  bool Enabled = false;
  TText<150> Desc;
  TText<2> AppCode;        // the owning sub-application
  TText<255> LibraryPath;  // base path + root path + library name
  std::uintptr_t Handle = 0;  // set when the function controller loads the library
  bool Loaded = false;
};

// One entry of a menu position file.
struct TMenuPosConfig {
  TText<100> Code;
  TText<100> DisplayName;
  std::int32_t Level = 0;
  TText<100> ParentCode;
  bool HasEvent = false;
  TText<100> Icon;
  bool Flag1 = false;  // set to false by the loader
  bool Flag2 = true;   // set to true by the loader
  TText<170> CodeDef;
  std::string DetailTips;
  std::string MenuFuncParams;
};

// One function of a function configuration file.
struct TFuncConfig {
  TText<100> CODE;
  TText<100> COMMENT;
  TText<100> FUNC_NAME;
  TText<100> DISPLAY;
  TText<10> STYPE;  // upper case
  bool ENABLE = false;
  bool VISIBLE = false;
  TText<10> HOTKEY;
  TText<10> SHORTCUT;
  bool ISFORM = false;
  TText<50> PTYPE;  // upper case
  std::string OPENEDZONE;  // upper case
  std::string CLOSEDZONE;  // upper case
  TText<100> MODULECODE;
  TText<2> APPCODE;
  bool REPEATABLE = false;
};

// The function table's node for one function code.
class TFuncNode {
 public:
  void SetFuncCode(std::string_view v) { rec_.CODE = v; }
  void SetCOMMENT(std::string_view v) { rec_.COMMENT = v; }
  void SetFUNCNAME(std::string_view v) { rec_.FUNC_NAME = v; }
  void SetDISPLAY(std::string_view v) { rec_.DISPLAY = v; }
  void SetSTYPE(std::string_view v);     // stored in upper case
  void SetENABLE(bool v) { rec_.ENABLE = v; }
  void SetVISIBLE(bool v) { rec_.VISIBLE = v; }
  void SetHOTKEY(std::string_view v) { rec_.HOTKEY = v; }
  void SetSHORTCUT(std::string_view v) { rec_.SHORTCUT = v; }
  void SetISFORM(bool v) { rec_.ISFORM = v; }
  void SetPTYPE(std::string_view v);       // upper case
  void SetOPENEDZONE(std::string_view v);  // upper case
  void SetCLOSEDZONE(std::string_view v);  // upper case
  void SetMODULECODE(std::string_view v) { rec_.MODULECODE = v; }
  void SetAPPCODE(std::string_view v) { rec_.APPCODE = v; }
  void SetREPEATABLE(bool v) { rec_.REPEATABLE = v; }

  const std::string& GetFuncCode() const { return rec_.CODE; }
  const std::string& GetCOMMENT() const { return rec_.COMMENT; }
  const std::string& GetFUNCNAME() const { return rec_.FUNC_NAME; }
  const std::string& GetDISPLAY() const { return rec_.DISPLAY; }
  const std::string& GetSTYPE() const { return rec_.STYPE; }
  bool GetENABLE() const { return rec_.ENABLE; }
  bool GetVISIBLE() const { return rec_.VISIBLE; }
  const std::string& GetHOTKEY() const { return rec_.HOTKEY; }
  const std::string& GetSHORTCUT() const { return rec_.SHORTCUT; }
  bool GetISFORM() const { return rec_.ISFORM; }
  const std::string& GetPTYPE() const { return rec_.PTYPE; }
  const std::string& GetOPENEDZONE() const { return rec_.OPENEDZONE; }
  const std::string& GetCLOSEDZONE() const { return rec_.CLOSEDZONE; }
  const std::string& GetMODULECODE() const { return rec_.MODULECODE; }
  const std::string& GetAPPCODE() const { return rec_.APPCODE; }
  bool GetREPEATABLE() const { return rec_.REPEATABLE; }

  // Fills every field from a record.
  void Assign(const TFuncConfig& rec);
  const TFuncConfig& Record() const { return rec_; }

 private:
  TFuncConfig rec_;
};

// How a view is shown.
enum class TViewDisplayType : std::uint8_t { Web = 0, Window = 1 };

// A main view or child view of a sub-application.
class TAppViewEntity {
 public:
  std::string AppCode;
  std::string ID;              // the sub-application code, or its child view id
  std::string ViewModuleCode;  // the module that shows the view
  TViewDisplayType DisplayType = TViewDisplayType::Window;
  bool MenuBarVisible = true;
  bool NavToolBarVisible = true;
  bool ToolBarVisible = false;
  std::string ExportNameInit;
  std::string ExportNameShow;
  std::string ExportNameFree;
  std::string ExportNameInitCompany;
  std::string ExportNameFreeCompany;
  std::string DefaultMenuID;
  std::string DefaultChildViewID;
  std::string ChildViewConfig;
  std::string NavBarConfig;
  std::string MenuBarConfig;
  std::string MenuBarCaption;
};

// A sub-application or external application.
struct TSubAppInfo {
  TText<255> DescriptorFile;
  TText<50> Version;
  TText<20> LoadDate;
  TText<50> FrameLowVersion;
  TText<100> SubAppName;
  TText<2> SubAppCode;
  TText<50> ProductCode;
  TText<100> RootPath;  // ends in "\"
  TText<20> ViewCode;
  bool Enabled = false;
  bool Visible = false;
  TText<5> AppType;
  bool RegPath = false;
  bool MicroPortal = false;
  TText<100> Icon;
  TText<100> Help;
  TText<100> Tutorial;
  TText<100> MessageConfig;
  TText<100> AboutConfig;
  TText<100> FunConfig;
  TText<100> MenuConfig;
  TText<100> DBConfig;
  TText<100> ComConfig;
  TText<100> ParmsConfig;
  TText<255> Desc;
  std::vector<std::unique_ptr<ModuleRec>> Modules;
  std::vector<std::unique_ptr<TFuncConfig>> FuncConfigs;
  std::vector<std::unique_ptr<TMenuPosConfig>> MenuPosConfigs;
  TDataVO ExtraVO1;
  TDataVO ExtraVO2;
  TDataVO ParamVO;  // the sub-application's parameters
  TDataVO TagVO;    // internal tags ("BaseAppPath", "InnerTag_AppRefFuncsLoaded", ...)
  TText<100> ChildViewParams;
  TText<100> BaseAppFrameCodes;
  TText<255> DifferDir;
  TText<255> DifferXml;
  TText<255> SysConfigFile;
  TText<255> UserConfigFile;
  TText<255> CookieFile;
  std::uint8_t Kind = 0;  // 1 micro portal, 2 ordinary, 4 ordinary with micro-portal settings
  bool CanUpgrade = false;
  TText<50> OutProductCode;
};

// The process-wide tables and values of the frame interface.
struct TFrameTables {
  std::vector<std::unique_ptr<TSubAppInfo>> gsSubAppInfoList;  // parallel to gsSubInfoIndexs
  std::vector<std::string> gsSubInfoIndexs;
  std::vector<std::unique_ptr<TSubAppInfo>> gs3rdAppInfoList;  // parallel to gs3rdInfoIndexs
  std::vector<std::string> gs3rdInfoIndexs;
  THashTable<TFuncNode> gsAppFuncHash;             // function code -> node
  THashTable<TAppViewEntity> gsAppMainViewCfgHash;  // code, code-childId, code_MainAPPView_Entity
  TSubAppInfo* gsMicroPortalInfo = nullptr;
  TSubAppInfo* gsDefaultMicroPortalInfo = nullptr;
  TSubAppInfo* gsMainFrameInfo = nullptr;  // the portal's own record
  std::string Const_BaseAppCode{kDefaultBaseAppCode};
  std::string gsBaseAppProductCode;
  std::string gsAppVerTypeCode = "10";
  int gsFrameInnerVer = 0;
  bool gbAgencyVerExist = false;
  std::string gsAgencyInfo;
};
TFrameTables& FrameTables();

// Lookups. Codes compare without regard to ASCII case; unknown codes give nullptr or "".
TSubAppInfo* GetpSubAppInfo(std::string_view code);
TSubAppInfo* Getp3rdAppInfo(std::string_view code);
TSubAppInfo* GetpSubAppInfoByPdt(std::string_view productCode);
// The sub-application codes in index order, without the base application.
std::vector<std::string> GetALLSubAppCodeList();
// The same, only the enabled ones.
std::vector<std::string> GetEnabledSubAppCodeList();
// The record's "BaseAppPath" tag followed by its root path, as a native folder ending in "/".
std::string GetSubAppPath(std::string_view code);
// User data stay in the installation: the same folder as GetSubAppPath.
std::string GetSubAppUserPath(std::string_view code);
// The module of that code, in the given sub-application or (appCode empty) in any.
ModuleRec* GetSubAppMoudle(std::string_view moduleCode, std::string_view appCode = {});
TAppViewEntity* GetAppMainViewCfgHash(std::string_view code);
TAppViewEntity* GetAppViewCfgHash(std::string_view code, std::string_view childViewId);
// The node of a function code (after ConvertToFuncCode).
TFuncNode* GetFuncConfigHash(std::string_view funcCode);
// The canonical function code: trimmed and cut at the first "^".
std::string ConvertToFuncCode(std::string_view funcCode);
TSubAppInfo* GetMicroPortalInfo();
TSubAppInfo* GetMainFrameInfo();
// Posture 1: the base application's record; any other posture: none.
TSubAppInfo* GetPortalInfoByRTPosture(int posture);

// Settings of a sub-application: its folder + SysConfigFile / UserConfigFile of its record
// (defaults for an unknown code). Individuation values are section [individuation] of the
// system configuration.
std::string GetSubAppSysConfigFile(std::string_view code);
std::string GetSubAppUserConfigFile(std::string_view code);
std::string GetSubAppSysConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                    std::string_view defaultValue = {});
std::string GetSubAppUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                     std::string_view defaultValue = {});
// Writes a value of the sub-application's user configuration; false when there is no file
// name or the file cannot be written.
bool SetSubAppUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                              std::string_view value);
// The sub-application's common user values: its user configuration file, as above.
std::string GetSubAppCommonUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                           std::string_view defaultValue = {});
bool SetSubAppCommonUserConfigParam(std::string_view code, std::string_view section, std::string_view key,
                                    std::string_view value);
std::string GetSubAppIndividuationParam(std::string_view code, std::string_view key,
                                        std::string_view defaultValue = {});
// [individuation] of the portal's system configuration.
std::string GetIndividuationValue(std::string_view key, std::string_view defaultValue = {});
// The skin configuration "Skin\SkinConfig.ini" of the installation.
std::string SkinConfigFile();
std::string GetCustomSkinConfigParam(std::string_view section, std::string_view key,
                                     std::string_view defaultValue = {});

// The user and company value objects (also reachable from the main-frame bag's owner).
TDataVO& GetUserInfoVO();
TDataVO& GetCompanyInfoVO();

// The current company as the cloud backup reads it from the company bag.
struct TCurCompanyInfo {
  std::string nsrsbh;  // taxpayer number ("QYSBH")
  std::string djxh;    // registration number ("DJXH")
  std::string qymc;    // name ("QYMC")
  std::string hymc;    // industry name ("HYMC")
  std::string hydm;    // industry code ("HYDM")
};
void GetCurCompanyInfo(TCurCompanyInfo& info);
// The area code of the current company: the company bag's "ZONECODE" without its first
// character, else its "XZQHDM", else "AreaCode" of the static configuration.
std::string GetCurCompanyAreaCode();
// The portal never runs on the USB-key device's extended mode on this platform: false.
bool ISRunAtQelvarEx();

// ---- Services that later work provides ----
// Opens the database connections of an application. Until the database work lands it logs
// "stand-in: InitADOCon" and answers true.
bool InitADOCon(std::string_view appCode, std::string& msg);
// Reads the global parameters; nothing to read yet.
void IniGlobalParameter();

// The account service (outside this system). The portal uses only its query in slot 26:
// a parameter text in, a result text out, 0 for success.
class IZevoAccount {
 public:
  virtual ~IZevoAccount() = default;
  virtual int QueryCompanies(std::string_view params, std::string& result) = 0;
};
// The service: the portal's own company list (TPortalAccounts::Default(),
// brantle/portalaccounts.h); an unknown taxpayer number answers failure (-1).
IZevoAccount* GetZevoAccountImp();
// Replaces the service (nullptr restores the portal's list); the caller keeps ownership.
void SetZevoAccountImp(IZevoAccount* account);

}  // namespace brantle
