#pragma once
// The interfaces of the service library: the service factory that modules reach through
// the window class "TavrinSorrelClass", its class list, configuration and debugger, the
// platform manager, the common functions, and the database access interfaces. Operations
// are declared in their fixed order; new ones are only ever appended to an interface.
// The boundary rules are those of sorrel/intf.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sorrel/intf.h"
#include "win/values.h"

namespace sorrel {

class IDebugger;
class IDBObject;
class IProxyParams;

// ---- Locating the factory ----
// The window class the service library registers; its window-procedure field holds the
// address of a TServiceFactoryGetterRecord.
inline constexpr const char* SorrelWindowClassName = "TavrinSorrelClass";

class IServiceFactory;
// Stores the factory in *factory with one reference held for the caller (nullptr when
// there is none). Never throws.
using TServiceFactoryGetter = void (*)(IServiceFactory** factory) noexcept;
struct TServiceFactoryGetterRecord {
  TServiceFactoryGetter getter = nullptr;
  void* data = nullptr;  // the library's own word; modules do not use it
};

// The number under which the container of system objects answers the class list.
inline constexpr int32_t SystemObjectClassList = 389;

// ---- Factory and its companions ----
// A reader of the service library's settings (section [Config] of its INI file).
class IServiceConfig : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{DE36612C-837C-4FBE-8449-CA415374ABD3}");
  virtual std::string ReadValue(std::string_view name, std::string_view defaultValue) = 0;
};

// The container of system objects; number 389 is the class list (INamedClassList).
class ISystemObjects : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{1EA41EB8-8B3B-4CF1-9556-CB6332B5211D}");
  // True and the object, or false and null for a number it does not know.
  virtual bool GetSystemObject(int32_t number, Ref<IInterface>& object) = 0;
};

// The ordered list of (key, class) pairs under which the modules register their service
// classes; keys are the braced text forms of interface identifiers and match without
// regard to ASCII case. An index outside 0..count-1 throws std::out_of_range.
class INamedClassList : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{446B707D-1E9C-4B43-AC95-3F638BAEAC0E}");
  virtual const ServiceClass* GetClass(int32_t index) = 0;
  virtual void SetClass(int32_t index, const ServiceClass* serviceClass) = 0;
  // Appends the pair (a key already there is not looked for) and answers its index.
  virtual int32_t Add(std::string_view key, const ServiceClass* serviceClass) = 0;
  virtual int32_t IndexOf(std::string_view key) = 0;  // -1 when absent
  virtual void Delete(int32_t index) = 0;
};

class IServiceFactory : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{B822F3A3-8EEF-4176-A790-35A9112982E5}");
  virtual void GetConfig(Ref<IServiceConfig>& reader) = 0;
  virtual void GetSystemObjects(Ref<ISystemObjects>& objects) = 0;
  virtual void GetDebugger(Ref<IDebugger>& debugger) = 0;
  // The object registered as the identifier's singleton (null when none).
  virtual void GetSingleton(const TGUID& iid, Ref<IInterface>& object) = 0;
  virtual void GetNamedSingleton(const TGUID& iid, std::string_view name, Ref<IInterface>& object) = 0;
  // The factory keeps one reference; later gets answer that object. A null object
  // removes the registration; a new object replaces the old one.
  virtual void RegisterSingleton(const TGUID& iid, IInterface* object) = 0;
  virtual void RegisterNamedSingleton(const TGUID& iid, std::string_view name, IInterface* object) = 0;
  // A new instance of the class registered under the key, as interface iid; false when
  // the key is not registered, the class cannot create an object or the object does not
  // implement iid.
  virtual bool CreateService(std::string_view key, const TGUID& iid, Ref<IInterface>& object) = 0;
  virtual bool CreateNamedService(std::string_view key, const TGUID& iid, std::string_view name,
                                  Ref<IInterface>& object) = 0;
  // The lock of one singleton (identifier, and name for a named one; "" for none): the
  // interface getters hold it around their get, create and register steps, so two
  // threads never create two singletons of one identifier. Recursive on one thread.
  virtual void LockSingleton(const TGUID& iid, std::string_view name) = 0;
  virtual void UnlockSingleton(const TGUID& iid, std::string_view name) = 0;

  // Makes the code the current sub-application: IPlatformManager::GetSubAppCode answers
  // it, and the folder, version and user-configuration answers use it when they are given
  // no code. The factory, its debugger and its singletons stay.
  virtual void SwitchSubApp(std::string_view subAppCode) = 0;
  // Loads the service modules the configuration file lists (callers pass 0 as flag), in
  // file order, through IServiceHost::LoadServiceModule:
  //   <ServiceConfig><Module file="Common\Ashmeld.dll"/>...</ServiceConfig>
  // Each path is relative to the file's folder; one that is absolute, holds a ".."
  // element or leads outside the installation folder (symbolic links followed) is
  // refused. Every failure is logged and the remaining modules still load. True when the
  // file was read and every module loaded.
  virtual bool LoadServiceConfig(std::string_view file, int32_t flag) = 0;
};

