#pragma once

#include <string>
#include <vector>

#include "model/headless_frontend.h"

namespace tarn {

// A script's frontend: every text the desktop application would show, messages and questions
// alike, is kept in order; questions and dialogs are answered with Cancel, since nobody is
// there to answer them, and nothing is opened or drawn.
class MessageFrontend : public HeadlessFrontend {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }

  std::vector<std::string> messages;

 protected:
  void Unanswered(const std::string& text) override { messages.push_back(text); }
};

}  // namespace tarn
