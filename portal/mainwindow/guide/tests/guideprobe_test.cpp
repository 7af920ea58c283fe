// The probe window of debug mode: the guide's log, the probe of the control under the
// cursor, the hot keys and the four buttons (offscreen).
#include "guide/guideprobe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>

#include <memory>

#include "guidetargetform.h"

namespace corvell {
namespace {

using namespace guidetest;

QStringList MemoLines() {
  TGuideProbeWindow* w = TFunNavigation::ProbeWindow();
  return w ? w->LogMemo()->toPlainText().split('\n') : QStringList();
}

bool MemoHas(const std::string& line) { return MemoLines().contains(QString::fromStdString(line)); }

QString EditText(const char* hint) {
  TGuideProbeWindow* w = TFunNavigation::ProbeWindow();
  QLineEdit* e = w ? w->Edit(QString::fromUtf8(hint)) : nullptr;
  return e ? e->text() : QString();
}

// Probes at a screen point with the probe window out of the way.
void ProbeAt(TFunNavigation& guide, const QPoint& global) {
  if (TGuideProbeWindow* w = TFunNavigation::ProbeWindow()) w->hide();
  guide.SetCursorSource([global] { return global; });
  guide.ShowProbeResult();
}

QPoint CentreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

using GuideProbeTest = GuideTargetTest;

TEST_F(GuideProbeTest, OutsideDebugModeThereIsNoWindowAndNoHotKey) {
  TFunNavigation guide;
  EXPECT_FALSE(guide.LoadGuide(program / "Guide", "missing.xml"));
  EXPECT_NE(guide.GetLastMsg(), "");
  EXPECT_EQ(TFunNavigation::ProbeWindow(), nullptr);
  EXPECT_EQ(guide.HotKey(), nullptr);
  EXPECT_EQ(guide.HotKeyId(), 0);
  EXPECT_TRUE(guide.findChildren<QShortcut*>().isEmpty());
  // The probe itself answers all the same.
  std::string classPath, findPath, namePath, menuPath;
  guide.SetCursorSource([this] { return CentreOf(button); });
  guide.ProbeControlAtCursor(classPath, findPath, namePath, menuPath);
  EXPECT_EQ(findPath, "frmMain,btnOk");
  EXPECT_EQ(namePath, "frmMain, pnlA, btnOk");
  EXPECT_EQ(classPath, "QWidget, QWidget, QPushButton");
  EXPECT_EQ(menuPath, "");
  // Nowhere near a window of the program: nothing.
  guide.SetCursorSource([] { return QPoint(-5000, -5000); });
  guide.ProbeControlAtCursor(classPath, findPath, namePath, menuPath);
  EXPECT_EQ(findPath + namePath + classPath, "");
}

TEST_F(GuideProbeTest, InDebugModeTheLogMakesTheWindowAndTheHotKeyProbes) {
  brantle::SetDebug(true);
  auto guide = std::make_unique<TFunNavigation>();
  EXPECT_EQ(TFunNavigation::ProbeWindow(), nullptr);
  EXPECT_FALSE(guide->LoadGuide(program / "Guide", "missing.xml"));
  TGuideProbeWindow* w = TFunNavigation::ProbeWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(MemoLines(), (QStringList{"日志信息显示区", "注册热键Shift+Ctrl+F12成功！",
                                      QString::fromStdString(guide->GetLastMsg())}));

  // The window as it is built.
  EXPECT_EQ(w->windowTitle(), "控件名称查找结果");
  EXPECT_EQ(w->size(), QSize(500, 450));
  EXPECT_EQ(w->font().family(), "宋体");
  EXPECT_EQ(w->font().pointSize(), 9);
  for (const char* hint : {"名称层次:", "控件类名:", "FindPath:"}) {
    QLineEdit* e = w->Edit(QString::fromUtf8(hint));
    ASSERT_NE(e, nullptr) << hint;
    EXPECT_EQ(e->height(), 20);
    EXPECT_EQ(e->geometry().right() + 1, w->width() - 25);
  }
  EXPECT_EQ(EditText("名称层次:"), "鼠标定位控件后按Ctrl+Shift+F12 可取控件名称！ ");
  const char* captions[4] = {"重新加载向导", "删除浏览记录", "清空日志", "复制FindPath"};
  for (int command = 1; command <= 4; ++command) {
    ASSERT_NE(w->Button(command), nullptr);
    EXPECT_EQ(w->Button(command)->text(), QString::fromUtf8(captions[command - 1]));
    EXPECT_EQ(w->Button(command)->y(), w->height() - 45);
  }
  EXPECT_EQ(w->Button(1)->x(), 10);
  EXPECT_EQ(w->Button(2)->x(), w->Button(1)->geometry().right() + 1 + 10);

  // The hot key: application-wide, and the probe of the control under the cursor.
  QShortcut* key = guide->HotKey();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->key(), QKeySequence("Shift+Ctrl+F12"));
  EXPECT_EQ(key->context(), Qt::ApplicationShortcut);
  EXPECT_EQ(guide->HotKeyText(), "Shift+Ctrl+F12");
  EXPECT_EQ(guide->HotKeyId(), 1);
  guide->SetCursorSource([this] { return CentreOf(button); });
  emit key->activated();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain,btnOk\" ");
  EXPECT_EQ(EditText("名称层次:"), "frmMain, pnlA, btnOk");
  EXPECT_EQ(EditText("控件类名:"), "QWidget, QWidget, QPushButton");
  // The edits, the log and the buttons follow the window's size.
  w->resize(600, 500);
  ASSERT_TRUE(WaitFor([&] { return w->Edit("FindPath:")->geometry().right() + 1 == 600 - 25; }));
  EXPECT_EQ(w->LogMemo()->width(), 600 - 45);
  EXPECT_EQ(w->LogMemo()->geometry().bottom() + 1, 500 - 80);
  EXPECT_EQ(w->Button(4)->y(), 500 - 45);
  // Showing again registered the hot key again.
  EXPECT_EQ(MemoLines().count("注册热键Shift+Ctrl+F12成功！"), 2);

