// Business objects: property tables, text reads and writes, paths, clearing, assigning,
// reference counting and the whole-file helpers.
#include "baseservice/businessobject.h"

#include <gmock/gmock.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "win/paths.h"

namespace {

using baseservice::EBusinessObjectError;
using baseservice::EConvertError;
using baseservice::ERangeError;
using baseservice::IBusinessObject;
using baseservice::TBusinessObject;
using baseservice::TPropTable;
using baseservice::TVariant;
using runtime_test::FakeHost;
using sorrel::Ref;
using ::testing::ElementsAre;

// The ordinals 0 to 2 follow the order of the names in BO_ENUM, so the text "1" writes Green and
// "3" is out of range.
enum class TColorKind : uint8_t { Red, Green, Blue };

// The nested object of the path tests. TFixture reaches it through Sub, which owns it, and through
// Link, which counts it. The defaults "inner" and 0 tell an untouched object from a written one.
class TSub : public TBusinessObject {
  BO_DECLARE_PROPERTIES()
 public:
  std::string name = "inner";
  int32_t level = 0;
};

BO_BEGIN_PROPERTIES(TSub, TBusinessObject)
  BO_TEXT(Name, &Self::name, &Self::name)
  BO_INTEGER(Level, &Self::level, &Self::level)
BO_END_PROPERTIES()

// One property of each kind.
class TFixture : public TBusinessObject {
  BO_DECLARE_PROPERTIES()
 public:
  TFixture() = default;
  TFixture(int32_t count, const TPropTable* list) : TBusinessObject(count, list) {}

  // Title pairs a field for reading with a setter method, and Code has a getter method and no
  // setter, so both accessor forms and a read-only property are covered.
  void SetTitle(const std::string& value) { title = value; }
  std::string GetCode() const { return code; }

