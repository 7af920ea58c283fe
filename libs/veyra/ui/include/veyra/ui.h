#pragma once
// The module helper's form side (Qt): showing a module's form in a portal window and
// drawing it in the portal's skin. Main thread only.
#include <string_view>

class QWidget;

namespace veyra {

// Shows the form in the parent: the form becomes a direct child of the parent, fills it
// (and follows its size) and is shown. A modal form is shown as an application-modal
// window instead. When registerForm is set, the main window is told of the form with
// WM_COPYDATA 1282 "<target>|F|<function code of params>|<caption>|<form handle>": target
// "!00!" when the parent is the main window's work area, else empty; the caption is the
// portal's caption of the function. `caption` and `hint` are not used by the portal.
// False without a parent or a form.
bool ModuleFormShowProc(QWidget* parent, QWidget* form, std::string_view params, bool modal,
                        std::string_view caption, std::string_view hint, bool registerForm);

// Gives the form and its widgets the portal's skin font size and colours; nothing when the
// portal gives no skin.
void SetSkinSchemeCtrls(QWidget* form);

// The main window's command that registers a shown module form.
inline constexpr int kRegisterModuleFormMsg = 1282;

}  // namespace veyra
