#pragma once
// The payment tables' data-access object: the class record of TPaymentDAO (IPaymentDAO),
// placed in the module's registration table.
#include "sorrel/intf.h"

namespace declservice {

extern const sorrel::ServiceClass PaymentDAOServiceClass;

}  // namespace declservice
