#pragma once

#include "frontend.h"

namespace tarn {

// A frontend with nobody there to answer: questions and dialogs are cancelled, and no file
// dialog, status text or window is shown. A new question or dialog gets its cancelled answer
// here, so the frontends derived from this one stay as they are.
class HeadlessFrontend : public Frontend {
 public:
  bool AskOkCancel(const std::string& text) override {
    Unanswered(text);
    return false;
  }
  Answer AskOkCancelAll(const std::string& text, const std::string&) override {
    Unanswered(text);
    return Answer::Cancel;
  }
  Answer AskYesNoCancel(const std::string& text) override {
    Unanswered(text);
    return Answer::Cancel;
  }
  bool AskYesNo(const std::string& text, bool) override {
    Unanswered(text);
    return false;
  }
  void SetStatusText(const std::string&) override {}

  std::optional<std::vector<SettingValue>> EditSettings(const KindDescription&,
                                                        const std::vector<Setting>&) override {
    return {};
  }
  std::optional<SimSettings> EditSimSettings(const SimSettings&) override { return {}; }
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition&,
                                                             const TarnComponent&) override {
    return {};
  }
  std::optional<VariableInfo> EditVariable(const VariableInfo&) override { return {}; }

  std::optional<std::string> AskOpenPath(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> AskSavePath(const FileDialogRequest&) override { return {}; }
  void OpenInAssociatedApp(const std::string&) override {}
  void ShowMonitorWindow(Tarn_output_monitor&) override {}

 protected:
  // The text of each question, just before it is cancelled.
  virtual void Unanswered(const std::string& /*text*/) {}
};

}  // namespace tarn
