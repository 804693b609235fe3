/*
 * Puts the program's questions to the user in modal Qt dialogs and reports the progress of a run.
 * The editing functions only read what they are given and return a new value, or nothing when the
 * dialog is cancelled, so the caller decides what to apply. Settings of a block go to a hand-made
 * dialog if its kind has one and otherwise to the general CKindDialog. For a run, OnRunStart
 * resets the counters, OnRunStep uses them to limit how often it reads the clock and repaints, and
 * OnRunEnd removes the progress dialog; they have to be called in that order.
 */
#include "ui/app/qt_frontend.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "base/text_format.h"
#include "model/component_type.h"
#include "model/kind_description.h"
#include "sim/result_file.h"
#include "ui/app/main_frame.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/widgets/block_dialogs.h"
#include "ui/widgets/kind_dialog.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

namespace {

// Both are measured on run_clock_, from the start of the run. A run that ends before the first
// shows no progress dialog.
constexpr qint64 kProgressAfterMs = 500;
constexpr qint64 kRefreshMs = 100;

}  // namespace

// An open modal dialog comes first, so that a question raised from inside it appears on top of it
// and not behind it on the blocked main window.
QWidget* QtFrontend::Parent() const {
  if (QWidget* active = QApplication::activeModalWidget()) return active;
  return frame_;
}

void QtFrontend::ShowMessage(const std::string& text) {
  QMessageBox::warning(Parent(), "tarn", Q(text), QMessageBox::Ok);
}

bool QtFrontend::AskOkCancel(const std::string& text) {
  return QMessageBox::question(Parent(), "tarn", Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

// The added button and Ok both have the accept role, so the answer is found by comparing the
// clicked button itself. Whatever is neither of the two, such as Escape, counts as Cancel.
Answer QtFrontend::AskOkCancelAll(const std::string& text, const std::string& all_label) {
  QMessageBox box(QMessageBox::Question, "tarn", Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                  Parent());
  QPushButton* all = box.addButton(Q(all_label), QMessageBox::AcceptRole);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == all) return Answer::All;
  return box.clickedButton() == box.button(QMessageBox::Ok) ? Answer::Ok : Answer::Cancel;
}

Answer QtFrontend::AskYesNoCancel(const std::string& text) {
  switch (QMessageBox::question(Parent(), "tarn", Q(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::Yes)) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    // Covers Cancel as well as closing the box.
    default:
      return Answer::Cancel;
  }
}

// The flag only picks the button that Enter presses. Escape means No in either case, since No is
// the box's one rejecting button.
bool QtFrontend::AskYesNo(const std::string& text, bool yes_is_default) {
  return QMessageBox::question(Parent(), "tarn", Q(text), QMessageBox::Yes | QMessageBox::No,
                               yes_is_default ? QMessageBox::Yes : QMessageBox::No) ==
         QMessageBox::Yes;
}

// Parts are read in pairs: "Text (*.txt)|*.txt|Data|*.dat;*.csv||" becomes "Text (*.txt);;Data
// (*.dat *.csv)". A description that already has a parenthesis is taken as it stands and its
// pattern part is dropped, because Qt reads the patterns from the parentheses.
QString QtFrontend::QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i];
    const QString patterns = parts[i + 1];
    // The closing "||" leaves a pair of empty parts, which must not become a filter.
    if (description.isEmpty()) continue;
    QString pattern_list = patterns;
    pattern_list.replace(';', ' ');
    filters << (description.contains('(') ? description : description + " (" + pattern_list + ")");
  }
  return filters.join(";;");
}

