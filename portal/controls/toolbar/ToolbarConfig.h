#pragma once
// Configuration of groups of toolbar buttons: a default button description, two
// descriptions of More buttons, flags, and a list of per-button descriptions. The main
// window holds three groups for its whole life; nothing in the system fills or reads their
// values yet.
//
// The system gives the fields below no names or meanings beyond their types, order and
// initial values: the names here (Value1, Switch1, Text1, Color1, …) are ours and say
// nothing about what the fields are for. Their meaning is not settled.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Graphics.h"

namespace corvell {

// Four texts, then two integers.
struct TImageInfo {
  std::string Text1;
  std::string Text2;
  std::string Text3;
  std::string Text4;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
  friend bool operator==(const TImageInfo&, const TImageInfo&) = default;
};

// One text, then plain data whose layout is not settled.
struct TButtonFlag {
  std::string Text;
  std::array<int32_t, 4> Data{};
  friend bool operator==(const TButtonFlag&, const TButtonFlag&) = default;
};

// One button's description. A new one holds 0, 0, True, True, the font "宋体" 10 points in
// clBlack, bold, italic and underlined, the image records (16, 16) and (48, 64) with empty
// texts, three colours $FF0000 and clBtnFace.
class TCustomButtonInfo : public TObject {
 public:
  TCustomButtonInfo();
  ~TCustomButtonInfo() override;
  TCustomButtonInfo(const TCustomButtonInfo&) = delete;
  TCustomButtonInfo& operator=(const TCustomButtonInfo&) = delete;

  // Copies both values, both switches, both image records, the font's attributes and all
  // four colours; a descendant's own fields are not copied.
  void Assign(const TCustomButtonInfo& source);

  // Live descriptions of this class and its descendants (for leak checks).
  static int InstanceCount();

  int32_t Value1 = 0;
  int32_t Value2 = 0;
  bool Switch1 = true;
  bool Switch2 = true;
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  TImageInfo Image1;
  TImageInfo Image2;
  TColor Color1 = 0xFF0000;
  TColor Color2 = 0xFF0000;
  TColor Color3 = 0xFF0000;
  TColor Color4 = clBtnFace;

 private:
  TFont font_;
};

// A More button's description: one further value (0) and three texts (empty).
class TMoreButtonInfo : public TCustomButtonInfo {
 public:
  int32_t MoreValue = 0;
  std::string MoreText1;
  std::string MoreText2;
  std::string MoreText3;
};

// The group's default description: one button description, two flags, two More buttons,
// all created with it and freed with it.
class TDefaultInfo {
 public:
  TDefaultInfo();
  ~TDefaultInfo();
  TDefaultInfo(const TDefaultInfo&) = delete;
  TDefaultInfo& operator=(const TDefaultInfo&) = delete;

  static int InstanceCount();  // live default descriptions (for leak checks)

  TCustomButtonInfo& Button() { return *button_; }
  TButtonFlag Flag1;
  TButtonFlag Flag2;
  TMoreButtonInfo& MoreButton1() { return *more1_; }
  TMoreButtonInfo& MoreButton2() { return *more2_; }

 private:
  std::unique_ptr<TCustomButtonInfo> button_;
  std::unique_ptr<TMoreButtonInfo> more1_;
  std::unique_ptr<TMoreButtonInfo> more2_;
};

// A group: the default description and the list of button descriptions, both owned.
class TButtonGroupInfo {
 public:
  TButtonGroupInfo();
  ~TButtonGroupInfo();  // Clear, then the list and the default description go
  TButtonGroupInfo(const TButtonGroupInfo&) = delete;
  TButtonGroupInfo& operator=(const TButtonGroupInfo&) = delete;

  // Frees the entries one by one from the last to the first, removing each.
  void Clear();

  TDefaultInfo& DefaultInfo() { return *default_; }
  std::vector<std::unique_ptr<TCustomButtonInfo>>& Buttons() { return buttons_; }

 private:
  std::vector<std::unique_ptr<TCustomButtonInfo>> buttons_;
  std::unique_ptr<TDefaultInfo> default_;
};

}  // namespace corvell
