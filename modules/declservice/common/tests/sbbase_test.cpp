// The shared helpers of the declaration objects that need no service library: state texts,
// the progress step, the XML child reader, and the code texts without a message table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <string>

#include "declservice/sbbase.h"

namespace {

using namespace declservice;

// Exercises the helpers one at a time with fixed inputs: state numbers to texts, a progress step
// on a stand-alone fake, XML children to a name=value list, and the code texts. The progress test
// is the only one that needs a Qt application object, because it checks that a queued call gets
// run.
TEST(SbState, TextsOfTheDeclarationAndPaymentStates) {
  // The two ranges differ: sbzt has texts for -1 to 5 and jkzt for 0 to 4. The rows -2 and 6 lie
  // outside both and must give empty texts.
  const struct {
    int32_t value;
    const char* sbzt;
    const char* jkzt;
  } cases[] = {{-2, "", ""},           {-1, "待提交", ""},     {0, "申报待反馈", "未缴款"}, {1, "申报成功", "处理中"},
               {2, "申报失败", "部分缴款"}, {3, "作废待反馈", "缴款成功"}, {4, "作废成功", "缴款失败"},
               {5, "作废失败", ""},      {6, "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(SbztText(c.value), c.sbzt) << c.value;
    EXPECT_EQ(JkztText(c.value), c.jkzt) << c.value;
  }
}

class TFakeProgress final : public sorrel::ICustomProgress {
 public:
  sorrel::HRESULT QueryInterface(const sorrel::TGUID&, void** object) noexcept override {
    *object = nullptr;
    return sorrel::E_NOINTERFACE;
  }
  // The count is constant because the object lives on the stack and must not be freed by a
  // Release.
  int32_t AddRef() noexcept override { return 1; }
  int32_t Release() noexcept override { return 1; }
  int32_t GetPosition() override { return position; }
  void SetPosition(int32_t value) override { position = value; }
  void SetText(std::string_view) override {}
  void Show(std::string_view, int32_t, std::string_view) override {}
  void Close() override {}
  int32_t position = 0;
};

TEST(SbProgress, StepMovesThePositionAndHandlesPendingMessages) {
  int argc = 1;
  char name[] = "sbbase_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  StepProgress(nullptr, 5);  // nothing to do, nothing fails

  TFakeProgress progress;
  progress.position = 10;
  bool handled = false;
  // A queued call waits until events are processed, so handled turns true only if StepProgress
  // does that itself.
  QMetaObject::invokeMethod(&app, [&] { handled = true; }, Qt::QueuedConnection);
  StepProgress(&progress, 5);
  EXPECT_EQ(progress.position, 15);
  EXPECT_TRUE(handled);
}

TEST(SbXml, ChildrenBecomeNameValueLinesInDocumentOrder) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<r><a>1</a>text<B>2</B><!--c--><a>3</a></r>"));
  win::TStringList list;
  // An old line shows that the reader empties the list before filling it; the null node at the end
  // must empty it too.
  list.Add("old=1");
  XmlChildrenToList(doc.child("r"), list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a=1");
  EXPECT_EQ(list[1], "B=2");
  EXPECT_EQ(list[2], "a=3");
  // The lookup by name ignores case, and for the repeated name a it gives the first line.
  EXPECT_EQ(list.Values("b"), "2");
  EXPECT_EQ(list.Values("a"), "1");
  EXPECT_EQ(list.Values("c"), "");
  XmlChildrenToList(pugi::xml_node(), list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SbCodeText, WithoutMessageTableTheServerMessageStands) {
  EXPECT_EQ(BracketedCodeText("E009", "服务器消息"), "[E009]服务器消息");
  EXPECT_EQ(MarkedCodeText("E009", "服务器消息"), "【E009】服务器消息");
}

}  // namespace