  int32_t count = 0;
  uint8_t small = 0;
  std::string title;
  bool flag = false;
  // Three states: -1 reads as ALL, 0 as NO and 1 as YES.
  int8_t state = 0;
  TColorKind color = TColorKind::Green;
  // One bit for each name in the table: bit 0 is opRead, bit 1 opWrite and bit 2 opShare.
  uint32_t options = 0;
  win::Currency amount;
  double rate = 0;
  win::TDateTime day = 0;
  win::TDateTime clock = 0;
  win::TDateTime stamp = 0;
  std::unique_ptr<TSub> sub;
  Ref<IBusinessObject> link;
  TVariant any;
  // 64 bits wide, which gives Big kind 16 where Count and Small have kind 0.
  int64_t big = 0;
  std::string code = "R1";
};

// The order of entries sets the property indexes, from Count at 0 to Code at 17. Tests rely on
// these positions and on the total of 18, so a new entry means updating them. Cells has no
// accessors: it is listed with its kind, but reads as empty text and ignores writes.
BO_BEGIN_PROPERTIES(TFixture, TBusinessObject)
  BO_INTEGER(Count, &Self::count, &Self::count)
  BO_INTEGER(Small, &Self::small, &Self::small)
  BO_TEXT(Title, &Self::title, &Self::SetTitle)
  BO_BOOLEAN(Flag, &Self::flag, &Self::flag)
  BO_TRISTATE(State, &Self::state, &Self::state)
  BO_ENUM(Color, "TColorKind", &Self::color, &Self::color, "ckRed", "ckGreen", "ckBlue")
  BO_SET(Options, "TOptions", &Self::options, &Self::options, "opRead", "opWrite", "opShare")
  BO_CURRENCY(Amount, &Self::amount, &Self::amount)
  BO_FLOAT(Rate, &Self::rate, &Self::rate)
  BO_DATE(Day, &Self::day, &Self::day)
  BO_TIME(Clock, &Self::clock, &Self::clock)
  BO_DATETIME(Stamp, &Self::stamp, &Self::stamp)
  BO_OBJECT(Sub, &Self::sub)
  BO_INTERFACE(Link, &Self::link)
  BO_VARIANT(Any, &Self::any, &Self::any)
  BO_OPAQUE(Cells, baseservice::pkStaticArray, "TCells")
  BO_INTEGER(Big, &Self::big, &Self::big)
  BO_TEXT(Code, &Self::GetCode, nullptr)
BO_END_PROPERTIES()

// A descendant: the inherited properties first, a repeated name keeps its place.
class TDerived : public TFixture {
  BO_DECLARE_PROPERTIES()
 public:
  std::string extra;
  // Listed as TITLE, which differs from the base's Title in case only; the table treats the two as
  // one name.
  std::string title2;
};

// The 18 inherited entries plus Extra make 19; TITLE adds none, as it takes over index 2.
BO_BEGIN_PROPERTIES(TDerived, TFixture)
  BO_TEXT(Extra, &Self::extra, &Self::extra)
  BO_TEXT(TITLE, &Self::title2, &Self::title2)
BO_END_PROPERTIES()

// Another class with some like-named properties of other types.
class TTarget : public TBusinessObject {
  BO_DECLARE_PROPERTIES()
 public:
  // The starting values of count, title and rate differ from what the source object holds, so a
  // property that was not copied shows up.
  int64_t count = -1;
  std::string title = "old";
  bool flag = false;
  TColorKind color = TColorKind::Red;
  uint8_t options = 0;
  double rate = -1;
  win::TDateTime stamp = 0;
  std::string code;
  std::string amount;  // a text here, currency in the source
  std::string small;   // a text here, a byte in the source
  std::unique_ptr<TSub> sub;
  Ref<IBusinessObject> link;
  // TFixture has no property of this name, so an assignment from it must leave the field alone.
  std::string untouched = "keep";
};

BO_BEGIN_PROPERTIES(TTarget, TBusinessObject)
  BO_INTEGER(count, &Self::count, &Self::count)
  BO_TEXT(TITLE, &Self::title, &Self::title)
  BO_BOOLEAN(Flag, &Self::flag, &Self::flag)
  BO_ENUM(Color, "TColorKind", &Self::color, &Self::color, "ckRed", "ckGreen", "ckBlue")
  BO_SET(Options, "TOptions", &Self::options, &Self::options, "opRead", "opWrite", "opShare")
  BO_FLOAT(Rate, &Self::rate, &Self::rate)
  BO_DATETIME(Stamp, &Self::stamp, &Self::stamp)
  BO_TEXT(Code, &Self::code, &Self::code)
  BO_TEXT(Amount, &Self::amount, &Self::amount)
  BO_TEXT(Small, &Self::small, &Self::small)
  BO_OBJECT(Sub, &Self::sub)
  BO_INTERFACE(Link, &Self::link)
  BO_TEXT(Untouched, &Self::untouched, &Self::untouched)
BO_END_PROPERTIES()

TEST(BusinessObjectTable, KindsNamesAndOrder) {
  // Kinds are checked as plain numbers, so renumbering them fails here even if their names stay
  // the same. Boolean, tri-state and enumeration share kind 8, and -1 stands for a property that
  // does not exist.
  TFixture o;
  struct Case {
    const char* name;
    int kind;
  } cases[] = {
      {"Count", 0},  {"Small", 0},   {"Title", 1},  {"Flag", 8},     {"State", 8}, {"Color", 8},
      {"Options", 9}, {"Amount", 3}, {"Rate", 2},   {"Day", 4},      {"Clock", 5}, {"Stamp", 6},
      {"Sub", 10},   {"Link", 15},   {"Any", 13},   {"Cells", 12},   {"Big", 16},  {"Code", 1},
      {"Nope", -1},  {"", -1},       {"flag", 8},   {"STAMP", 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o.GetPropKindByPath(c.name), c.kind) << c.name;
    // For an unknown name this index goes straight into GetPropKind, which must then answer -1 as
    // well.
    const int index = o.IndexOfProp(c.name);
    EXPECT_EQ(o.GetPropKind(index), c.kind) << c.name;
  }
  ASSERT_EQ(o.GetPropCount(), 18);
  std::vector<std::string> names;
  for (int i = 0; i < o.GetPropCount(); ++i) names.push_back(o.GetPropName(i));
  EXPECT_THAT(names, ElementsAre("Count", "Small", "Title", "Flag", "State", "Color", "Options", "Amount", "Rate",
                                 "Day", "Clock", "Stamp", "Sub", "Link", "Any", "Cells", "Big", "Code"));
  // Below the range, one past the last index 17, and far outside it: reads give -1 or empty text,
  // and writes must not throw.
  for (int index : {-1, 18, 1000}) {
    EXPECT_EQ(o.GetPropKind(index), -1);
    EXPECT_EQ(o.GetPropName(index), "");
    EXPECT_EQ(o.GetPropText(index), "");
    EXPECT_NO_THROW(o.SetPropText(index, "1"));
  }
  EXPECT_EQ(o.IndexOfProp("cOuNt"), 0);
  EXPECT_EQ(o.ClassName(), "TFixture");
}

TEST(BusinessObjectTable, DescendantsListInheritedPropertiesFirst) {
  TDerived o;
  ASSERT_EQ(o.GetPropCount(), 19);
  EXPECT_EQ(o.GetPropName(18), "Extra");
  // The repeated name takes the base property's place and reaches the descendant's field.
  EXPECT_EQ(o.IndexOfProp("Title"), 2);
  // There are two fields now, title in the base and title2 in the descendant; the write must land
  // in the second and leave the first empty.
  o.SetPropTextByPath("title", "mine");
  EXPECT_EQ(o.title2, "mine");
  EXPECT_EQ(o.title, "");
  EXPECT_EQ(o.ClassName(), "TDerived");
  // The base class keeps its own table.
  TFixture base;
  // The replaced entry and the added one must not leak into the table that plain TFixture objects
  // use.
  EXPECT_EQ(base.GetPropCount(), 18);
}

TEST(BusinessObjectTable, AnAdoptedListLimitsTheProperties) {
  // Takes the first two entries, Count and Small, so Title at index 2 is unknown to this object.
  TFixture some(2, &TFixture::ClassPropTable());
  EXPECT_EQ(some.GetPropCount(), 2);
  EXPECT_FALSE(some.HasProp("Title"));
  EXPECT_EQ(some.GetPropName(1), "Small");
  // A count beyond the end of the list is cut to the 18 entries that exist.
  TFixture all(100, &TFixture::ClassPropTable());
  EXPECT_EQ(all.GetPropCount(), 18);
  // A list of an unrelated class is not used.
  TFixture foreign(2, &TSub::ClassPropTable());
  EXPECT_EQ(foreign.GetPropCount(), 18);
  // Without a list the count of 2 is ignored and the class's own table applies.
  TFixture none(2, nullptr);
  EXPECT_EQ(none.GetPropCount(), 18);
}

TEST(BusinessObjectText, ReadsByType) {
  TFixture o;
  o.count = -42;
  o.small = 200;
  o.title = "标题 x";
  o.flag = true;
  o.state = -1;
  o.color = TColorKind::Blue;
  // Bits 0 and 2 are set, which reads as "opRead,opShare".
  o.options = 0b101;
  // The text shows two decimals and a half rounds away from zero, so 1234.505 reads as "1234.51".
  o.amount = *win::Currency::Parse("1234.505");
  // The nearest double lies just below 2.675, so plain binary rounding would give 2.67; the
  // expected "2.68" needs rounding of the decimal value.
  o.rate = 2.675;
  o.day = win::EncodeDate(2024, 3, 15);
  o.clock = win::EncodeTime(8, 5, 9);
  o.stamp = win::EncodeDateTime(2024, 3, 15, 10, 20, 30);
  o.any = int64_t{5};
  // This is 2^53 + 1, which no double holds exactly: a detour through floating point would end in
  // 2 instead of 3.
  o.big = 9007199254740993;
  o.sub = std::make_unique<TSub>();
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"Count", "-42"},       {"Small", "200"},         {"Title", "标题 x"},
      {"Flag", "1"},          {"State", "ALL"},         {"Color", "ckBlue"},
      {"Options", "opRead,opShare"}, {"Amount", "1234.51"}, {"Rate", "2.68"},
      {"Day", "2024-03-15"},  {"Clock", "08:05:09"},    {"Stamp", "2024-03-15 10:20:30"},
      {"Any", "5"},           {"Big", "9007199254740993"}, {"Code", "R1"},
      {"Sub", ""},            {"Link", ""},             {"Cells", ""},
      {"Nope", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(o.GetPropTextByPath(c.name), c.text) << c.name;
    const int index = o.IndexOfProp(c.name);
    if (index >= 0) {
      EXPECT_EQ(o.GetPropText(index), c.text) << c.name;
    }
  }
  o.flag = false;
  EXPECT_EQ(o.GetPropTextByPath("Flag"), "0");
}