// The trace and log channel. EnterMethod, LeaveMethod and Log write only while active;
// Error and ErrorW always write. Texts are UTF-8; the two error forms differ only in
// name (their callers choose by the first character of the text).
class IDebugger : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{58D16229-D65F-4693-BEA3-29BD8E9ECAD9}");
  virtual bool IsActive() = 0;
  virtual void EnterMethod(std::string_view name, std::string_view source) = 0;
  virtual void LeaveMethod(std::string_view name, std::string_view source) = 0;
  virtual void Log(std::string_view text, std::string_view source, int32_t level) = 0;
  virtual void Error(std::string_view text, std::string_view source, int32_t level) = 0;
  virtual void ErrorW(std::string_view text, std::string_view source, int32_t level) = 0;
};

// ---- Platform manager ----
class IPlatformManager : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{644D3FE1-3F3E-47E4-A51C-8FC1179C5494}");
  // The open connection to the local database of that name; false when there is none.
  virtual bool GetConnection(std::string_view name, Ref<IDBObject>& connection) = 0;
  virtual std::string GetAreaCode() = 0;
  // The proxy settings (callers pass "" and 0); always an object, UseProxy false when
  // no proxy is set.
  virtual void GetProxyParams(std::string_view name, int32_t kind, Ref<IProxyParams>& params) = 0;
  // The folder of the sub-application (ending in "/"; "" when unknown).
  virtual std::string GetSubAppPath(std::string_view subAppCode) = 0;
  virtual std::string GetSubAppVersion(std::string_view subAppCode) = 0;
  virtual std::string GetSubAppCode() = 0;  // "M7" for the declaration client
  // The same text always gives the same digest. Throws std::invalid_argument for a text
  // that has no GBK form.
  virtual std::string PasswordDigest(std::string_view text) = 0;

  // The run-environment code of the platform ("" when the host gives none).
  virtual std::string GetRunEnvCode() = 0;
  // The current company's taxpayer number and name ("" when the host gives none).
  virtual std::string GetCompanyNsrsbh() = 0;
  virtual std::string GetCompanyName() = 0;
  // The platform (installation) folder, ending in "/".
  virtual std::string GetPlatformPath() = 0;
  // The full name of the sub-application's user configuration file: the host's, else the
  // sub-application's folder + "UserConfig.ini" ("" when the folder is unknown).
  virtual std::string GetSubAppUserConfigFile(std::string_view subAppCode) = 0;
  // Hides the portal menu entries of the comma-separated codes (callers pass 0 as flag).
  virtual void HidePortalMenus(std::string_view menuCodes, int32_t flag) = 0;
  // Has the portal run the function (callers pass 0 as flag): the main window's answer,
  // -1 when there is no main window.
  virtual int64_t RunPortalFunction(int32_t flag, std::string_view funcCode, std::string_view params) = 0;

  // The portal's users and companies, asked of the host (IPlatformHost). Each text is an
  // escaped parameter text ("key=value;..."), whose keys the login and company pages fix.
  // Without a host, or while the host has no such entry, each answers failure (-1, false,
  // an empty text) and the first such call of each operation is logged.
  // The portal's company id for the key (-1 when none).
  virtual int32_t GetPortalCompanyId(std::string_view key) = 0;
  // Makes the portal company current (callers pass 0 as flag).
  virtual bool SetPortalCurCompany(int32_t id, int32_t flag) = 0;
  // The id of the portal user the text describes; false (id -1) when there is none.
  virtual bool FindPortalUser(std::string_view params, int32_t& id) = 0;
  // 0 on success.
  virtual int32_t AddPortalUser(std::string_view params) = 0;
  virtual int32_t RegisterPortalCompany(std::string_view params) = 0;
  virtual int32_t RemovePortalCompany(std::string_view params) = 0;
  // The portal's network settings dialog; false when it was not shown.
  virtual bool ShowNetSetting() = 0;
  // The wait box: a small frameless window with the text, centred over the main window;
  // one at a time (a second show changes the text); any thread may call, the window
  // lives on the GUI thread.
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  // Deciphers a text the portal stored; false and "" when it cannot.
  virtual bool DecryptStoredText(std::string_view text, std::string& plain) = 0;

  // The connection by its older name.
  bool GetDBObject(std::string_view name, Ref<IDBObject>& connection) { return GetConnection(name, connection); }
};

