// The declaration view module's entry: the table of its views, registered in the class
// repository when the module is loaded (declview::InstallViewTable), one row per view code.
// The rows stand here, in one table, because the module's units have no reliable order of
// static initialisation; each view adds its row.
#include <array>

#include "baseservice/runtime.h"
#include "declview/frame.h"
#include "views/accessors.h"
#include "views/hdsb/ViewHdsbbbtx.h"
#include "views/hdsbsbjl/ViewHdsbryxx.h"
#include "views/hdsbsbjl/ViewHdsbsbjl.h"
#include "views/homepage/ViewHomepage.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "views/jfgzsbjl/ViewJfgzsbjlmx.h"
#include "views/jssb/ViewJssbBbtx.h"
#include "views/jssb/ViewJssbSbjl.h"
#include "views/onlinepay/ViewOnlinePayment.h"
#include "views/payment/ViewBankPayment.h"
#include "views/payment/YlPayButton.h"
#include "views/query/ViewDwcbxxcx.h"
#include "views/query/ViewJfjlcx.h"
#include "views/query/ViewYgjfjscx.h"
#include "views/sbmxcx/ViewSbmxcx.h"
#include "views/sbzf/ViewJssbSbzf.h"
#include "views/sbzf/ViewRcsbSbzf.h"
#include "views/ygcbxx/ViewYgcbxx.h"
#include "views/zgjfzm/f_FrmZgjfzm.h"
#include "views/dzjfpz/f_FrmDzjfpzDy.h"
#include "views/dzjfpz/f_FrmDzjfpzDyjl.h"

