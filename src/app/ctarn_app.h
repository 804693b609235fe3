#pragma once

#include <memory>
#include <string>

#include "app/qt_frontend.h"
#include "core/sim_database.h"
#include "core/sim_engine.h"
#include "core/sim_model.h"
#include "model_file/ctarn_doc.h"
#include "model_file/recovery_keeper.h"

class QTimer;

namespace tarn {

class CMainFrame;
class CMdlPanel;

// The application: owns the model state, the document and the main window for the whole run.
class CtarnApp {
 public:
  // `autosave_interval` is how often unsaved changes are copied for recovery.
  explicit CtarnApp(std::string app_dir,
                    std::chrono::milliseconds autosave_interval = RecoveryKeeper::kDefaultInterval);
  ~CtarnApp();
  CtarnApp(const CtarnApp&) = delete;
  CtarnApp& operator=(const CtarnApp&) = delete;

  // Builds and shows the main window; a model file named on the command line is opened.
  void Start(const std::string& model_file = {});

  void OnSimRun();
  void OnSimSettings();
  void OnAppAbout();

  // Repaints the model panel, if there is one yet.
  void RepaintModel();

  CMdlPanel* model_panel = nullptr;
  SimModel model;
  SimDatabase database;
  SimEngine engine{model, database};
  SimSettings settings;
  std::string app_dir;
  QtFrontend frontend{*this};
  CtarnDoc doc{model, settings, frontend};
  RecoveryKeeper recovery;

  CMainFrame* frame() const { return frame_.get(); }

 private:
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<QTimer> autosave_timer_;
};

}  // namespace tarn
