#pragma once
// The change reporting every option object of the controls shares: a change raises
// OnChange once the update counter is back at 0, and BeginUpdate/EndUpdate fold several
// changes into one. The classes built on it decide which sender a change reports.
#include <exception>

#include "common/UITypes.h"

namespace corvell {

class TChangeNotifier : public TObject {
 public:
  TChangeNotifier(const TChangeNotifier&) = delete;
  TChangeNotifier& operator=(const TChangeNotifier&) = delete;

  void BeginUpdate() { ++updateCount_; }
  // Lowers the counter and reports the change (the class's own notification).
  virtual void EndUpdate() = 0;
  int UpdateCount() const { return updateCount_; }

  TNotifyEvent OnChange;

 protected:
  TChangeNotifier() = default;
  // Raises OnChange(sender) while no update bracket is open.
  void Notify(TObject* sender) {
    if (updateCount_ <= 0 && OnChange) OnChange(sender);
  }
  int updateCount_ = 0;

  // Brackets one level's copy in Assign: BeginUpdate now, EndUpdate at the end of the
  // scope. When the copy fails the counter is lowered without a change event and the
  // exception goes on.
  class UpdateScope {
   public:
    explicit UpdateScope(TChangeNotifier& owner)
        : owner_(owner), exceptions_(std::uncaught_exceptions()) {
      owner_.BeginUpdate();
    }
    ~UpdateScope() noexcept(false) {
      if (std::uncaught_exceptions() > exceptions_) {
        --owner_.updateCount_;
        return;
      }
      owner_.EndUpdate();
    }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    TChangeNotifier& owner_;
    int exceptions_;
  };
};

}  // namespace corvell
