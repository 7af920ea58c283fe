// Value objects: entries by name in the order of their first setting, kinds and defaults.
#include "baseservice/datavo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using baseservice::IDataVO;
using baseservice::NewDataVO;
using baseservice::TVariant;
using sorrel::Ref;

// Reads the names by index, which makes the order of the entries visible to the tests.
std::vector<std::string> Names(IDataVO& vo) {
  std::vector<std::string> out;
  for (int i = 0; i < vo.GetCount(); ++i) out.push_back(vo.GetName(i));
  return out;
}

// Setting "NAME" after "Name" changes the value, but neither the position nor the spelling of the
// first setting.
TEST(DataVO, ANameSetAgainKeepsItsPlace) {
  Ref<IDataVO> vo = NewDataVO();
  vo->SetString("A", "a");
  vo->SetString("Name", "first");
  vo->SetString("B", "b");
  vo->SetString("NAME", "second");
  EXPECT_THAT(Names(*vo), ::testing::ElementsAre("A", "Name", "B"));
  EXPECT_EQ(vo->GetString("name", "?"), "second");
  // Another kind replaces kind and value in place too.
  vo->SetInt1("name", 5);
  EXPECT_THAT(Names(*vo), ::testing::ElementsAre("A", "Name", "B"));
  EXPECT_EQ(vo->GetInt1("Name", -1), 5);
  // The default "?" is only for absent names. An entry of another kind answers with its empty text
  // slot.
  EXPECT_EQ(vo->GetString("Name", "?"), "");  // no longer a text
  vo->SetString("Name", "again");
  EXPECT_EQ(vo->GetString("Name", "?"), "again");
  EXPECT_EQ(vo->GetInt1("Name", -1), 0);  // the new value has an empty slot
}

TEST(DataVO, GettersByKind) {
  Ref<IDataVO> vo = NewDataVO();
  vo->SetString("s", "文本");
  vo->SetInt1("i1", -1);
  // 2.5 and -0.125 are exact in binary, so the checks below can compare without a tolerance.
  vo->SetFloat2("f2", 2.5);
  vo->SetBoolean("b", true);
  vo->SetFloat4("f4", -0.125);
  vo->SetInt5("i5", 5);
  vo->SetVariant("v", TVariant(std::string("var")));
  vo->SetInt7("i7", 2147483647);
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would not give an int expression.
  vo->SetInt8("i8", -2147483647 - 1);
  EXPECT_EQ(vo->GetCount(), 9);
  EXPECT_EQ(vo->GetString("S", "?"), "文本");
  EXPECT_EQ(vo->GetInt1("I1", 0), -1);
  EXPECT_EQ(vo->GetFloat2("F2", 0), 2.5);
  EXPECT_TRUE(vo->GetBoolean("B", false));
  EXPECT_EQ(vo->GetFloat4("F4", 0), -0.125);
  EXPECT_EQ(vo->GetInt5("I5", 0), 5);
  EXPECT_EQ(vo->GetVariant("V"), TVariant(std::string("var")));
  EXPECT_EQ(vo->GetInt7("I7", 0), 2147483647);
  EXPECT_EQ(vo->GetInt8("I8", 0), -2147483647 - 1);
  vo->SetBoolean("b", false);
  // The default is the opposite of the stored value, so an entry that was not found could not pass
  // for a stored false.
  EXPECT_FALSE(vo->GetBoolean("b", true));
  // The 32-bit kinds share the slot, whichever getter reads it.
  EXPECT_EQ(vo->GetInt8("i5", 0), 5);
  EXPECT_EQ(vo->GetInt7("i1", 0), -1);
}

TEST(DataVO, MissingNamesGiveTheDefault) {
  Ref<IDataVO> vo = NewDataVO();
  vo->SetBoolean("flag", true);
  EXPECT_EQ(vo->GetString("missing", "dflt"), "dflt");
  EXPECT_EQ(vo->GetString("flag", "dflt"), "");  // a Boolean entry is no text
  EXPECT_EQ(vo->GetInt1("missing", 7), 7);
  EXPECT_EQ(vo->GetInt5("missing", 8), 8);
  EXPECT_EQ(vo->GetInt7("missing", 9), 9);
  EXPECT_EQ(vo->GetInt8("missing", 10), 10);
  EXPECT_EQ(vo->GetFloat2("missing", 1.5), 1.5);
  EXPECT_EQ(vo->GetFloat4("missing", 2.5), 2.5);
  EXPECT_TRUE(vo->GetBoolean("missing", true));
  // GetVariant takes no default: an absent name gives the integer 0, while an entry of another
  // kind gives an empty variant. The two results let a caller tell the cases apart.
  EXPECT_EQ(vo->GetVariant("missing"), TVariant(int64_t{0}));
  EXPECT_EQ(vo->GetVariant("flag"), TVariant());  // the entry's variant part is empty
}

