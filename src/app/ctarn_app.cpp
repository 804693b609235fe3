/*
 * Ties the model, its document, the recovery copies and the main window into one running
 * application. Start builds the window, connects the document's callbacks to it and to recovery,
 * then loads either a recovered model or the given file. The command handlers run the simulation
 * or edit its settings on the same shared state.
 */
#include "app/ctarn_app.h"

#include <algorithm>

#include <QTimer>

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "core/sim_run.h"
#include "core/user_dirs.h"
#include "editor/mdl_panel.h"

namespace tarn {

namespace {

std::string RecoveryFolder() {
  const std::string data = UserDataDir();
  return data.empty() ? std::string() : data + "/recovery";
}

}  // namespace

CtarnApp::CtarnApp(std::string app_directory, std::chrono::milliseconds autosave_interval)
    : app_dir(std::move(app_directory)),
      recovery(doc, model, settings, frontend, RecoveryFolder(), std::chrono::steady_clock::now,
               autosave_interval) {}

CtarnApp::~CtarnApp() {
  // Blocks own their curve windows; they go before the window they belong to.
  autosave_timer_.reset();
  model.Clear();
  frame_.reset();
}

void CtarnApp::Start(const std::string& model_file) {
  frame_ = std::make_unique<CMainFrame>(*this);
  // Two of these callbacks dereference frame_, so the window is built first; they are in place
  // before a model is loaded below.
  doc.on_model_replaced = [this] { RepaintModel(); };
  doc.on_document_changed = [this] { frame_->UpdateTitle(); };
  doc.on_file_recorded = [this](const std::string& path) { frame_->AddRecentFile(path); };
  doc.on_clean = [this] { recovery.Discard(); };
  frame_->UpdateTitle();
  frame_->show();
  // A recovered model is the user's latest work; the file named on the command line waits.
  if (!recovery.OfferRecovery() && !model_file.empty()) doc.OpenPath(model_file);
  autosave_timer_ = std::make_unique<QTimer>();
  QObject::connect(autosave_timer_.get(), &QTimer::timeout, [this] { recovery.Tick(); });
  // Ticks come at a quarter of the interval, held to 10 to 5000 ms: 8000 ms gives a tick every
  // 2000, 60000 ms one every 5000.
  autosave_timer_->start(std::clamp<qint64>(recovery.interval().count() / 4, 10, 5000));
}

void CtarnApp::OnSimRun() {
  if (!doc.ConfirmRun()) return;
  recovery.BeforeRun();
  RunSimulation(engine, settings, RunContext{frontend, app_dir});
}

void CtarnApp::OnSimSettings() {
  if (const auto result = frontend.EditSimSettings(settings)) {
    // Compared before the assignment, since afterwards the two would be equal.
    if (!(*result == settings)) doc.SetModifiedFlag();
    settings = *result;
  }
}

void CtarnApp::OnAppAbout() {
  CAboutDlg dialog(frame_.get());
  dialog.exec();
}

void CtarnApp::RepaintModel() {
  if (model_panel != nullptr) model_panel->update();
}

}  // namespace tarn
