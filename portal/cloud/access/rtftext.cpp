/*
 * Turns RTF into runs of UTF-8 text that each carry one format, and renders those runs as HTML or
 * plain text. A single pass over the input drives it: braces push and pop a state, control words
 * change the top state, and text bytes gather in a pending buffer. That buffer is flushed when the
 * format or the kind of bytes changes and once more at the end. Flushing decodes the bytes, looks
 * up the colour by its number and joins or appends a run, so the colour table has to be read
 * before the text using it is flushed.
 */
#include "access/rtftext.h"

#include <cstddef>
#include <cstdio>

#include "win/text.h"

namespace corvell::cloud {
namespace {

// Bounds the state stack against endlessly nested input; the base state below the document's group
// counts towards it.
constexpr int kMaxDepth = 200;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Where the characters of a group go; a nested group starts with the destination of the group
// around it.
enum class Dest { Text, Skip, ColorTable };

// The colour stays a table index here and is resolved only when a run is emitted; 0 in either
// number means the box's own value.
struct Format {
  int cf = 0;
  int fs = 0;
  bool bold = false;
  bool italic = false;
  bool operator==(const Format&) const = default;
};

struct State {
  Format fmt;
  Dest dest = Dest::Text;
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Destinations whose contents are not text.
bool SkippedDestination(std::string_view w) {
  static constexpr std::string_view kWords[] = {
      "fonttbl", "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr",
      "footerl", "footerr", "footnote", "listtable", "listoverridetable", "rsidtbl", "generator",
      "filetbl", "revtbl", "themedata", "colorschememapping", "latentstyles", "datastore",
      "xmlnstbl", "field", "fldinst", "shp", "nonshppict", "bkmkstart", "bkmkend"};
  for (const auto k : kWords) {
    if (w == k) return true;
  }
  return false;
}

class Reader {
 public:
  // The base state lets text outside any group be read and keeps Cur() valid, since CloseGroup
  // never pops it.
  explicit Reader(std::string_view in) : in_(in) { stack_.push_back(State{}); }

  TRtfText Run() {
    while (pos_ < in_.size() && !ended_) {
      const char c = in_[pos_++];
      switch (c) {
        case '{': OpenGroup(); break;
        case '}': CloseGroup(); break;
        case '\\': ControlWord(); break;
        case '\r':
        // Raw line ends in the source are layout only; line breaks in the text come from \par or
        // an escaped line end.
        case '\n': break;
        default: Literal(c); break;
      }
    }
    // The last stretch of text has no later format change to push it out.
    Flush();
    // Moves the result away, so a Reader serves one Run.
    return std::move(out_);
  }

 private:
  State& Cur() { return stack_.back(); }

  void OpenGroup() {
    afterHeaderGroup_ = false;
    // Beyond the limit groups are only counted, so that their closing braces pair up with them and
    // do not pop an outer group's state.
    if (stack_.size() >= kMaxDepth) {
      ++overflow_;
      return;
    }
    // The copy makes the new group inherit format and destination; popping it restores the outer
    // ones.
    stack_.push_back(stack_.back());
  }

  void CloseGroup() {
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    if (stack_.size() <= 1) return;  // an unbalanced '}' closes nothing
    const Dest closed = stack_.back().dest;
    // Keeps a last colour that lacks its semicolon, but adds no entry when no component was set.
    if (closed == Dest::ColorTable) EndColorEntry(false);
    stack_.pop_back();
    if (stack_.size() == 1) {  // the document's group ended; what follows it is not text
      ended_ = true;
      return;
    }
    // The frames put a space between the header groups; it is not part of the text.
    afterHeaderGroup_ = closed != Dest::Text && Cur().dest == Dest::Text;
  }

  void Literal(char c) {
    if (c == ' ' || c == '\t') {
      // Dropped without clearing the flag, so a whole row of blanks between header groups
      // vanishes.
      if (afterHeaderGroup_) return;
    } else {
      afterHeaderGroup_ = false;
    }
    switch (Cur().dest) {
      case Dest::Skip: return;
      case Dest::ColorTable:
        if (c == ';') EndColorEntry(true);
        return;
      case Dest::Text: AddBytes(std::string_view(&c, 1), false); return;
    }
  }

