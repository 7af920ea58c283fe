#pragma once
// The main window's chrome rules, free of Qt: the caption links' places, the left of the
// registration link, the deferred-event list and the work-form notice's filter.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/mainframelayout.h"

namespace corvell::chrome {

// One caption link with its separator: shown, widths (the separator's width unused for the
// notices link, which has none).
struct TLink {
  bool visible = false;
  int width = 0;
  int separatorWidth = 0;
};
// The lefts the caption links take, from the window's right edge (windowWidth).
struct TLinkLefts {
  int exit = 0, link = 0;              // lblExit and its separator lblLink
  int logout = 0, separate4 = 0;       // lblLongOut, lblSeparate4
  int help = 0, separate2 = 0;         // lblHelp, lblSeparate2
  int developer = 0, separate = 0;     // lblDeveloperURL, lblSeparate
  int affiche = 0;                     // lblPopupAffiche
};
// lblExit stands 20 pixels from the right edge and lblLink 10 pixels left of it (x starts at
// lblLink's left; at the width less 10 without lblExit); each further visible link stands
// 10 pixels left of x, its separator 10 left of the link, and x moves to the separator;
// the notices link stands 10 pixels left of x.
TLinkLefts LayoutCaptionLinks(int windowWidth, const TLink& exit, const TLink& logout, const TLink& help,
                              const TLink& developer, int afficheWidth);

// The left of the registration link of that width: before the telephone label, else before
// the USB-key link, else before the about label.
int RegLinkLeft(int linkWidth, const TLabelBox& telMe, const TLabelBox& qelvarLink, const TLabelBox& about);

// Whether the about link hides: the custom skin's "1" hides; otherwise the micro portal's
// value when its configuration has the key, else the portal's; "1" hides.
bool HideAboutOf(std::string_view customSkin, const std::optional<std::string>& microPortal, std::string_view portal);

// The notice's message number when it is above 1024 (read as an unsigned 32-bit number).
std::optional<std::uint32_t> NoticeMessageId(std::string_view msgId);
// Whether the notice reaches the tab: always with noNeedFilter "1", else when
// "," + name + "," occurs in "," + filterList + ",".
bool NoticeReachesTab(std::string_view tabName, std::string_view filterList, std::string_view noNeedFilter);

// "欢迎您，" and the user's name ("主账户" without one).
std::string WelcomeText(std::string_view userName);
// "yyyy年mm月dd日 HH:nn:ss".
std::string ClockText(const std::tm& t);

// The events deferred until after start-up: each an action with its data, run in order.
class TTriggerEventLst {
 public:
  using TEvent = std::function<void(void* data)>;
  void Add(TEvent event, void* data);
  void Clear();
  int Count() const { return static_cast<int>(entries_.size()); }
  // Logs "begin TTriggerEventLst.RunEvents ", calls every entry in order and clears the
  // list; an entry that raises stops the run, logs "TTriggerEventLst.RunEvents err :" and
  // its message and keeps the list. Logs "end TTriggerEventLst.RunEvents" in every case.
  void RunEvents();

 private:
  struct TEntry {
    TEvent event;
    void* data;
  };
  std::vector<TEntry> entries_;
};

}  // namespace corvell::chrome
