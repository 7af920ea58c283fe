#pragma once
// Message boxes of the core library. They go through a replaceable presenter: the program
// installs the Qt one (brantle/ui/qtpresenters.h); tests install a recorder. Without a
// presenter a box is only logged and a confirmation answers false; so is a box asked for
// while the thread handles a command of another process (MessageSenderProcessId() is not
// 0), which must be answered without waiting for a user. Call on the GUI thread.
#include <memory>
#include <string>
#include <string_view>

namespace brantle {

// The caption of a box when the caller gives none.
inline constexpr std::string_view kDefaultMsgCaption = "提示";

enum class TMsgBoxKind { Information, Confirmation };

// The answer of a three-button question.
enum class TMsgAnswer { Yes, No, Cancel };
// How a three-button question looks: a warning icon (else a question mark), the button
// that is the default (1 Yes, 2 No, 3 Cancel) and whether the box stays on top.
struct TQuestionStyle {
  bool warning = true;
  int defaultButton = 2;
  bool topmost = true;
};

class IMsgBoxPresenter {
 public:
  virtual ~IMsgBoxPresenter() = default;
  // Shows the box and waits for the user; for a confirmation, true means "yes".
  virtual bool Show(TMsgBoxKind kind, const std::string& text, const std::string& caption) = 0;
  // A Yes/No/Cancel question; a presenter that cannot ask answers Cancel.
  virtual TMsgAnswer Ask(const std::string& /*text*/, const std::string& /*caption*/, const TQuestionStyle& /*style*/) {
    return TMsgAnswer::Cancel;
  }
};

// Installs the presenter (nullptr: none). Returns the one it replaces.
std::shared_ptr<IMsgBoxPresenter> SetMsgBoxPresenter(std::shared_ptr<IMsgBoxPresenter> presenter);

// An information box with the text (shown even when the text is empty).
void InfoMsgBox(std::string_view text, std::string_view caption = kDefaultMsgCaption);
// The numbered message (GetMsg with the fields) in an information box.
void InforMsg(int number, std::string_view fields = {}, int flag = 1);
// A yes/no question; true for "yes".
bool ConfirmMsgBoxC(std::string_view text, std::string_view caption = kDefaultMsgCaption);
// A Yes/No/Cancel question; Cancel without a presenter (or while answering another
// process), so nothing goes ahead that the user did not choose.
TMsgAnswer QuestionMsgBoxYNC(std::string_view text, std::string_view caption = kDefaultMsgCaption,
                             const TQuestionStyle& style = {});
// The same question as asked before an installation.
bool ConfirmMsgBoxA(std::string_view text, std::string_view caption = kDefaultMsgCaption);

}  // namespace brantle
