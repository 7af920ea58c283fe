// The view module's export through which the view centre has a view created by its code.
#include <cstdint>

#include "declview/frame.h"

// host: the caller's 32-bit value, not used. The view's window handle, or -1 when no
// view is registered under the code or it could not be created.
extern "C" __attribute__((visibility("default"))) std::intptr_t InternalViewCenter(std::int32_t host,
                                                                                    const char* viewCode,
                                                                                    const char* params) {
  (void)host;
  return declview::CreateViewByCode(viewCode ? viewCode : "", params ? params : "");
}
