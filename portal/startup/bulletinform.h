#pragma once
// The bulletin window the bulletin operations drive: the bulletin module fills it
// ("ImportBulletinMeaage", "PopupBulletin" receive its handle) and the framework shows it over
// the main window. The program installs one with the main window (InstallBulletinForm of
// mainwindow/popups/bulletin.h);
// until then, and after it is gone, there is none. Main thread only.
#include "win/window.h"

namespace corvell {

class IBulletinForm {
 public:
  virtual ~IBulletinForm() = default;
  virtual win::HWND Handle() = 0;
  // 0 to 3: 2 floating over the main window, 3 docked onto the main window's edge.
  virtual void SetShowState(int state) = 0;
  virtual int ShowState() const = 0;
  virtual void ShowForm() = 0;
  // In state 3 onto the main window's edge; otherwise nothing.
  virtual void AlignToMainFrame() = 0;
};

// The installed window (not owned), or nullptr.
IBulletinForm* GetBulletinForm();
bool GetBulletinFormExists();
// Installs the window (nullptr when it goes). The component manager's bulletin calls get its
// handle from then on.
void SetBulletinForm(IBulletinForm* form);

}  // namespace corvell
