/*
 * Holds the main window's small decisions apart from its widgets: caption link positions, notice
 * filtering, greeting and clock texts, and a list of deferred events. Apart from that list, the
 * results depend only on the arguments.
 */
#include "mainwindow/chromerules.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "brantle/log.h"
#include "win/text.h"

namespace corvell::chrome {

// Links are placed from right to left. In a window 1000 wide, an exit link 30 wide with a
// separator of 1 gets 950 and 939; a logout link 40 wide then starts at 939 - 10 - 40 = 889.
TLinkLefts LayoutCaptionLinks(int windowWidth, const TLink& exit, const TLink& logout, const TLink& help,
                              const TLink& developer, int afficheWidth) {
  TLinkLefts r;
  int x = windowWidth - 10;
  if (exit.visible) {
    r.exit = windowWidth - 20 - exit.width;
    r.link = r.exit - 10 - exit.separatorWidth;
    x = r.link;
  }
  const auto place = [&x](const TLink& link, int& left, int& separator) {
    // A hidden link leaves x alone, so the next one closes the gap.
    if (!link.visible) return;
    left = x - 10 - link.width;
    separator = left - 10 - link.separatorWidth;
    x = separator;
  };
  place(logout, r.logout, r.separate4);
  place(help, r.help, r.separate2);
  place(developer, r.developer, r.separate);
  r.affiche = x - 10 - afficheWidth;
  return r;
}

int RegLinkLeft(int linkWidth, const TLabelBox& telMe, const TLabelBox& qelvarLink, const TLabelBox& about) {
  if (telMe.visible) return telMe.left - linkWidth - 30;
  if (qelvarLink.visible) return qelvarLink.left - linkWidth - 45;
  if (about.visible) return about.left - linkWidth - 30;
  return about.left - 30;
}

bool HideAboutOf(std::string_view customSkin, const std::optional<std::string>& microPortal, std::string_view portal) {
  if (customSkin == "1") return true;
  // A micro portal value, once present, decides alone, even when it is not "1".
  if (microPortal) return *microPortal == "1";
  return portal == "1";
}

std::optional<std::uint32_t> NoticeMessageId(std::string_view msgId) {
  const std::string text = win::Trim(msgId);
  std::uint32_t id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Trailing characters, a minus sign and overflow all fail here, as do numbers up to 1024.
  if (ec != std::errc() || end != text.data() + text.size() || id <= 1024) return std::nullopt;
  return id;
}

bool NoticeReachesTab(std::string_view tabName, std::string_view filterList, std::string_view noNeedFilter) {
  if (noNeedFilter == "1") return true;
  // The added commas make whole names match: "FC1" is not found in "FC10,FC2".
  const std::string list = "," + std::string(filterList) + ",";
  return list.find("," + std::string(tabName) + ",") != std::string::npos;
}

std::string WelcomeText(std::string_view userName) {
  return "欢迎您，" + (userName.empty() ? std::string("主账户") : std::string(userName));
}

std::string ClockText(const std::tm& t) {
  char text[64];
  // tm counts years from 1900 and months from 0, hence the two corrections.
  std::snprintf(text, sizeof text, "%04d年%02d月%02d日 %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

void TTriggerEventLst::Add(TEvent event, void* data) { entries_.push_back({std::move(event), data}); }

void TTriggerEventLst::Clear() { entries_.clear(); }

// An exception ends the run before Clear, so the later entries are not called and the list stays
// filled. It is logged and doesn't reach the caller.
void TTriggerEventLst::RunEvents() {
  brantle::WriteLog("begin TTriggerEventLst.RunEvents ");
  try {
    // A copy: an entry may add to the list while it runs.
    const std::vector<TEntry> run = entries_;
    for (const TEntry& e : run)
      if (e.event) e.event(e.data);
    Clear();
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TTriggerEventLst.RunEvents err :") + e.what());
  } catch (...) {
    brantle::WriteLog("TTriggerEventLst.RunEvents err :");
  }
  brantle::WriteLog("end TTriggerEventLst.RunEvents");
}

}  // namespace corvell::chrome
