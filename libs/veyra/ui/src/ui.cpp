/*
 * Places a module's form in its parent or shows it application-modal, reports it to the main
 * window as a text message, and applies the portal's font and colours to widgets. The registration
 * text joins the form's handle with the function code found in the parameters and the caption
 * looked up for that code. An event filter keeps an embedded form the size of its parent.
 */
#include "veyra/ui.h"

#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <string>

#include "brantle/copydata.h"
#include "brantle/params.h"
#include "veyra/veyra.h"
#include "win/widgets.h"

namespace veyra {
namespace {

// Keeps a shown form the size of its parent.
class TFillParent : public QObject {
 public:
  // The form owns the filter, so both go together and no filter is left on the parent.
  TFillParent(QWidget* form, QWidget* parent) : QObject(form), form_(form) { parent->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* e) override {
    // The parent is looked up at each event, so resizes of a former parent are ignored once the
    // form has moved.
    if (e->type() == QEvent::Resize && form_ && watched == form_->parentWidget())
      form_->setGeometry(form_->parentWidget()->rect());
    return false;
  }

 private:
  QPointer<QWidget> form_;
};

std::string FuncCodeOf(std::string_view params) {
  // "funccode" wins when both spellings are present; "funcode=X1" alone gives "X1".
  std::string code = brantle::GetFuncParamsValue(params, "funccode");
  if (code.empty()) code = brantle::GetFuncParamsValue(params, "funcode");
  return code;
}

QColor ColorOf(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

bool ModuleFormShowProc(QWidget* parent, QWidget* form, std::string_view params, bool modal,
                        std::string_view caption, std::string_view hint, bool registerForm) {
  (void)caption;
  (void)hint;
  // Only a modal form can do without a parent, as it is not embedded.
  if (!form || (!parent && !modal)) return false;
  if (modal) {
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
  } else {
    // Changing the parent hides a widget in Qt, hence the show() afterwards. The filter reacts to
    // later resizes only, so the first size is set here.
    form->setParent(parent, Qt::Widget);
    form->setGeometry(parent->rect());
    new TFillParent(form, parent);
    form->show();
  }
  if (registerForm) {
    const win::HWND handle = win::HandleOf(form);
    const win::HWND parentHandle = parent ? win::HandleOf(parent) : 0;
    const win::HWND workArea = GetWorkAreaHandle();
    const std::string code = FuncCodeOf(params);
    // The test for 0 keeps a form without a parent from matching a work area that is not there, as
    // both handles would be 0.
    const std::string target = workArea != 0 && parentHandle == workArea ? "!00!" : "";
    brantle::DLLSendMsgStr(kRegisterModuleFormMsg,
                           target + "|F|" + code + "|" + GetFuncCaption(code) + "|" + std::to_string(handle));
  }
  return true;
}

void SetSkinSchemeCtrls(QWidget* form) {
  if (!form) return;
  const std::shared_ptr<const TSkinValues> skin = GetSkinValues();
  if (!skin) return;
  const QColor text = ColorOf(skin->fontColor);
  const QColor back = ColorOf(skin->backColor);
  auto apply = [&](QWidget* w) {
    // Qt accepts only point sizes above 0; otherwise the widget keeps its own font size.
    if (skin->fontSize > 0) {
      QFont f = w->font();
      f.setPointSize(skin->fontSize);
      w->setFont(f);
    }
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    w->setPalette(pal);
  };
  apply(form);
  QPalette pal = form->palette();
  pal.setColor(QPalette::Window, back);
  form->setPalette(pal);
  // A child widget paints its Window colour itself only with this switched on.
  form->setAutoFillBackground(true);
  for (QWidget* child : form->findChildren<QWidget*>()) apply(child);
}

}  // namespace veyra