class IProxyParams : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{26E251F9-93AA-45F1-8E02-6B48A4AFC569}");
  virtual bool UseProxy() = 0;
  virtual int32_t ProxyKind() = 0;
  virtual std::string ProxyPassword() = 0;
  virtual int32_t ProxyPort() = 0;
  virtual std::string ProxyServer() = 0;
  virtual std::string ProxyUser() = 0;
};

// ---- Common functions ----
class IBaseFuncs : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{D5316A9B-D4F8-4416-9E58-8C82FBBF2141}");
  virtual std::string NewSerial() = 0;  // unique per call
  // One value of an INI file (the default when the file, section or key is missing).
  virtual std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                                   std::string_view defaultValue) = 0;
  virtual bool TextToBool(std::string_view text) = 0;  // "1" is true
  virtual int32_t BoolToInt(bool value) = 0;           // 1 or 0
  virtual std::string NewFileTag() = 0;                // unique, usable in file names
  virtual bool EncryptFile(std::string_view source, std::string_view target, std::string_view key,
                           int32_t mode) = 0;
  virtual bool DecryptFile(std::string_view source, std::string_view target, std::string_view key,
                           int32_t mode) = 0;
  virtual std::string Digest(std::string_view text) = 0;
  // The parameter text with the key's value set / the key's value ("" when absent): the
  // escaped family of brantle/paramstr.h (keys ignore ASCII case; "=" and ";" in keys and
  // values are escaped).
  virtual void SetParamValue(std::string& params, std::string_view key, std::string_view value) = 0;
  virtual std::string GetParamValue(std::string_view params, std::string_view key) = 0;
  // "<installation>/Temp/" (created when missing) + a new serial + the extension as given
  // (".xml"); the file itself is not created. "" when the folder cannot be made.
  virtual std::string NewTempFileName(std::string_view extension) = 0;
  // Writes one value (the file and its folder are created when missing); false when the
  // file cannot be written.
  virtual bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) = 0;
  // The amount in Chinese capital amount words, rounded to the fen half away from zero:
  // 1005.07 gives "壹仟零伍元零柒分", 0 "零元整", -3.2 "负叁元贰角"; "" for an amount outside
  // the currency range.
  virtual std::string AmountToCapital(double amount) = 0;
};

// ---- Database access ----
// A value bound to a "?" marker of a statement: null (TDBNull), 64-bit integer, double,
// UTF-8 text or bytes. (The same type as brantle::db::Value.)
using TDBBytes = std::vector<uint8_t>;
using TDBValue = std::variant<std::monostate, int64_t, double, std::string, TDBBytes>;
using TDBValues = std::vector<TDBValue>;
inline constexpr std::monostate TDBNull{};

