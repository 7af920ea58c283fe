// The JSON data binding: members by key, members nobody names kept, list properties made
// on first access, list operations, and bindings that stay valid while the document
// changes around them.
#include <gtest/gtest.h>

#include "brantle/jsonbinding.h"

namespace {

using brantle::IJsonDataBinding;
using brantle::IJsonDataBindingList;
using brantle::TJson;
using brantle::TJsonDataBinding;
using brantle::TJsonDataBindingList;
using brantle::TJsonObjectRef;

using TPlain = TJsonDataBinding<>;

class TPlainList final : public TJsonDataBindingList<> {
 public:
  TPlainList(std::shared_ptr<brantle::TJsonDocument> doc, TJson::array_t* array)
      : TJsonDataBindingList(std::move(doc), array, brantle::JsonItemFactory<TPlain>()) {}
};

// A binding with one list property, as the binding classes are built.
class TWithList final : public TJsonDataBinding<> {
 public:
  using TJsonDataBinding::TJsonDataBinding;
  sorrel::Ref<TPlainList> Items() { return ListProperty("items", items_); }

 private:
  sorrel::Ref<TPlainList> items_;
};

sorrel::Ref<TWithList> Parse(const char* text) {
  auto doc = brantle::ParseJsonDocument(text);
  return sorrel::Ref<TWithList>(new TWithList(TJsonObjectRef::Of(doc, doc->root)));
}

TEST(JsonDataBinding, ReadsAndWritesMembersKeepingUnknownOnes) {
  auto b = Parse(R"({"name":"x","n":12,"f":true,"o":{"a":1},"z":null,"other":"kept"})");
  struct {
    const char* key;
    const char* text;
  } const cases[] = {{"name", "x"}, {"n", "12"}, {"f", "true"}, {"o", "{\"a\":1}"},
                     {"z", "null"}, {"missing", ""}, {"Name", ""}};
  for (const auto& c : cases) EXPECT_EQ(b->GetString(c.key), c.text) << c.key;
  EXPECT_TRUE(b->Exists("name"));
  EXPECT_FALSE(b->Exists("missing"));
  b->SetString("name", "新");
  b->SetString("added", "1");
  EXPECT_EQ(b->GetString("name"), "新");
  EXPECT_EQ(TJson::parse(b->ToJsonText()),
            TJson::parse(R"({"name":"新","n":12,"f":true,"o":{"a":1},"z":null,"other":"kept","added":"1"})"));
}

TEST(JsonDataBinding, AnswersItsInterfaces) {
  auto b = Parse("{}");
  EXPECT_TRUE(sorrel::QueryAs<IJsonDataBinding>(static_cast<IJsonDataBinding*>(b.get())));
  EXPECT_TRUE(sorrel::QueryAs<sorrel::IInterface>(static_cast<IJsonDataBinding*>(b.get())));
  EXPECT_FALSE(sorrel::QueryAs<IJsonDataBindingList>(static_cast<IJsonDataBinding*>(b.get())));
}

TEST(JsonDataBinding, ListPropertyIsMadeOnFirstAccessAndKeptAfter) {
  auto b = Parse(R"({"v":"1"})");
  EXPECT_FALSE(b->Exists("items"));
  auto list = b->Items();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_TRUE(b->Exists("items"));
  EXPECT_EQ(b->GetString("items"), "[]");
  EXPECT_EQ(b->Items().get(), list.get());

  // A member that is not an array reads as an empty list and stays as it was.
  auto c = Parse(R"({"items":"text"})");
  EXPECT_EQ(c->Items()->Count(), 0);
  EXPECT_EQ(c->GetString("items"), "text");
}

TEST(JsonDataBindingList, CountItemAddInsertDeleteClear) {
  auto b = Parse(R"({"items":[{"k":"a"},"not an object",{"k":"c"}]})");
  auto list = b->Items();
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Item(0)->GetString("k"), "a");
  EXPECT_EQ(list->Item(1)->GetString("k"), "");  // an element that is no object reads empty
  EXPECT_EQ(list->Item(2)->GetString("k"), "c");
  EXPECT_FALSE(list->Item(3));
  EXPECT_FALSE(list->Item(-1));

  list->Add()->SetString("k", "d");
  list->Insert(0)->SetString("k", "first");
  EXPECT_FALSE(list->Insert(9));
  ASSERT_EQ(list->Count(), 5);
  EXPECT_EQ(list->Item(0)->GetString("k"), "first");
  EXPECT_EQ(list->Item(4)->GetString("k"), "d");

  EXPECT_TRUE(list->Delete(2));  // "not an object"
  EXPECT_FALSE(list->Delete(4));
  EXPECT_EQ(TJson::parse(b->GetString("items")),
            TJson::parse(R"([{"k":"first"},{"k":"a"},{"k":"c"},{"k":"d"}])"));
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(b->GetString("items"), "[]");
}

TEST(JsonDataBindingList, BindingsStayValidWhileTheDocumentChanges) {
  auto b = Parse(R"({"items":[{"k":"a","items":[{"k":"inner"}]}]})");
  auto list = b->Items();
  auto first = list->Item(0);
  auto firstWithList = sorrel::Ref<TWithList>(new TWithList(static_cast<TPlain*>(first.get())->Node()));
  auto inner = firstWithList->Items();
  // Growing the list moves its elements; the bindings follow.
  for (int i = 0; i < 100; ++i) list->Insert(0);
  EXPECT_EQ(first->GetString("k"), "a");
  EXPECT_EQ(inner->Item(0)->GetString("k"), "inner");
  first->SetString("k", "changed");
  EXPECT_EQ(list->Item(100)->GetString("k"), "changed");
  // Removed elements and replaced members are kept while the document lives.
  list->Clear();
  EXPECT_EQ(first->GetString("k"), "changed");
  EXPECT_EQ(inner->Item(0)->GetString("k"), "inner");
  b->SetString("items", "gone");
  EXPECT_EQ(list->Count(), 0);
  list.Reset();
  b.Reset();
  EXPECT_EQ(inner->Count(), 1);  // the list keeps the document alive
}

TEST(JsonDataBinding, ParseRaisesForMalformedText) {
  EXPECT_THROW(brantle::ParseJsonDocument("{\"a\":"), TJson::exception);
  EXPECT_NO_THROW(brantle::ParseJsonDocument("[1]"));
}

}  // namespace
