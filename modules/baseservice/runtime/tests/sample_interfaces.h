#pragma once
// The interfaces of the sample service modules and what the tests call in them.
#include "sorrel/interfaces.h"

namespace sample {

class ISampleService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{30577B5D-465A-4E0B-81E9-AA6A8BC02A5B}");
  virtual int Answer() = 0;
};

class ISlowService : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{F7D5F29C-00C9-423B-978B-965A492C03A7}");
  virtual int Serial() = 0;
};

// Test exports of the sample modules.
// SampleGet: which 0 = the module's getter of ISampleService, 1 = of ISlowService; true and
// *object (one reference for the caller), or false and *error (free with SysFreeString).
using TSampleGet = bool (*)(int which, sorrel::IInterface** object, char** error);
// SampleInfo: 0 the service path, 1 its folder, 2 the module's file, 3 the module's
// application handle in decimal; free with SysFreeString.
using TSampleInfo = char* (*)(int what);
// SampleCount: 0 how often the registration ran, 1 how many slow services were created.
using TSampleCount = int (*)(int what);
// SampleReset: releases the module's cached references.
using TSampleReset = void (*)();
// SampleAsyncHelper: the address of the module's helper of asynchronous calls.
using TSampleAsyncHelper = void* (*)();

}  // namespace sample
