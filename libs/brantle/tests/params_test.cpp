/*
 * Tests reading and writing one item in a text of the form "key=value;key=value". Both tables run
 * case by case with the text and key as trace, so a failure names its row. The last test feeds the
 * setter's result to the getter, so the two must agree on case and on "=" inside values.
 */
#include "brantle/params.h"

#include <gtest/gtest.h>

namespace brantle {
namespace {

TEST(GetFuncParamsValue, Table) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // A missing key and an empty value both give an empty text. With "xa=1;a=2" and key "a", the
  // "a=" inside "xa=" starts no item, so the search goes on behind the ";" and finds 2.
  const Case cases[] = {
      {"FrameCode=A01;CHKAPPRUN=1", "framecode", "A01"},
      {"FrameCode=A01;CHKAPPRUN=1", "chkapprun", "1"},
      {"a=1;B=2;b=3", "b", "2"},           // the first match wins, case ignored
      {"data=QUJD==", "data", "QUJD=="},   // further "=" belong to the value
      {"x=1;data=QQ==;y=2", "DATA", "QQ=="},
      {"xa=1", "a", ""},                   // only at an item's start
      {"xa=1;a=2", "a", "2"},
      {"a=;a=5", "a", ""},                 // an empty value in the first item
      {"k;k=5", "k", "5"},                 // a bare key is no item "k="
      {"  x=1  ", "X", "1"},
      {"a=1", "", ""},
      {"", "a", ""},
      {"a=1;", "a", "1"},
      {"MicroAppCode=10001;", "microappcode", "10001"},
      {"名称=值;k=v", "名称", "值"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.key);
    EXPECT_EQ(GetFuncParamsValue(c.text, c.key), c.value);
  }
}

TEST(SetFuncParamsValue, Table) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
    const char* result;
  };
  // A known key has its whole value replaced up to the next ";", so "old=x" goes completely. An
  // unknown key is appended, with a ";" put before it only if the text does not end in one. An
  // empty key changes nothing.
  const Case cases[] = {
      {"", "FilePath", "/opt/x", "FilePath=/opt/x"},
      {"FilePath=/opt/x", "CmdLine", "-a", "FilePath=/opt/x;CmdLine=-a"},
      {"qyType=10;", "nsrsbh", "123", "qyType=10;nsrsbh=123"},
      {"A=1;B=2;C=3", "b", "9", "A=1;B=9;C=3"},  // the item keeps its spelling
      {"A=1;B=2;A=3", "a", "", "A=;B=2;A=3"},     // only the first match
      {"A=1;B=old=x", "B", "new", "A=1;B=new"},
      {"xa=1", "a", "2", "xa=1;a=2"},
      {"  A=1  ", "b", "2", "A=1;b=2"},
      {"A=1", "", "x", "A=1"},
      {"data=", "data", "QQ==", "data=QQ=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.key);
    EXPECT_EQ(SetFuncParamsValue(c.text, c.key, c.value), c.result);
  }
}

TEST(SetFuncParamsValue, ReadsBackWhatItWrote) {
  std::string text;
  text = SetFuncParamsValue(text, "data", "QUJDRA==");
  text = SetFuncParamsValue(text, "FrameCode", "A02");
  // This must replace the item written as "data". If it were appended instead, the getter would
  // still return the first value.
  text = SetFuncParamsValue(text, "DATA", "RQ==");
  EXPECT_EQ(GetFuncParamsValue(text, "data"), "RQ==");
  EXPECT_EQ(GetFuncParamsValue(text, "framecode"), "A02");
}

}  // namespace
}  // namespace brantle
