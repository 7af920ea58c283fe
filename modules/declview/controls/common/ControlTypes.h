#pragma once
// Values the in-house controls share: the control frame palette, the error-hint kind, the
// input styles of the edits and the sides of a frame. No Qt.
#include <array>
#include <cstdint>

#include "common/Graphics.h"
#include "common/UITypes.h"

namespace dunmere {

using corvell::TColor;

// The control frame palette: the two colours of each frame state, $00BBGGRR. A frame is
// drawn as an outer "light" ring and an inner ring one pixel inside it.
inline constexpr TColor clFrameNormal = 0xE8E4E3;
inline constexpr TColor clFrameNormalLight = 0xF9F8F8;
inline constexpr TColor clFrameHot = 0xF48542;  // hot (mouse over) or focused
inline constexpr TColor clFrameHotLight = 0xFBD3BB;
inline constexpr TColor clFrameReadOnly = 0xE8E4E3;
inline constexpr TColor clFrameReadOnlyLight = 0xF9F8F8;
inline constexpr TColor clFrameError = 0x4155FC;
inline constexpr TColor clFrameErrorLight = 0x9CA6FE;

// The same eight colours by index: normal, normal light, hot, hot light, read-only,
// read-only light, error, error light.
inline constexpr std::array<TColor, 8> ControlFramePalette = {
    clFrameNormal, clFrameNormalLight, clFrameHot,   clFrameHotLight,
    clFrameReadOnly, clFrameReadOnlyLight, clFrameError, clFrameErrorLight};

// The background of a disabled or read-only edit.
inline constexpr TColor clFieldInactive = 0xF5F2F0;

// The platform's thumb width (the width of a vertical scroll bar's arrow at 96 pixels per
// inch), which the check controls and the drop-down buttons size themselves by.
inline constexpr int SystemThumbWidth = 17;

// The kind of a control's hint: none, or a field error shown in a red balloon.
enum THintType : uint8_t { htNull = 0, htErr = 1 };

// What an edit accepts and how it shows its Value: plain text, a percentage, a number, an
// amount in yuan.
enum TInputStyle : uint8_t { ISText = 0, ISPercent = 1, ISNumber = 2, IsCurrency = 3 };

// The sides of a control's frame that are drawn.
enum TSideLine : uint8_t { SL_LEFT, SL_RIGHT, SL_TOP, SL_BUTTOM };
using TSideLines = corvell::TSet<TSideLine>;
inline constexpr TSideLines AllSideLines{SL_LEFT, SL_RIGHT, SL_TOP, SL_BUTTOM};

// The kinds of the dialog speed buttons; the cancel kind has an outlined face.
enum TModalButtonKind : uint8_t {
  mbkCustom, mbkNormal, mbkCancel, mbkOK, mbkYes, mbkNo, mbkIgnore, mbkSearch, mbkReset,
  mbkPrint, mbkPreview, mbkImport, mbkExport, mbkClose, mbkInsert, mbkDelete, mbkModify
};

}  // namespace dunmere
