/*
 * Holds the one installed bulletin window as a pointer it does not own; the provider given to the
 * component manager reads that pointer afresh at each request.
 */
#include "startup/bulletinform.h"

#include "startup/compentmgr.h"

namespace corvell {
namespace {
IBulletinForm* gBulletinForm = nullptr;
}  // namespace

IBulletinForm* GetBulletinForm() { return gBulletinForm; }
bool GetBulletinFormExists() { return gBulletinForm != nullptr; }

void SetBulletinForm(IBulletinForm* form) {
  gBulletinForm = form;
  if (form)
    SetBulletinWindowProvider([] { return gBulletinForm ? gBulletinForm->Handle() : win::HWND(0); });
  else
    SetBulletinWindowProvider({});
}

}  // namespace corvell
