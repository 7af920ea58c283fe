#pragma once
// The operator and notice services of the base service module and their data-access
// objects (contracts in baseservice/operatornotice.h). The data-access objects work on
// the connection the platform manager gives for the module's main connection name; the
// connections are per thread, so a pool thread never joins the GUI thread's transactions.
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/operatornotice.h"

namespace baseservice {

class TCzyDaoImpl : public TImplements<TBusinessObject, ICzyDao> {
 public:
  // Takes the common functions from the factory; throws std::runtime_error without them.
  TCzyDaoImpl();
  bool getData(std::vector<TCzyEntity>& list, std::string& error) override;
  bool addOrUpdateData(const TCzyEntity& entity, std::string& error) override;

 private:
  Ref<sorrel::IBaseFuncs> baseFuncs_;
};

class TCzyServiceImpl : public TImplements<TBusinessObject, ICzyService> {
 public:
  // Writes one empty operator when the table has none.
  TCzyServiceImpl();
  bool IsEnabled() override;
  bool IsPasswordRemembered() override;
  void SetEnabled(bool value) override;
  void SetPasswordRemembered(bool value) override;
  void GetDataVO(Ref<IDataVO>& value) override;
  bool getData(std::vector<TCzyEntity>& list, std::string& error) override;
  bool addOrUpdateData(const TCzyEntity& entity, std::string& error) override;
  bool CheckPassword(std::string_view password) override;
  bool SetPassword(std::string_view password) override;

 private:
  // The rows through the module's data-access object (empty when it cannot be had).
  std::vector<TCzyEntity> ReadRows();
  Ref<IDataVO> dataVO_;
};

class TTzggDaoImpl : public TImplements<TBusinessObject, ITzggDao> {
 public:
  bool getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) override;
  bool addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) override;
  bool getLatestData(TTzggEntity& entity, std::string& error) override;
};

class TTzggServiceImpl : public TImplements<TBusinessObject, ITzggService> {
 public:
  bool getData(std::vector<TTzggEntity>& list, std::string& error, int32_t page, int32_t size) override;
  bool addOrUpdateData(const std::vector<TTzggEntity>& list, std::string& error) override;
  bool getLatestData(TTzggEntity& entity, std::string& error) override;
  bool updateData(std::string& error) override;
  void updateDataAsync() override;
};

extern const sorrel::ServiceClass CzyDaoServiceClass;
extern const sorrel::ServiceClass CzyServiceServiceClass;
extern const sorrel::ServiceClass TzggDaoServiceClass;
extern const sorrel::ServiceClass TzggServiceServiceClass;

}  // namespace baseservice