  // F5 in the probe window probes too.
  w->hide();
  guide->SetCursorSource([this] { return CentreOf(edit); });
  const QList<QShortcut*> f5 = w->findChildren<QShortcut*>();
  ASSERT_EQ(f5.size(), 1);
  EXPECT_EQ(f5[0]->key(), QKeySequence(Qt::Key_F5));
  emit f5[0]->activated();
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain,edtX\" ");
  EXPECT_EQ(EditText("名称层次:"), "frmMain, edtX");

  // The form itself.
  ProbeAt(*guide, form->mapToGlobal(QPoint(300, 250)));
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain\" ");
  EXPECT_EQ(EditText("名称层次:"), "frmMain");

  // The window and the hot key end with the guide that made them.
  guide.reset();
  EXPECT_EQ(TFunNavigation::ProbeWindow(), nullptr);
  EXPECT_EQ(ProbeHotKeyHolder(0), nullptr);
}

TEST_F(GuideProbeTest, EachGuideTakesTheFirstFreeHotKey) {
  brantle::SetDebug(true);
  TFunNavigation first;
  first.ShowProbeResult();
  EXPECT_EQ(first.HotKeyText(), "Shift+Ctrl+F12");
  {
    TFunNavigation second;
    EXPECT_EQ(second.HotKey(), nullptr) << "the window was made by the first";
    ProbeAt(second, CentreOf(button));
    EXPECT_EQ(second.HotKeyText(), "Shift+Ctrl+F11");
    EXPECT_TRUE(MemoHas("注册热键Shift+Ctrl+F11成功！"));
    EXPECT_EQ(ProbeHotKeyHolder(1), static_cast<const void*>(&second));
    // Registering again releases and takes the first free text, its own.
    second.ShowProbeResult();
    EXPECT_EQ(second.HotKeyText(), "Shift+Ctrl+F11");
    EXPECT_EQ(first.HotKeyText(), "Shift+Ctrl+F12");
    // A guide that loads in debug mode takes one as well, once.
    TFunNavigation third;
    third.LoadGuide(program / "Guide", "missing.xml");
    EXPECT_EQ(third.HotKeyText(), "Shift+Ctrl+F10");
    third.LoadGuide(program / "Guide", "missing.xml");
    EXPECT_EQ(MemoLines().count("注册热键Shift+Ctrl+F10成功！"), 1);
  }
  EXPECT_EQ(ProbeHotKeyHolder(1), nullptr);
  EXPECT_EQ(ProbeHotKeyHolder(2), nullptr);
  ASSERT_NE(TFunNavigation::ProbeWindow(), nullptr) << "owned by the first";

  // The table itself.
  int a = 0, b = 0;
  EXPECT_TRUE(TakeProbeHotKey(4, &a));
  EXPECT_TRUE(TakeProbeHotKey(4, &a));
  EXPECT_FALSE(TakeProbeHotKey(4, &b));
  EXPECT_FALSE(TakeProbeHotKey(5, &b));
  ReleaseProbeHotKeys(&a);
  EXPECT_TRUE(TakeProbeHotKey(4, &b));
  ReleaseProbeHotKeys(&b);
}

