/*
 * Keeps each maximum and minimum consistent by moving the opposite limit when a new value crosses
 * it. Both fields are settled before the single OnChange.
 */
#include "common/SizeConstraints.h"

namespace corvell {

void TSizeConstraints::Change() {
  if (OnChange) OnChange(this);
}

void TSizeConstraints::SetMaxHeight(int value) {
  value = UISize(value);
  if (value == maxHeight_) return;
  maxHeight_ = value;
  // With a minimum of 100, a maximum of 80 lowers it to 80; a maximum of 0 leaves it at 100.
  if (value > 0 && value < minHeight_) minHeight_ = value;
  Change();
}

void TSizeConstraints::SetMaxWidth(int value) {
  value = UISize(value);
  if (value == maxWidth_) return;
  maxWidth_ = value;
  if (value > 0 && value < minWidth_) minWidth_ = value;
  Change();
}

void TSizeConstraints::SetMinHeight(int value) {
  value = UISize(value);
  if (value == minHeight_) return;
  minHeight_ = value;
  // With a maximum of 80, a minimum of 120 raises it to 120.
  if (maxHeight_ > 0 && value > maxHeight_) maxHeight_ = value;
  Change();
}

void TSizeConstraints::SetMinWidth(int value) {
  value = UISize(value);
  if (value == minWidth_) return;
  minWidth_ = value;
  if (maxWidth_ > 0 && value > maxWidth_) maxWidth_ = value;
  Change();
}

void TSizeConstraints::Assign(const TSizeConstraints& source) {
  if (&source == this) return;
  maxHeight_ = source.maxHeight_;
  maxWidth_ = source.maxWidth_;
  minHeight_ = source.minHeight_;
  minWidth_ = source.minWidth_;
  Change();
}

}  // namespace corvell