std::optional<std::string> QtFrontend::AskOpenPath(const FileDialogRequest& request) {
  QFileDialog dialog(Parent());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFilter(request.filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtFrontend::AskSavePath(const FileDialogRequest& request) {
  QFileDialog dialog(Parent());
  if (!request.title.empty()) dialog.setWindowTitle(Q(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtFilter(request.filter));
  dialog.setDefaultSuffix(Q(request.default_ext));
  // Among several types the suffix follows the one chosen, so a bare name gets that type.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
    // Takes the first pattern's suffix: "Data (*.dat *.csv)" is cut to "dat *.csv)", then "dat
    // *.csv", then "dat". A filter without "*." leaves the suffix as it was.
    const qsizetype star = f.indexOf("*.");
    if (star >= 0) dialog.setDefaultSuffix(f.mid(star + 2).section(')', 0, 0).section(' ', 0, 0));
  });
  if (!request.overwrite_prompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Proposed as given, also a pattern such as "*.txt".
  if (!request.initial_name.empty()) dialog.selectFile(Q(request.initial_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void QtFrontend::SetStatusText(const std::string& text) {
  if (frame_ != nullptr) frame_->SetMessageText(Q(text));
}

// False from Qt means it found no program to hand the file to (or could not start it); a note
// on the status line then, since opening is a convenience the user need not stop for.
void QtFrontend::OpenInAssociatedApp(const std::string& path) {
  // Named so that it lives until the function returns, and so across the openUrl call.
  const DefaultFileSizeSignal for_the_opener;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Q(path)).absoluteFilePath())))
    SetStatusText(NoOpenerMessage(path));
}

void QtFrontend::ShowMonitorWindow(Tarn_output_monitor& monitor) {
  if (frame_ != nullptr) frame_->ShowMonitorWindow(monitor);
}

namespace {

using DialogAnswer = std::optional<std::vector<SettingValue>>;

// The value of the setting `name`; the dialogs take and give their values by name, so the order
// of the file is the description's alone.
template <typename T>
T Value(const std::vector<Setting>& settings, std::string_view name) {
  // T must be the type the setting holds, or std::get throws; a missing name throws below. Either
  // means that a dialog and its kind's description disagree.
  for (const Setting& setting : settings) {
    if (setting.name == name) return std::get<T>(setting.value);
  }
  throw std::logic_error("no setting " + std::string(name));
}

// `settings` with the values named in `changed`.
std::vector<SettingValue> WithValues(
    const std::vector<Setting>& settings,
    std::initializer_list<std::pair<std::string_view, SettingValue>> changed) {
  // Starting from all the values keeps those the dialog does not show. The result follows the
  // order of `settings`, whatever the order of `changed`, and a changed name that matches no
  // setting is ignored.
  std::vector<SettingValue> values = SettingValues(settings);
  for (const auto& [name, value] : changed) {
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (settings[i].name == name) values[i] = value;
    }
  }
  return values;
}

bool Accepted(QDialog& dialog) {
  return dialog.exec() == QDialog::Accepted;
}

// Serves two kinds, which is why kind.code is passed to the dialog along with the values.
DialogAnswer SinCosDialog(QtFrontend& frontend, const KindDescription& kind,
                          const std::vector<Setting>& settings, QWidget* parent) {
  CSinCosDefDialog dialog(frontend,
                          {kind.code, Value<double>(settings, "A"), Value<double>(settings, "B"),
                           Value<double>(settings, "C")},
                          parent);
  if (!Accepted(dialog)) return std::nullopt;
  const SinCosSettings r = dialog.settings();
  return WithValues(settings, {{"A", r.A}, {"B", r.B}, {"C", r.C}});
}

// The unused kind stays in the signature so that the function fits OwnDialog and the table below.
DialogAnswer ConstDialog(QtFrontend& frontend, const KindDescription&,
                         const std::vector<Setting>& settings, QWidget* parent) {
  CConstDefDialog dialog(frontend, Value<double>(settings, "value"), parent);
  if (!Accepted(dialog)) return std::nullopt;
  return WithValues(settings, {{"value", dialog.value()}});
}

DialogAnswer StepDialog(QtFrontend& frontend, const KindDescription&,
                        const std::vector<Setting>& settings, QWidget* parent) {
  CStepDefDialog dialog(
      frontend,
      {Value<double>(settings, "T"), Value<double>(settings, "A"), Value<double>(settings, "B")},
      parent);
  if (!Accepted(dialog)) return std::nullopt;
  const StepSettings r = dialog.settings();
  return WithValues(settings, {{"T", r.T}, {"A", r.A}, {"B", r.B}});
}

DialogAnswer FilerDialog(QtFrontend& frontend, const KindDescription&,
                         const std::vector<Setting>& settings, QWidget* parent) {
  // These braces go by position, time before title, while the values returned below go by name and
  // may stand in any order.
  CFilerDefDialog dialog(frontend,
                         {Value<std::string>(settings, "file_name"),
                          Value<bool>(settings, "with_time"), Value<bool>(settings, "with_title")},
                         parent);
  if (!Accepted(dialog)) return std::nullopt;
  const FilerSettings r = dialog.settings();
  return WithValues(
      settings,
      {{"file_name", r.file_name}, {"with_title", r.with_title}, {"with_time", r.with_time}});
}

using OwnDialog = DialogAnswer (*)(QtFrontend&, const KindDescription&, const std::vector<Setting>&,
                                   QWidget*);

// The kinds with a dialog laid out by hand, by their ids.
OwnDialog FindOwnDialog(std::string_view id) {
  // A further hand-made dialog needs a function of the OwnDialog type and an entry here. Ids not
  // listed give null, which sends EditSettings to the general dialog.
  static const std::pair<std::string_view, OwnDialog> kOwnDialogs[] = {
      {"Sine", &SinCosDialog}, {"Cosine", &SinCosDialog},    {"Constant", &ConstDialog},
      {"Step", &StepDialog},   {"FileOutput", &FilerDialog},
  };
  for (const auto& [kind_id, dialog] : kOwnDialogs) {
    if (kind_id == id) return dialog;
  }
  return nullptr;
}

}  // namespace