// A column of the current row of a record set. A null reads "" (and 0); other
// conversions are the database engine's. Setters take effect between Append or Edit and
// Post; outside them they are ignored.
class IDBField : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{78994928-7C35-4B69-B113-81092036BE72}");
  virtual int32_t AsInteger() = 0;  // clamped to the 32-bit range
  virtual std::string AsString() = 0;
  virtual void SetAsInteger(int32_t value) = 0;
  virtual void SetAsString(std::string_view value) = 0;

  virtual bool AsBoolean() = 0;  // a non-zero number
  virtual win::Currency AsCurrency() = 0;
  // A number as it is; a text "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss" converted; else 0.
  virtual win::TDateTime AsDateTime() = 0;
  virtual double AsFloat() = 0;
  virtual void SetAsCurrency(win::Currency value) = 0;
  virtual bool IsNull() = 0;
};

class IDBFields : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{BC41E12E-5C9A-468E-8678-BC80E90689B8}");
  // Always a field; names match without regard to ASCII case. A name the query does not
  // have reads as null and, set between Append or Edit and Post, writes that column.
  virtual void FieldByName(std::string_view name, Ref<IDBField>& field) = 0;
};

// The rows of a query, read into memory at once, standing on the first. Append starts a
// new row, Edit a change of the current one; Post writes it into the table the columns
// come from: an insert of the fields set, or an update of the changed fields of the first
// row of that table whose columns still hold the values read. Rows from several tables
// or expressions cannot be written (Post fails). Post answers false and leaves the
// connection's LastError when nothing was written.
class IDBRecordSet : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{48DCA0B9-95DB-44AF-B4D7-1276C072F483}");
  virtual void Fields(Ref<IDBFields>& fields) = 0;
  virtual bool Eof() = 0;
  virtual void Next() = 0;
  virtual void Append() = 0;
  virtual void Edit() = 0;
  virtual bool Post() = 0;

  virtual int32_t RecordCount() = 0;
  virtual bool HasRecord() = 0;  // at least one row
};

// A connection to a keyed local database, used by the thread that got it. Statements
// take their values through "?" markers; a text holding more than one statement is
// refused. Failures answer false (LastError tells why); nothing throws.
class IDBObject : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{55873A85-864C-407D-9755-0702B5FC0F38}");
  virtual bool OpenQuery(std::string_view statement, const TDBValues& values, Ref<IDBRecordSet>& recordSet) = 0;

  // An insert, update, delete or other statement that gives no rows; true when it ran.
  virtual bool ExecSQL(std::string_view statement, const TDBValues& values) = 0;
  // False for a second BeginTrans, and for Commit or Rollback without one.
  virtual bool BeginTrans() = 0;
  virtual bool Commit() = 0;
  virtual bool Rollback() = 0;
  virtual bool InTransaction() = 0;
  virtual int64_t LastInsertId() = 0;
  virtual std::string LastError() = 0;  // the engine's text of the last failure

  bool OpenQuery(std::string_view statement, Ref<IDBRecordSet>& recordSet) {
    return OpenQuery(statement, {}, recordSet);
  }
  bool ExecSQL(std::string_view statement) { return ExecSQL(statement, {}); }
};

// The connector of a database mechanism; it is opened with 1.
// ---- Database-manager library queries ----
// A field of the current row of a query, read as the engine converts a column.
class IDBQueryField : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{3E6B1F0A-7C52-4D8E-A1B9-5F20C4D7E813}");
  virtual int64_t AsInteger() = 0;
  virtual std::string AsString() = 0;
  virtual double AsFloat() = 0;
  // A date-time column (number, or text "yyyy-mm-dd" / "yyyy-mm-dd hh:nn:ss"; else 0).
  virtual win::TDateTime AsDateTime() = 0;
};