// An index outside 0 to count - 1 yields an empty name instead of an error, on an empty object as
// well.
TEST(DataVO, NamesByIndex) {
  Ref<IDataVO> vo = NewDataVO();
  EXPECT_EQ(vo->GetName(0), "");
  vo->SetInt1("x", 1);
  EXPECT_EQ(vo->GetName(0), "x");
  EXPECT_EQ(vo->GetName(vo->GetCount()), "");
  EXPECT_EQ(vo->GetName(-1), "");
}

TEST(DataVO, LongNamesAreCutTo255Bytes) {
  Ref<IDataVO> vo = NewDataVO();
  const std::string name(300, 'n');
  vo->SetString(name, "v");
  EXPECT_EQ(vo->GetName(0), name.substr(0, 255));
  EXPECT_EQ(vo->GetString(name.substr(0, 255), "?"), "v");
  // Lookups cut the name in the same way as setters, so the full 300 bytes find the entry. In the
  // next check 255 capitals plus "zzz" are cut to the same name, with case ignored.
  EXPECT_EQ(vo->GetString(name, "?"), "v");
  EXPECT_EQ(vo->GetString(std::string(255, 'N') + "zzz", "?"), "v");
  EXPECT_EQ(vo->GetCount(), 1);
  // A character that would not fit whole is left out.
  const std::string wide = std::string(254, 'a') + "名称";
  vo->SetString(wide, "w");
  EXPECT_EQ(vo->GetName(1), std::string(254, 'a'));
  EXPECT_EQ(vo->GetString(wide, "?"), "w");
}

// Both calls ignore case, close the gap so that later entries move up, and do nothing for an
// unknown name.
TEST(DataVO, RemoveAndDeleteAreTheSame) {
  Ref<IDataVO> vo = NewDataVO();
  vo->SetString("a", "1");
  vo->SetString("b", "2");
  vo->SetString("c", "3");
  vo->Remove("B");
  EXPECT_THAT(Names(*vo), ::testing::ElementsAre("a", "c"));
  vo->Delete("A");
  EXPECT_THAT(Names(*vo), ::testing::ElementsAre("c"));
  vo->Remove("missing");
  vo->Delete("missing");
  EXPECT_EQ(vo->GetCount(), 1);
  vo->SetString("a", "again");  // a new entry goes to the end
  EXPECT_THAT(Names(*vo), ::testing::ElementsAre("c", "a"));
}

TEST(DataVO, TheObjectAndItsStore) {
  Ref<IDataVO> vo = NewDataVO();
  EXPECT_EQ(vo->GetCount(), 0);
  // The store is the object's live data and not a copy: what is set through it shows up in the
  // object.
  baseservice::TDataVO* store = vo->GetStore();
  ASSERT_NE(store, nullptr);
  store->SetString("k", "v");
  EXPECT_EQ(vo->GetString("k", ""), "v");
  ASSERT_NE(store->Find("K"), nullptr);
  EXPECT_EQ(store->Find("K")->kind, 0);
  EXPECT_EQ(store->Find("nope"), nullptr);
  EXPECT_EQ(vo->GetObject()->GetStore(), store);
  Ref<IDataVO> again = sorrel::QueryAs<IDataVO>(vo);
  EXPECT_EQ(again.get(), vo.get());
  EXPECT_TRUE(sorrel::QueryAs<sorrel::IInterface>(vo));
  // The count of 3 is vo, again and this call; the temporary reference from the query above has
  // already been released. The Release that follows balances the AddRef, leaving the two smart
  // references to free the object.
  EXPECT_EQ(vo->AddRef(), 3);
  EXPECT_EQ(vo->Release(), 2);
}

// Numbers use the short form that reads naturally: 0.1 shows no binary rounding digits, and
// exponents carry neither a plus sign nor leading zeros. An empty variant becomes an empty text.
TEST(Variant, TextForms) {
  struct Case {
    TVariant value;
    const char* text;
  } cases[] = {
      {TVariant(), ""},
      {TVariant(int64_t{-12}), "-12"},
      {TVariant(1.5), "1.5"},
      {TVariant(0.1), "0.1"},
      {TVariant(1e20), "1E20"},
      {TVariant(0.00001), "1E-5"},
      {TVariant(true), "True"},
      {TVariant(false), "False"},
      {TVariant(std::string("文本")), "文本"},
  };
  for (const Case& c : cases) EXPECT_EQ(baseservice::VarToStr(c.value), c.text) << c.text;
}

}  // namespace
