// One 1920 x 1080 frame of the step guide's overlay with the default look and pictures, a
// highlighted area, a title and a message (the mask with its hole, the box, the pointer, the
// text and the scroll parts), against a raw baseline in the same run: the same four layer
// pictures drawn, scaled, into a QImage of that size with QPainter. Target: at most 4 times
// the baseline. The window mask taken from a frame is measured on its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "guide/funnavigation.h"
#include "guide/guideframe.h"
#include "guide/guidepictures.h"
#include "win/paths.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const QRect kHighlight(700, 400, 160, 40);

struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<corvell::TFunNavigation> guide;
  QImage pictures[4];  // mask, highlight, pointer, message box
  Setup() {
    static int argc = 1;
    static char name[] = "bench_guideframe";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    const QString images = dir.filePath("Guide/Image");
    corvell::WriteDefaultGuidePictures(images);
    win::SetInstallDir(dir.path().toStdString());
    guide = std::make_unique<corvell::TFunNavigation>();
    guide->setGeometry(0, 0, kWidth, kHeight);
    guide->SetGuideArea({0, 0, kWidth, kHeight});
    guide->SetHighlightArea({kHighlight.x(), kHighlight.y(), kHighlight.width(), kHighlight.height()});
    guide->SetTitle("第一步：选择申报月份");
    std::string message;
    for (int i = 0; i < 12; ++i) message += "请在这里选择本次申报的所属期，然后点击下一步继续。";
    guide->SetMessage(message);
    const char* names[4] = {"maskBackground.png", "HighLight.png", "Pointer.png", "MessageBox.png"};
    for (int i = 0; i < 4; ++i) pictures[i] = QImage(QDir(images).filePath(names[i]));
  }
};

Setup& TheSetup() {
  static Setup s;
  return s;
}

void BM_ComposeGuideFrame(benchmark::State& state) {
  Setup& s = TheSetup();
  s.guide->ComposeFrame();  // the layout of the first frame
  for (auto _ : state) {
    s.guide->ComposeFrame();
    benchmark::DoNotOptimize(s.guide->Frame().constBits());
  }
}
BENCHMARK(BM_ComposeGuideFrame)->Unit(benchmark::kMillisecond);

void BM_RawFourPictures(benchmark::State& state) {
  Setup& s = TheSetup();
  const QRect pointer(kHighlight.center().x(), kHighlight.bottom() + 1, s.pictures[2].width(), s.pictures[2].height());
  const QRect box(pointer.right() + 1, pointer.bottom() + 1, s.pictures[3].width(), s.pictures[3].height());
  for (auto _ : state) {
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.drawImage(QRect(0, 0, kWidth, kHeight), s.pictures[0]);
    p.drawImage(kHighlight.adjusted(-3, -3, 3, 3), s.pictures[1]);
    p.drawImage(pointer, s.pictures[2]);
    p.drawImage(box, s.pictures[3]);
    p.end();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_RawFourPictures)->Unit(benchmark::kMillisecond);

void BM_WindowMaskOfAFrame(benchmark::State& state) {
  Setup& s = TheSetup();
  s.guide->ComposeFrame();
  const QImage frame = s.guide->Frame();
  for (auto _ : state) benchmark::DoNotOptimize(corvell::OpaqueRegion(frame).rectCount());
}
BENCHMARK(BM_WindowMaskOfAFrame)->Unit(benchmark::kMillisecond);

}  // namespace
