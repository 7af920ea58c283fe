// The skinned base form offscreen: the skin file's reading, the restyling of the form and
// of the skinned controls it holds, the count-down tick and the count-down prompt shown
// modally.
#include "win/qtestenvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "baseservice/commonutils.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "fake_host.h"
#include "forms/BaseForm.h"
#include "forms/CountDownForm.h"
#include "forms/SysSkin.h"
#include "tessel/skinnedcontrols.h"

namespace dunmere {
namespace {

// Tests the skinned base form, its skin reader and the count-down prompt built on it. The skin
// tests put a replacement source between the code under test and the skin file: a test writes an
// ini fixture, names an environment, shows a form and reads the styling back from the form and its
// controls. The count-down tests work through a creation hook, which sets the timer's interval,
// records the displayed texts and queues an action that runs inside the modal loop. Both the
// source and the hook are global state holding pointers into the test object, so each fixture
// clears them in TearDown.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("declview_baseform_tests");

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A skin source over a file of the test's folder in place of the module's "SysSkin.ini",
// counting the opens of the skin file.
class TTestSkinSource : public TSkinSource {
 public:
  std::string runEnv;
  std::string fixture;  // empty: no skin file
  // Counts existence checks as well as reads, so a value of 0 proves that the skin path was not
  // touched at all.
  int skinOpens = 0;

  std::string RunEnvCode() override { return runEnv; }
  bool FileExists(const std::string& path) override {
    // Only the module's skin path is redirected to the fixture. Picture paths go on to the base
    // class, so pictures in the test's folder are looked up on the real disk.
    if (path == SysSkinFileName()) {
      ++skinOpens;
      return !fixture.empty() && TSkinSource::FileExists(fixture);
    }
    return TSkinSource::FileExists(path);
  }
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                         const std::string& file) override {
    if (file != SysSkinFileName()) return TSkinSource::ReadString(section, key, def, file);
    ++skinOpens;
    // Without a fixture each read gives the caller's default, in agreement with FileExists, which
    // reports the file as absent.
    if (fixture.empty()) return std::string(def);
    return TSkinSource::ReadString(section, key, def, fixture);
  }
};

// Owns the replacement source and a temporary folder that disappears with the test. SetSkinSource
// receives a plain pointer to the member, so the member has to outlive its registration.
class SkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SetSkinSource(&source);
  }
  // TearDown runs before the fixture's members are destroyed, so the global pointer is cleared
  // while the source still exists.
  void TearDown() override { SetSkinSource(nullptr); }

  std::string Path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)).toStdString(); }
  // Writes the skin fixture with the given keys under "SysSkin".
  void WriteSkin(const std::map<std::string, std::string>& keys) {
    // Setting the path is what makes the skin file exist for the code under test; until a test
    // calls this, the file counts as missing.
    source.fixture = Path("SysSkin.ini");
    // The stream is a local, so its destructor flushes and closes the file before the caller can
    // read it.
    std::ofstream out(source.fixture);
    out << "[SysSkin]\n";
    for (const auto& [k, v] : keys) out << k << "=" << v << "\n";
  }
  std::string WritePicture(const char* name, const char* format, QColor colour) {
    // One flat colour lets a single pixel identify the picture, and the unusual width of 6 shows
    // that its size was really loaded.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = Path(name);
    // The format is passed explicitly, so the file's content does not depend on the extension in
    // its name.
    EXPECT_TRUE(image.save(QString::fromStdString(path), format));
    return path;
  }

  TTestSkinSource source;
  QTemporaryDir dir_;
};

// ---------------------------------------------------------------- skin file

