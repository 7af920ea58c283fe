#pragma once
// TFrmHdsbMx, "申报明细": the assessed declaration form embedded to show the items of one
// declaration already made (printed or saved as PDF where the record allows). GUI thread.
#include <string>

#include "forms/CustomedDlg.h"

class TfrmHdsbbbtx;

namespace dunmere::hdsb {

class TFrmHdsbMx : public Tfrm_CustomedDlg {
 public:
  explicit TFrmHdsbMx(QWidget* owner = nullptr);
  ~TFrmHdsbMx() override;

  QWidget* pnlForm = nullptr;
  TfrmHdsbbbtx* Form = nullptr;  // freed with the dialog
};

// Shows the items of the declaration record modally.
void ShowDeclaredDetail(int recordId, int sbms, int sbzt, const std::string& yzpzxh);

// Called with each dialog right after its embedded form was shown, before the modal loop
// (tests act on it; they end it with done). Null: none.
void SetDeclaredDetailHook(void (*hook)(TFrmHdsbMx& dialog));

}  // namespace dunmere::hdsb
