#pragma once
// The application URL list "AppComs\YYZX\AppUrls.json": the applications the portal may
// install on demand, each tying a sub-application code to its product id, its code at the
// application centre, a display name and the package's address, version and MD5. The
// portal only reads the file.
#include <string>
#include <string_view>

#include "brantle/jsonbinding.h"

namespace corvell {

// ---- Binding interfaces ----
class IJsonUserDataTypeList : public brantle::IJsonDataBindingList {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{F4B4624A-4B9B-4B19-BDBB-5BE2CFC3C919}");

 protected:
  ~IJsonUserDataTypeList() = default;
};

class IJsonAppUrlsType : public brantle::IJsonDataBinding {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{2269E8DB-BCB0-4910-A24D-BDF4CC751D4E}");
  virtual std::string Get_preFilename() = 0;
  virtual std::string Get_beloneGroup() = 0;
  virtual sorrel::Ref<IJsonUserDataTypeList> Get_userData() = 0;
  virtual std::string Get_forced() = 0;
  virtual std::string Get_bakUrl() = 0;
  virtual std::string Get_desc() = 0;
  virtual std::string Get_url() = 0;
  virtual std::string Get_ver() = 0;
  virtual std::string Get_md5() = 0;
  virtual std::string Get_id() = 0;
  virtual std::string Get_appcode() = 0;
  virtual std::string Get_setupPath() = 0;
  virtual std::string Get_qelvarSetupFile() = 0;
  virtual std::string Get_InstallExe() = 0;
  virtual std::string Get_AppCenterID() = 0;
  virtual std::string Get_waitforsingle() = 0;
  virtual void Set_preFilename(std::string_view value) = 0;
  virtual void Set_beloneGroup(std::string_view value) = 0;
  virtual void Set_forced(std::string_view value) = 0;
  virtual void Set_bakUrl(std::string_view value) = 0;
  virtual void Set_desc(std::string_view value) = 0;
  virtual void Set_url(std::string_view value) = 0;
  virtual void Set_ver(std::string_view value) = 0;
  virtual void Set_md5(std::string_view value) = 0;
  virtual void Set_id(std::string_view value) = 0;
  virtual void Set_appcode(std::string_view value) = 0;
  virtual void Set_setupPath(std::string_view value) = 0;
  virtual void Set_qelvarSetupFile(std::string_view value) = 0;
  virtual void Set_InstallExe(std::string_view value) = 0;
  virtual void Set_waitforsingle(std::string_view value) = 0;
  virtual void Set_AppCenterID(std::string_view value) = 0;

 protected:
  ~IJsonAppUrlsType() = default;
};

class IJsonAppUrlsTypeList : public brantle::IJsonDataBindingList {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{2F9BD512-9322-4C53-850D-A3C20A061B85}");

 protected:
  ~IJsonAppUrlsTypeList() = default;
};

class IJsonPredownloadUrlsType : public brantle::IJsonDataBinding {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{D901B47D-8E00-4E5B-9C4F-C008AD3BCA9B}");
  virtual sorrel::Ref<IJsonAppUrlsTypeList> Get_appUrls() = 0;
  virtual std::string Get_Version() = 0;
  virtual void Set_Version(std::string_view value) = 0;