TEST_F(SkinTest, FileBesideTheModuleAndColoursAsTheyAreWritten) {
  const std::string module = baseservice::GetModuleFileNameText();
  // Keeps everything up to and including the last slash: a module at "/a/b.so" expects
  // "/a/SysSkin.ini".
  EXPECT_EQ(SysSkinFileName(), module.substr(0, module.find_last_of('/') + 1) + "SysSkin.ini");
  WriteSkin({{"white", "16777215"}, {"blue", "$00FF0000"}, {"word", "abc"}, {"empty", ""}, {"gclFormTitleBarBackImg", "a.png"}});
  const struct {
    const char* key;
    int32_t colour;
  } rows[] = {{"white", 0xFFFFFF}, {"blue", 0xFF0000}, {"word", 0}, {"empty", 0}, {"missing", 0}};
  // Decimal text and hexadecimal text after "$" are both numbers: 16777215 is 0xFFFFFF. A word, an
  // empty value and a missing key all read as 0 and not as an error.
  for (const auto& r : rows) EXPECT_EQ(ReadSkinColor(r.key), r.colour) << r.key;
  EXPECT_EQ(ReadSkinFile("gclFormTitleBarBackImg"), "a.png");
  EXPECT_EQ(ReadSkinFile("gclcheckBoxNormalImg"), "");
  // From here the file itself is missing, and the keys that were readable above must fall back to
  // 0 and to empty text.
  source.fixture.clear();  // no file at all
  EXPECT_EQ(ReadSkinColor("white"), 0);
  EXPECT_EQ(ReadSkinFile("gclFormTitleBarBackImg"), "");
}

