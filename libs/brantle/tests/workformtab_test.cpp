/*
 * Checks that a heap-made tab record starts zeroed, that its bounded text fields cut long text
 * between UTF-8 characters, and that named parameters and the lock byte's published offset reach
 * the right places.
 */
#include "brantle/workformtab.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using brantle::TWorkFormTab;

TEST(WorkFormTab, AllocatedZeroedAndTextsCutOnCharacters) {
  auto tab = std::make_unique<TWorkFormTab>();
  EXPECT_EQ(tab->CloseLock, 0);
  EXPECT_EQ(tab->Form, nullptr);
  EXPECT_EQ(brantle::TabText(tab->Name), "");
  std::string name;
  for (int i = 0; i < 60; ++i) name += "税";
  brantle::SetTabText(tab->Name, name);
  // Each copy takes 3 bytes in UTF-8, so 180 bytes go in and 50 whole characters, 150 bytes, stay.
  EXPECT_EQ(brantle::TabText(tab->Name), name.substr(0, 50 * 3));
  brantle::SetTabText(tab->AppCode, "0é12");
  EXPECT_EQ(brantle::TabText(tab->AppCode), "0é");
  brantle::SetTabText(tab->Name, "short");
  EXPECT_EQ(brantle::TabText(tab->Name), "short");
}

TEST(WorkFormTab, ParamsAndCloseLockOffset) {
  auto tab = std::make_unique<TWorkFormTab>();
  brantle::SetTabParam(*tab, "NeedTriggerOnShow", "1");
  brantle::SetTabParam(*tab, "NoTriggerChangeEvent", "0");
  EXPECT_EQ(brantle::GetTabParam(*tab, "NeedTriggerOnShow"), "1");
  EXPECT_EQ(brantle::GetTabParam(*tab, "NoTriggerChangeEvent"), "0");
  // Writing through the raw offset fails the check below if the constant and the member's real
  // position drift apart.
  reinterpret_cast<unsigned char*>(tab.get())[brantle::kWorkFormTabCloseLockOffset] = 1;
  EXPECT_EQ(tab->CloseLock, 1);
}