std::optional<std::vector<SettingValue>> QtFrontend::EditSettings(
    const KindDescription& kind, const std::vector<Setting>& settings) {
  if (const OwnDialog dialog = FindOwnDialog(kind.id))
    return dialog(*this, kind, settings, Parent());
  CKindDialog dialog(*this, kind, settings, Parent());
  if (!Accepted(dialog)) return std::nullopt;
  return dialog.values();
}

std::optional<SimSettings> QtFrontend::EditSimSettings(const SimSettings& settings) {
  CSimSettingDialog dialog(*this, settings, Parent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.settings();
}

std::optional<ComponentDefinition> QtFrontend::EditComponentDefinition(
    const ComponentDefinition& definition, const TarnComponent& block) {
  CComDefDialog dialog(*this, definition, Parent(), &block);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.definition();
}

std::optional<VariableInfo> QtFrontend::EditVariable(const VariableInfo& info) {
  CVariableInfo dialog(*this, info, Parent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.info();
}

void QtFrontend::OnRunStart(const SimSettings& settings) {
  // A note left by the last run's end is not this run's.
  SetStatusText({});
  // Kept because OnRunStep is given only the time and needs the start and end to work out the
  // share done.
  run_settings_ = settings;
  run_clock_.start();
  last_refresh_ms_ = 0;
  last_check_ns_ = 0;
  steps_since_check_ = 0;
  // With a stride of 1 the first step already reads the clock, so a slow model is measured from
  // the beginning.
  check_stride_ = 1;
  // Keeps a run that ends before its first step from showing the time of the run before.
  stepped_ = false;
}

void QtFrontend::ShowTime(double time) {
  if (frame_ != nullptr) frame_->SetTimePaneText(Q("time=" + FormatFixed(time)));
}

// Returns false only once the user has cancelled. That is looked at only on a refresh, so the
// steps in between return true at once.
bool QtFrontend::OnRunStep(double time) {
  // Recorded before any early return, so that OnRunEnd has the last time even when this step is
  // not shown.
  last_time_ = time;
  stepped_ = true;
  // Looking at the clock costs more than a step of a small model, so it is looked at every
  // `check_stride_` steps, a stride that follows the model's speed: about once a millisecond.
  if (++steps_since_check_ < check_stride_) return true;
  steps_since_check_ = 0;
  const qint64 now_ns = run_clock_.nsecsElapsed();
  const qint64 since_ns = now_ns - last_check_ns_;
  last_check_ns_ = now_ns;
  // With steps of 1 microsecond the stride doubles up to 512, where a check comes every 0.512 ms
  // and neither condition holds. The wide gap between the limits stops it from swinging between
  // two values, and the cap bounds the steps taken unchecked if the model slows down.
  if (since_ns < 500'000 && check_stride_ < 65536) check_stride_ *= 2;
  if (since_ns > 2'000'000 && check_stride_ > 1) check_stride_ /= 2;
  const qint64 now = now_ns / 1'000'000;
  if (now - last_refresh_ms_ < kRefreshMs) return true;
  last_refresh_ms_ = now;
  ShowTime(time);
  // Reached only on a refresh, so the dialog appears at the first one from 500 ms on. The null
  // test makes it once per run.
  if (now >= kProgressAfterMs && progress_.isNull()) {
    progress_ = new QProgressDialog("正在仿真……", "取消", 0, 1000, frame_);
    progress_->setWindowTitle("tarn");
    progress_->setWindowModality(Qt::ApplicationModal);
    // Switches off the dialog's own delay, since the wait has already been done here.
    progress_->setMinimumDuration(0);
    // Otherwise reaching the maximum of 1000 would reset and hide the dialog before OnRunEnd.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->show();
  }
  if (!progress_.isNull()) {
    const double span = run_settings_.end_time - run_settings_.start_time;
    // For a run from 0 to 10, time 2.5 gives 0.25 and the bar stands at 250 of 1000. An empty span
    // counts as done, which avoids dividing by zero, and the clamp below keeps times outside the
    // span within the bar.
    const double done = span > 0 ? (time - run_settings_.start_time) / span : 1.0;
    progress_->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000));
    progress_->setLabelText(Q("正在仿真……  time=" + FormatFixed(time)));
    // Lets the dialog paint and take the cancel click; the dialog keeps other input out.
    QApplication::processEvents();
    // Read after the events are processed, so that a click they deliver ends the run at this step.
    if (progress_->wasCanceled()) return false;
  }
  return true;
}

// Needed after a cancelled run too: until the dialog is deleted, the next run would find progress_
// set and make no new one.
void QtFrontend::OnRunEnd() {
  if (!progress_.isNull()) {
    progress_->close();
    // Deleting the dialog makes the QPointer null, which is how OnRunStep knows that there is
    // none. Had the main window already destroyed it as its child, the test above would skip this.
    delete progress_.data();
  }
  // The last steps may have fallen between two refreshes, so the final time is shown here.
  if (stepped_) ShowTime(last_time_);
}

}  // namespace tarn