TEST_F(SkinTest, PicturesByTheirNameAndUnreadableOnesSkipped) {
  corvell::TPicture picture;
  // The upper-case extension shows that the choice of reader ignores case.
  EXPECT_TRUE(LoadSkinPicture(WritePicture("title.PNG", "PNG", Qt::red), picture));
  EXPECT_EQ(picture.Width(), 6);
  EXPECT_EQ(picture.Image().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_TRUE(LoadSkinPicture(WritePicture("title.bmp", "BMP", Qt::green), picture));
  EXPECT_EQ(picture.Image().pixelColor(0, 0), QColor(Qt::green));
  // A BMP named ".png" is read as PNG only: it fails and the picture stays.
  const std::string wrong = Path("wrong.png");
  QFile::copy(QString::fromStdString(Path("title.bmp")), QString::fromStdString(wrong));
  // The same picture object is used throughout and still holds the green bitmap, so a failed load
  // that cleared or half replaced it would show in the pixel check.
  for (const std::string& bad : {wrong, Path("missing.png"), Path("missing.jpg")}) {
    EXPECT_FALSE(LoadSkinPicture(bad, picture)) << bad;
    EXPECT_EQ(picture.Image().pixelColor(0, 0), QColor(Qt::green)) << bad;
  }
}

// ---------------------------------------------------------------- SetXPControls

// A form that records its system commands and holds one control of each skinned class.
class TTestForm : public TfrmBase {
 public:
  TTestForm() {
    // The controls are children of the body panel, so they are freed with the form and restyling
    // has to find them there.
    check = new tessel::TTesselCheckBox(pnlBody);
    combo = new tessel::TTesselComboBox(pnlBody);
    comboEx = new tessel::TTesselComboBoxEx(pnlBody);
    normal = new tessel::TModalSpeedButton(pnlBody);
    cancel = new tessel::TModalSpeedButton(pnlBody);
    cancel->SetKind(tessel::TModalButtonKind::Cancel);
    other = new tessel::TModalSpeedButton(pnlBody);
    other->SetKind(tessel::TModalButtonKind::Other);
    // Cleared so that the restyling test can tell a button that was left alone from the other two,
    // whose tab stop it expects to be set.
    other->SetTabStop(false);
  }
  std::vector<unsigned> commands;
  tessel::TTesselCheckBox* check;
  tessel::TTesselComboBox* combo;
  tessel::TTesselComboBoxEx* comboEx;
  tessel::TModalSpeedButton* normal;
  tessel::TModalSpeedButton* cancel;
  tessel::TModalSpeedButton* other;

 protected:
  // Records the command without passing it to the base class, so no real window drag starts during
  // a test.
  void SysCommand(unsigned command) override { commands.push_back(command); }
};

// Every key has its own value from 101 to 118, so a colour read from the wrong key shows up as a
// wrong number. Picture keys are left out; a test that needs them adds them to a copy.
const std::map<std::string, std::string> kFullSkin = {
    {"gclSysFontColor", "101"},
    {"gclModuleBackColor", "102"},
    {"gclFormTitleFontColor", "103"},
    {"gclXpCmbDisableColor", "104"},
    {"gclXpCmbSelectBorderColor", "105"},
    {"gclXpCmbUnSelectBorderColor", "106"},
    {"gclXpCmbDisableBackGroundColor", "107"},
    {"gclXpCmbFocusBorderColor", "108"},
    {"gclMButtonColor", "109"},
    {"gclMButtonColorWhenDown", "110"},
    {"gclMButtonHotTrackColor", "111"},
    {"gclMButtonShadowColor", "112"},
    {"gclMbuttonCancelColor", "113"},
    {"gclMButtonCancelColorWhenDown", "114"},
    {"gclMButtonCancelHotTrackColor", "115"},
    {"gclMButtonCancelShadowColor", "116"},
    {"gclMButtonDisableFontColor", "117"},
    {"gclMButtonFontColor", "118"},
};

TEST_F(SkinTest, MissingSkinFileInASkinnedEnvironmentIsLoggedOncePerShowing) {
  runtime_test::FakeHost host;
  // This environment code is one that uses the skin, yet no fixture was written, so the file is
  // missing.
  source.runEnv = "97";
  TTestForm form;
  // Two showings of one form must log two lines, which ties the styling to showing and not to
  // construction.
  for (int showing = 0; showing < 2; ++showing) {
    form.show();
    form.hide();
  }
  const std::string line = "Error:TfrmBase.SetXPControls 控件风格配置文件【" + SysSkinFileName() + "】不存在！";
  EXPECT_THAT(host.Calls(), ElementsAre(line, line));
  // Without the file the form still ends up with usable colours: white ground, black text and a
  // white title.
  EXPECT_EQ(form.Color(), corvell::clWhite);
  EXPECT_EQ(form.FontColor(), corvell::clBlack);
  EXPECT_EQ(form.TitleFontColor(), corvell::clWhite);
}

TEST_F(SkinTest, OtherEnvironmentsNeverOpenTheSkinFile) {
  WriteSkin(kFullSkin);
  // Near misses of the codes "97" and "Qelvar2" used in the other tests: a missing last character,
  // another case, an added digit. The code must match as a whole and in its exact case.
  for (const char* code : {"", "Qelvar", "qelvar2", "970", "M7"}) {
    source.runEnv = code;
    // The source is shared by all rows, so the counter starts again for each code.
    source.skinOpens = 0;
    TTestForm form;
    form.show();
    EXPECT_EQ(source.skinOpens, 0) << code;
    EXPECT_EQ(form.Color(), corvell::clWhite) << code;
    // Comparing with a freshly built combo box checks for the design colour without writing its
    // number here.
    EXPECT_EQ(form.combo->DisabledColor(), tessel::TTesselComboBox().DisabledColor()) << code;
  }
}

TEST_F(SkinTest, SkinnedEnvironmentRestylesTheFormAndItsControls) {
  std::map<std::string, std::string> skin = kFullSkin;
  skin["gclFormTitleBarBackImg"] = WritePicture("bar.PNG", "PNG", Qt::blue);
  skin["gclcheckBoxNormalImg"] = WritePicture("off.bmp", "BMP", Qt::yellow);
  // Names a file that does not exist, to show that one bad picture neither stops the restyling nor
  // empties the control.
  skin["gclcheckBoxCheckImg"] = Path("missing.png");
  WriteSkin(skin);
  source.runEnv = "Qelvar2";
  TTestForm form;
  // An unstyled check box that supplies the design picture for the comparison below.
  const tessel::TTesselCheckBox designCheck;
  form.show();

  EXPECT_EQ(form.Color(), 102);
  EXPECT_EQ(form.FontColor(), 101);
  EXPECT_EQ(form.TitleFontColor(), 103);
  // The palettes are checked besides the getters because they are what Qt paints with; a stored
  // colour alone would change nothing on screen.
  EXPECT_EQ(form.palette().color(QPalette::Window), corvell::ColorToQColor(102));
  EXPECT_EQ(form.lblSysTitle->palette().color(QPalette::WindowText), corvell::ColorToQColor(103));
  ASSERT_FALSE(form.imgSys->Picture().Empty());
  EXPECT_EQ(form.imgSys->Picture().Image().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(form.imgSys->Stretch());

  // Neither this colour nor the disabled colour 11842740 occurs in the fixture, so both are
  // independent of the skin file.
  EXPECT_EQ(form.check->FrameColor(), 6348795);
  EXPECT_EQ(form.check->BoxColor(), corvell::clWhite);
  EXPECT_EQ(form.check->BackColor(), corvell::clWhite);
  EXPECT_EQ(form.check->DisabledColor(), 11842740);
  EXPECT_EQ(form.check->NormalPicture().pixelColor(0, 0), QColor(Qt::yellow));
  EXPECT_EQ(form.check->CheckedPicture(), designCheck.CheckedPicture());  // missing file: kept

  // The extended combo box is viewed through its base class, so both boxes go through the same
  // checks; its two additional colours follow after the loop.
  for (tessel::TTesselComboBox* c : {form.combo, static_cast<tessel::TTesselComboBox*>(form.comboEx)}) {
    EXPECT_EQ(c->Color(), corvell::clWhite);
    EXPECT_EQ(c->DisabledColor(), 104);
    EXPECT_EQ(c->OuterBackColor(), corvell::clWhite);
    EXPECT_EQ(c->SelectedButtonColor(), corvell::clWhite);
    EXPECT_EQ(c->UnselectedButtonColor(), corvell::clWhite);
    EXPECT_EQ(c->SelectedBorderColor(), 105);
    EXPECT_EQ(c->UnselectedBorderColor(), 106);
  }
  EXPECT_EQ(form.comboEx->DisabledBackColor(), 107);
  EXPECT_EQ(form.comboEx->FocusBorderColor(), 108);

  struct Expected {
    tessel::TModalSpeedButton* button;
    int color, down, hot, shadow;
  };
  // The cancel button differs from the normal one in its face (113 for 109) and its shadow (116
  // for 112), while the pressed and hot colours are 110 and 111 for both. The fixture's distinct
  // numbers make any other mapping visible.
  for (const Expected& e : {Expected{form.normal, 109, 110, 111, 112}, Expected{form.cancel, 113, 110, 111, 116}}) {
    EXPECT_EQ(e.button->Color(), e.color);
    EXPECT_EQ(e.button->ColorWhenDown(), e.down);  // the normal kind's pressed colour for both
    EXPECT_EQ(e.button->HotTrackColor(), e.hot);
    EXPECT_EQ(e.button->ShadowColor(), e.shadow);
    EXPECT_EQ(e.button->SecondColor(), 109);
    EXPECT_EQ(e.button->DisableFontColor(), 117);
    EXPECT_EQ(e.button->FontColor(), 118);
    EXPECT_TRUE(e.button->TabStop());
  }
  // Buttons of the third kind must keep their design look, so a new, unstyled button serves as the
  // reference.
  const tessel::TModalSpeedButton design;
  EXPECT_EQ(form.other->Color(), design.Color());
  EXPECT_EQ(form.other->ColorWhenDown(), design.ColorWhenDown());
  EXPECT_EQ(form.other->FontColor(), design.FontColor());
  EXPECT_FALSE(form.other->TabStop());
}

// ---------------------------------------------------------------- TfrmBase

TEST(BaseForm, DesignCloseHoverAndClose) {
  TfrmBase form;
  EXPECT_EQ(form.objectName(), "frmBase");
  EXPECT_EQ(form.size(), QSize(374, 278));
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.pnlTitle->height(), 35);
  EXPECT_EQ(form.lblSysTitle->text(), QString::fromUtf8("标题"));
  // Uses isHidden because the form is not shown yet; isVisible would be false for every child at
  // this point.
  EXPECT_TRUE(form.pnlOper->isHidden());
  ASSERT_NE(form.Shadow, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.imgSysClose->size(), QSize(26, 26));
  // QRect::right() is left + width - 1, so an image flush with the panel's right edge ends at
  // width - 1: in a panel 374 wide, at 373.
  EXPECT_EQ(form.imgSysClose->geometry().right(), form.pnlTitle->width() - 1);
  EXPECT_TRUE(form.imgSysClose->Picture().Transparent());
  // The handlers are called directly, so the result does not depend on a real pointer. Hovering
  // the close image turns its transparency off, and moving over the title picture turns it on
  // again.
  form.imgSysCloseMouseMove();
  EXPECT_FALSE(form.imgSysClose->Picture().Transparent());
  form.imgSysMouseMove();
  EXPECT_TRUE(form.imgSysClose->Picture().Transparent());
  QTest::mouseClick(form.imgSysClose, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(form.isVisible());
  // The same answer as the count-down's cancel button gives.
  EXPECT_EQ(form.result(), 2);
}

TEST(BaseForm, DragOnlyInTheNormalState) {
  TTestForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The press alone must ask for the drag; the release that follows may not add a second command.
  QTest::mousePress(form.imgSys, Qt::LeftButton, {}, QPoint(40, 10));
  QTest::mouseRelease(form.imgSys, Qt::LeftButton, {}, QPoint(40, 10));
  EXPECT_THAT(form.commands, ElementsAre(TfrmBase::SC_DRAGMOVE));
  form.setWindowState(Qt::WindowMaximized);
  // Called directly because a minimised window cannot be clicked. The count staying at 1 shows
  // that neither window state started a drag.
  form.imgSysMouseDown();
  form.setWindowState(Qt::WindowMinimized);
  form.imgSysMouseDown();
  EXPECT_EQ(form.commands.size(), 1u);
}

TEST(BaseForm, ForceForegroundRestoresAMinimisedForm) {
  EXPECT_FALSE(ForceForeground(nullptr));
  TfrmBase form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(ForceForeground(&form));
  EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(form.isActiveWindow());
}

// ---------------------------------------------------------------- count-down

TEST(CountDownTick, Table) {
  const std::string f = "还有%d秒";
  const int pos = CountDownNumberPos(f);
  // The position counts characters, not bytes: the two characters before "%d" take six bytes in
  // UTF-8, but the result is 2.
  EXPECT_EQ(pos, 2);
  const struct {
    int remaining;
    const char* text;
    // The selection covers exactly the digits, so its length follows the number: 1 for 3, 2 for
    // 10, 3 for 123.
    int start, length;
  } rows[] = {{3, "还有3秒", 2, 1}, {2, "还有2秒", 2, 1}, {1, "还有1秒", 2, 1}, {10, "还有10秒", 2, 2}, {123, "还有123秒", 2, 3}};
  for (const auto& r : rows) {
    const TCountDownStep s = CountDownTick(r.remaining, f, pos);
    EXPECT_FALSE(s.done);
    EXPECT_EQ(s.text, r.text);
    EXPECT_EQ(s.selStart, r.start);
    EXPECT_EQ(s.selLength, r.length);
  }
  // Zero and anything below it both end the count, so a start value that is already negative
  // cannot run on.
  EXPECT_TRUE(CountDownTick(0, f, pos).done);
  EXPECT_TRUE(CountDownTick(-1, f, pos).done);
  // No "%d": the text as it stands, nothing selected; other conversions are plain text.
  for (const char* plain : {"请稍候", "100%s完成 %x"}) {
    const TCountDownStep s = CountDownTick(5, plain, CountDownNumberPos(plain));
    EXPECT_EQ(CountDownNumberPos(plain), -1);
    EXPECT_EQ(s.text, plain);
    EXPECT_EQ(s.selLength, 0);
  }
  // Only the first "%d" is replaced; the others stay as written.
  EXPECT_EQ(CountDownTick(7, "%s%d%d", CountDownNumberPos("%s%d%d")).text, "%s7%d");
}

// Reaches the prompt through the creation hook, since ShowCountDown builds the form itself and
// returns only after it has closed. A test sets interval and action before the call; the hook
// reads them when the form is created.
class CountDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TUIServiceEx::SetCreatedHook([this](TFrmCountDown& form) {
      form.tmrCountDown->setInterval(interval);
      QObject::connect(form.mmoText, &QTextEdit::textChanged, &form, [this, &form] {
        const std::string t = form.mmoText->toPlainText().toStdString();
        // QTextEdit also signals a change when only the formatting changes, as when the number is
        // coloured, so consecutive equal texts are recorded once.
        if (shown.empty() || shown.back() != t) shown.push_back(t);
      });
      title = form.lblSysTitle->text().toStdString();
      created = &form;
      // A zero timer fires once the modal loop handles events, which is when the form is up. With
      // the form as its context it is dropped if the form is destroyed first.
      if (action) QTimer::singleShot(0, &form, [this, &form] { action(form); });
    });
  }
  void TearDown() override { TUIServiceEx::SetCreatedHook(nullptr); }

  int interval = 30;
  std::vector<std::string> shown;
  std::string title;
  TFrmCountDown* created = nullptr;
  std::function<void(TFrmCountDown&)> action;
};

