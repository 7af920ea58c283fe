#pragma once
// The drop shadow of a frameless form: a click-through, translucent tool window that never
// takes focus, sits below its form and shows a blurred ring 16 pixels wide around it (and,
// under the form, the form's own picture). It follows the form's place, size, state and
// visibility through an event filter on the form. One class for the whole process: the
// portal's dialogs and the view modules' dialogs share it. GUI thread only.
#include <cstdint>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvell {

class TFormShadow : public QWidget {
 public:
  static constexpr int kWidth = 16;
  // Placement flags kept for the next placement (the platform's show and hide flags).
  static constexpr int kPosShow = 0x40;
  static constexpr int kPosHide = 0x80;

  // Created inactive and hidden, attached to the form (may be null).
  explicit TFormShadow(QWidget* form);
  ~TFormShadow() override;

  // Follows the form (null: detaches and hides).
  void SetForm(QWidget* form);
  QWidget* Form() const { return form_; }
  // true: becomes active 20 ms later (then places and shows itself with a visible form);
  // false: at once inactive and hidden.
  void SetActive(bool on);
  bool Active() const { return active_; }
  bool WantActive() const { return wantActive_; }
  // Extra displacement right and down; the shadow is placed anew.
  void SetOffset(int offset);
  int Offset() const { return offset_; }
  // $00BBGGRR. Images built later take it; the template keeps its first colour.
  void SetShadowColor(std::uint32_t colour);
  std::uint32_t ShadowColor() const { return shadowColor_; }
  // Takes effect at the next build of the template.
  void SetBlurPasses(int passes);
  int BlurPasses() const { return blurPasses_; }

  const QImage& Template() const { return template_; }
  const QImage& ShadowImage() const { return shadowImage_; }
  const QImage& FormImage() const { return formImage_; }
  int LastWidth() const { return lastWidth_; }
  int LastHeight() const { return lastHeight_; }
  int PosFlags() const { return posFlags_; }
  bool Dirty() const { return dirty_; }
  // How many times the shadow image was built (tests).
  int BuildCount() const { return buildCount_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

  // Builds the shadow image for a form of that size (only while active, for a top-level
  // form); nothing when the image has that size already and nothing marked it dirty.
  virtual void BuildRectShadow(int width, int height);
  // Places the shadow at the form's corner and shows or hides it with the form.
  virtual void RefreshFormFrame();
  virtual void ComposeFormImage();
  virtual void StartRepaint();

 private:
  enum class Job { None, Activate, Repaint, Watchdog };
  void FormEvent(QEvent* e);
  void Placement();
  void ShowShadow();
  void HideShadow();
  void PlaceAt(const QRect& form);
  bool FormShowing() const;
  bool FormNormal() const;
  void OnTimer();
  void ActivateTimer();
  void RepaintTimer();
  void Watchdog();
  void ApplyConstantAlpha();

  QPointer<QWidget> form_;
  bool active_ = false;
  bool wantActive_ = false;
  int offset_ = 0;
  std::uint32_t shadowColor_ = 0;
  int blurPasses_ = 2;
  QImage template_;
  QImage shadowImage_;
  QImage formImage_;
  QTimer timer_;
  Job job_ = Job::None;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  int posFlags_ = kPosShow;
  bool dirty_ = true;
  int buildCount_ = 0;
};

}  // namespace corvell
