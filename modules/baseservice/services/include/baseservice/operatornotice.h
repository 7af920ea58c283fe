#pragma once
// The operator and notice services as the view modules see them: the one local operator
// (ICzyService over its data-access object ICzyDao, table CZYXXB) and the notices of the
// authority (ITzggService over ITzggDao, table TZGGXXB). Texts are UTF-8. Lists are
// vectors that own their entities; an operation that fills a list empties it first.
// Operations report failures through their result and error text; none throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/datavo.h"
#include "sorrel/interfaces.h"

namespace baseservice {

// ---- Operator ----
// One row of CZYXXB.
struct TCzyEntity {
  std::string GDDH;     // landline telephone
  std::string GW;       // post
  std::string LXDZ;     // contact address
  std::string MM;       // password digest ("" when no password is set)
  bool SFJZMM = false;  // the password is remembered (stored as an integer)
  bool SFQY = false;    // the password is in use (stored as an integer)
  std::string SJ;       // mobile telephone
  std::string XM;       // name
};

// The operator table on the module's main connection. Only its first row matters.
class ICzyDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{C9F47FF1-53E9-49D8-91E7-B101968A7C3C}");
  // Every row, in table order. False with the failure's text when the rows could not be
  // read; the rows read before a failure stay in the list.
  virtual bool getData(std::vector<TCzyEntity>& list, std::string& error) = 0;
  // Writes the entity over the first row, or as the first row of an empty table. False
  // with the failure's text when it was not written.
  virtual bool addOrUpdateData(const TCzyEntity& entity, std::string& error) = 0;

 protected:
  ~ICzyDao() = default;
};

// The local operator for the login and password views.
class ICzyService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{E6662CA9-E23A-4052-A590-23BCE59BBCF0}");
  // The switches of the first row; false when there is none.
  virtual bool IsEnabled() = 0;
  virtual bool IsPasswordRemembered() = 0;
  // Sets a switch of the first row; nothing when there is none.
  virtual void SetEnabled(bool value) = 0;
  virtual void SetPasswordRemembered(bool value) = 0;
  // The service's own value object (empty at construction).
  virtual void GetDataVO(sorrel::Ref<IDataVO>& value) = 0;
  virtual bool getData(std::vector<TCzyEntity>& list, std::string& error) = 0;
  virtual bool addOrUpdateData(const TCzyEntity& entity, std::string& error) = 0;
  // Whether the digest of the password equals the stored one, ignoring ASCII case.
  virtual bool CheckPassword(std::string_view password) = 0;
  // Stores the digest of the password ("" for an empty password); whether it was stored.
  virtual bool SetPassword(std::string_view password) = 0;

 protected:
  ~ICzyService() = default;
};

// ---- Notices ----
// One row of TZGGXXB.
struct TTzggEntity {
  std::string bt;      // title
  int32_t djs = 0;     // as the server sends it
  std::string lx;      // kind
  std::string nr;      // content
  std::string yxqq;    // first day of validity
  std::string fbgxsj;  // time of publication or last change (the list's order)
  std::string yxqz;    // last day of validity
  std::string xxId;    // the notice's identifier at the server
  int32_t id = 0;      // local row number (the newest stored notice has the highest)
  int32_t sftc = 0;    // as the server sends it
  int32_t sfyd = 0;    // read flag (0 for every notice that arrives from the server)
};

// The notice table on the module's main connection.
class ITzggDao : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{7C108789-57C0-4E71-8826-08D0EE6455C8}");
  // The notices, newest fbgxsj first: page `page` (from 1) of `size` notices, or all of
  // them for page -1. False with the failure's text when they could not be read; the rows
  // read before a failure stay in the list.
  virtual bool getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) = 0;
  // Stores each entity: over the row of its xxId, else as a new row. A failing entity
  // does not stop the ones after it. False for an empty list, and when any entity failed
  // (the error text is the last failure's).
  virtual bool addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) = 0;
  // The notice with the highest id; false when there is none (error text empty) or on a
  // failure (its text).
  virtual bool getLatestData(TTzggEntity& entity, std::string& error) = 0;

 protected:
  ~ITzggDao() = default;
};

class ITzggService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{ABDBB8A9-60F7-40D3-B565-221C95103E32}");
  virtual bool getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) = 0;
  virtual bool addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) = 0;
  virtual bool getLatestData(TTzggEntity& entity, std::string& error) = 0;
  // Downloads the notices newer than the newest stored one (service "0028") and stores
  // them; true when the server sent a list and all of it was stored.
  virtual bool updateData(std::string& error) = 0;
  // Runs updateData of the process's notice service on the module's asynchronous-call
  // pool (its error text is dropped) and keeps the call, so that unloading the module
  // waits for it; returns at once.
  virtual void updateDataAsync() = 0;

 protected:
  ~ITzggService() = default;
};

// ---- Interface getters ----
// Each gives the process's instance (created and registered through the service factory
// on first use) and throws std::runtime_error with its failure text when it cannot be had:
//   GetCzyDao       "创建接口失败！"
//   GetCzyService   "创建CzyService接口失败！"
//   GetTzggDao      "创建接口失败！"
//   GetTzggService  "创建TzggService接口失败！"
void GetCzyDao(sorrel::Ref<ICzyDao>& out);
void GetCzyService(sorrel::Ref<ICzyService>& out);
void GetTzggDao(sorrel::Ref<ITzggDao>& out);
void GetTzggService(sorrel::Ref<ITzggService>& out);

}  // namespace baseservice
