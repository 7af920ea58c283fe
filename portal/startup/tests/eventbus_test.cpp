#include "startup/eventbus.h"

#include <gtest/gtest.h>

#include "startup/hostinit.h"
#include "startup/pathutil.h"
#include "win/library.h"

namespace {

std::string LibFolder() { return corvell::GetModuleDir() + "hostlibs"; }

template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(win::GetProcAddress(corvell::CoreLibHandle(), name));
}

kernow::Ref<kernow::IEventBus> Bus() {
  kernow::IEventBus* b = nullptr;
  EventBus(&b);
  return kernow::Ref<kernow::IEventBus>::Adopt(b);
}

TEST(EventBus, IsNilBeforeTheCoreLibraryIsLoaded) {
  EXPECT_FALSE(Bus());
  kernow::Ref<kernow::IEventBus> own;
  corvell::GetEventBus(own);
  EXPECT_FALSE(own);
  // Nothing was registered meanwhile.
  ASSERT_NO_THROW(corvell::InitializeHost(LibFolder(), "HostTestCore.dll"));
  EXPECT_EQ(Export<int (*)()>("HostTestRegistrations")(), 0);
  EXPECT_EQ(Export<int (*)()>("HostTestServiceRequests")(), 0);
  corvell::FinalizeHost();
}

TEST(EventBus, AsksTheRegistryOnceUntilTheEndNotification) {
  ASSERT_NO_THROW(corvell::InitializeHost(LibFolder(), "HostTestCore.dll"));
  auto requests = Export<int (*)()>("HostTestServiceRequests");
  auto registrations = Export<int (*)()>("HostTestRegistrations");
  auto fireEnd = Export<void (*)()>("HostTestFireEnd");
  ASSERT_TRUE(requests && registrations && fireEnd);

  auto a = Bus();
  auto b = Bus();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(requests(), 1);
  EXPECT_EQ(registrations(), 1);

  // The portal's own code reaches the same bus through the program's export.
  kernow::Ref<kernow::IEventBus> own;
  corvell::GetEventBus(own);
  EXPECT_EQ(own.get(), a.get());
  EXPECT_EQ(requests(), 1);

  fireEnd();
  auto c = Bus();
  EXPECT_TRUE(c);
  EXPECT_EQ(requests(), 2);
  EXPECT_EQ(registrations(), 1);  // the registration is not made a second time
  corvell::GetEventBus(own);       // its cache was emptied too
  EXPECT_EQ(own.get(), c.get());

  a.Reset();
  b.Reset();
  c.Reset();
  own.Reset();
  corvell::FinalizeHost();
  EXPECT_FALSE(Bus());
}

TEST(EventBus, NothingOfTheLibraryIsKeptAfterFinalizeAndANewLoadRegistersAgain) {
  ASSERT_NO_THROW(corvell::InitializeHost(LibFolder(), "HostTestCore.dll"));
  EXPECT_TRUE(Bus());
  kernow::Ref<kernow::IEventBus> own;
  corvell::GetEventBus(own);
  own.Reset();
  // Finalizing runs the end notification: the caches and the registration are let go
  // before the library is unloaded.
  corvell::FinalizeHost();
  EXPECT_FALSE(Bus());

  // A fresh copy of the library: the bus is asked for (and registered with) anew.
  ASSERT_NO_THROW(corvell::InitializeHost(LibFolder(), "HostTestCore.dll"));
  auto requests = Export<int (*)()>("HostTestServiceRequests");
  auto registrations = Export<int (*)()>("HostTestRegistrations");
  EXPECT_EQ(requests(), 0);
  EXPECT_TRUE(Bus());
  corvell::GetEventBus(own);
  EXPECT_TRUE(own);
  EXPECT_EQ(requests(), 1);
  EXPECT_EQ(registrations(), 1);
  own.Reset();
  corvell::FinalizeHost();
}

}  // namespace
