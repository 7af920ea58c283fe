// The wide-text widgets offscreen: key preview, the wide edit, the label and the tree grids'
// header painter.
#include <QApplication>
#include <QHeaderView>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Graphics.h"
#include "controls/unicode/ControlsW.h"
#include "controls/unicode/LabelW.h"
#include "controls/unicode/TessamEditW.h"
#include "controls/unicode/TreeHeaderRules.h"
#include "controls/unicode/VirtualTreeUtil.h"

namespace dunmere {
namespace {

QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgba(); }
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// A form that previews keys: records the bytes it is offered, consumes the n-th when asked.
class PreviewForm : public QWidget, public IKeyPreviewForm {
 public:
  bool preview = true;
  int consumeAt = -1;
  std::vector<unsigned char> bytes;
  bool KeyPreview() const override { return preview; }
  void PreviewKeyPress(char& key) override {
    bytes.push_back(static_cast<unsigned char>(key));
    if (static_cast<int>(bytes.size()) - 1 == consumeAt) key = 0;
  }
};

void Type(QWidget* w, const QString& text, int key = 0) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

TEST(DoWideKeyPress, PreviewingFormGetsUtf8Bytes) {
  PreviewForm form;
  auto* edit = new TTessamEditW(&form);
  std::vector<char32_t> handled;
  edit->OnKeyPress = [&](corvell::TObject*, char32_t& key) { handled.push_back(key); };

  Type(edit, QStringLiteral("张"));
  EXPECT_EQ(form.bytes, (std::vector<unsigned char>{0xE5, 0xBC, 0xA0}));
  EXPECT_EQ(handled, std::vector<char32_t>{U'张'});
  EXPECT_EQ(edit->Text(), u"张");

  // Consuming the first byte: no other byte is offered, the character is handled.
  form.bytes.clear();
  handled.clear();
  form.consumeAt = 0;
  Type(edit, QStringLiteral("三"));
  EXPECT_EQ(form.bytes, std::vector<unsigned char>{0xE4});
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(edit->Text(), u"张");

  // Without preview the bytes are not offered.
  form.bytes.clear();
  form.preview = false;
  char32_t key = U'a';
  EXPECT_FALSE(DoWideKeyPress(edit, key, {}));
  EXPECT_TRUE(form.bytes.empty());
  key = U'a';
  EXPECT_TRUE(DoWideKeyPress(edit, key, [](char32_t& k) { k = 0; }));
}

TEST(TessamEditW, TextSelectionHandlerAndInputMethod) {
  TTessamEditW edit;
  int changes = 0;
  edit.OnChange = [&](corvell::TObject*) { ++changes; };
  edit.SetText(u"张三李四");
  EXPECT_EQ(changes, 1);
  edit.SetText(u"张三李四");  // the same text: nothing
  EXPECT_EQ(changes, 1);
  edit.SetSelStart(1);
  edit.SetSelLength(2);
  EXPECT_EQ(edit.SelStart(), 1);
  EXPECT_EQ(edit.SelLength(), 2);
  EXPECT_EQ(edit.SelText(), u"三李");

  // The handler may replace a character or consume it; input-method commits go through it.
  edit.SetText(u"");
  edit.OnKeyPress = [](corvell::TObject*, char32_t& key) {
    if (key == U'x') key = 0;
    if (key == U'a') key = U'b';
  };
  Type(&edit, QStringLiteral("a"));
  Type(&edit, QStringLiteral("x"));
  EXPECT_EQ(edit.Text(), u"b");
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("王x五"));
  QApplication::sendEvent(&edit, &ime);
  EXPECT_EQ(edit.Text(), u"b王五");

  // Key-down sees the key first and can swallow it.
  edit.OnKeyDown = [](corvell::TObject*, int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Z) key = 0;
  };
  Type(&edit, QStringLiteral("z"), Qt::Key_Z);
  EXPECT_EQ(edit.Text(), u"b王五");
}

TEST(WideText, GetAndSetOnTextWidgets) {
  QLineEdit line;
  int notified = 0;
  struct Filter : QObject {
    int* n;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == WideTextChangedEvent()) ++*n;
      return false;
    }
  } filter;
  filter.n = &notified;
  line.installEventFilter(&filter);
  SetWideText(&line, u"李四");
  EXPECT_EQ(line.text(), QStringLiteral("李四"));
  EXPECT_EQ(GetWideText(&line), u"李四");
  EXPECT_EQ(notified, 1);
  SetWideText(&line, u"李四");
  EXPECT_EQ(notified, 1);
  QLabel label;
  SetWideText(&label, u"标签");
  EXPECT_EQ(label.text(), QStringLiteral("标签"));
  QWidget plain;
  SetWideText(&plain, u"窗口");
  EXPECT_EQ(plain.windowTitle(), QStringLiteral("窗口"));
  EXPECT_EQ(GetWideText(nullptr), u"");
}

