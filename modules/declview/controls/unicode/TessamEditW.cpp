/*
 * Gives the edit a UTF-16 face by delegating text access and key routing to the shared control
 * helpers.
 */
#include "controls/unicode/TessamEditW.h"

#include "controls/unicode/ControlsW.h"

namespace dunmere {

TTessamEditW::TTessamEditW(QWidget* parent) : tessel::TTessamEdit(parent) {}

TTessamEditW::~TTessamEditW() = default;

std::u16string TTessamEditW::Text() const { return GetWideText(this); }

void TTessamEditW::SetText(std::u16string_view text) { SetWideText(this, text); }

std::u16string TTessamEditW::SelText() const {
  const std::u16string text = Text();
  const auto start = static_cast<size_t>(std::max(0, SelStart()));
  // A start at or past the end gives an empty selection; substr would throw for one beyond it.
  if (start >= text.size()) return {};
  return text.substr(start, static_cast<size_t>(std::max(0, SelLength())));
}

bool TTessamEditW::DoKeyPress(char32_t& ch) {
  return DoWideKeyPress(this, ch, [this](char32_t& key) {
    if (OnKeyPress) {
      // The copy stays valid if the handler replaces OnKeyPress during the call.
      const tessel::TTessamKeyPressEvent handler = OnKeyPress;
      handler(this, key);
    }
  });
}

}  // namespace dunmere
