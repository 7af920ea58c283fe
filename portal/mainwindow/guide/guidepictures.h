#pragma once
// The step guide's seven default pictures, drawn in code (QtGui only) so that an installation
// gets them from the build: the mask, the highlight frame, the pointer, the message box, the
// button and the two scroll-bar pictures.
#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace corvell {

struct TDefaultGuidePicture {
  const char* FileName;  // under "Guide/Image/"
  QImage Image;          // carries "TextRect" where the picture has a content rectangle
};

// Colours the tests and the look rely on.
inline constexpr QRgb kGuideFrameColor = 0xffff8c00;      // the highlight frame
inline constexpr QRgb kGuideScrollFace = 0xffd8d8d8;      // a scroll part, normal band
inline constexpr QRgb kGuideScrollArrow = 0xff505050;     // its arrow
inline constexpr QRgb kGuideButtonFaces[3] = {0xff2f7fd8, 0xff4a98ef, 0xff1d5fa8};  // normal, hovered, pressed

// maskBackground.png (opaque black), HighLight.png (a frame with a pure white inside and
// "TextRect"), Pointer.png (an arrow from its top-left corner, which points at the target),
// MessageBox.png (a rounded box with "TextRect"), button.png (three bands: normal, hovered,
// pressed), scrollBtn.png (three bands with an upward arrow) and scrollMid.png (three bands).
std::vector<TDefaultGuidePicture> DefaultGuidePictures();

// Writes the pictures into the folder (created when missing) through temporary files; false
// with `error` set when one cannot be written.
bool WriteDefaultGuidePictures(const QString& folder, std::string* error = nullptr);

}  // namespace corvell
