// TRcsbMx: the fields of one daily-declaration line (declservice/rcsbmx.h).
#include "declservice/rcsbmx.h"

namespace declservice {

TRcsbMx::TRcsbMx() {
  SetErrorText("");
  searchXm_.clear();
  searchZjlx_.clear();
  searchZjhm_.clear();
  employees_ = dao::Json::array();
  searchResults_ = dao::Json::array();
  sfyxzrymx_ = false;
}

bool TRcsbMx::GetData(std::string_view, std::string&, int32_t, int32_t) { return false; }
int32_t TRcsbMx::GetCount(std::string_view) { return 0; }
bool TRcsbMx::YgmxhdxxXz(bool, sorrel::ICustomProgress*, int32_t) { return false; }
bool TRcsbMx::SbmxjlXz(std::string_view, sorrel::ICustomProgress*, int32_t) { return false; }
bool TRcsbMx::ExportToXLS(std::string_view, std::string_view, int32_t, sorrel::ICustomProgress*) { return false; }

sorrel::Ref<IRcsbMx> NewRcsbMx() { return sorrel::Ref<IRcsbMx>(new TRcsbMx()); }

}  // namespace declservice
