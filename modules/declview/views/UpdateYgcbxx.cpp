#include "views/UpdateYgcbxx.h"

#include "declview/frame.h"

namespace dunmere {

bool ShowUpdateYgcbxx(int /*mode*/, const std::string& /*caption*/) {
  declview::LogText("stand-in: ShowUpdateYgcbxx");
  return false;
}

}  // namespace dunmere
