#pragma once
// The portal's container of sub-applications: the records of every installed
// sub-application and external application (kept in the core library's frame tables), the
// views that host their modules, the main-view entities, the banner class registry and the
// current sub-application state. One container per process, main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brantle/records.h"
#include "brantle/workformtab.h"
#include "win/stringlist.h"

class QMenuBar;
class QObject;
class QWidget;

namespace pugi {
class xml_node;
}

namespace corvell {

class IAppBannerIntf;
class IMenuBarViewModel;
class INavigatorViewModel;
class TAppMenuNode;
class TExecPropModel;
class TObject;
class TPicture;
class TSubAppView;

// Base of the views the container owns (the sub-application views derive from it). A
// view's destructor may raise (its module's free export can fail); the container frees
// views in a guard.
class TViewObject {
 public:
  virtual ~TViewObject() noexcept(false) = default;
  brantle::TSubAppInfo* SubAppInfo = nullptr;  // the record whose view this is (not owned)
};

// Text key -> owned object, in insertion order; keys match exactly.
class TObjectHashTable {
 public:
  TObjectHashTable() = default;
  TObjectHashTable(const TObjectHashTable&) = delete;
  TObjectHashTable& operator=(const TObjectHashTable&) = delete;
  ~TObjectHashTable();
  // Stores the object (replacing and freeing an object stored under the same key).
  TViewObject* Add(std::string_view key, TViewObject* object);
  TViewObject* Find(std::string_view key) const;
  TViewObject* At(int index) const;  // nullptr out of range
  // Removes and frees the object stored under the key (nothing when there is none); an
  // exception of its destructor is raised again after the removal.
  void Remove(std::string_view key);
  int Count() const { return static_cast<int>(items_.size()); }
  // Frees every object (all of them, even when one destructor raises) and empties the
  // table; the first exception is raised again afterwards.
  void FreeObjects();
  // Frees and removes the objects of that record (all of them, as FreeObjects).
  void FreeObjectsOf(const brantle::TSubAppInfo* rec);

 private:
  std::vector<std::pair<std::string, TViewObject*>> items_;
};

// A main-application entry of "application.app".
struct TAppContainerCfg {
  std::string AppName;        // program file name
  std::string AppFrameCode;   // "A01", "A02", "A03"
  std::string BaseAppConfig;  // descriptor file name of the base application under this frame
  std::string Version;        // overrides the base application's descriptor version
  bool IsCurrent = false;
};

// A work-form tab record of the main window (the main window fills it).
using TFormTabRec = brantle::TWorkFormTab;

// The current sub-application state and the other globals the container creates and frees.
struct THostState {
  brantle::TSubAppInfo* gsCurSubAppInfo = nullptr;
  std::string gsCurSubAppCode;
  std::string gsCurSubAppPath;
  brantle::TDataVO* gsCurSubAppVo = nullptr;
  QWidget* gsCurSubAppParentForm = nullptr;
  QWidget* gsMainFrameParentForm = nullptr;
  std::string gsCurFuncCode;
  std::string gsPathEnvironment;  // folders added to PATH, separated by ";"
  bool gbNetConnect = false;
  std::vector<std::unique_ptr<TFormTabRec>> gsFormTabsList;
  int gsActiveTabPageIndex = -1;
  std::string gsHelpHtml;  // the help page of the function being shown
  bool gsMainCloseEnabled = true;  // the main window may close (not during a switch)
};
THostState& HostState();

// A banner class: its name and the factory that creates a banner owned by the main window.
struct TBannerClass {
  const char* ClassName;
  IAppBannerIntf* (*Create)(QWidget* owner);
};

// The busy guard against re-entrant menu commands and company switches (main thread).
// A set mark shows "系统正忙，请稍候重试..." in the splash status and answers false.
bool TryEnterBusyState();
void LeaveBusyState();
bool IsBusyState();

// Runs the platform's message processing n times (nothing for n <= 0). The program
// installs the processor; without one nothing happens.
void PumpMessages(int n);
void SetMessagePump(std::function<void()> pump);

// The base folder of a descriptor (its "BaseAppPath"): the portal folder when the path lies
// in it, else the part before "AppComs/Main/" (the portal folder without it).
std::string GetDescriptorBasePath(std::string_view descriptorPath);

// XML helpers over a node; each gives the default for a missing node, an empty name or a
// missing child.
std::string ReadXmlChildText(const pugi::xml_node& node, std::string_view name, std::string_view def);
std::string ReadXmlChildRaw(const pugi::xml_node& node, std::string_view name, std::string_view def);
// "true"/"false" in any case or an integer (0 false); the default when it does not convert.
bool ReadXmlChildBool(const pugi::xml_node& node, std::string_view name, bool def);
int ReadXmlChildInt(const pugi::xml_node& node, std::string_view name, int def);
// The default for an empty text, else true only for "true" in any case.
bool IsTrueText(std::string_view text, bool def);

class TAppContainer {
 public:
  TAppContainer();
  ~TAppContainer();
  TAppContainer(const TAppContainer&) = delete;
  TAppContainer& operator=(const TAppContainer&) = delete;