TEST_F(GuideMenuTest, TheProbeNamesTheBarAndTheMenuItemUnderTheCursor) {
  brantle::SetDebug(true);
  TFunNavigation guide;
  guide.ShowProbeResult();  // makes the window
  ASSERT_TRUE(file->Popup(true));
  ASSERT_TRUE(PopupOpen(file));
  const TRect row = open->BodyRect();
  ProbeAt(guide, Panel(file)->mapToGlobal(QPoint((row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2)));
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain,mnbrMain\" MenuPath=\"文件,打开\" ");
  EXPECT_EQ(EditText("名称层次:"), "frmMain, mnbrMain");
  EXPECT_EQ(EditText("控件类名:"), "QWidget, corvell::TMenuBar");
  file->ClosePopupPanel();

  // An item on the bar itself.
  const TRect h = help->BodyRect();
  ProbeAt(guide, bar->mapToGlobal(QPoint((h.Left + h.Right) / 2, (h.Top + h.Bottom) / 2)));
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain,mnbrMain\" MenuPath=\"帮助\" ");

  // A control holding a bar: the bar is named in brackets and becomes the FindPath.
  auto* holder = new QWidget(form);
  holder->setObjectName("pnlBar");
  holder->setGeometry(20, 200, 360, 90);
  auto* inner = new TMenuBar(holder);
  inner->setObjectName("mnbrSub");
  inner->SetAlign(alNone);
  inner->move(200, 0);
  inner->Menus().Add()->SetTitle("工具");
  holder->show();
  ProbeAt(guide, holder->mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(EditText("FindPath:"), "FindPath=\"frmMain,mnbrSub\" ");
  EXPECT_EQ(EditText("名称层次:"), "frmMain, pnlBar[mnbrSub]");
  EXPECT_EQ(EditText("控件类名:"), "QWidget, QWidget[corvell::TMenuBar]");
}

TEST_F(GuideProbeTest, TheButtonsReloadDeleteTheHistoryClearAndCopy) {
  brantle::SetDebug(true);
  TFunNavigation guide;
  guide.ShowProbeResult();
  TGuideProbeWindow* w = TFunNavigation::ProbeWindow();
  ASSERT_NE(w, nullptr);

  // Reload: nothing loaded yet, then the last file again, and the guide starts.
  w->Button(TGuideProbeWindow::kReload)->click();
  EXPECT_TRUE(MemoHas("当前没有可加载的向导文件"));
  WriteText(program / "Guide/g.xml", R"(<Guide ID="G1"><Forms><Form ID="f1"/></Forms><GuideSteps>
    <Step ID="s1" FormID="f1" FindPath="frmMain,btnOk"/><Step ID="s2" FormID="f1"/></GuideSteps></Guide>)");
  ASSERT_TRUE(guide.LoadGuide(program / "Guide", "g.xml"));
  guide.SetTarget(form);
  guide.Stop();
  w->Button(TGuideProbeWindow::kReload)->click();
  const std::string file = guide.GuideFile().FilePath();
  EXPECT_TRUE(MemoHas("引导配置文件：" + file + "已重新加载"));
  EXPECT_TRUE(guide.IsActive());
  EXPECT_EQ(guide.FoundControl(), button);

  // Delete the history: there, then gone.
  guide.NextStep();  // writes s1
  const std::string history = guide.GuideFile().HistoryPath();
  ASSERT_TRUE(std::filesystem::exists(history));
  w->Button(TGuideProbeWindow::kDeleteHistory)->click();
  EXPECT_FALSE(std::filesystem::exists(history));
  EXPECT_TRUE(MemoHas("已清除历史文件:" + history));
  w->Button(TGuideProbeWindow::kDeleteHistory)->click();
  EXPECT_TRUE(MemoHas("当前历史文件为:[" + history + "] 清除失败！"));

  // Clear the log.
  w->Button(TGuideProbeWindow::kClearLog)->click();
  EXPECT_EQ(w->LogMemo()->toPlainText(), "");

  // Copy the FindPath text.
  ProbeAt(guide, CentreOf(button));
  QGuiApplication::clipboard()->setText("before");
  w->Button(TGuideProbeWindow::kCopyFindPath)->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "FindPath=\"frmMain,btnOk\" ");
  EXPECT_EQ(w->Edit("FindPath:")->selectedText(), w->Edit("FindPath:")->text());
}

}  // namespace
}  // namespace corvell
