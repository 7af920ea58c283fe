#pragma once
// The records and pre-processing detail views' surroundings over the real services, besides
// the assessed declaration form's (THdsbServicesEnv): the payment manager, the declared
// record's detail dialog, the clock, the document-type dictionary, the folder of "M7" and
// the template copy.
#include <functional>

#include "views/hdsbsbjl/HdsbsbjlPresenter.h"

namespace dunmere::hdsbsbjl {

class THdsbsbjlServicesEnv : public IHdsbsbjlEnv {
 public:
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  void ShowDeclaredDetail(int recordId, int sbms, int sbzt, const std::string& yzpzxh) override;
  win::TDateTime Today() override;
  void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) override;
  std::string M7Path() override;
  bool CopyNewFile(const std::string& from, const std::string& to) override;

  // The clock of Today; replaceable for tests (empty: win::Date).
  using TClock = std::function<win::TDateTime()>;
  static void SetClock(TClock clock);
};

}  // namespace dunmere::hdsbsbjl