  void ControlWord() {
    afterHeaderGroup_ = false;
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    // A backslash before a non-letter is a one-character symbol, with no number and no delimiting
    // space.
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
    const std::string_view word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    bool negative = false;
    long long value = 0;
    // The minus belongs to the word only when a digit follows; in "\b-x" the "-x" stays text.
    if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    while (pos_ < in_.size() && IsDigit(in_[pos_])) {
      hasParam = true;
      if (value < 1000000000LL) value = value * 10 + (in_[pos_] - '0');
      ++pos_;
    }
    // Only one space is taken, so "\b  x" still yields " x".
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    const int param = static_cast<int>(negative ? -value : value);
    Apply(word, hasParam, param);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\'': {
        if (pos_ + 1 < in_.size()) {
          const int hi = HexValue(in_[pos_]);
          const int lo = HexValue(in_[pos_ + 1]);
          if (hi >= 0 && lo >= 0) {
            // The digits are consumed in skipped groups too; if either is not hexadecimal, only \'
            // is dropped and what follows is read normally.
            pos_ += 2;
            if (Cur().dest == Dest::Text) {
              const char b = static_cast<char>(hi * 16 + lo);
              AddBytes(std::string_view(&b, 1), true);
            }
          }
        }
        return;
      }
      case '\\':
      case '{':
      case '}':
        if (Cur().dest == Dest::Text) AddBytes(std::string_view(&c, 1), false);
        return;
      case '~':
        if (Cur().dest == Dest::Text) AddBytes("\xC2\xA0", false);
        return;
      case '_':
        if (Cur().dest == Dest::Text) AddBytes("-", false);
        return;
      case '\r':
      case '\n':
        // For an escaped CR LF the CR gives the break and Run ignores the LF, so there is one
        // break, not two.
        if (Cur().dest == Dest::Text) AddBytes("\n", false);
        return;
      case '*':
        // Hides the rest of the group, including the word that follows, because Apply does nothing
        // in a skipped state.
        Cur().dest = Dest::Skip;
        return;
      default: return;
    }
  }

  void Apply(std::string_view w, bool hasParam, int param) {
    State& s = Cur();
    // Nothing leaves Skip except the closing brace, so a word inside a skipped group cannot bring
    // its text back.
    if (s.dest == Dest::Skip) return;
    if (s.dest == Dest::ColorTable) {
      // Components are clamped to 0..255 so that the narrowing cast cannot wrap: 300 becomes 255.
      const int v = param < 0 ? 0 : (param > 255 ? 255 : param);
      if (w == "red") color_.red = static_cast<std::uint8_t>(v), colorSet_ = true;
      else if (w == "green") color_.green = static_cast<std::uint8_t>(v), colorSet_ = true;
      else if (w == "blue") color_.blue = static_cast<std::uint8_t>(v), colorSet_ = true;
      return;
    }
    if (w == "colortbl") {
      // A document has one colour table; a later one would recolour text already read.
      s.dest = colorTableSeen_ ? Dest::Skip : Dest::ColorTable;
      colorTableSeen_ = true;
      color_ = TRtfColor{};
      colorSet_ = false;
    } else if (SkippedDestination(w)) {
      s.dest = Dest::Skip;
    } else if (w == "par") {
      AddBytes("\n", false);
    } else if (w == "cf") {
      s.fmt.cf = hasParam && param > 0 ? param : 0;
    } else if (w == "fs") {
      s.fmt.fs = hasParam && param > 0 ? param : 0;
    } else if (w == "b") {
      // A bare \b or any number but 0 turns bold on; \b0 turns it off.
      s.fmt.bold = !hasParam || param != 0;
    } else if (w == "i") {
      s.fmt.italic = !hasParam || param != 0;
    }
  }

  void EndColorEntry(bool atSemicolon) {
    // A semicolon always adds an entry, even an empty one, to keep the numbering:
    // "\colortbl;\red255;" gives an empty entry 0 and red as entry 1.
    if (atSemicolon || colorSet_) {
      out_.colors.push_back(colorSet_ ? std::optional<TRtfColor>(color_) : std::nullopt);
    }
    color_ = TRtfColor{};
    colorSet_ = false;
  }

  // Text bytes under the current format: GBK bytes (from \'hh) and literal bytes are decoded
  // separately, since the literal text of our own frames is UTF-8.
  void AddBytes(std::string_view bytes, bool gbk) {
    // Bytes with the same format are kept together because a GBK character may span two escapes:
    // \'d6\'d0 must be decoded as one pair.
    if (!pendingBytes_.empty() && (pendingFmt_ != Cur().fmt || pendingGbk_ != gbk)) Flush();
    if (pendingBytes_.empty()) {
      pendingFmt_ = Cur().fmt;
      pendingGbk_ = gbk;
    }
    pendingBytes_.append(bytes);
  }

