/*
 * Checks the window class table and the BSTR functions. The table belongs to the whole process:
 * RegisterClass adds a record under a name compared without regard to case, GetClassInfo copies it
 * out for any instance, and UnregisterClass needs the instance that registered it. Because classes
 * outlive a test unless removed, the tests use names of their own and unregister what they add. A
 * BSTR carries its length, so it can hold zero bytes, and it is released with SysFreeString.
 */
#include "win/wndclass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "win/bstr.h"

namespace {

// Payload whose address travels in lpfnWndProc. The tests compare the pointer and never read the
// fields.
struct Record {
  void* getter;
  void* data;
};

TEST(WndClass, RegisterFindAndUnregister) {
  // Static, so the addresses kept in the process-wide table stay valid even if an ASSERT ends the
  // test before it unregisters the class.
  static Record record{nullptr, nullptr};
  static int owner;
  win::WNDCLASS wc;
  wc.lpszClassName = "TestCarrierClass";
  wc.lpfnWndProc = &record;  // a class may carry any pointer in this field
  wc.hInstance = &owner;
  wc.cbClsExtra = 4;
  wc.cbWndExtra = 8;
  const win::ATOM atom = win::RegisterClass(wc);
  ASSERT_NE(atom, 0);

  win::WNDCLASS found;
  for (std::string name : {"TestCarrierClass", "testcarrierclass", "TESTCARRIERCLASS"}) {
    // Any instance finds it: classes are process-wide.
    ASSERT_TRUE(win::GetClassInfo(nullptr, name, &found)) << name;
    EXPECT_EQ(found.lpszClassName, "TestCarrierClass");
    EXPECT_EQ(found.lpfnWndProc, &record);
    EXPECT_EQ(found.hInstance, &owner);
    EXPECT_EQ(found.cbClsExtra, 4);
    EXPECT_EQ(found.cbWndExtra, 8);
  }

  // A second class of the same name (in any case) is refused; the first one stays.
  win::WNDCLASS other;
  other.lpszClassName = "TESTcarrierCLASS";
  EXPECT_EQ(win::RegisterClass(other), 0);
  ASSERT_TRUE(win::GetClassInfo(nullptr, "TestCarrierClass", &found));
  EXPECT_EQ(found.lpfnWndProc, &record);

  // Only the registering instance removes it.
  EXPECT_FALSE(win::UnregisterClass("TestCarrierClass", nullptr));
  EXPECT_TRUE(win::UnregisterClass("testCarrierClass", &owner));
  EXPECT_FALSE(win::GetClassInfo(nullptr, "TestCarrierClass", &found));
  EXPECT_FALSE(win::UnregisterClass("TestCarrierClass", &owner));

  // The name is free again and gets a fresh atom.
  const win::ATOM again = win::RegisterClass(wc);
  EXPECT_NE(again, 0);
  EXPECT_TRUE(win::UnregisterClass("TestCarrierClass", &owner));
}

TEST(WndClass, RefusesInvalidRecords) {
  win::WNDCLASS wc;
  EXPECT_EQ(win::RegisterClass(wc), 0);  // no name
  wc.lpszClassName = "TestNegativeExtra";
  wc.cbWndExtra = -1;
  EXPECT_EQ(win::RegisterClass(wc), 0);
  win::WNDCLASS untouched;
  // The 7 marks the record, so a failed lookup that wrote to it would show.
  untouched.cbClsExtra = 7;
  EXPECT_FALSE(win::GetClassInfo(nullptr, "TestNegativeExtra", &untouched));
  EXPECT_EQ(untouched.cbClsExtra, 7);
  EXPECT_FALSE(win::GetClassInfo(nullptr, "", &untouched));
}

TEST(WndClass, ConcurrentRegistrationsOfOneNameLetOneWin) {
  constexpr int kThreads = 8;
  std::atomic<int> winners{0};
  std::vector<std::thread> threads;
  std::vector<int> instances(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      win::WNDCLASS wc;
      wc.lpszClassName = "TestRaceClass";
      // Each thread uses its own instance address, so found.hInstance names the winner and is the
      // one that can unregister the class. The vector has its full size before the threads start,
      // which keeps these addresses valid.
      wc.hInstance = &instances[i];
      if (win::RegisterClass(wc) != 0) ++winners;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  win::WNDCLASS found;
  ASSERT_TRUE(win::GetClassInfo(nullptr, "TestRaceClass", &found));
  EXPECT_TRUE(win::UnregisterClass("TestRaceClass", found.hInstance));
}

TEST(WndClass, AtomsOfLiveClassesDiffer) {
  std::set<win::ATOM> atoms;
  for (int i = 0; i < 20; ++i) {
    win::WNDCLASS wc;
    wc.lpszClassName = "TestAtomClass" + std::to_string(i);
    const win::ATOM atom = win::RegisterClass(wc);
    ASSERT_NE(atom, 0);
    // The insert fails for an atom already in the set. All twenty classes stay registered until
    // the next loop, so their atoms must differ at the same time.
    EXPECT_TRUE(atoms.insert(atom).second);
  }
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(win::UnregisterClass("TestAtomClass" + std::to_string(i), nullptr));
}

TEST(Bstr, AllocLengthAndFree) {
  // The length is given because a constructor taking the literal alone would stop at the zero
  // byte.
  const std::string withZero("a\0b", 3);
  for (const std::string& text : {std::string(), std::string("x"), std::string("服务不存在或尚未注册！"), withZero}) {
    // The length comes from the view, not from the first zero byte, so a\0b keeps 3 bytes. Empty
    // text still yields an allocated string, unlike the null pointer further down.
    win::BSTR s = win::SysAllocString(std::string_view(text));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(win::SysStringLen(s), text.size());
    EXPECT_EQ(s[text.size()], '\0');
    EXPECT_EQ(win::BstrToString(s), text);
    win::SysFreeString(s);
  }
  win::BSTR c = win::SysAllocString("abc");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "abc");
  EXPECT_EQ(win::SysStringLen(c), 3u);
  win::SysFreeString(c);

  EXPECT_EQ(win::SysAllocString(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(win::SysStringLen(nullptr), 0u);
  EXPECT_EQ(win::BstrToString(nullptr), "");
  win::SysFreeString(nullptr);
}

TEST(Bstr, FreedOnAnotherThreadThanAllocated) {
  // The lambda copies the pointer, and the worker alone frees it.
  win::BSTR s = win::SysAllocString("shared");
  std::thread([s] { win::SysFreeString(s); }).join();
}

}  // namespace