// A query of the library's connection: the whole result is read when it opens.
class IDBQuery : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{9A4C2E71-0B3D-4F65-8E1A-D27B6C0F5A94}");
  virtual void SetSQL(std::string_view statement) = 0;
  // Runs the statement set; true when it opened.
  virtual bool Open() = 0;
  // Sets the statement and runs it.
  virtual bool OpenSQL(std::string_view statement) = 0;
  virtual int32_t RecordCount() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  // The field of the current row (none for an unknown name, a bad position or no row).
  virtual void FieldByName(std::string_view name, Ref<IDBQueryField>& field) = 0;
  virtual void Field(int32_t index, Ref<IDBQueryField>& field) = 0;
};

class IDBConnector : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{C15B9160-F510-4C3C-98EB-30DA25347F98}");
  virtual bool Open(int32_t mode) = 0;
};

class IDBMechanism : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{8D2277C1-D2A7-456B-AB95-6DA859602139}");
  virtual std::string GetConnectionString() = 0;
  virtual void SetConnectionString(std::string_view text) = 0;
  virtual void GetConnector(Ref<IDBConnector>& connector) = 0;
  // A new query of this connection (no owner).
  virtual void NewQuery(Ref<IDBQuery>& query) = 0;
};

// What the database library's export NewDBService gives.
class IDBService : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{89F805D2-DC10-41B5-B6B9-D954811BBF1C}");
  // Callers pass 1 and 0 as the last two values.
  virtual bool LoadDBConfig(std::string_view folder, std::string_view configFile, int32_t value3,
                            int32_t value4) = 0;
  virtual void GetMechanism(std::string_view connectionName, Ref<IDBMechanism>& mechanism) = 0;
};

// ---- Progress window ----
// The host's progress indicator (the user-interface service's progress window). The views
// show, size and close it; services handed one only read and advance its position.
class ICustomProgress : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{6F0B8E52-3C47-4D1A-9B6E-2A5C8D7E4F13}");
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t position) = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void Show(std::string_view text, int32_t maximum, std::string_view caption) = 0;
  virtual void Close() = 0;
};

// ---- User-interface service (named instance "Default") ----
// Message boxes and the progress window. A box is modal over this process's main window
// (the window of class "Tfrm_MainFrame") when there is one, titled "提示" unless a title is
// given, and returns when the user has closed it. Called off the GUI thread, a box runs on
// the GUI thread (the caller waits). Texts are UTF-8; the flags are 0.
class IUIService : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{48E1C55B-0026-4FB0-9DCB-174156FD2DF5}");
  virtual void ShowInformation(std::string_view text, int32_t flags) = 0;
  virtual void ShowError(std::string_view text, int32_t flags) = 0;
  // True for "yes".
  virtual bool AskQuestion(std::string_view text, int32_t flags) = 0;
  // 1 yes, 2 no, 3 cancel (also when the box is closed otherwise).
  virtual int32_t AskYesNoCancel(std::string_view text) = 0;
  // One button with the caption ("确定" when empty).
  virtual void ShowMessageBox(std::string_view text, std::string_view buttonCaption, std::string_view title) = 0;
  // The service's progress window (one per service object).
  virtual void GetProgress(Ref<ICustomProgress>& progress) = 0;
};

// The test seam of the user-interface service (its objects answer it): an answerer set
// here answers every box instead of the user, on the thread the box would run on (the GUI
// thread). For questions its result is the answer (1 yes, else no; three-way 1, 2 or 3).
enum class TUIBoxKind : int32_t { Information = 0, Error = 1, Question = 2, YesNoCancel = 3, MessageBox = 4 };
struct TUIBox {
  TUIBoxKind kind = TUIBoxKind::Information;
  std::string_view text;
  std::string_view buttonCaption;
  std::string_view title;
  uint64_t owner = 0;  // the main window's handle the box is modal over; 0 for none
};
using TUIBoxAnswerer = int32_t (*)(void* data, const TUIBox& box);
class IUIServiceSeam : public IInterface {
 public:
  static constexpr TGUID IID = GUIDFromText("{B6042C1F-0994-4447-A4B8-C04BE130B31D}");
  // A null answerer puts the boxes back.
  virtual void SetAnswerer(TUIBoxAnswerer answerer, void* data) = 0;
};

}  // namespace sorrel