namespace {

// Each of these constants pairs a class name with the CreateView instance for that class. The
// compiler does not compare the string with the template argument, so both have to be changed
// together. Being constexpr, the constants are ready before any dynamic initialisation runs,
// including that of g_installed below.
constexpr declview::ViewClass kHomepage{"TfrmHomepage", &declview::CreateView<TfrmHomepage>};
// Two rows of the table, 01-03-01-01 and 01-03-01-02, share this entry, so both codes create the
// same class.
constexpr declview::ViewClass kJfgzsb{"TfrmJfgzsb", &declview::CreateView<TfrmJfgzsb>};
constexpr declview::ViewClass kJfgzsbjl{"TfrmJfgzsbjl", &declview::CreateView<TfrmJfgzsbjl>};
constexpr declview::ViewClass kJfgzsbjlmx{"TfrmJfgzsbjlmx", &declview::CreateView<TfrmJfgzsbjlmx>};
constexpr declview::ViewClass kBankPayment{"TFrmBankPayment", &declview::CreateView<TFrmBankPayment>};
constexpr declview::ViewClass kOnlinePayment{"TFrmOnlinePayment", &declview::CreateView<TFrmOnlinePayment>};

// A new view needs its header included above, a constant here and at least one row in kViews. The
// constant must come before the table, which takes its address.
constexpr declview::ViewClass kYgcbxx{"TfrmYgcbxx", &declview::CreateView<TfrmYgcbxx>};
// Serves three codes, 01-04-01-00 to 01-04-01-02.
constexpr declview::ViewClass kHdsbbbtx{"TfrmHdsbbbtx", &declview::CreateView<TfrmHdsbbbtx>};
constexpr declview::ViewClass kJssbBbtx{"TFrmJssbBbtx", &declview::CreateView<TFrmJssbBbtx>};
constexpr declview::ViewClass kJssbSbjl{"TFrmJssbSbjl", &declview::CreateView<TFrmJssbSbjl>};
constexpr declview::ViewClass kSbmxcx{"TfrmSbmxcx", &declview::CreateView<TfrmSbmxcx>};
constexpr declview::ViewClass kZgjfzm{"TFrmZgjfzm", &declview::CreateView<TFrmZgjfzm>};
constexpr declview::ViewClass kDzjfpzDy{"TFrmDzjfpzDy", &declview::CreateView<TFrmDzjfpzDy>};
constexpr declview::ViewClass kDzjfpzDyjl{"TFrmDzjfpzDyjl", &declview::CreateView<TFrmDzjfpzDyjl>};
// Stands under two different code groups, 01-04-02-00 and 01-06-03-00.
constexpr declview::ViewClass kHdsbsbjl{"TFrmHdsbsbjl", &declview::CreateView<TFrmHdsbsbjl>};
constexpr declview::ViewClass kHdsbryxx{"TfrmHdsbryxx", &declview::CreateView<TfrmHdsbryxx>};
constexpr declview::ViewClass kRcsbSbzf{"TFrmRcsbSbzf", &declview::CreateView<TFrmRcsbSbzf>};
constexpr declview::ViewClass kJssbSbzf{"TFrmJssbSbzf", &declview::CreateView<TFrmJssbSbzf>};
constexpr declview::ViewClass kDwcbxxcx{"TfrmDwcbxxcx", &declview::CreateView<TfrmDwcbxxcx>};
constexpr declview::ViewClass kYgjfjscx{"TfrmYgjfjscx", &declview::CreateView<TfrmYgjfjscx>};
constexpr declview::ViewClass kJfjlcx{"TfrmJfjlcx", &declview::CreateView<TfrmJfjlcx>};

// The array's length is deduced from the rows, so adding one needs no count to be changed: at
// present 25 rows point to 21 classes. The rows are not in code order, as the 01-08 rows stand
// between those of 01-04, so a lookup must not assume a sorted table. Nothing here rejects a code
// entered twice. The rows hold only pointers to the constants above, which have static storage,
// and that is what allows the table itself to be constexpr.
constexpr std::array kViews{
    declview::TViewRow{"01-01-01-00", &kHomepage},
    declview::TViewRow{"01-02-01-00", &kYgcbxx},
    declview::TViewRow{"01-03-01-01", &kJfgzsb},
    declview::TViewRow{"01-03-01-02", &kJfgzsb},
    declview::TViewRow{"01-03-02-00", &kJfgzsbjl},
    declview::TViewRow{"01-03-03-00", &kJfgzsbjlmx},
    declview::TViewRow{"01-04-01-00", &kHdsbbbtx},
    declview::TViewRow{"01-04-01-01", &kHdsbbbtx},
    declview::TViewRow{"01-04-01-02", &kHdsbbbtx},
    declview::TViewRow{"01-08-01-00", &kJssbBbtx},
    declview::TViewRow{"01-08-02-00", &kJssbSbjl},
    declview::TViewRow{"01-04-02-00", &kHdsbsbjl},
    declview::TViewRow{"01-06-03-00", &kHdsbsbjl},
    declview::TViewRow{"01-04-03-00", &kHdsbryxx},
    declview::TViewRow{"01-09-01-00", &kRcsbSbzf},
    declview::TViewRow{"01-09-02-00", &kJssbSbzf},
    declview::TViewRow{"01-05-01-00", &kOnlinePayment},
    declview::TViewRow{"01-05-02-00", &kBankPayment},
    declview::TViewRow{"01-06-01-00", &kDwcbxxcx},
    declview::TViewRow{"01-06-02-00", &kYgjfjscx},
    declview::TViewRow{"01-06-04-00", &kSbmxcx},
    declview::TViewRow{"01-06-05-00", &kJfjlcx},
    declview::TViewRow{"01-06-06-00", &kZgjfzm},
    declview::TViewRow{"01-06-07-00", &kDzjfpzDy},
    declview::TViewRow{"01-06-08-00", &kDzjfpzDyjl},
};

// The views' shared service references go before the service modules that made them.
void ReleaseViewReferences() {
  // This function is handed to AddServiceFinalProc by the initialiser of g_installed. The comma
  // operators there fix the order: first the view table is installed, then the payment hooks, and
  // last this procedure is registered. The payment objects are released before the service getters
  // are reset, and both calls belong here so that they happen at the same point of the shutdown.
  dunmere::payment::ReleasePaymentObjects();
  dunmere::ResetViewServiceGetters();
}

// The previews of bank-side vouchers pay online through the payment road's handler.
const bool g_installed = (declview::InstallViewTable(kViews), dunmere::payment::InstallPaymentHooks(),
                          baseservice::AddServiceFinalProc(&ReleaseViewReferences), true);

}  // namespace
