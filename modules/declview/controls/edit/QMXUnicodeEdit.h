#pragma once
// The edit with a wide (UTF-16) text, for person names: text, hint and selection in UTF-16
// units. Qt's text is UTF-16 already, so it is the same window as TQMXEdit's.
#include <memory>
#include <string>
#include <string_view>

#include "controls/edit/QMXEdit.h"

namespace dunmere {

class TQMXUnicodeEdit : public TQMXEdit {
  Q_OBJECT

 public:
  explicit TQMXUnicodeEdit(QWidget* parent = nullptr);
  ~TQMXUnicodeEdit() override;
  const char* ClassName() const override { return "TQMXUnicodeEdit"; }

  std::u16string GetTextW() const;
  void SetTextW(std::u16string_view text);
  // The wide hint, shown as the edit's tool tip.
  const std::u16string& Hint() const { return hint_; }
  void SetHint(std::u16string_view hint);
  // Its own free tag.
  const std::string& ExtraTag() const { return extraTagW_; }
  void SetExtraTag(std::string_view v) { extraTagW_.assign(v); }

  // Selection in UTF-16 units; the start is the caret when nothing is selected. Setting the
  // start puts the caret there (no selection); setting the length selects from the start.
  virtual int GetSelStart() const;
  virtual void SetSelStart(int start);
  virtual int GetSelLength() const;
  virtual void SetSelLength(int length);
  virtual std::u16string GetSelText() const;

  // A character from 256 up is shown as "*", a smaller one as itself.
  void SetPasswordChar(char16_t v) override;

 private:
  class PasswordStyle;
  std::u16string hint_;
  std::string extraTagW_;
  PasswordStyle* passwordStyle_ = nullptr;  // a child of the edit
};

}  // namespace dunmere
