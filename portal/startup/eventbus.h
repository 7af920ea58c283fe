#pragma once
// The application event bus of the core helper library, as the program hands it out: the
// export EventBus (for the libraries in the process) and GetEventBus (for the portal's own
// code, through that export). The bus is fetched from the library's service registry once
// and kept until the library's application context announces its end.
#include "kernow/application.h"

// Exported by the program under this name. *bus receives a counted reference, or nullptr
// before the core library is loaded (nothing is created then) or when it has no bus.
extern "C" void EventBus(kernow::IEventBus** bus);

namespace corvell {

// The bus for the portal's own code: the program's own file is loaded (which gives the
// program), its export "EventBus" called, and the reference kept until the end
// notification. Null when the export gives none.
void GetEventBus(kernow::Ref<kernow::IEventBus>& bus);

}  // namespace corvell
