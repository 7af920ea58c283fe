#pragma once
// The view modules' borderless dialog that follows the portal's skin (the notice dialog
// derives from it). It is the portal's Tfrm_CustomDlgNew (title bar, maximise by button or
// double click, moving by the title bar, drop shadow, creation, modal showing and
// destruction on the GUI thread whatever thread asks: Create<T>, ShowModal, Destroy) with
// this module's design, the module's environment as its fields, the portal's skin through
// the module helper and F1 answered with the portal's help.
//
// InitCreate and DoneDestroy of the original are this class's constructor and destructor:
// Create<T> and Destroy run them on the GUI thread.
#include <string>

#include "baseforms/customdlg.h"

namespace dunmere {

class Tfrm_CustomDlgNew : public corvell::Tfrm_CustomDlgNew {
 public:
  explicit Tfrm_CustomDlgNew(QWidget* owner = nullptr);
  ~Tfrm_CustomDlgNew() override;

  // Hands the form to the module helper's skin (nothing when the portal gives none).
  void ApplySkin() override;

  // Whether the maximise button was visible after creation.
  bool CanMaximize = false;
  // The function code at creation, kept a second time.
  std::string FuncCodeText;

 protected:
  // F1: the portal's help message (1296) to its main window, when there is one.
  void ExecHelp() override;

 private:
  void FormCreate();
  void RecordModuleEnvironment();
};

}  // namespace dunmere
