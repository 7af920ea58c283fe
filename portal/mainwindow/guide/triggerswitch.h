#pragma once
// The guide's trigger switch: one per process. The main window arms it when it is activated,
// restored or minimised; a guide fires it before it brings its overlay back to the front, and
// holds it busy while it does, so that the activation its own showing causes arms nothing.
//
// Header only and free of Qt: the main window's hooks include it without linking the guide.
// Main thread only.

namespace corvell {

class TTriggerSwitch {
 public:
  int Count = 1;
  bool Armed = false;
  // Written by Arm; read by nobody here.
  bool Value = true;
  bool Busy = false;

  void Arm(bool value) {
    Value = value;
    Armed = true;
    Count = 1;
  }
  // False when not armed; otherwise counts one firing down (disarming at the last) and is
  // true.
  bool Fire() {
    if (!Armed) return false;
    if (Count == 1) Armed = false;
    --Count;
    return true;
  }
  void SetBusy(bool flag) { Busy = flag; }
};

// The process's switch, made on first use and freed at exit.
inline TTriggerSwitch& TriggerSwitch() {
  static TTriggerSwitch instance;
  return instance;
}

// The main window's trigger: on (activation, restore) arms with true unless the switch is
// busy; off (minimise) arms with false.
inline void GuideTrigger(bool on) {
  TTriggerSwitch& s = TriggerSwitch();
  if (on) {
    if (!s.Busy) s.Arm(true);
  } else {
    s.Arm(false);
  }
}

}  // namespace corvell
