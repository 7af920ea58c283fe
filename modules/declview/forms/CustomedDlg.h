#pragma once
// The base of every confirmation, detail and choice dialog of the declaration views:
// Tfrm_DlgBase in white with a line under the title, centred on the portal's main window
// at its first showing, with a drop shadow that it activates when shown.
#include "baseforms/formshadow.h"
#include "forms/DlgBase.h"

class QFrame;

namespace dunmere {

class Tfrm_CustomedDlg : public Tfrm_DlgBase {
 public:
  explicit Tfrm_CustomedDlg(QWidget* owner = nullptr);
  ~Tfrm_CustomedDlg() override;

  QFrame* shp1 = nullptr;
  corvell::TFormShadow* Shadow = nullptr;  // owned

 protected:
  // Activates the shadow (derived dialogs call it first).
  void FormShow() override;
  // Frees the shadow (the destructor runs it).
  void FormDestroy();

 private:
  void FormCreate();
  void CentreOnMainForm();
  bool centred_ = false;
};

}  // namespace dunmere
