#pragma once
// The flat menu of a sub-application view as the core library hands it to modules: the
// portal installs one maker (SetSimpleMenuMaker) while its main window runs.
#include <string>
#include <string_view>

namespace brantle {

class TAbstractSimpleMenuMaker {
 public:
  virtual ~TAbstractSimpleMenuMaker() = default;
  // The visible menu entries of the view (AppCode, ViewId) as a JSON array text.
  virtual std::string GetMenuJson(std::string_view appCode, std::string_view viewId) = 0;
  // The navigation-bar menu data; false when there is none.
  virtual bool GetNavbarMenu(std::string& data) = 0;
};

// The installed maker (nullptr: none). Not owned by the core library.
TAbstractSimpleMenuMaker* SimpleMenuMaker();
void SetSimpleMenuMaker(TAbstractSimpleMenuMaker* maker);

}  // namespace brantle
