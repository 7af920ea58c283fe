/*
 * Gives the module forms their surroundings: a snapshot of handles, paths and value objects, a
 * window message hook, a way onto the main thread, logged handlers and skin fonts and colours. A
 * form takes the snapshot from CurrentFormContext, which asks the installed provider or else reads
 * the core library, and copies it with FillFormFields. The provider is shared by all threads, so a
 * mutex guards both replacing and copying it.
 */
#include "baseforms/baseforms.h"

#include <QFont>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <mutex>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/records.h"
#include "brantle/skin.h"
#include "brantle/workformtab.h"
#include "veyra/veyra.h"
#include "win/widgets.h"

namespace corvell {
namespace {

std::mutex gMutex;
TFormContextProvider& Provider() {
  static TFormContextProvider p;
  return p;
}

TFormContext DefaultContext() {
  TFormContext c;
  c.appHandle = brantle::GetModuleAppHandle();
  c.mainFrameHandle = brantle::GetMainFrameHandle();
  c.appPath = brantle::GetAppPath();
  c.curSubAppCode = veyra::GetCurSubAppCode();
  c.userInfo = &brantle::GetUserInfoVO();
  c.companyInfo = &brantle::GetCompanyInfoVO();
  c.skinScheme = brantle::SysSkinValues().gsSysSkinScheme;
  return c;
}

}  // namespace

TFormContext CurrentFormContext() {
  TFormContextProvider p;
  {
    // The lock covers just the copy. The provider runs after it is released, so a provider that
    // calls back into these functions does not block on the same mutex.
    std::lock_guard<std::mutex> lock(gMutex);
    p = Provider();
  }
  return p ? p() : DefaultContext();
}

void SetFormContextProvider(TFormContextProvider provider) {
  std::lock_guard<std::mutex> lock(gMutex);
  Provider() = std::move(provider);
}

void ClearTabCloseLock(TTabRecordRef record) {
  if (record) record->CloseLock = 0;
}

std::intptr_t RunFormStepOnMainThread(const std::function<std::intptr_t()>& step,
                                      std::vector<std::string> args) {
  if (win::IsGuiThread()) return step();
  // step is captured by reference, which relies on this call returning only after the step has
  // run.
  return brantle::DLLRunMainThreadProc(
      [&step](const std::vector<std::string>&, int) -> std::intptr_t { return step(); }, args);
}

void TModuleFormFields::FillFormFields(const TFormContext& c) {
  appHandle = c.appHandle;
  mainFrameHandle = c.mainFrameHandle;
  appPath = c.appPath;
  curSubAppPath = c.curSubAppPath;
  curSubAppCode = c.curSubAppCode;
  curFuncCode = c.curFuncCode;
  curSubAppInfo = c.curSubAppInfo;
  curSubAppVo = c.curSubAppVo;
  userInfo = c.userInfo;
  companyInfo = c.companyInfo;
  funcCode = curFuncCode;
}

win::HWND BindWndProc(QWidget* form, bool& bound, win::WindowHandler proc) {
  const win::HWND h = win::HandleOf(form);
  if (!bound) {
    // On later calls proc is ignored and the first handler stays in place.
    bound = true;
    win::SetWindowHandler(h, std::move(proc));
  }
  return h;
}

void RunGuarded(const char* where, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    brantle::Error(std::string(where) + " err :" + e.what());
  } catch (...) {
    brantle::Error(std::string(where) + " err :unknown exception");
  }
}

std::string AddressText(const void* p) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(p));
}

QFont FormFont(int pointSize) {
  QFont f;
  f.setFamilies({QString::fromUtf8("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")});
  // A size of 0 or less sets nothing, which lets a caller choose a pixel size afterwards.
  if (pointSize > 0) f.setPointSize(pointSize);
  return f;
}

std::string SkinColorCss(std::uint32_t colour) {
  char buf[8];
  // Red sits in the lowest byte, so 0x00112233 becomes "#332211". The top byte is dropped, and the
  // text with its terminator fills the 8 bytes exactly.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return buf;
}

void ApplySkinFont(QWidget* form, int pointSize, std::uint32_t colour) {
  if (!form) return;
  form->setFont(FormFont(pointSize));
  QPalette pal = form->palette();
  pal.setColor(QPalette::WindowText, QColor(QString::fromStdString(SkinColorCss(colour))));
  form->setPalette(pal);
}

}  // namespace corvell
