#pragma once
// Value types of the shell controls, shared by the menu bar and the list menu.
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace corvell {

// Root of the objects that travel as the sender of a change event. ClassName names the
// most derived class that gives itself a name.
class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const { return "TObject"; }
};

// A change event: called with the object that changed.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A set of the values of a small enumeration (at most 32 values, numbered from 0).
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E v) {
    bits_ |= Bit(v);
    return *this;
  }
  constexpr TSet& Exclude(E v) {
    bits_ &= ~Bit(v);
    return *this;
  }
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  static constexpr uint32_t Bit(E v) { return uint32_t(1) << static_cast<unsigned>(v); }
  uint32_t bits_ = 0;
};

// Sizes, margins and padding: 0..2147483647. Setters store a negative value as 0.
using TUISize = int32_t;
constexpr TUISize UISize(int64_t value) {
  return value < 0 ? 0 : value > INT32_MAX ? INT32_MAX : static_cast<TUISize>(value);
}

enum THorzAlign { haLeft, haCenter, haRight };
enum TVertAlign { vaTop, vaCenter, vaBottom };

enum TSide { sdLeft, sdTop, sdRight, sdBottom };
using TSides = TSet<TSide>;
inline constexpr TSides AllSides{sdLeft, sdTop, sdRight, sdBottom};

enum TStretchEffect { seNone, seStretchX, seStretchY, seStretchAll, seStretchProportional };
enum TRepeatEffect { reNone, reRepeatX, reRepeatY, reRepeatAll };

// Both the menu bar and the list menu stack their items and place their glyphs with these.
enum TMenuItemAlign { miaTop, miaBottom, miaLeft, miaRight };
enum TGlyphLayout { glGlyphLeft, glGlyphRight, glGlyphTop, glGlyphBottom };

}  // namespace corvell
