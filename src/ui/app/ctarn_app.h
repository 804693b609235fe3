#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "model/command_history.h"
#include "model/sim_model.h"
#include "model_file/ctarn_doc.h"
#include "model_file/recovery_keeper.h"
#include "palette/component_library.h"
#include "sim/sim_database.h"
#include "sim/sim_engine.h"
#include "ui/app/qt_frontend.h"
#include "ui/app/simulation_commands.h"

class QTimer;

namespace tarn {

class CMainFrame;

// The application's name, icon and Qt's own dialog texts in Chinese; called once, right after
// the QApplication is made, by each program that shows the main window.
void SetUpQtApplication();

// The application: owns the model state, the document, the component library and the main
// window for the whole run, and hands each window what it works on.
class CtarnApp : public SimulationCommands {
 public:
  // `autosave_interval` is how often unsaved changes are copied for recovery.
  explicit CtarnApp(std::string app_dir,
                    std::chrono::milliseconds autosave_interval = RecoveryKeeper::kDefaultInterval);
  ~CtarnApp() override;
  CtarnApp(const CtarnApp&) = delete;
  CtarnApp& operator=(const CtarnApp&) = delete;

  // Loads the component library, builds and shows the main window; a model file named on the
  // command line is opened.
  void Start(const std::string& model_file = {});

  void OnSimRun() override;
  void OnSimSettings() override;
  void OnSimSort() override;
  void OnAppAbout() override;

  CMainFrame* frame() const { return frame_.get(); }
  SimModel& model() { return model_; }
  SimSettings& settings() { return settings_; }
  CtarnDoc& doc() { return doc_; }
  CommandHistory& history() { return history_; }
  Frontend& frontend() { return frontend_; }
  const SimEngine& engine() const { return engine_; }

 private:
  void RepaintModel();

  SimModel model_;
  SimDatabase database_;
  SimEngine engine_{model_, database_};
  SimSettings settings_;
  std::string app_dir_;
  QtFrontend frontend_;
  CommandHistory history_;
  CtarnDoc doc_{model_, settings_, history_, frontend_};
  RecoveryKeeper recovery_;
  ComponentLibrary library_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<QTimer> autosave_timer_;
};

}  // namespace tarn
