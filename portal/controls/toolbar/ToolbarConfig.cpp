/*
 * Builds, copies and frees the button descriptions and counts the live ones. A new group creates
 * its default description, which in turn creates one button and two More buttons, so InstanceCount
 * rises by three for buttons and by one for defaults. Destroying the group brings both counts
 * back.
 */
#include "toolbar/ToolbarConfig.h"

#include <atomic>

namespace corvell {
namespace {

// Raised and lowered by the base class, so More buttons count here as well.
std::atomic<int> g_buttonInfos{0};
std::atomic<int> g_defaultInfos{0};

}  // namespace

TCustomButtonInfo::TCustomButtonInfo() {
  Image1.Value1 = 16;
  Image1.Value2 = 16;
  Image2.Value1 = 48;
  Image2.Value2 = 64;
  font_.SetName("宋体");
  font_.SetSize(10);
  font_.SetColor(clBlack);
  font_.SetStyle({fsBold, fsItalic, fsUnderline});
  ++g_buttonInfos;
}

TCustomButtonInfo::~TCustomButtonInfo() { --g_buttonInfos; }

int TCustomButtonInfo::InstanceCount() { return g_buttonInfos.load(); }

void TCustomButtonInfo::Assign(const TCustomButtonInfo& source) {
  if (&source == this) return;
  Value1 = source.Value1;
  Value2 = source.Value2;
  Switch1 = source.Switch1;
  Switch2 = source.Switch2;
  Image1 = source.Image1;
  Image2 = source.Image2;
  font_.Assign(source.font_);
  Color1 = source.Color1;
  Color2 = source.Color2;
  Color3 = source.Color3;
  Color4 = source.Color4;
}

TDefaultInfo::TDefaultInfo()
    : button_(std::make_unique<TCustomButtonInfo>()),
      more1_(std::make_unique<TMoreButtonInfo>()),
      more2_(std::make_unique<TMoreButtonInfo>()) {
  ++g_defaultInfos;
}

TDefaultInfo::~TDefaultInfo() { --g_defaultInfos; }

int TDefaultInfo::InstanceCount() { return g_defaultInfos.load(); }

TButtonGroupInfo::TButtonGroupInfo() : default_(std::make_unique<TDefaultInfo>()) {}

TButtonGroupInfo::~TButtonGroupInfo() { Clear(); }

void TButtonGroupInfo::Clear() {
  while (!buttons_.empty()) {
    // The entry leaves the list before it is destroyed, so the list holds no null or dying entry
    // while a destructor runs.
    std::unique_ptr<TCustomButtonInfo> last = std::move(buttons_.back());
    buttons_.pop_back();
    last.reset();
  }
}

}  // namespace corvell