TEST(BusinessObjectText, FloatsReadWithTwoDecimals) {
  // Three rows matter most: -0.001 must lose its minus sign, 99.995 carries into a new digit, and
  // 1e20 must be written out in full without an exponent.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.00"},          {1234.5, "1234.50"},   {0.005, "0.01"},   {0.004, "0.00"},
      {-0.001, "0.00"},     {-2.5, "-2.50"},       {99.995, "100.00"}, {1e20, "100000000000000000000.00"},
      {1.0 / 3, "0.33"},    {-1234.5678, "-1234.57"},
  };
  TFixture o;
  for (const Case& c : cases) {
    o.rate = c.value;
    EXPECT_EQ(o.GetPropTextByPath("Rate"), c.text) << c.value;
  }
}

// What a write leads to: success, ERangeError for a value that does not fit, or EConvertError for
// text that cannot be read as the property's type.
enum class Outcome { Ok, Range, Convert };

TEST(BusinessObjectText, WritesConvertByType) {
  // Integers round halves to even (2.5 gives 2, 3.5 gives 4), while Amount shows -7.125 as -7.13,
  // with the half away from zero. Rate is read like money, so it takes commas and the currency
  // sign but refuses "1e3", which Count accepts as 1000. An unknown enumeration name is a range
  // failure, an unknown set name a conversion failure.
  struct Case {
    const char* prop;
    const char* text;
    Outcome outcome;
    const char* readBack;  // the read after a write that worked; the message otherwise
  } cases[] = {
      {"Flag", "true", Outcome::Ok, "1"},
      {"Flag", "1", Outcome::Ok, "1"},
      {"Flag", "FALSE", Outcome::Ok, "0"},
      {"Flag", "0", Outcome::Ok, "0"},
      {"Flag", "True", Outcome::Ok, "1"},
      {"Flag", "2", Outcome::Range, "给[TFixture.Flag]属性赋值异常，[2]数据过大或者过小。"},
      {"Flag", "abc", Outcome::Convert, "给[TFixture.Flag]属性赋值异常，[abc]不是正确的布尔数据格式。"},
      {"Amount", "￥1,234.50", Outcome::Ok, "1234.50"},
      {"Amount", "", Outcome::Ok, "0.00"},
      {"Amount", "  -7.125 ", Outcome::Ok, "-7.13"},
      {"Amount", "12a", Outcome::Convert, "给[TFixture.Amount]属性赋值异常，[12a]不是正确的金额数据格式。"},
      {"Rate", "1,000.125", Outcome::Ok, "1000.13"},
      {"Rate", "￥", Outcome::Ok, "0.00"},
      {"Rate", "1e3", Outcome::Convert, "给[TFixture.Rate]属性赋值异常，[1e3]不是正确的金额数据格式。"},
      {"Count", "2.5", Outcome::Ok, "2"},
      {"Count", "3.5", Outcome::Ok, "4"},
      {"Count", "-2.5", Outcome::Ok, "-2"},
      {"Count", " 42 ", Outcome::Ok, "42"},
      {"Count", "1e3", Outcome::Ok, "1000"},
      {"Count", "-2147483648", Outcome::Ok, "-2147483648"},
      {"Count", "2147483648", Outcome::Range, "给[TFixture.Count]属性赋值异常，[2147483648]数据过大或者过小。"},
      {"Count", "99999999999999999999", Outcome::Range,
       "给[TFixture.Count]属性赋值异常，[99999999999999999999]数据过大或者过小。"},
      {"Count", "1e300", Outcome::Range, "给[TFixture.Count]属性赋值异常，[1e300]数据过大或者过小。"},
      {"Count", "abc", Outcome::Convert, "给[TFixture.Count]属性赋值异常，[abc]不是正确的整型数据格式。"},
      {"Count", "", Outcome::Convert, "给[TFixture.Count]属性赋值异常，[]不是正确的整型数据格式。"},
      {"Small", "255", Outcome::Ok, "255"},
      {"Small", "300", Outcome::Range, "给[TFixture.Small]属性赋值异常，[300]数据过大或者过小。"},
      {"Small", "-1", Outcome::Range, "给[TFixture.Small]属性赋值异常，[-1]数据过大或者过小。"},
      {"Big", "9007199254740993", Outcome::Ok, "9007199254740993"},
      {"Big", "-9223372036854775808", Outcome::Ok, "-9223372036854775808"},
      {"Color", "ckBlue", Outcome::Ok, "ckBlue"},
      {"Color", "CKRED", Outcome::Ok, "ckRed"},
      {"Color", "1", Outcome::Ok, "ckGreen"},
      {"Color", "3", Outcome::Range, "给[TFixture.Color]属性赋值异常，[3]数据过大或者过小。"},
      {"Color", "ckPurple", Outcome::Range, "给[TFixture.Color]属性赋值异常，[ckPurple]数据过大或者过小。"},
      {"State", "ALL", Outcome::Ok, "ALL"},
      {"State", "no", Outcome::Ok, "NO"},
      {"State", "Yes", Outcome::Ok, "YES"},
      {"State", "-1", Outcome::Ok, "ALL"},
      {"State", "1", Outcome::Ok, "YES"},
      {"State", "2", Outcome::Range, "给[TFixture.State]属性赋值异常，[2]数据过大或者过小。"},
      {"State", "maybe", Outcome::Convert, "给[TFixture.State]属性赋值异常，[maybe]不是正确的三态数据格式。"},
      {"Options", "opWrite, opRead", Outcome::Ok, "opRead,opWrite"},
      {"Options", "[opShare]", Outcome::Ok, "opShare"},
      {"Options", "", Outcome::Ok, ""},
      {"Options", "opNone", Outcome::Convert, "给[TFixture.Options]属性赋值异常，[opNone]不是正确的数据格式。"},
      {"Title", "新的", Outcome::Ok, "新的"},
      {"Day", "2024年03月15日", Outcome::Ok, "2024-03-15"},
      {"Day", "bad", Outcome::Convert, "给[TFixture.Day]属性赋值异常，[bad]不是正确的日期数据格式。"},
      {"Clock", "08:05:09", Outcome::Ok, "08:05:09"},
      {"Clock", "25:00:00", Outcome::Convert, "给[TFixture.Clock]属性赋值异常，[25:00:00]不是正确的时间数据格式。"},
      {"Stamp", "2024-03-15 10:20:30", Outcome::Ok, "2024-03-15 10:20:30"},
      {"Stamp", "20240315", Outcome::Ok, "2024-03-15 00:00:00"},
      {"Stamp", "x", Outcome::Convert, "给[TFixture.Stamp]属性赋值异常，[x]不是正确的日期/时间数据格式。"},
      {"Any", "hello", Outcome::Ok, "hello"},
  };
  for (const Case& c : cases) {
    TFixture o;
    // 77 is neither the default nor a value written by the table, so a refused write that still
    // changed Count would show. The object is new for each row, which keeps rows independent.
    o.count = 77;
    const std::string before = o.GetPropTextByPath(c.prop);
    const std::string where = std::string(c.prop) + " <- \"" + c.text + "\"";
    try {
      o.SetPropTextByPath(c.prop, c.text);
      // Reached only if the write did not throw, so a row that expects a failure is reported here.
      EXPECT_EQ(c.outcome, Outcome::Ok) << where;
      EXPECT_EQ(o.GetPropTextByPath(c.prop), c.readBack) << where;
    } catch (const ERangeError& e) {
      EXPECT_EQ(c.outcome, Outcome::Range) << where;
      EXPECT_STREQ(e.what(), c.readBack) << where;
      EXPECT_EQ(o.GetPropTextByPath(c.prop), before) << where;  // nothing written
    } catch (const EConvertError& e) {
      EXPECT_EQ(c.outcome, Outcome::Convert) << where;
      EXPECT_STREQ(e.what(), c.readBack) << where;
      EXPECT_EQ(o.GetPropTextByPath(c.prop), before) << where;
    }
  }
}

