#pragma once

#include <string>

namespace tarn {

enum class Answer { Ok, Cancel, Yes, No, All };

// What the system tells the user and asks of them.
class Messages {
 public:
  virtual ~Messages() = default;

  // Modal message with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool AskOkCancel(const std::string& text) = 0;
  // OK and Cancel with a third button, `all_label`, that answers OK for this and every
  // question of the same kind that would follow: Ok, Cancel or All.
  virtual Answer AskOkCancelAll(const std::string& text, const std::string& all_label) = 0;
  virtual Answer AskYesNoCancel(const std::string& text) = 0;
  // Yes/No question; true for Yes. `yes_is_default` picks the button Enter presses.
  virtual bool AskYesNo(const std::string& text, bool yes_is_default) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

}  // namespace tarn
