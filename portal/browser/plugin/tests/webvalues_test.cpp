#include "browser/plugin/webvalues.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using corvell::IWebValue;
using corvell::TWebVariant;

struct Expect {
  int kind;
  bool b;
  std::int32_t i;
  std::uint32_t u;
  double d;
  std::string s;
};

TEST(WebValues, KindsAndConversions) {
  struct Case {
    const char* what;
    std::function<void(IWebValue&)> set;
    Expect e;
  } cases[] = {
      {"new", [](IWebValue&) {}, {0, false, 0, 0, 0, ""}},
      {"null", [](IWebValue& v) { v.SetNull(); }, {1, false, 0, 0, 0, ""}},
      {"true", [](IWebValue& v) { v.SetBoolValue(true); }, {2, true, -1, 0xFFFFFFFFu, -1, "True"}},
      {"false", [](IWebValue& v) { v.SetBoolValue(false); }, {2, false, 0, 0, 0, "False"}},
      {"int", [](IWebValue& v) { v.SetIntValue(-7); }, {3, true, -7, 0xFFFFFFF9u, -7, "-7"}},
      {"uint max", [](IWebValue& v) { v.SetUIntValue(4294967295u); }, {4, true, 0, 4294967295u, 4294967295.0, "4294967295"}},
      {"double", [](IWebValue& v) { v.SetDoubleValue(2.5); }, {5, true, 2, 2, 2.5, "2.5"}},
      {"double odd", [](IWebValue& v) { v.SetDoubleValue(3.5); }, {5, true, 4, 4, 3.5, "3.5"}},
      {"text 12", [](IWebValue& v) { v.SetStringValue("12"); }, {7, true, 12, 12, 12, "12"}},
      {"text 1.25", [](IWebValue& v) { v.SetStringValue(" 1.25 "); }, {7, true, 1, 1, 1.25, " 1.25 "}},
      {"text TRUE", [](IWebValue& v) { v.SetStringValue("TRUE"); }, {7, true, -1, 0xFFFFFFFFu, -1, "TRUE"}},
      {"text false", [](IWebValue& v) { v.SetStringValue("False"); }, {7, false, 0, 0, 0, "False"}},
      {"text abc", [](IWebValue& v) { v.SetStringValue("abc"); }, {7, false, 0, 0, 0, "abc"}},
      {"text empty", [](IWebValue& v) { v.SetStringValue(""); }, {7, false, 0, 0, 0, ""}},
      {"text too big", [](IWebValue& v) { v.SetStringValue("99999999999"); }, {7, true, 0, 0x4876E7FFu, 99999999999.0, "99999999999"}},
  };
  for (const auto& c : cases) {
    corvell::TWebValue* raw = new corvell::TWebValue("x");
    sorrel::Ref<IWebValue> v(raw);
    c.set(*v);
    EXPECT_EQ(raw->Kind(), c.e.kind) << c.what;
    EXPECT_EQ(v->IsUndefined(), c.e.kind == 0) << c.what;
    EXPECT_EQ(v->IsNull(), c.e.kind == 1) << c.what;
    EXPECT_EQ(v->IsBool(), c.e.kind == 2) << c.what;
    EXPECT_EQ(v->IsInt(), c.e.kind == 3) << c.what;
    EXPECT_EQ(v->IsUInt(), c.e.kind == 4) << c.what;
    EXPECT_EQ(v->IsDouble(), c.e.kind == 5) << c.what;
    EXPECT_FALSE(v->IsDate()) << c.what;
    EXPECT_EQ(v->IsString(), c.e.kind == 7) << c.what;
    EXPECT_EQ(v->GetBoolValue(), c.e.b) << c.what;
    EXPECT_EQ(v->GetIntValue(), c.e.i) << c.what;
    EXPECT_EQ(v->GetUIntValue(), c.e.u) << c.what;
    EXPECT_DOUBLE_EQ(v->GetDoubleValue(), c.e.d) << c.what;
    EXPECT_EQ(v->GetStringValue(), c.e.s) << c.what;
    EXPECT_EQ(static_cast<int>(v->GetValue().index()), c.e.kind) << c.what;
  }
  auto v = corvell::NewResultWebValue();
  EXPECT_EQ(v->GetName(), "RETURNVALUE");
  EXPECT_TRUE(v->IsUndefined());
  v->SetName("other");
  EXPECT_EQ(v->GetName(), "other");
  v->SetUIntValue(4294967295u);
  EXPECT_EQ(std::get<std::uint32_t>(v->GetValue()), 4294967295u);
  EXPECT_EQ(corvell::WebVariantToString(corvell::TWebDate{46000.5}), "2025-12-09 12:00:00");
}

TEST(WebValues, ListLookupsIgnoreCase) {
  auto list = corvell::NewWebValues();
  EXPECT_EQ(list->Count(), 0);
  auto a = list->Add("Alpha");
  auto b = list->Add("beta");
  auto first = list->Insert(0, "first");
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetItem(0).get(), first.get());
  EXPECT_EQ(list->IndexOfName("ALPHA"), 1);
  EXPECT_EQ(list->IndexOfName("Beta"), 2);
  EXPECT_EQ(list->IndexOfName("gamma"), -1);
  EXPECT_EQ(list->FindByName("alpha").get(), a.get());
  EXPECT_FALSE(list->FindByName("gamma"));
  EXPECT_EQ(list->IndexOf(b.get()), 2);
  EXPECT_FALSE(list->GetItem(3));
  EXPECT_FALSE(list->GetItem(-1));
  list->Delete(1);
  EXPECT_EQ(list->IndexOf(a.get()), -1);
  list->Delete(7);  // out of range: nothing
  EXPECT_EQ(list->Count(), 2);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(b->GetName(), "beta");  // a value outlives the list's reference
}

}  // namespace