TEST(BusinessObjectText, MoneyIsHeldExactly) {
  TFixture o;
  o.SetPropTextByPath("Amount", "￥1,234.50");
  // Raw units are ten-thousandths, so 1234.50 is 12345000.
  EXPECT_EQ(o.amount, win::Currency::FromRaw(12345000));
  o.SetPropTextByPath("Rate", "￥1,234.50");
  EXPECT_DOUBLE_EQ(o.rate, 1234.5);
  o.SetPropTextByPath("Rate", "");
  EXPECT_DOUBLE_EQ(o.rate, 0);
  o.SetPropTextByPath("Stamp", "2024-03-15 10:20:30");
  EXPECT_DOUBLE_EQ(o.stamp, win::EncodeDateTime(2024, 3, 15, 10, 20, 30));
}

// A setter that refuses a value: a general failure, with the format text.
class TPicky : public TBusinessObject {
  BO_DECLARE_PROPERTIES()
 public:
  void SetCode(const std::string& v) {
    // Neither a range nor a conversion failure. Its own text must not reach the caller, who gets
    // the usual message about the property instead.
    if (v == "bad") throw std::logic_error("refused");
    code = v;
  }
  std::string code;
};

BO_BEGIN_PROPERTIES(TPicky, TBusinessObject)
  BO_TEXT(Code, &Self::code, &Self::SetCode)
