#include "views/ygcbxx/ViewYgcbxxMx.h"

namespace dunmere {

void ShowYgcbxxMx(const std::string& /*djxh*/, const std::string& /*rydjxh*/) {}

}  // namespace dunmere
