#include "browser/tavrinbrowse.h"

namespace corvell {

TTavrinBrowse::TTavrinBrowse(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TavrinBrowse"));
}

void TTavrinBrowse::Navigate(std::string_view url) { url_ = std::string(url); }

void TTavrinBrowse::Refresh() { ++refreshCount_; }

}  // namespace corvell
