#pragma once
// The record of one work-form tab of the main window. The main window owns the records in
// its list gsFormTabsList (allocated zeroed, element i = sheet i of the tab strip); a module
// form receives the record's address with message 1335 and clears its close lock itself
// when it is destroyed, so the byte layout below is shared with the module forms.
//
// Layout (64-bit, standard layout, fields in this order):
//   Name         char[201]  at most 50 characters (UTF-8, zero-terminated)
//   ParentControl pointer   the control that holds the form
//   Form         pointer    the form
//   HasHelp      byte
//   HelpPage     char[201]  at most 50 characters
//   PrevTabName  char[201]  at most 50 characters
//   PrevForm     pointer
//   Params       char[1021] at most 255 characters, "key=value;" (GetFuncParamsValue)
//   IsView       byte
//   ViewEntity   pointer    TAppViewEntity of the view or of the application's main view
//   CloseLock    byte       at offset 1672: nonzero makes a close request do nothing
//   PrevFuncChain char[1021] at most 255 characters: tab name [":" caption]
//   Caption      char[1021] at most 255 characters
//   AppCode      char[9]    at most 2 characters
// Each text holds at most its number of characters, cut on a character boundary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class QWidget;

namespace brantle {

class TAppViewEntity;

// Bytes of a text field holding at most n characters of UTF-8 and its terminator.
constexpr std::size_t TabTextBytes(std::size_t chars) { return chars * 4 + 1; }

inline constexpr std::size_t kTabNameChars = 50;
inline constexpr std::size_t kTabParamsChars = 255;
inline constexpr std::size_t kTabAppCodeChars = 2;

struct TWorkFormTab {
  char Name[TabTextBytes(kTabNameChars)];
  QWidget* ParentControl;
  QWidget* Form;
  std::uint8_t HasHelp;
  char HelpPage[TabTextBytes(kTabNameChars)];
  char PrevTabName[TabTextBytes(kTabNameChars)];
  QWidget* PrevForm;
  char Params[TabTextBytes(kTabParamsChars)];
  std::uint8_t IsView;
  TAppViewEntity* ViewEntity;
  std::uint8_t CloseLock;
  char PrevFuncChain[TabTextBytes(kTabParamsChars)];
  char Caption[TabTextBytes(kTabParamsChars)];
  char AppCode[TabTextBytes(kTabAppCodeChars)];
};

static_assert(std::is_standard_layout_v<TWorkFormTab>);
static_assert(sizeof(void*) == 8, "the record's layout is the 64-bit one");
// The offset module forms use to clear the close lock.
inline constexpr std::size_t kWorkFormTabCloseLockOffset = 1672;
static_assert(offsetof(TWorkFormTab, CloseLock) == kWorkFormTabCloseLockOffset);

// The first `chars` characters of a UTF-8 text (a character is a lead byte and its
// continuation bytes).
std::string_view CutToChars(std::string_view text, std::size_t chars);

// Stores the text cut to the field's characters and zero-terminated.
template <std::size_t N>
void SetTabText(char (&field)[N], std::string_view text) {
  static_assert(N % 4 == 1);
  const std::string_view cut = CutToChars(text, (N - 1) / 4);  // at most N - 1 bytes
  cut.copy(field, cut.size());
  for (std::size_t i = cut.size(); i < N; ++i) field[i] = '\0';
}

template <std::size_t N>
std::string_view TabText(const char (&field)[N]) {
  return std::string_view(field, std::char_traits<char>::length(field));
}

// A record's parameter: read and stored with GetFuncParamsValue / SetFuncParamsValue.
std::string GetTabParam(const TWorkFormTab& tab, std::string_view key);
void SetTabParam(TWorkFormTab& tab, std::string_view key, std::string_view value);

}  // namespace brantle
