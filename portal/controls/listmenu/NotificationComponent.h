#pragma once
// The list menu's notification component: tells its owner when a watched object is
// destroyed, so that the owner forgets it (menu options forget a freed image list, a menu
// collection its freed panel). The same helper as the menu bar's, under the list menu's
// name; objects it is the parent of are destroyed with it.
#include "menubar/BarNotificationComponent.h"

namespace corvell {

class TNotificationComponent : public TBarNotificationComponent {
 public:
  using TBarNotificationComponent::TBarNotificationComponent;
};

}  // namespace corvell
