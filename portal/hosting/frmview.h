#pragma once
// TFrmView: the single host form on which the modules' show exports place their window
// views (fills its parent, no border, white, with a hidden label only).
#include <QWidget>

#include "hosting/mainframeservices.h"

class QLabel;

namespace corvell {

class TFrmView : public QWidget, public IFrmViewHost {
 public:
  explicit TFrmView(QWidget* parent);
  win::HWND Handle() override;
  QWidget* Widget() override { return this; }
  void ShowHost() override;
  void FreeChildForms() override;
  int ControlCount() override;

 private:
  QLabel* label_ = nullptr;
};

// The host form, created on first use (component name "ZevoFrmView") on the main
// window's client panel.
TFrmView* GetFrmView();
// Lets the container reach the host form (GetFrmViewHost).
void InstallFrmView();

}  // namespace corvell
