// A module with its own copy of the runtime that hands out a business object, for the
// tests of objects and failures that cross module borders.
#include <cstdint>
#include <string>

#include "baseservice/businessobject.h"

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class TRecord : public baseservice::TBusinessObject {
  BO_DECLARE_PROPERTIES()
 public:
  std::string name = "module";
  uint8_t small = 1;
  bool flag = false;
  double rate = 0.5;
};

BO_BEGIN_PROPERTIES(TRecord, baseservice::TBusinessObject)
  BO_TEXT(Name, &Self::name, &Self::name)
  BO_INTEGER(Small, &Self::small, &Self::small)
  BO_BOOLEAN(Flag, &Self::flag, &Self::flag)
  BO_FLOAT(Rate, &Self::rate, &Self::rate)
BO_END_PROPERTIES()

}  // namespace

// A new record with one reference for the caller.
SAMPLE_EXPORT sorrel::IInterface* SampleNewRecord() noexcept {
  return baseservice::CreateBusinessObject<TRecord>();
}
