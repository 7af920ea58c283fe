#pragma once
// The rich-text (RTF) subset the cloud dialogs load into their text boxes: the header and
// the font table are skipped, the colour table is read, and the character formatting
// \cfN (colour N of the table), \fsN (size in half-points), \b / \b0 and \i / \i0 applies to
// the text that follows within its group. \par is a line break, \'hh bytes are GBK (the
// frames' code page 936), literal text is kept, and every other control word is skipped.
// The result gives HTML for a rich text box and the plain text. Free of Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell::cloud {

struct TRtfColor {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const TRtfColor&) const = default;
};

// One piece of text with one format; a line break (\par) is a "\n" in the text.
struct TRtfRun {
  std::string text;         // UTF-8
  bool hasColor = false;    // false: the box's own colour (\cf0, or a colour not in the table)
  TRtfColor color;
  int halfPoints = 0;       // 0: the box's own size
  bool bold = false;
  bool italic = false;
  bool SameFormat(const TRtfRun& o) const {
    return hasColor == o.hasColor && (!hasColor || color == o.color) && halfPoints == o.halfPoints &&
           bold == o.bold && italic == o.italic;
  }
};

struct TRtfText {
  std::vector<TRtfRun> runs;    // adjacent runs of the same format are joined
  // The colour table as \cfN counts it; an empty entry (the usual first one) is the box's own
  // colour.
  std::vector<std::optional<TRtfColor>> colors;
  int undecodedBytes = 0;       // bytes that were neither GBK nor UTF-8 (shown as U+FFFD)

  std::string PlainText() const;  // the text without control words, "\n" per \par
  std::string Html() const;       // escaped, for QTextEdit::setHtml
};

// Only the first colour table counts. The text ends with the group that holds the document. Never fails: unbalanced groups, cut control words and unknown words are taken as far as
// they go. Groups nest at most 200 deep; deeper ones share the format of the 200th.
TRtfText ReadRtfText(std::string_view rtf);

// The text's plain form in one step (ReadRtfText(rtf).PlainText()).
std::string RtfPlainText(std::string_view rtf);

}  // namespace corvell::cloud