TEST(LabelW, CaptionMeasureAndDisabledText) {
  TLabelW label;
  EXPECT_EQ(label.DrawnText(true), QStringLiteral(" "));  // empty caption measures as " "
  label.SetCaption(u"&");
  EXPECT_EQ(label.DrawnText(true), QStringLiteral(" "));
  EXPECT_EQ(label.DrawnText(false), QStringLiteral("&"));
  label.SetShowAccelChar(false);
  EXPECT_EQ(label.DrawnText(true), QStringLiteral("&"));
  EXPECT_FALSE(label.DrawFlags() & Qt::TextShowMnemonic);
  label.SetShowAccelChar(true);
  EXPECT_TRUE(label.DrawFlags() & Qt::TextShowMnemonic);

  label.SetCaption(u"姓名");
  EXPECT_EQ(GetWideText(&label), u"姓名");
  EXPECT_GT(label.width(), 10);  // auto-sized to the caption
  // SetWideText reaches the caption too.
  SetWideText(&label, u"名称很长的标签");
  EXPECT_EQ(label.Caption(), u"名称很长的标签");

  // Disabled: the text in clBtnHighlight one pixel down-right, then in clBtnShadow in place.
  label.Font().SetHeight(-16);
  label.SetCaption(u"■");
  label.SetAutoSize(false);
  label.resize(30, 24);
  label.SetColor(0x00FF00);
  label.setEnabled(false);
  const QImage img = label.grab().toImage();
  bool shadow = false, highlight = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (At(img, x, y) == Rgb(corvell::clBtnShadow)) shadow = true;
      if (qRed(img.pixel(x, y)) > 200) highlight = true;  // white over the green, at the edges
    }
  EXPECT_TRUE(shadow);
  EXPECT_TRUE(highlight);
}

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setColumnCount(3);
    model.setHorizontalHeaderLabels({QStringLiteral("姓名"), QStringLiteral("证件号码很长很长的标题"), QStringLiteral("号")});
    tree.setModel(&model);
    tree.header()->setMinimumSectionSize(4);
    tree.header()->resizeSection(0, 100);
    tree.header()->resizeSection(1, 60);
    tree.header()->resizeSection(2, 16);
    tree.resize(300, 200);
  }
  // Paints a section into an image as wide as the header.
  QImage Paint(int column) {
    QHeaderView* h = tree.header();
    QImage img(300, 30, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    const QRect r(h->sectionPosition(column), 0, h->sectionSize(column), 30);
    DrawTreeHeader(h, &p, column, r);
    return img;
  }
  // The columns of the section where something other than the fill is drawn inside.
  static std::pair<int, int> Ink(const QImage& img, int left, int width) {
    int first = -1, last = -1;
    for (int x = left; x < left + width - 1; ++x)
      for (int y = 0; y < img.height() - 1; ++y)
        if (At(img, x, y) != Rgb(0xF0EBE9)) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }
  QStandardItemModel model;
  QTreeView tree;
};

TEST_F(HeaderTest, LinesFillAndCentredCaption) {
  const QImage img = Paint(0);
  EXPECT_EQ(At(img, 99, 5), Rgb(0xD3DED8));
  EXPECT_EQ(At(img, 50, 29), Rgb(0xD3DED8));
  EXPECT_EQ(At(img, 1, 1), Rgb(0xF0EBE9));
  EXPECT_EQ(At(img, 100, 5), qRgb(255, 0, 255));  // nothing outside R
  const auto [first, last] = Ink(img, 0, 100);
  ASSERT_GE(first, 0);
  // Centred: the margins on both sides differ by a few pixels at most.
  EXPECT_LE(std::abs(first - (99 - last)), 4) << first << " " << last;
}

TEST_F(HeaderTest, LongCaptionIsShortenedAndNarrowColumnShowsNone) {
  const QImage img = Paint(1);
  const auto [first, last] = Ink(img, 100, 60);
  ASSERT_GE(first, 0);
  EXPECT_LE(last - first + 1, 60 - 12);
  // The caption drawn is the fitted one: whole characters and "...", centred in R.
  const QFontMetrics fm(tree.header()->font());
  const auto fitted = FitHeaderCaption("证件号码很长很长的标题", 60 - 12, [&fm](std::string_view s) {
    return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
  });
  ASSERT_TRUE(fitted.has_value());
  EXPECT_EQ(fitted->substr(fitted->size() - 3), "...");
  EXPECT_EQ(std::string("证件号码很长很长的标题").rfind(fitted->substr(0, fitted->size() - 3), 0), 0u);
  QImage expected(300, 30, QImage::Format_ARGB32);
  expected.fill(Qt::magenta);
  {
    QPainter p(&expected);
    p.fillRect(QRect(100, 29, 60, 1), corvell::ColorToQColor(0xD3DED8));
    p.fillRect(QRect(159, 0, 1, 30), corvell::ColorToQColor(0xD3DED8));
    p.fillRect(QRect(100, 0, 59, 29), corvell::ColorToQColor(0xF0EBE9));
    const QString text = QString::fromStdString(*fitted);
    p.setFont(tree.header()->font());
    p.setPen(tree.header()->palette().color(QPalette::ButtonText));
    p.drawText(QRect(100 + (60 - fm.horizontalAdvance(text)) / 2, (30 - fm.height()) / 2,
                     fm.horizontalAdvance(text) + 1, fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  }
  EXPECT_EQ(img, expected);
  const QImage narrow = Paint(2);
  EXPECT_EQ(Ink(narrow, 160, 16).first, -1);
  EXPECT_EQ(At(narrow, 175, 3), Rgb(0xD3DED8));
}

}  // namespace
}  // namespace dunmere
