#include "app/ctarn_app.h"

#include "app/about_dlg.h"
#include "app/main_frame.h"
#include "core/sim_run.h"
#include "editor/mdl_panel.h"

namespace tarn {

CtarnApp::CtarnApp(std::string app_directory) : app_dir(std::move(app_directory)) {}

CtarnApp::~CtarnApp() {
  // Blocks own their curve windows; they go before the window they belong to.
  model.Clear();
  frame_.reset();
}

void CtarnApp::Start(const std::string& model_file) {
  frame_ = std::make_unique<CMainFrame>(*this);
  doc.on_model_replaced = [this] { RepaintModel(); };
  doc.on_document_changed = [this] { frame_->UpdateTitle(); };
  doc.on_file_recorded = [this](const std::string& path) { frame_->AddRecentFile(path); };
  frame_->UpdateTitle();
  frame_->show();
  if (!model_file.empty()) doc.OpenPath(model_file);
}

void CtarnApp::OnSimRun() {
  RunSimulation(engine, settings, RunContext{frontend, app_dir});
}

void CtarnApp::OnSimSettings() {
  if (const auto result = frontend.EditSimSettings(settings)) {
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