  void* CurChannelItem = nullptr;  // the banner's channel item of the last menu command
  std::string BaseAppCode;
  std::string BaseAppProductCode;
  std::vector<TAppContainerCfg> AppCfgs;
  TAppContainerCfg CurAppCfg;
  TViewObject* CurSubAppView = nullptr;  // not owned
  TViewObject* CurChildView = nullptr;   // not owned
  std::unique_ptr<TObjectHashTable> SubAppViews;
  bool MultiTab = false;
  std::vector<const TBannerClass*> Banners;  // owns nothing
  win::TStringList LoadedDescriptors;        // code=path per loaded descriptor

  // Lookups.
  bool HasOtherWorkTabs() const;
  std::string GetDefaultSubAppCode() const;
  bool CheckFrameVersion(std::string_view code, std::string& subAppVersion, std::string& frameVersion,
                         std::string& frameLowVersion) const;
  brantle::TSubAppInfo* GetActiveMicroPortalInfo();
  brantle::TAppViewEntity* GetAppMainViewEntity(std::string_view code, bool build);

  // Releasing records and views.
  static void FreeSubAppInfo(std::unique_ptr<brantle::TSubAppInfo>& rec);
  static void Free3rdAppInfo(std::unique_ptr<brantle::TSubAppInfo>& rec);
  void FreeSubAppViewHash();

  // Start-up steps: 1.0 (message table, container list, descriptors, order, micro portal,
  // information for other programs), 10 (the base application's configuration and the
  // external applications) and 11 (every sub-application's configuration).
  bool LoadBaseAppContainerInfo(std::string& msg);
  bool LoadAppContainerInfo(int startValue, std::string& msg);
  bool LoadSubAppInfo(std::string& msg);
  // Reads the container list ("application.app"); a missing file is no error.
  bool LoadContainerList(const std::string& file, std::string& msg);

  // Descriptors.
  bool LoadAppBaseCfgFiles(std::string& errorText);
  bool LoadAppCfgFile(const std::string& path, std::string& errorText, std::string& rootPath, std::string& code,
                      std::string& upgradeItem);
  bool IsOtherFrameBaseConfig(std::string_view fileName) const;
  int GetSubAppInsertIndex(std::string_view code) const;
  void GetStaticAppType(std::string& appType) const;
  void FindNewAppCfgFiles(std::vector<std::string>& files) const;
  bool DynLoadSubAppInfo(std::vector<std::string>& codes, std::string& errorText);
  bool Load3rdAppInfo(std::string& errorText);
  bool Load3rdAppCfgFile(const std::string& path, std::string& errorText);

  // Views.
  TSubAppView* GetSubAppView(std::string_view code, std::string_view childViewId);
  bool FreeAllViews();
  std::string GetMenuPath(std::string_view funcCode) const;
  brantle::TAppViewEntity* GetFirstTabViewEntity() const;
  TSubAppView* FindSubAppView(std::string_view code) const;
  TSubAppView* FindChildView(std::string_view code, std::string_view childViewId) const;
  void SetViewShown(std::string_view code, std::string_view childViewId, bool shown, std::uintptr_t formHandle);
  TSubAppView* GetBaseAppView() const;

  // Switching.
  bool LoadSubApp(std::string_view code, std::string& errorText);
  void SwitchSubApp(std::string_view code, bool& canSelect, bool ask);
  bool LoadSubAppSystem(std::string_view code, std::string& errorText, bool ask);
  bool SwitchChildView(std::string_view code, std::string_view childViewId, std::string& params, bool& canSelect);
  bool CloseFormsForChildView(std::string_view code, std::string_view childViewId, bool ask);
  void RefreshCurAppMenus();
  bool LoadChildViewConfig(std::string_view code);
  bool OpenSubAppDatabase(std::string_view code, std::string& errorText);
  // The external application's login through module "01014"; canContinue tells whether the
  // sub-application may be opened.
  void ExternalLogin(std::string_view code, bool& canContinue);

