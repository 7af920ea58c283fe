/*
 * Checks how a semicolon-separated parameter text becomes a TWebShowParams value. One test fixes
 * the defaults, a table then pairs single texts with a condition on the parsed result, and the
 * last test covers the integer reader by itself. The tests share no state and need neither a
 * browser nor a window. Together they separate three cases that are easy to confuse: a missing
 * key, an empty value and an unreadable value.
 */
#include "browser/webshowparams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace corvell {
namespace {

TEST(WebShowParams, Defaults) {
  // An empty text, a text with only an unknown key and one ending in a semicolon must all give the
  // same defaults.
  for (const char* text : {"", "FuncCode=3031", "unknown=1;"}) {
    const TWebShowParams p = ReadWebShowParams(text);
    EXPECT_FALSE(p.ctrType1);
    EXPECT_FALSE(p.activeRef);
    EXPECT_FALSE(p.showModal);
    EXPECT_TRUE(p.showCaption);
    EXPECT_EQ(p.online, "");
    EXPECT_TRUE(p.isLocal);
    EXPECT_FALSE(p.isIE);
    EXPECT_EQ(p.modalSize, "");
    EXPECT_EQ(p.modalWidth, 800);
    EXPECT_EQ(p.modalHeight, 600);
    EXPECT_EQ(p.modalCaption, "");
    EXPECT_FALSE(p.showToolBar);
    EXPECT_FALSE(p.multiTab);
    EXPECT_EQ(p.syncFuncs, "");
    // 9342606 is $8E8E8E, a grey with 142 in each of its three parts. An empty or unreadable
    // colour falls back to it as well.
    EXPECT_EQ(p.borderColor, 9342606);
    EXPECT_FALSE(p.needClear);
    EXPECT_FALSE(p.showMaxBtn);
    EXPECT_TRUE(p.showIcon);
    EXPECT_FALSE(p.hidePageControl);
    EXPECT_EQ(p.openState, 1);
    EXPECT_EQ(p.hostHandle, 0);
    EXPECT_EQ(p.appHandle, 0);
  }
}

// In modalSize the text before the comma is the width and the rest is the height. "900" has no
// comma, so it gives width 0 and height 900. A present but unreadable part becomes 0, not the 800
// or 600 used when the key is missing.
TEST(WebShowParams, KeysTable) {
  struct Case {
    const char* params;
    // Holds the condition for one row. The generic lambdas capture nothing and convert to this
    // type, so a row can test several fields at once. The handle row uses 4294967297, which is
    // 2^32 + 1 and would come out as 1 if cut to 32 bits.
    std::function<bool(const TWebShowParams&)> holds;
    const char* what;
  } cases[] = {
      {"modalSize=1024,768", [](auto& p) { return p.modalWidth == 1024 && p.modalHeight == 768; }, "1024 x 768"},
      {"modalSize=900", [](auto& p) { return p.modalWidth == 0 && p.modalHeight == 900; }, "0 x 900"},
      {"modalSize=,", [](auto& p) { return p.modalWidth == 0 && p.modalHeight == 0; }, "0 x 0"},
      {"modalSize=a,600", [](auto& p) { return p.modalWidth == 0 && p.modalHeight == 600; }, "0 x 600"},
      {"showcaption=", [](auto& p) { return p.showCaption; }, "empty shows the bar"},
      {"showcaption=1", [](auto& p) { return p.showCaption; }, "1 shows the bar"},
      {"showcaption=0", [](auto& p) { return !p.showCaption; }, "0 hides the bar"},
      {"showcaption=yes", [](auto& p) { return !p.showCaption; }, "other hides the bar"},
      {"bordercolor=", [](auto& p) { return p.borderColor == 9342606; }, "empty colour"},
      {"bordercolor=clRed", [](auto& p) { return p.borderColor == 255; }, "clRed"},
      {"bordercolor=$00FF00", [](auto& p) { return p.borderColor == 65280; }, "$00FF00"},
      {"bordercolor=12345", [](auto& p) { return p.borderColor == 12345; }, "12345"},
      {"bordercolor=bad", [](auto& p) { return p.borderColor == 9342606; }, "bad colour"},
      {"online=abc", [](auto& p) { return p.isLocal && p.online == "abc"; }, "abc is local"},
      {"online=0", [](auto& p) { return p.isLocal; }, "0 is local"},
      {"online=1", [](auto& p) { return !p.isLocal && p.online == "1"; }, "1 is online"},
      {"online=2", [](auto& p) { return !p.isLocal; }, "2 is online"},
      {"openMode=ie", [](auto& p) { return p.isIE; }, "ie"},
      {"openMode=IE", [](auto& p) { return !p.isIE; }, "values compare exactly"},
      {"openMode=webkit", [](auto& p) { return !p.isIE; }, "webkit"},
      {"openMode=x", [](auto& p) { return !p.isIE; }, "x"},
      {"showIcon=0", [](auto& p) { return !p.showIcon; }, "icon hidden"},
      {"showIcon=1", [](auto& p) { return p.showIcon; }, "icon shown"},
      {"ShowPageControl=0", [](auto& p) { return p.hidePageControl; }, "page control hidden"},
      {"ShowPageControl=1", [](auto& p) { return !p.hidePageControl; }, "page control shown"},
      {"OpenState=2", [](auto& p) { return p.openState == 2; }, "open state 2"},
      {"OpenState=x", [](auto& p) { return p.openState == 1; }, "open state default"},
      {"ctrType=1;NeedClear=1", [](auto& p) { return p.ctrType1 && p.needClear; }, "control, cleared"},
      {"ctrType=2", [](auto& p) { return !p.ctrType1; }, "not a control"},
      {"showmodal=1;ShowMaxBtn=1", [](auto& p) { return p.showModal && p.showMaxBtn; }, "modal, max button"},
      {"activeRef=1;ShowToolBar=1;MuliTab=1",
       [](auto& p) { return p.activeRef && p.showToolBar && p.multiTab; }, "flags"},
      {"syncFuncs=a,b;modalCaption=Title", [](auto& p) { return p.syncFuncs == "a,b" && p.modalCaption == "Title"; },
       "texts"},
      {"hosthandle=4294967297;apphandle=$10",
       [](auto& p) { return p.hostHandle == 4294967297LL && p.appHandle == 16; }, "handles"},
      {"hosthandle=bad", [](auto& p) { return p.hostHandle == 0; }, "bad handle"},
      {"CTRTYPE=1", [](auto& p) { return p.ctrType1; }, "key case ignored"},
  };
  // EXPECT keeps going after a failure, so one run reports every broken row with its text and its
  // meaning.
  for (const auto& c : cases) EXPECT_TRUE(c.holds(ReadWebShowParams(c.params))) << c.params << ": " << c.what;
}

// The second argument is returned for unreadable text, and -1 makes that fallback visible. Leading
// blanks are accepted but trailing ones are not.
TEST(WebShowParams, IntegerText) {
  EXPECT_EQ(WebShowIntDef("42", -1), 42);
  EXPECT_EQ(WebShowIntDef("  -7", -1), -7);
  EXPECT_EQ(WebShowIntDef("0x1F", -1), 31);
  EXPECT_EQ(WebShowIntDef("9223372036854775807", -1), 9223372036854775807LL);
  // One above the largest 64-bit value: overflow gives the fallback and neither wraps nor clamps.
  EXPECT_EQ(WebShowIntDef("9223372036854775808", -1), -1);
  // The smallest value is still readable, although its digits without the sign would overflow.
  EXPECT_EQ(WebShowIntDef("-9223372036854775808", -1), INT64_MIN);
  // A sign or a "$" with no digits after it counts as unreadable, just like an empty text.
  for (const char* bad : {"", " ", "-", "$", "1 ", "1x", "abc"}) EXPECT_EQ(WebShowIntDef(bad, -1), -1) << bad;
}

}  // namespace
}  // namespace corvell
