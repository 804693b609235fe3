#include "ui/app/ctarn_app.h"

#include <algorithm>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "base/user_dirs.h"
#include "model/model_commands.h"
#include "model/model_sort.h"
#include "sim/sim_run.h"
#include "ui/app/main_frame.h"
#include "ui/editor/mdl_panel.h"
#include "ui/widgets/about_dlg.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

namespace {

std::string RecoveryFolder() {
  const std::string data = UserDataDir();
  return data.empty() ? std::string() : data + "/recovery";
}

}  // namespace

void SetUpQtApplication() {
  QApplication::setApplicationName("tarn");
  QApplication::setOrganizationName("应用程序向导生成的本地应用程序");
  QApplication::setWindowIcon(AppIcon());
  // Qt's own dialogs and buttons in Chinese: 确定, 取消, 是, 否.
  auto* translator = new QTranslator(qApp);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  }
}

CtarnApp::CtarnApp(std::string app_directory, std::chrono::milliseconds autosave_interval)
    : app_dir_(std::move(app_directory)),
      recovery_(doc_, model_, settings_, frontend_, RecoveryFolder(),
                std::chrono::steady_clock::now, autosave_interval) {}

CtarnApp::~CtarnApp() {
  autosave_timer_.reset();
  doc_.on_model_replaced = nullptr;
  doc_.on_document_changed = nullptr;
  doc_.on_file_recorded = nullptr;
  history_.on_changed = nullptr;
  frontend_.SetFrame(nullptr);
  // The curve windows go with the frame, before their blocks.
  frame_.reset();
}

void CtarnApp::Start(const std::string& model_file) {
  // Read once; a file broken part-way still offers what was read before the break.
  LoadComponentLibrary(frontend_, app_dir_, library_);
  AddUserComponentLibrary(frontend_, UserDataDir(), library_);
  frame_ = std::make_unique<CMainFrame>(*this, doc_, model_, history_, frontend_, library_);
  frontend_.SetFrame(frame_.get());
  doc_.on_model_replaced = [this] { RepaintModel(); };
  doc_.on_document_changed = [this] { frame_->UpdateTitle(); };
  doc_.on_file_recorded = [this](const std::string& path) { frame_->AddRecentFile(path); };
  doc_.on_clean = [this] { recovery_.Discard(); };
  frame_->model_panel()->editor().on_entries_typed = [this](const std::vector<RunEntry>& typed) {
    doc_.ConsentToTyped(typed);
  };
  // Every edit, undo and redo: the title's mark, the Edit menu and the panel follow.
  history_.on_changed = [this] { frame_->HistoryChanged(); };
  frame_->UpdateTitle();
  frame_->show();
  // A recovered model is the user's latest work; the file named on the command line waits.
  if (!recovery_.OfferRecovery() && !model_file.empty()) doc_.OpenPath(model_file);
  autosave_timer_ = std::make_unique<QTimer>();
  QObject::connect(autosave_timer_.get(), &QTimer::timeout, [this] { recovery_.Tick(); });
  autosave_timer_->start(std::clamp<qint64>(recovery_.interval().count() / 4, 10, 5000));
}

void CtarnApp::OnSimRun() {
  if (!doc_.ConfirmRun()) return;
  recovery_.BeforeRun();
  RunContext context{frontend_, app_dir_};
  context.model_dir = model_.folder;
  const RunOutcome outcome = RunSimulation(engine_, settings_, context);
  // A run refused before its first step has nothing to tell.
  if (frame_) {
    frame_->SetSolverPaneText(
        outcome == RunOutcome::InitFailed ? QString() : Q(FormatSolverStats(engine_.stats)));
  }
}

void CtarnApp::OnSimSettings() {
  if (const auto result = frontend_.EditSimSettings(settings_)) {
    SetSimSettings(settings_, history_, *result);
  }
}

void CtarnApp::OnSimSort() {
  SortBySignalFlow(model_, history_);
}

void CtarnApp::OnAppAbout() {
  CAboutDlg dialog(frame_.get());
  dialog.exec();
}

void CtarnApp::RepaintModel() {
  // A model just opened or begun shows whole, and is checked again; the last run was another's.
  if (frame_) {
    frame_->model_panel()->ShowWholeModel();
    frame_->RefreshModelCheck();
    frame_->SetSolverPaneText({});
  }
}

}  // namespace tarn