  // Function execution. ExecuteDiffAppsFunc may cross to another sub-application (loads,
  // admits and shows its main view first): 0 done or nothing to do, -1 failure. Params
  // receives the module's result keys merged into it. ExecuteFuncCode runs a function of
  // the current sub-application; Params becomes the module's output.
  int ExecuteDiffAppsFunc(std::string_view appCode, std::string_view funcCode, std::string& params, bool callShow,
                          bool callInit);
  bool ExecuteFuncCode(std::string_view appCode, std::string_view funcCode, std::string& params);
  // The code is in the function table, names a function (no menu-folder marker) and has an
  // export name.
  bool IsFuncCodeExecutable(std::string_view funcCode) const;

  // The navigation-bar and menu-bar views of the tax-view module, handed to the main
  // window's banner, navigation dispatcher and menu-bar presenter; true when a view was
  // obtained and handed over. The container holds the reference of the view it handed
  // over last and gives it back when a later view takes its place, or when it goes.
  bool LoadAppNavBarView();
  bool LoadAppMenuBarView();
  // [individuation] canLoad3rd of the first micro portal that sets it, else the portal's
  // own; "0" when none does.
  std::string GetCanLoad3rd() const;
  // The navigation bar of the first sub-application that configures one, as a JSON array
  // of its visible channel actions; false without a view.
  bool GetNavbarMenuData(std::string& text);
  // Re-applies the navigation view's visibility to the banner's channel bar (after an
  // installation); false without a view.
  bool FastRefreshAppNavBar();
  QMenuBar* MainMenu = nullptr;  // the main window's main menu (not owned)

  // Menu commands. SubAppMenuSelect carries out the command of a menu entry: the sender is
  // a channel or left-menu item (TTvMenuItem), a pop-up list item (TTavrinMenuItem) or a
  // bare TExecPropModel; canSelect (true on entry) tells whether the entry stays selected.
  // Exceptions of the calls pass through after the window state was restored;
  // OnMenuItemSelected is the handler form for the menu controls and catches them.
  void SubAppMenuSelect(TObject* sender, bool& canSelect);
  void OnMenuItemSelected(TObject* sender, bool& canSelect) noexcept;
  void SubAppMenuClick(TObject* sender) noexcept;
  // The portal's own drop-down items: the sender must be a QAction, its status tip is the
  // command ("AppExit", "AppLogout", "AppChangeCompany" or a base-application function).
  void MainMenuItemClick(QObject* sender) noexcept;
  void MainMenuCommand(const std::string& hint);
  void LoginExternalSystem(TExecPropModel& command, bool& canSelect);
  // The external system's login through module "01014" of the base application.
  bool Login3rdPartSys(std::string_view appCode, std::string_view params);

  // Channel views and menu paths.
  int SwitchChannelView(std::string_view appCode, std::string& params);
  int RunDiffAppFuncByMenuPath(std::string_view path, std::string& params);
  // How long a menu-path run waits after its tree function (milliseconds).
  int MenuPathSettleMs = 2000;
  // Helpers on channel and menu items (TTvMenuItem or TTavrinMenuItem; other objects give
  // "", nullptr and true).
  std::string GetMenuBarTitle(TObject* item) const;
  TPicture* GetMenuItemIcon(TObject* item) const;
  bool HasNoVisibleSubItems(TObject* item) const;
  // Copies the children of source recursively under target (level = target's + 1).
  void CopyMenuNodes(const TAppMenuNode* source, TAppMenuNode* target) const;

  // Usage events.
  void TrackMenuEvent(std::string_view params);
  void TrackChannelSelect(std::string_view channelId, std::string_view channelName, std::int64_t oldSwitchTime,
                          std::int64_t switchTime);
  // kind 0: cannot be deciphered, -1: check value differs, other: unknown.
  void RecordDecryptFailure(int kind, std::string_view file, std::string_view reason);

 private:
  // Gives back the bar views held (after the window that used them has gone).
  void ReleaseBarViews();
  INavigatorViewModel* navBarView_ = nullptr;
  IMenuBarViewModel* menuBarView_ = nullptr;