 protected:
  ~IJsonPredownloadUrlsType() = default;
};

// ---- Binding classes ----
// The items of "userData" are plain bound objects.
class TJsonUserDataTypeList final : public brantle::TJsonDataBindingList<IJsonUserDataTypeList> {
 public:
  TJsonUserDataTypeList(std::shared_ptr<brantle::TJsonDocument> document, brantle::TJson::array_t* array);
};

class TJsonAppUrlsType final : public brantle::TJsonDataBinding<IJsonAppUrlsType> {
 public:
  using TJsonDataBinding::TJsonDataBinding;
  std::string Get_preFilename() override { return GetString("preFilename"); }
  std::string Get_beloneGroup() override { return GetString("beloneGroup"); }
  sorrel::Ref<IJsonUserDataTypeList> Get_userData() override;
  std::string Get_forced() override { return GetString("forced"); }
  std::string Get_bakUrl() override { return GetString("bakUrl"); }
  std::string Get_desc() override { return GetString("desc"); }
  std::string Get_url() override { return GetString("url"); }
  std::string Get_ver() override { return GetString("ver"); }
  std::string Get_md5() override { return GetString("md5"); }
  std::string Get_id() override { return GetString("id"); }
  std::string Get_appcode() override { return GetString("appcode"); }
  std::string Get_setupPath() override { return GetString("setupPath"); }
  std::string Get_qelvarSetupFile() override { return GetString("qelvarSetupFile"); }
  std::string Get_InstallExe() override { return GetString("InstallExe"); }
  std::string Get_AppCenterID() override { return GetString("AppCenterID"); }
  std::string Get_waitforsingle() override { return GetString("waitforsingle"); }
  void Set_preFilename(std::string_view v) override { SetString("preFilename", v); }
  void Set_beloneGroup(std::string_view v) override { SetString("beloneGroup", v); }
  void Set_forced(std::string_view v) override { SetString("forced", v); }
  void Set_bakUrl(std::string_view v) override { SetString("bakUrl", v); }
  void Set_desc(std::string_view v) override { SetString("desc", v); }
  void Set_url(std::string_view v) override { SetString("url", v); }
  void Set_ver(std::string_view v) override { SetString("ver", v); }
  void Set_md5(std::string_view v) override { SetString("md5", v); }
  void Set_id(std::string_view v) override { SetString("id", v); }
  void Set_appcode(std::string_view v) override { SetString("appcode", v); }
  void Set_setupPath(std::string_view v) override { SetString("setupPath", v); }
  void Set_qelvarSetupFile(std::string_view v) override { SetString("qelvarSetupFile", v); }
  void Set_InstallExe(std::string_view v) override { SetString("InstallExe", v); }
  void Set_waitforsingle(std::string_view v) override { SetString("waitforsingle", v); }
  void Set_AppCenterID(std::string_view v) override { SetString("AppCenterID", v); }

 private:
  sorrel::Ref<TJsonUserDataTypeList> userData_;
};

class TJsonAppUrlsTypeList final : public brantle::TJsonDataBindingList<IJsonAppUrlsTypeList> {
 public:
  TJsonAppUrlsTypeList(std::shared_ptr<brantle::TJsonDocument> document, brantle::TJson::array_t* array);
  // The element as an entry binding (nullptr out of range).
  sorrel::Ref<IJsonAppUrlsType> Entry(int index);
};

class TJsonPredownloadUrlsType final : public brantle::TJsonDataBinding<IJsonPredownloadUrlsType> {
 public:
  using TJsonDataBinding::TJsonDataBinding;
  sorrel::Ref<IJsonAppUrlsTypeList> Get_appUrls() override;
  std::string Get_Version() override { return GetString("Version"); }
  void Set_Version(std::string_view v) override { SetString("Version", v); }
  // The typed list itself (the same object Get_appUrls answers).
  sorrel::Ref<TJsonAppUrlsTypeList> AppUrlsList();

 private:
  sorrel::Ref<TJsonAppUrlsTypeList> appUrls_;
};

// The list text as a root binding: nullptr when the text is not a JSON object.
sorrel::Ref<TJsonPredownloadUrlsType> ParsePredownloadUrls(std::string_view text);

// ---- The loader ----
inline constexpr const char* kAppUrlsFile = "AppComs\\YYZX\\AppUrls.json";

class TAppUrlsHelper {
 public:
  // Creates the loader and loads the list (Load).
  TAppUrlsHelper();
  virtual ~TAppUrlsHelper() = default;
  TAppUrlsHelper(const TAppUrlsHelper&) = delete;
  TAppUrlsHelper& operator=(const TAppUrlsHelper&) = delete;

  // Reads the list: the micro-portal sub-application's copy of the file when it exists,
  // else the program folder's. Bytes that are not UTF-8 are read as GBK. A missing file,
  // an unreadable one or text that is not a JSON object leaves the loader without a list.
  // Never raises. True when a list is held.
  bool Load();
  bool HasList() const { return static_cast<bool>(root_); }
  // The file Load read (or would read); "" when neither place holds it.
  static std::string ChooseFile();

  // The first entry whose "id" equals the key, ASCII case ignored; nullptr when none.
  virtual sorrel::Ref<IJsonAppUrlsType> FindById(std::string_view id);
  // The first entry whose "appcode" equals the code, ASCII case ignored, with its "id";
  // nullptr and "" when none.
  virtual sorrel::Ref<IJsonAppUrlsType> FindByAppCode(std::string_view appCode, std::string& id);

  sorrel::Ref<TJsonPredownloadUrlsType> Root() const { return root_; }

 private:
  sorrel::Ref<TJsonPredownloadUrlsType> root_;
};

// The process-wide loader, created (and loaded) on first use. GUI thread only.
TAppUrlsHelper& GetAppUrlsHelper();
// Tests: drops the process-wide loader, so the next use loads the file again.
void FreeAppUrlsHelper();

}  // namespace corvell
