/*
 * Checks reading and setting of values in "key=value;" texts whose keys are case-sensitive.
 * Separators inside a value travel escaped, and every written text is read back, so both
 * directions have to agree on the escapes.
 */
#include "browser/paramexact.h"

#include <gtest/gtest.h>

namespace {

using corvell::exactkey::ReadParamValue;
using corvell::exactkey::SetParamValue;

// The first of two equal keys wins, and keys are not trimmed: " a" is not "a".
TEST(ExactKeys, ReadMatchesKeysExactly) {
  struct Case {
    const char* params;
    const char* key;
    const char* value;
  } cases[] = {
      {"Key=1;key=2", "key", "2"},
      {"Key=1;key=2", "Key", "1"},
      {"Key=1;key=2", "KEY", ""},
      {"a=x&eq%y&lim%z;b=2", "a", "x=y;z"},
      {"a=1;a=2", "a", "1"},
      {"bare;b=2", "bare", ""},
      {" a=1", "a", ""},
      {"a=1;", "", ""},
      {"", "a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadParamValue(c.params, c.key), c.value) << c.params << " / " << c.key;
}

// A final ";" is not doubled on appending, and a bare key gains its "=".
TEST(ExactKeys, SetReplacesOrAppendsTheEscapedValue) {
  struct Case {
    const char* params;
    const char* key;
    const char* value;
    const char* result;
  } cases[] = {
      {"", "a", "b;c", "a=b&lim%c"},
      {"x=1", "a", "a=b;c", "x=1;a=a&eq%b&lim%c"},
      {"x=1;", "a", "2", "x=1;a=2"},
      {"Key=1;key=2", "key", "3", "Key=1;key=3"},
      {"a=1;b=2", "a", "", "a=;b=2"},
      {"bare;b=2", "bare", "v", "bare=v;b=2"},
  };
  for (const auto& c : cases) {
    const std::string out = SetParamValue(c.params, c.key, c.value);
    EXPECT_EQ(out, c.result) << c.params;
    EXPECT_EQ(ReadParamValue(out, c.key), c.value) << out;
  }
}

}  // namespace