TEST_F(CountDownTest, CountsDownAndAnswersOkByItself) {
  bool sawVisible = false;
  action = [&](TFrmCountDown& f) { sawVisible = f.isVisible(); };
  // Nobody answers here: the texts for 3, 2 and 1 appear, and the next tick finds nothing left and
  // closes with 1. The empty title is replaced by the default checked below.
  EXPECT_EQ(TUIServiceEx::ShowCountDown("还有%d秒", 3, ""), 1);
  EXPECT_TRUE(sawVisible);
  EXPECT_THAT(shown, ElementsAre("还有3秒", "还有2秒", "还有1秒"));
  EXPECT_EQ(title, "反馈提示");
}

TEST_F(CountDownTest, DesignAndTheFirstTickBeforeShowing) {
  interval = 60000;  // no tick of the timer during the test
  action = [&](TFrmCountDown& f) {
    EXPECT_EQ(f.size(), QSize(469, 222));
    EXPECT_EQ(f.pnlTitle->height(), 37);
    EXPECT_FALSE(f.imgSys->isVisible());
    EXPECT_EQ(f.imgSysClose->geometry(), QRect(430, 8, 20, 20));
    EXPECT_EQ(f.pnlOper->height(), 52);
    EXPECT_TRUE(f.pnlOper->isVisible());
    EXPECT_EQ(f.btnCancel->Caption(), "取消");
    EXPECT_EQ(f.btnOk->Caption(), "立即获取");
    EXPECT_TRUE(f.mmoText->isReadOnly());
    EXPECT_EQ(f.mmoText->toPlainText(), QString::fromUtf8("还有10秒"));
    // The text shows 10 while 9 remain, because the first tick has already run before the form is
    // displayed.
    EXPECT_EQ(f.Remaining, 9);
    // The caret is back at the start, so the selection that coloured the number does not stay on
    // screen.
    EXPECT_EQ(f.mmoText->textCursor().position(), 0);
    QTextCursor c(f.mmoText->document());
    // QTextCursor::charFormat describes the character before the position. The number fills
    // characters 2 and 3, so position 3 reads the "1", and position 1 below reads the first
    // character of the text.
    c.setPosition(3);  // inside the number
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
    c.setPosition(1);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(Qt::red));
    // Ends the modal loop; without it ShowCountDown would wait for the timer.
    f.btnOk->Click();
  };
  EXPECT_EQ(TUIServiceEx::ShowCountDown("还有%d秒", 10, "提示"), 1);
  EXPECT_EQ(title, "提示");
}

