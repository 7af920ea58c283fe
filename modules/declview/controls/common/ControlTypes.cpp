// The library's first translation unit; the shared values live in ControlTypes.h.
#include "controls/common/ControlTypes.h"