BO_END_PROPERTIES()

TEST(BusinessObjectText, OtherFailuresAreGeneral) {
  TPicky o;
  // Handlers are tried in order, so the two specific types come before EBusinessObjectError;
  // placed after it, they could not catch a failure that derives from it.
  try {
    o.SetPropTextByPath("Code", "bad");
    FAIL() << "no failure";
  } catch (const ERangeError&) {
    FAIL() << "a range failure";
  } catch (const EConvertError&) {
    FAIL() << "a conversion failure";
  } catch (const EBusinessObjectError& e) {
    EXPECT_STREQ(e.what(), "给[TPicky.Code]属性赋值异常，[bad]不是正确的文本数据格式。");
  }
  o.SetPropTextByPath("Code", "good");
  EXPECT_EQ(o.code, "good");
}

TEST(BusinessObjectText, ReadOnlyAndUnknownWritesChangeNothing) {
  TFixture o;
  o.sub = std::make_unique<TSub>();
  // Kept to show that the ignored write to Sub did not replace the owned object.
  TSub* sub = o.sub.get();
  // The paths cover a read-only property, unknown and empty names, kinds that take no text, and
  // steps through something that is missing or not an object.
  for (const char* path : {"Code", "Nope", "", "Cells", "Sub", "Link", "Nope.Name", "Title.Name", "Code.x"})
    EXPECT_NO_THROW(o.SetPropTextByPath(path, "changed")) << path;
  EXPECT_EQ(o.code, "R1");
  EXPECT_EQ(o.title, "");
  EXPECT_EQ(o.sub.get(), sub);
  EXPECT_NO_THROW(o.SetPropText(o.IndexOfProp("Code"), "changed"));
  EXPECT_EQ(o.code, "R1");
}