TEST_F(CountDownTest, ButtonsAndCloseImageAnswer) {
  // With a minute between ticks the answer can only come from the row's action, and only the first
  // text is ever displayed.
  interval = 60000;
  const struct {
    const char* name;
    std::function<void(TFrmCountDown&)> act;
    int result;
  } rows[] = {
      {"cancel", [](TFrmCountDown& f) { f.btnCancel->Click(); }, 2},
      {"ok", [](TFrmCountDown& f) { f.btnOk->Click(); }, 1},
      {"close image", [](TFrmCountDown& f) { QTest::mouseClick(f.imgSysClose, Qt::LeftButton, {}, QPoint(5, 5)); }, 2},
      {"escape ignored, then ok",
       [](TFrmCountDown& f) {
         // Escape would normally close a Qt dialog; here the form must stay open until a button
         // answers.
         QTest::keyClick(&f, Qt::Key_Escape);
         EXPECT_TRUE(f.isVisible());
         f.btnOk->Click();
       },
       1},
  };
  for (const auto& r : rows) {
    shown.clear();
    action = r.act;
    EXPECT_EQ(TUIServiceEx::ShowCountDown("还有%d秒", 5, ""), r.result) << r.name;
    EXPECT_THAT(shown, ElementsAre("还有5秒")) << r.name;
  }
}

TEST_F(CountDownTest, NothingLeftAnswersOkWithoutShowing) {
  bool acted = false;
  action = [&](TFrmCountDown&) { acted = true; };
  // The very first tick finds nothing left, so the call answers 1 with no text set and no modal
  // loop run.
  for (int seconds : {0, -4}) {
    EXPECT_EQ(TUIServiceEx::ShowCountDown("还有%d秒", seconds, ""), 1);
    EXPECT_TRUE(shown.empty());
  }
  // Gives the queued action a chance to run: had the form survived the call, its zero timer would
  // fire here.
  QCoreApplication::processEvents();
  EXPECT_FALSE(acted);  // the form was gone before any event could reach it
}

}  // namespace
}  // namespace dunmere
