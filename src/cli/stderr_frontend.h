#pragma once

#include <chrono>
#include <csignal>
#include <string>

#include "model/frontend.h"

namespace tarn {

// The batch runner's frontend: every message goes to standard error as one line; questions
// and dialogs are answered with Cancel, since nobody is there to answer them. On a terminal a
// long run shows its time on a progress line. A run stops after the step in which `stop`
// (when given) turns non-zero.
class StderrFrontend : public Frontend {
 public:
  StderrFrontend(bool open_files, bool progress, const volatile std::sig_atomic_t* stop = nullptr);

  void ShowMessage(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;
  Answer AskOkCancelAll(const std::string& text, const std::string& all_label) override;
  Answer AskYesNoCancel(const std::string& text) override;
  bool AskYesNo(const std::string& text, bool yes_is_default) override;
  std::optional<std::string> AskOpenPath(const FileDialogRequest& request) override;
  std::optional<std::string> AskSavePath(const FileDialogRequest& request) override;
  void SetStatusText(const std::string& text) override;
  void OpenInAssociatedApp(const std::string& path) override;
  void ShowMonitorWindow(Tarn_output_monitor& monitor) override;
  std::optional<std::vector<SettingValue>> EditSettings(
      std::int32_t kind, const std::vector<Setting>& settings) override;
  std::optional<SimSettings> EditSimSettings(const SimSettings& settings) override;
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition& definition,
                                                             const TarnComponent& block) override;
  std::optional<VariableInfo> EditVariable(const VariableInfo& info) override;

  void OnRunStart(const SimSettings& settings) override;
  bool OnRunStep(double time) override;
  void OnRunEnd() override;

 private:
  void ClearProgress();

  bool open_files_;
  bool progress_;
  const volatile std::sig_atomic_t* stop_;
  bool progress_shown_ = false;
  unsigned steps_since_check_ = 0;
  std::chrono::steady_clock::time_point run_start_;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace tarn