TEST(BusinessObjectPaths, ThroughObjectAndInterfaceProperties) {
  TFixture o;
  o.sub = std::make_unique<TSub>();  // an owned member nobody counts
  Ref<TSub> linked(new TSub());
  linked->name = "linked";
  o.link = Ref<IBusinessObject>(linked.get());
  // Two at this point: the local Ref and the one in o.link.
  const int32_t linkedRefs = linked->GetRefCount();

  EXPECT_TRUE(o.HasProp("Sub.Name"));
  EXPECT_TRUE(o.HasProp("sub.level"));
  EXPECT_TRUE(o.HasProp("Link.Name"));
  EXPECT_FALSE(o.HasProp("Sub.Nope"));
  EXPECT_FALSE(o.HasProp("Nope.Name"));
  EXPECT_FALSE(o.HasProp("Title.Name"));  // not an object
  EXPECT_FALSE(o.HasProp(""));
  EXPECT_FALSE(o.HasProp("Sub."));
  EXPECT_TRUE(o.HasProp("Title"));

  EXPECT_EQ(o.GetPropTextByPath("Sub.Name"), "inner");
  EXPECT_EQ(o.GetPropTextByPath("Link.Name"), "linked");
  EXPECT_EQ(o.GetPropKindByPath("Link.Level"), 0);
  EXPECT_EQ(o.GetPropKindByPath("Sub.Name"), 1);
  EXPECT_EQ(o.GetPropTextByPath("Nope.Name"), "");
  EXPECT_EQ(o.GetPropKindByPath("Nope.Name"), -1);
  EXPECT_EQ(o.GetPropKindByPath("Title.Name"), -1);

  o.SetPropTextByPath("Sub.Level", "7");
  EXPECT_EQ(o.sub->level, 7);
  o.SetPropTextByPath("Link.Name", "renamed");
  EXPECT_EQ(linked->name, "renamed");
  // Case is ignored at both steps, and 3.5 rounds to the even 4.
  o.SetPropTextByPath("LINK.level", "3.5");
  EXPECT_EQ(linked->level, 4);

  // A failure names the class of the object that holds the property.
  try {
    o.SetPropTextByPath("Link.Level", "x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "给[TSub.Level]属性赋值异常，[x]不是正确的整型数据格式。");
  }
  // The held objects are untouched by the walks.
  EXPECT_EQ(o.sub->GetRefCount(), 0);
  EXPECT_EQ(linked->GetRefCount(), linkedRefs);

  // Empty holders lead nowhere.
  o.sub.reset();
  o.link.Reset();
  EXPECT_FALSE(o.HasProp("Sub.Name"));
  EXPECT_FALSE(o.HasProp("Link.Name"));
  // A path through an empty holder behaves like an unknown property: reads give empty text, the
  // kind is -1, and a write does not throw.
  EXPECT_EQ(o.GetPropTextByPath("Sub.Name"), "");
  EXPECT_EQ(o.GetPropKindByPath("Link.Name"), -1);
  EXPECT_NO_THROW(o.SetPropTextByPath("Sub.Name", "x"));
}

TEST(BusinessObjectPaths, LongerPathsGoStepByStep) {
  TFixture outer;
  outer.link = Ref<IBusinessObject>(new TFixture());
  auto* middle = static_cast<TFixture*>(outer.link->GetObject());
  middle->sub = std::make_unique<TSub>();
  outer.SetPropTextByPath("Link.Sub.Name", "deep");
  EXPECT_EQ(middle->sub->name, "deep");
  EXPECT_EQ(outer.GetPropTextByPath("link.sub.name"), "deep");
  EXPECT_TRUE(outer.HasProp("Link.Sub.Level"));
  EXPECT_FALSE(outer.HasProp("Link.Sub.Level.x"));
}

TEST(BusinessObjectClear, ResetsByType) {
  TFixture o;
  o.count = 5;
  o.small = 9;
  o.title = "t";
  o.flag = true;
  o.state = 1;
  o.color = TColorKind::Blue;
  o.options = 3;
  o.amount = win::Currency::FromInt(12);
  o.rate = 1.5;
  // Day 45000 at noon has both a date and a time part, so all three properties start away from
  // their cleared text.
  o.day = o.clock = o.stamp = 45000.5;
  o.any = std::string("v");
  o.big = 1;
  o.ClearProps();
  // Clearing does not mean zero throughout: State becomes ALL rather than NO, dates go to
  // 0100-01-01, Color and Any keep their values, and Code has no setter to clear it with.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"Count", "0"},       {"Small", "0"},        {"Title", ""},      {"Flag", "0"},
      {"State", "ALL"},     {"Color", "ckBlue"},   {"Options", ""},    {"Amount", "0.00"},
      {"Rate", "0.00"},     {"Day", "0100-01-01"}, {"Clock", "00:00:00"},
      {"Stamp", "0100-01-01 00:00:00"},           {"Any", "v"},       {"Big", "0"},
      {"Code", "R1"},
  };
  for (const Case& c : cases) EXPECT_EQ(o.GetPropTextByPath(c.name), c.text) << c.name;
  EXPECT_DOUBLE_EQ(o.stamp, baseservice::MinDateTime);
}

TEST(BusinessObjectAssign, CopiesLikeNamedWritableProperties) {
  TFixture source;
  source.count = 12;
  source.title = "源";
  source.flag = true;
  source.color = TColorKind::Blue;
  source.options = 0b110;
  // Exact in binary, but its two-decimal text would be "2.13", so a copy made by way of the text
  // would show.
  source.rate = 2.125;
  // The 123 milliseconds do not appear in the property's text, so they survive only if the value
  // itself is copied.
  source.stamp = win::EncodeDateTime(2024, 3, 15, 10, 20, 30, 123);
  source.amount = *win::Currency::Parse("1234.5");
  source.small = 200;
  source.sub = std::make_unique<TSub>();
  source.link = Ref<IBusinessObject>(new TSub());

  TTarget target;
  target.AssignFrom(&source);
  EXPECT_EQ(target.count, 12);
  EXPECT_EQ(target.title, "源");  // names match ignoring case
  EXPECT_TRUE(target.flag);
  EXPECT_EQ(target.color, TColorKind::Blue);  // by name
  EXPECT_EQ(target.options, 0b110);           // by names
  EXPECT_DOUBLE_EQ(target.rate, 2.125);       // the value, not its text
  EXPECT_DOUBLE_EQ(target.stamp, source.stamp);
  EXPECT_EQ(target.code, "R1");  // read-only at the source, writable here
  // A currency arrives in a text property as "1234.5", not in the two-decimal form that
  // GetPropTextByPath gives.
  EXPECT_EQ(target.amount, "1234.5");
  EXPECT_EQ(target.small, "200");
  EXPECT_EQ(target.sub, nullptr);  // object and interface properties are skipped
  EXPECT_FALSE(target.link);
  EXPECT_EQ(target.untouched, "keep");

  // Back again: the text properties of the target convert to the source's types.
  TFixture back;
  target.amount = "￥7.50";
  target.small = "300";
  try {
    back.AssignFrom(&target);
    FAIL() << "300 fits no byte";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "给[TFixture.Small]属性赋值异常，[300]数据过大或者过小。");
  }
  target.small = "30";
  back.AssignFrom(&target);
  // The text "￥7.50" is parsed on the way in and becomes 75000 ten-thousandths.
  EXPECT_EQ(back.amount, win::Currency::FromRaw(75000));
  EXPECT_EQ(back.small, 30);
  EXPECT_EQ(back.code, "R1");  // read-only here: not written

  EXPECT_NO_THROW(back.AssignFrom(nullptr));
}