  bool DynLoadSubAppInfoImpl(std::vector<std::string>& codes, std::string& errorText);
  bool LoadDescriptorFolder(const std::string& folder, win::TStringList& products, win::TStringList& codes,
                            win::TStringList& paths, std::string& errorText);
};

// Admission before a sub-application is opened: deployment, loading, the external login
// and the container-version gate. Every refusal tells the main window (message 3074) to
// enable its left menu again.
bool CheckSubAppCanLoad(std::string_view code);
// Deployment on demand (PerformDeployment) is in deploy/performdeployment.h.
// Repairs a sub-application's MS Access database: no such database engine here, so false
// with an empty error text.
bool RepairAccessDB(std::string_view code, std::string& errorText);
// Shows or hides the main window's left menu box and tool panel (the micro portal's
// individuation AlwaysShowToolBar "1" keeps the tools), and hides the browse control's area.
void SetBarVisibility(bool menuVisible, bool toolsVisible);
void ApplyBarVisibility(const TSubAppView* view);
// How a sub-application's database connections are opened (default: the core library's
// InitADOCon); nullptr restores the default.
using TDatabaseOpener = std::function<bool(std::string_view code, std::string& errorText)>;
void SetDatabaseOpener(TDatabaseOpener opener);

// Base with every key of Output set to Output's value (in Output's order).
std::string MergeParams(std::string_view base, std::string_view output);
// The main-view entity stored under exactly `code` and its navigation-bar (menu-bar)
// configuration file name; true when that name is not empty.
bool FindNavBarConfig(std::string_view code, brantle::TAppViewEntity*& entity, std::string& config);
bool FindMenuBarConfig(std::string_view code, brantle::TAppViewEntity*& entity, std::string& config);
// The configuration file the bar views are built from: the owning sub-application's folder
// and the configuration of the micro portal in force, else of the default micro portal,
// else of the portal of posture 1, else of the first main view that has one; "" for none.
std::string ChooseNavBarConfigFile();
std::string ChooseMenuBarConfigFile();

// The one container, created on first use.
TAppContainer* GetAppContainer();
// Destroys the container (the next GetAppContainer creates a new one). The program ends
// inside its shutdown chain, so this runs only where a caller asks for it.
void FreeAppContainer();

// The window part of the destruction (close the bulletin window, free the main window's
// work forms and the main window); the program installs it. Exceptions are caught.
void SetContainerWindowTeardown(std::function<void()> teardown);

// Configuration loading of a sub-application (wired by the configuration loader): answers
// 0 loaded, 1 nothing to load, 2 failed. Until installed every code answers 0.
using TLoadSubAppConfig = std::function<int(std::string_view code, std::string& errorText)>;
void SetLoadSubAppConfig(TLoadSubAppConfig loader);

// Reports the decipher failures recorded during start-up and removes their folder.
void TrackDecryptAppCfg();

// Banner registry: the program's exports and the wrappers that reach them through the
// program's own handle (0 / nullptr when the export cannot be found).
extern "C" const TBannerClass* InnerGetBannerByType(const char* typeName);
extern "C" int InnerRegisterBannerClass(const TBannerClass* bannerClass);
int RegisterBannerClass(const TBannerClass* bannerClass);
const TBannerClass* GetBannerByType(std::string_view typeName);

// Helpers of the usage reports.
std::string GetRdcjYhxx();
std::string GetRdcjRjxx(std::string_view appCode);
std::string GetRdcjNetxx();
// Physical addresses of the non-loopback interfaces: "AA-BB-CC-DD-EE-FF", joined by ",".
std::string GetPhysicalMacAddressListStr();
// Product code "=" version ";" for the base code and then every sub-application code.
std::string GetProductVersionList();
// The taxpayer the reports go to: the company's "qysbh", else the installation's area
// code padded with "0" on the right to 16 characters.
std::string GetReportTaxpayer();
// The envelope of a report: content and gatherData with the items (key, JSON value text or
// JSON object text when valueIsObject).
struct TReportItem {
  std::string key;
  std::string value;
  bool valueIsObject = false;
};
// "AppVer" = "V1.0.0.0" comes first; with valueFirst each item writes "value" before "key".
std::string BuildReportEnvelope(std::string_view content, const std::vector<TReportItem>& items,
                                bool valueFirst = false);

}  // namespace corvell
