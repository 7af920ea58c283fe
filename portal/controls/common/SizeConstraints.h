#pragma once
// Size constraints of a control: the largest and smallest width and height it may take,
// 0 meaning no limit. Values are 0..2147483647 (a negative one is stored as 0). A maximum
// set below the minimum lowers the minimum to it, a minimum set above a (non-zero) maximum
// raises the maximum. OnChange is raised on every real change and once per Assign.
#include "common/UITypes.h"

namespace corvell {

class TSizeConstraints : public TObject {
 public:
  TSizeConstraints() = default;
  TSizeConstraints(const TSizeConstraints&) = delete;
  TSizeConstraints& operator=(const TSizeConstraints&) = delete;

  int MaxHeight() const { return maxHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MinHeight() const { return minHeight_; }
  int MinWidth() const { return minWidth_; }
  void SetMaxHeight(int value);
  void SetMaxWidth(int value);
  void SetMinHeight(int value);
  void SetMinWidth(int value);

  void Assign(const TSizeConstraints& source);

  TNotifyEvent OnChange;

 private:
  void Change();
  int maxHeight_ = 0;
  int maxWidth_ = 0;
  int minHeight_ = 0;
  int minWidth_ = 0;
};

}  // namespace corvell