TEST(BusinessObjectAssign, BetweenObjectsOfOneClass) {
  TFixture a, b;
  a.count = 3;
  a.state = -1;
  a.any = true;
  a.big = 9007199254740993;
  // The 999 milliseconds would be lost in a copy through the text "23:59:59".
  a.clock = win::EncodeTime(23, 59, 59, 999);
  b.AssignFrom(&a);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.state, -1);
  EXPECT_EQ(b.any, TVariant(true));  // a variant keeps its type
  EXPECT_EQ(b.big, 9007199254740993);
  EXPECT_DOUBLE_EQ(b.clock, a.clock);
}

// ---- reference counting ----

class TCounted : public TBusinessObject {
 public:
  TCounted() = default;
  // Turns on the logging of count changes for this one object.
  explicit TCounted(bool trace) { traceRefCount_ = trace; }
  ~TCounted() override { ++destroyed; }
  // Shared by the tests of this program, so a test that checks it sets it to 0 first. It is atomic
  // because a last release may happen on another thread.
  static inline std::atomic<int> destroyed{0};
};

class ISample : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{6C1F0E59-2B3A-4C55-9A37-0D1D57C0A6E1}");
  virtual int Answer() = 0;
};

// Adds a second interface to TCounted, whose destructor still counts the end of the object.
class TSampleImpl : public baseservice::TImplements<TCounted, ISample> {
 public:
  int Answer() override { return 42; }
};

TEST(BusinessObjectRefs, CountsFromZeroAndFreesAtZero) {
  TCounted::destroyed = 0;
  auto* o = new TCounted();
  // A new object holds no reference. The first AddRef makes 1, and the Release that returns to 0
  // deletes the object; after that o dangles, so the test reads just the static counter.
  EXPECT_EQ(o->GetRefCount(), 0);
  EXPECT_EQ(o->AddRef(), 1);
  EXPECT_EQ(o->AddRef(), 2);
  EXPECT_EQ(o->Release(), 1);
  EXPECT_EQ(TCounted::destroyed, 0);
  EXPECT_EQ(o->Release(), 0);
  EXPECT_EQ(TCounted::destroyed, 1);
}

TEST(BusinessObjectRefs, InterlockedAcrossThreads) {
  TCounted::destroyed = 0;
  // This reference keeps the count at 1 or more, so none of the 800000 pairs below may free the
  // object. A lost update would leave a final count other than 1 or destroy it early.
  Ref<IBusinessObject> held(new TCounted());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) {
        held->AddRef();
        held->Release();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(held->GetRefCount(), 1);
  EXPECT_EQ(TCounted::destroyed, 0);
  held.Reset();
  EXPECT_EQ(TCounted::destroyed, 1);
}

TEST(BusinessObjectRefs, QueryInterfaceByIdentifier) {
  TCounted::destroyed = 0;
  {
    Ref<ISample> sample(new TSampleImpl());
    EXPECT_EQ(sample->Answer(), 42);
    Ref<IBusinessObject> bo = sorrel::QueryAs<IBusinessObject>(sample);
    ASSERT_TRUE(bo);
    EXPECT_EQ(bo->GetRefCount(), 2);  // one count for all interfaces
    Ref<sorrel::IInterface> base = sorrel::QueryAs<sorrel::IInterface>(sample);
    ASSERT_TRUE(base);
    // The object has an IInterface base on the IBusinessObject side and another on the ISample
    // side. A query for IInterface made through ISample must still give the first one, so that
    // equal pointers mean the same object.
    EXPECT_EQ(base.get(), static_cast<sorrel::IInterface*>(bo.get()));
    EXPECT_EQ(sorrel::QueryAs<ISample>(bo).get(), sample.get());
    // A non-null start value shows that the failed query clears the pointer.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(bo->QueryInterface(sorrel::GUIDFromText("{00000000-0000-0000-0000-000000000001}"), &p),
              sorrel::E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(bo->QueryInterface(IBusinessObject::IID, nullptr), sorrel::E_POINTER);
    // sample, bo and base hold one reference each; the temporary query result is gone, and the two
    // failed queries added nothing.
    EXPECT_EQ(bo->GetRefCount(), 3);
    EXPECT_EQ(bo->GetObject()->ClassName(), "TSampleImpl");
  }
  EXPECT_EQ(TCounted::destroyed, 1);

  // A plain business object answers no other interface.
  Ref<IBusinessObject> plain(new TCounted());
  EXPECT_FALSE(sorrel::QueryAs<ISample>(plain));
}

TEST(BusinessObjectRefs, CreateProcedureOfAClassRecord) {
  TCounted::destroyed = 0;
  // Adopt takes over the reference that the procedure returns, without adding one.
  Ref<sorrel::IInterface> made = Ref<sorrel::IInterface>::Adopt(baseservice::CreateBusinessObject<TSampleImpl>());
  ASSERT_TRUE(made);
  Ref<ISample> sample = sorrel::QueryAs<ISample>(made);
  ASSERT_TRUE(sample);
  // The three are made, sample and the temporary that QueryAs returns.
  EXPECT_EQ(sorrel::QueryAs<IBusinessObject>(made)->GetRefCount(), 3);
  made.Reset();
  sample.Reset();
  EXPECT_EQ(TCounted::destroyed, 1);
}