  void Flush() {
    if (pendingBytes_.empty()) return;
    std::string text;
    // Literal bytes that are not valid UTF-8 are tried as GBK instead.
    if (!pendingGbk_ && win::IsValidUtf8(pendingBytes_)) {
      text = pendingBytes_;
    } else {
      text = DecodeGbk(pendingBytes_);
    }
    pendingBytes_.clear();
    Emit(text, pendingFmt_);
  }

  // Decodes as much as possible: on an error the part before the bad byte is kept, that byte
  // becomes U+FFFD and decoding resumes after it. Each failed round removes at least one byte, so
  // the loop ends.
  std::string DecodeGbk(std::string_view rest) {
    std::string text;
    while (!rest.empty()) {
      win::ConvError err;
      if (auto all = win::GbkToUtf8(rest, &err)) {
        text += *all;
        break;
      }
      // Limits the offset to the last byte, so that remove_prefix below never goes past the end.
      const std::size_t bad = err.offset < rest.size() ? err.offset : rest.size() - 1;
      if (auto head = win::GbkToUtf8(rest.substr(0, bad))) text += *head;
      text += kReplacement;
      ++out_.undecodedBytes;
      rest.remove_prefix(bad + 1);
    }
    return text;
  }

  void Emit(const std::string& text, const Format& f) {
    TRtfRun run;
    run.text = text;
    // Index 0, an index past the table and an empty entry all leave the run without a colour.
    if (f.cf > 0 && static_cast<std::size_t>(f.cf) < out_.colors.size() && out_.colors[f.cf]) {
      run.hasColor = true;
      run.color = *out_.colors[f.cf];
    }
    run.halfPoints = f.fs;
    run.bold = f.bold;
    run.italic = f.italic;
    // Compares resolved formats, so \cf0 text and text with an unknown colour number can join into
    // one run.
    if (!out_.runs.empty() && out_.runs.back().SameFormat(run)) {
      out_.runs.back().text += run.text;
    } else {
      out_.runs.push_back(std::move(run));
    }
  }

  // A view, not a copy: the caller's text must live until Run returns.
  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<State> stack_;
  int overflow_ = 0;
  bool ended_ = false;
  bool afterHeaderGroup_ = false;
  TRtfColor color_;
  bool colorSet_ = false;
  bool colorTableSeen_ = false;
  std::string pendingBytes_;
  // The format and kind of the pending bytes; meaningful only while pendingBytes_ is not empty.
  Format pendingFmt_;
  bool pendingGbk_ = false;
  TRtfText out_;
};

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br />"; break;
      default: out += c; break;
    }
  }
}

}  // namespace

std::string TRtfText::PlainText() const {
  std::string out;
  for (const auto& r : runs) out += r.text;
  return out;
}

std::string TRtfText::Html() const {
  // With pre-wrap, repeated blanks survive in the HTML.
  std::string out = "<html><body style=\"white-space:pre-wrap\">";
  for (const auto& r : runs) {
    std::string style;
    char buf[64];
    if (r.hasColor) {
      std::snprintf(buf, sizeof buf, "color:#%02x%02x%02x;", r.color.red, r.color.green, r.color.blue);
      style += buf;
    }
    if (r.halfPoints > 0) {
      // Half-points become points: 21 gives "10.5pt", 24 gives "12pt".
      std::snprintf(buf, sizeof buf, "font-size:%d%spt;", r.halfPoints / 2, r.halfPoints % 2 ? ".5" : "");
      style += buf;
    }
    if (r.bold) style += "font-weight:bold;";
    if (r.italic) style += "font-style:italic;";
    if (style.empty()) {
      AppendEscaped(out, r.text);
    } else {
      out += "<span style=\"" + style + "\">";
      AppendEscaped(out, r.text);
      out += "</span>";
    }
  }
  out += "</body></html>";
  return out;
}

TRtfText ReadRtfText(std::string_view rtf) { return Reader(rtf).Run(); }

std::string RtfPlainText(std::string_view rtf) { return ReadRtfText(rtf).PlainText(); }

}  // namespace corvell::cloud
