#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_settings.h"

namespace tarn {

class TarnComponent;
class Tarn_output_monitor;

enum class Answer { Ok, Cancel, Yes, No, All };

struct SimSettings {
  double start_time = 0.0;
  double end_time = 3.0;
  double step_time = 0.01;
  friend bool operator==(const SimSettings&, const SimSettings&) = default;
};

struct SinCosSettings {
  std::int32_t type = 0;  // 101 sine, 102 cosine: picks the dialog's captions
  double A = 1.0;
  double B = 1.0;
  double C = 0.0;
};

struct StepSettings {
  double T = 0.0;
  double A = 0.0;
  double B = 1.0;
};

struct FilerSettings {
  std::string file_name;
  bool with_time = true;
  bool with_title = true;
};

struct ComponentDefinition {
  std::string name;
  std::string dll_path;
  std::string function_name;
  std::string comment;
};

// One variable as its dialog edits it; the dialog offers the type "double" only.
struct VariableInfo {
  std::string title;
  std::string name;
  std::string type_text;
  double default_value = 0.0;
};

struct FileDialogRequest {
  std::string filter;       // "文本文件(*.txt)|*.txt||" form
  std::string default_ext;  // without the dot
  std::string initial_name;
  bool overwrite_prompt = false;
};

// Everything the system shows or asks goes through here: Qt in the GUI, standard error in the
// batch runner, a recording fake in the tests.
class Frontend {
 public:
  virtual ~Frontend() = default;

  // Modal message with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool AskOkCancel(const std::string& text) = 0;
  // OK and Cancel with a third button, `all_label`, that answers OK for this and every
  // question of the same kind that would follow: Ok, Cancel or All.
  virtual Answer AskOkCancelAll(const std::string& text, const std::string& all_label) = 0;
  virtual Answer AskYesNoCancel(const std::string& text) = 0;
  // Yes/No question; true for Yes. `yes_is_default` picks the button Enter presses.
  virtual bool AskYesNo(const std::string& text, bool yes_is_default) = 0;
  virtual std::optional<std::string> AskOpenPath(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> AskSavePath(const FileDialogRequest& request) = 0;

  virtual void SetStatusText(const std::string& text) = 0;
  // Advisory: nothing fails when no application opens the file.
  virtual void OpenInAssociatedApp(const std::string& path) = 0;
  virtual void ShowMonitorWindow(Tarn_output_monitor& monitor) = 0;

  // The settings dialog of a block kind (`kind` is its type code) for the kind's settings: the
  // new values, in the same order, on OK; nothing on Cancel.
  virtual std::optional<std::vector<SettingValue>> EditSettings(
      std::int32_t kind, const std::vector<Setting>& settings) = 0;
  // The simulation settings: the new values on OK, nothing on Cancel.
  virtual std::optional<SimSettings> EditSimSettings(const SimSettings& settings) = 0;
  // `block` is the block being defined, for what the dialog shows of its variables.
  virtual std::optional<ComponentDefinition> EditComponentDefinition(
      const ComponentDefinition& definition, const TarnComponent& block) = 0;
  virtual std::optional<VariableInfo> EditVariable(const VariableInfo& info) = 0;

  // Run progress. OnRunStep is called once per step, before the blocks are stepped, so it must
  // stay cheap; returning false asks the engine to stop after this step.
  virtual void OnRunStart(const SimSettings& /*settings*/) {}
  virtual bool OnRunStep(double /*time*/) { return true; }
  virtual void OnRunEnd() {}
};

}  // namespace tarn