TEST(BusinessObjectRefs, TraceLogsEveryChange) {
  FakeHost host;
  // DebugLog passes text on only while the debugger is active, so without this the list of calls
  // would lack the trace lines.
  host.SetActive(true);
  {
    Ref<IBusinessObject> traced(new TCounted(true));
    Ref<IBusinessObject> quiet(new TCounted());
  }
  EXPECT_THAT(host.Calls(), ElementsAre("Log:对象[TCounted]的引用计数[0]加1，现在为[1]",
                                        "Log:对象[TCounted]的引用计数[1]减1，现在为[0]"));
}

#ifdef NDEBUG
// The host is not set active here: DebugError does not ask for that, and the leading bracket of
// the message sends it to ErrorW.
TEST(BusinessObjectRefs, DestroyingAHeldObjectIsLogged) {
  FakeHost host;
  {
    TCounted o;
    o.AddRef();  // a count that the end of the scope ignores
  }
  EXPECT_THAT(host.Calls(), ElementsAre("ErrorW:[TBusinessObject.Destroy]异常：对象销毁时引用计数为[1]"));
}
#endif

TEST(BusinessObjectName, IsFreeText) {
  TCounted o;
  EXPECT_EQ(o.GetName(), "");
  o.SetName("名字");
  EXPECT_EQ(o.GetName(), "名字");
  EXPECT_EQ(o.GetPropCount(), 0);
}

// ---- whole files ----

TEST(WholeFiles, SaveAndLoadBytes) {
  // The process id in the name keeps test runs that happen side by side apart.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bo_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "data.bin").string();
  // The length is given because the embedded zero would otherwise end the string early. The CR LF
  // pair and the bytes FF and FE must come back unchanged, without any text conversion.
  const std::string bytes("a\0b\xff\xfe\r\nend", 10);
  baseservice::SaveStringToFile(bytes, file);
  EXPECT_EQ(baseservice::LoadStringFromFile(file), bytes);
  baseservice::SaveStringToFile("x", file);  // a shorter content replaces the longer one
  EXPECT_EQ(baseservice::LoadStringFromFile(file), "x");
  baseservice::SaveStringToFile("", file);
  EXPECT_EQ(baseservice::LoadStringFromFile(file), "");
  EXPECT_THROW(baseservice::LoadStringFromFile((dir / "missing").string()), std::runtime_error);
  EXPECT_THROW(baseservice::SaveStringToFile("x", (dir / "no" / "such" / "f").string()), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace

// ---- across modules ----

namespace {

// The record of the sample module, which carries its own copy of the runtime.
Ref<IBusinessObject> NewModuleRecord() {
  // The lambda runs on the first call only, so the module is opened once and a failed load is not
  // tried again.
  static void* module = [] {
    const std::string file = win::ProgramDir() + "SampleRecords.so";
    // RTLD_LOCAL keeps the module's symbols out of the global scope, and RTLD_NOW makes unresolved
    // functions fail here rather than at a later call.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept for the life of the process
    EXPECT_NE(h, nullptr) << dlerror();
    return h;
  }();
  if (!module) return {};
  using TNew = sorrel::IInterface* (*)() noexcept;
  auto make = reinterpret_cast<TNew>(dlsym(module, "SampleNewRecord"));
  if (!make) return {};
  // The adopted temporary gives its reference back after QueryAs has added one for the result,
  // which leaves the new record with a count of 1.
  return sorrel::QueryAs<IBusinessObject>(Ref<sorrel::IInterface>::Adopt(make()));
}

TEST(BusinessObjectModules, ObjectsAndFailuresCrossModuleBorders) {
  Ref<IBusinessObject> record = NewModuleRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetRefCount(), 1);
  EXPECT_EQ(record->GetPropTextByPath("Name"), "module");
  record->SetPropTextByPath("Flag", "TRUE");
  EXPECT_EQ(record->GetPropTextByPath("flag"), "1");
  // The other module's failures are the same types here.
  try {
    record->SetPropTextByPath("Small", "300");
    FAIL() << "no failure";
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "给[TRecord.Small]属性赋值异常，[300]数据过大或者过小。");
  }
  EXPECT_THROW(record->SetPropTextByPath("Rate", "x"), EConvertError);

  // Paths and assignment between the two copies of the runtime.
  TFixture local;
  // Adds a second reference to the record, which is why link is reset before the final check of
  // the count.
  local.link = record;
  EXPECT_EQ(local.GetPropTextByPath("Link.Name"), "module");
  local.SetPropTextByPath("Link.Name", "set here");
  EXPECT_EQ(record->GetPropTextByPath("Name"), "set here");
  local.AssignFrom(record.get());  // Small and Flag and Rate are like-named
  // Small still has the module's own value, since the write of 300 was refused above; Flag is true
  // because of the earlier write of "TRUE".
  EXPECT_EQ(local.small, 1);
  EXPECT_TRUE(local.flag);
  EXPECT_DOUBLE_EQ(local.rate, 0.5);
  local.small = 42;
  local.rate = 4.25;
  record->AssignFrom(&local);
  EXPECT_EQ(record->GetPropTextByPath("Small"), "42");
  EXPECT_EQ(record->GetPropTextByPath("Rate"), "4.25");
  local.link.Reset();
  EXPECT_EQ(record->GetRefCount(), 1);
}

}  // namespace
