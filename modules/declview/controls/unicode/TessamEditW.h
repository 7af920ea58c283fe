#pragma once
// The UI library's edit with its text and selected text in UTF-16; typed characters (keys and
// input-method commits) go through DoWideKeyPress: a form that previews keys sees their UTF-8
// bytes first, then the wide OnKeyPress; unhandled ones reach the line edit.
#include <string>
#include <string_view>

#include "tessel/tessamedit.h"

namespace dunmere {

class TTessamEditW : public tessel::TTessamEdit {
  Q_OBJECT

 public:
  explicit TTessamEditW(QWidget* parent = nullptr);
  ~TTessamEditW() override;
  const char* ClassName() const override { return "TTessamEditW"; }

  std::u16string Text() const;
  void SetText(std::u16string_view text);
  // The wide text's part from SelStart over SelLength.
  std::u16string SelText() const;

 protected:
  bool DoKeyPress(char32_t& ch) override;
};

}  // namespace dunmere
