#pragma once

#include <string>
#include <vector>

#include "model/frontend.h"

namespace tarn {

// A script's frontend: every text the desktop application would show, messages and questions
// alike, is kept in order; questions and dialogs are answered with Cancel, since nobody is
// there to answer them, and nothing is opened or drawn.
class MessageFrontend : public Frontend {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskOkCancel(const std::string& text) override {
    messages.push_back(text);
    return false;
  }
  Answer AskOkCancelAll(const std::string& text, const std::string&) override {
    messages.push_back(text);
    return Answer::Cancel;
  }
  Answer AskYesNoCancel(const std::string& text) override {
    messages.push_back(text);
    return Answer::Cancel;
  }
  bool AskYesNo(const std::string& text, bool) override {
    messages.push_back(text);
    return false;
  }
  std::optional<std::string> AskOpenPath(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> AskSavePath(const FileDialogRequest&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void OpenInAssociatedApp(const std::string&) override {}
  void ShowMonitorWindow(Tarn_output_monitor&) override {}
  std::optional<std::vector<SettingValue>> EditSettings(std::int32_t,
                                                        const std::vector<Setting>&) override {
    return {};
  }
  std::optional<SimSettings> EditSimSettings(const SimSettings&) override { return {}; }
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition&,
                                                             const TarnComponent&) override {
    return {};
  }
  std::optional<VariableInfo> EditVariable(const VariableInfo&) override { return {}; }

  std::vector<std::string> messages;
};

}  // namespace tarn
