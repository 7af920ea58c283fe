#include "startup/bulletinwindow.h"

#include <QPoint>
#include <QWidget>

#include "startup/bulletinform.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// The stand-in bulletin window: an empty, frameless window over the main window that the
// bulletin module receives and the framework shows, until the bulletin view is built.
class TBulletinStandIn final : public QWidget, public IBulletinForm {
 public:
  explicit TBulletinStandIn(QWidget* owner)
      : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName("frm_bulletin");
    resize(672, 436);
    hide();
    SetBulletinForm(this);
  }
  ~TBulletinStandIn() override {
    if (GetBulletinForm() == this) SetBulletinForm(nullptr);
  }

  win::HWND Handle() override { return win::HandleOf(this); }
  void SetShowState(int state) override { state_ = state; }
  int ShowState() const override { return state_; }
  void ShowForm() override {
    show();
    raise();
  }
  void AlignToMainFrame() override {
    if (state_ != 3 || !owner_) return;
    QWidget* edge = owner_->findChild<QWidget*>("pnlAppEdge");
    if (!edge) return;
    setGeometry(QRect(edge->mapToGlobal(QPoint(0, 0)), edge->size()));
  }

 private:
  QWidget* owner_;
  int state_ = 0;
};

}  // namespace

void InstallBulletinWindow(QWidget* owner) {
  if (!owner) return;
  new TBulletinStandIn(owner);  // owned by the main window
}

}  // namespace corvell
