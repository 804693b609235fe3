/*
 * Stands in for the user interface, so that code which talks to a Frontend runs without windows. A
 * test fills the answer queues before the call under test, and each question takes the front entry
 * of the queue for its answer type. The requests and notifications it stores go into public lists,
 * in call order, for the test to inspect afterwards. Nothing is reset between runs, so lists and
 * counters accumulate over the object's life.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "model/frontend.h"
#include "model/kind_description.h"

namespace tarn::testing {

// Records what the system shows and answers its questions from scripted queues. An empty queue
// answers Cancel.
class RecordingFrontend : public Frontend {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskOkCancel(const std::string& text) override {
    questions.push_back(text);
    return Pop(ok_cancel_answers).value_or(false);
  }
  Answer AskOkCancelAll(const std::string& text, const std::string& all_label) override {
    questions.push_back(text);
    all_labels.push_back(all_label);
    return Pop(ok_cancel_all_answers).value_or(Answer::Cancel);
  }
  Answer AskYesNoCancel(const std::string& text) override {
    questions.push_back(text);
    return Pop(yes_no_cancel_answers).value_or(Answer::Cancel);
  }
  bool AskYesNo(const std::string& text, bool) override {
    questions.push_back(text);
    return Pop(yes_no_answers).value_or(false);
  }
  // Two levels of optional meet here: Pop's outer one is empty when nothing was queued, the inner
  // one when the test queued a cancel. value_or folds both into nullopt, so the caller sees the
  // same result.
  std::optional<std::string> AskOpenPath(const FileDialogRequest& request) override {
    file_requests.push_back(request);
    return Pop(path_answers).value_or(std::nullopt);
  }
  std::optional<std::string> AskSavePath(const FileDialogRequest& request) override {
    file_requests.push_back(request);
    return Pop(path_answers).value_or(std::nullopt);
  }
  void SetStatusText(const std::string& text) override { status_texts.push_back(text); }
  void OpenInAssociatedApp(const std::string& path) override { opened_files.push_back(path); }
  // Keeps only the address, so a monitor must still exist when a test follows the pointer.
  void ShowMonitorWindow(Tarn_output_monitor& monitor) override {
    shown_monitors.push_back(&monitor);
  }
  std::optional<std::vector<SettingValue>> EditSettings(
      const KindDescription& kind, const std::vector<Setting>& settings) override {
    settings_requests.push_back({kind.code, settings});
    return Pop(settings_answers).value_or(std::nullopt);
  }
  // Unlike EditSettings, leaves no trace of the request; only the answer is scripted.
  std::optional<SimSettings> EditSimSettings(const SimSettings&) override {
    return Pop(sim_settings_answers).value_or(std::nullopt);
  }
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition&,
                                                             const TarnComponent&) override {
    return Pop(definition_answers).value_or(std::nullopt);
  }

  std::optional<VariableInfo> EditVariable(const VariableInfo& info) override {
    variable_requests.push_back(info);
    return Pop(variable_answers).value_or(std::nullopt);
  }

  void OnRunStart(const SimSettings& settings) override { run_starts.push_back(settings); }
  // Counts the step before comparing: with stop_after_steps at 3, steps one and two return true
  // and the third returns false. With 0 the first step already returns false.
  bool OnRunStep(double time) override {
    ++steps_reported;
    if (record_steps) step_times.push_back(time);
    return stop_after_steps < 0 || steps_reported < stop_after_steps;
  }
  void OnRunEnd() override { ++run_ends; }

  std::vector<std::string> messages;
  // Shared by the four Ask methods that return a button choice, so their relative order is kept
  // even though their answers come from separate queues.
  std::vector<std::string> questions;
  std::vector<std::string> all_labels;  // of each AskOkCancelAll, in order
  std::vector<FileDialogRequest> file_requests;
  std::vector<std::string> status_texts;
  std::vector<std::string> opened_files;
  std::vector<Tarn_output_monitor*> shown_monitors;
  struct SettingsRequest {
    std::int32_t kind;
    std::vector<Setting> settings;
  };
  std::vector<SettingsRequest> settings_requests;
  std::vector<VariableInfo> variable_requests;
  std::vector<SimSettings> run_starts;
  std::vector<double> step_times;
  int run_ends = 0;
  // Not cleared by OnRunStart, so in a second run the stop limit counts the first run's steps too.
  long steps_reported = 0;
  // When false, step_times stays as it is, while steps_reported and the stop limit go on working.
  bool record_steps = true;
  long stop_after_steps = -1;  // asks to stop once this many steps have been reported

  std::deque<bool> ok_cancel_answers;
  std::deque<Answer> ok_cancel_all_answers;  // Ok, Cancel or All
  std::deque<Answer> yes_no_cancel_answers;
  std::deque<bool> yes_no_answers;  // empty answers No
  // Serves both open and save dialogs, so entries must be queued in the order the dialogs appear.
  std::deque<std::optional<std::string>> path_answers;
  // New values of a kind's settings, in the kind's order.
  std::deque<std::optional<std::vector<SettingValue>>> settings_answers;
  std::deque<std::optional<SimSettings>> sim_settings_answers;
  std::deque<std::optional<ComponentDefinition>> definition_answers;
  std::deque<std::optional<VariableInfo>> variable_answers;

 private:
  // GCC 12 at -O3 takes a moved optional of a vector of variants for uninitialised (fixed in 13).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  // Moves the front entry out before pop_front destroys it. The empty result is left to each
  // caller to turn into its own default.
  template <typename T>
  static std::optional<T> Pop(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue.front()));
    queue.pop_front();
    return value;
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif
};

}  // namespace tarn::testing
