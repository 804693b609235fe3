#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <functional>

#include "model/frontend.h"

class QWidget;

namespace tarn {

class CMainFrame;

// The desktop application's frontend: message boxes with the "tarn" caption, Qt's file dialogs,
// the settings dialogs, the status bar, and a progress dialog for long runs. Until it is given
// the main window, its boxes have no parent and the status bar and curve windows are left out.
class QtFrontend : public Frontend {
 public:
  void SetFrame(CMainFrame* frame) { frame_ = frame; }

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
      const KindDescription& kind, const std::vector<Setting>& settings) override;
  std::optional<SimSettings> EditSimSettings(const SimSettings& settings) override;
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition& definition,
                                                             const TarnComponent& block) override;
  std::optional<VariableInfo> EditVariable(const VariableInfo& info) override;

  void OnRunStart(const SimSettings& settings) override;
  bool OnRunStep(double time) override;
  void OnRunEnd() override;

  // "desc|pattern|...||" as Qt's ";;"-separated name filters.
  static QString QtFilter(const std::string& filter);

 private:
  QWidget* Parent() const;
  void ShowTime(double time);

  CMainFrame* frame_ = nullptr;
  QElapsedTimer run_clock_;
  qint64 last_refresh_ms_ = 0;
  unsigned steps_since_check_ = 0;
  unsigned check_stride_ = 1;
  qint64 last_check_ns_ = 0;
  SimSettings run_settings_;
  double last_time_ = 0;
  bool stepped_ = false;
  QPointer<QProgressDialog> progress_;
};

}  // namespace tarn
