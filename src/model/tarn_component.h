#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "base/geometry.h"
#include "block_settings.h"
#include "com_variable.h"

namespace tarn {

class Frontend;
class ResultFiles;
class SimModel;

// Signature a user library exports for a block.
extern "C" {
typedef void (*StepFunction)(double time, double step, double* inputs, double* outputs);
}

// What a block may use during a run.
struct RunContext {
  Frontend& frontend;
  // The application folder (FindAppDir); libraries of blocks with a type code other than 0 live
  // in its "components" folder, or else in the one of the user's data folder.
  std::string app_dir;
  // The result files of the run, set by the engine for the blocks it runs.
  ResultFiles* result_files = nullptr;
  // Folder that relative result-file names are resolved against; empty: the current folder.
  std::string base_dir{};
};

// One block. The base class is the block backed by a function of a user library; the built-in
// kinds derive from it.
class TarnComponent {
 public:
  static constexpr std::int32_t kDefaultWidth = 100;
  static constexpr std::int32_t kDefaultHeight = 120;

  TarnComponent() = default;
  virtual ~TarnComponent() = default;
  TarnComponent(const TarnComponent&) = delete;
  TarnComponent& operator=(const TarnComponent&) = delete;

  // Prepares the block for a run; 0 stops the run before it starts.
  virtual int Init(const RunContext& context);
  // One time step; the arrays have room for 100 values each. 0 stops the run.
  virtual int Step(double time, double step, double* inputs, double* outputs);
  // After the last step of a complete run.
  virtual int Finish(const RunContext& context);
  virtual int Release();
  // What a double-click on the block asks for: the block's new properties, or nothing when the
  // dialog was cancelled or the kind has none to set (a monitor shows its curve window instead).
  virtual std::optional<BlockProperties> AskProperties(Frontend& frontend);
  // The kind's own settings, as its "special" element saves them and in that order.
  virtual std::vector<Setting> Settings() const { return {}; }
  // Values for Settings(), in its order and of its types.
  virtual void SetSettings(const std::vector<SettingValue>& /*values*/) {}

  BlockProperties Properties() const;
  // Renames the block (a refused name shows its message and keeps the old one), then sets the
  // rest. False when nothing changed.
  bool ApplyProperties(Frontend& frontend, const BlockProperties& properties);
  // Asks and applies at once, outside any command.
  int EditProperties(Frontend& frontend);
  // Called whenever a run ends, in whatever phase: gives up what the run held (libraries, files).
  virtual void EndRun();

  // Variable operations: a refusal shows its message and changes nothing. Each tells whether it
  // changed the block.
  int HasVariable(const std::string& variable_name) const;
  bool AddInput(Frontend& frontend, const std::string& variable_name, std::int32_t variable_type,
                double default_value);
  bool AddOutput(Frontend& frontend, const std::string& variable_name, std::int32_t variable_type);
  bool DeleteInput(Frontend& frontend, std::size_t index);
  bool DeleteOutput(Frontend& frontend, std::size_t index);
  bool ModifyInput(Frontend& frontend, std::size_t index, const std::string& variable_name,
                   std::int32_t variable_type, double default_value);
  bool ModifyOutput(Frontend& frontend, std::size_t index, const std::string& variable_name,
                    std::int32_t variable_type);
  bool Rename(Frontend& frontend, const std::string& new_name);

  // Shifts the block; the ends of its lines follow and their routes are reset. The shift stops
  // where the rectangle or a variable would leave the coordinate range.
  void MoveBy(std::int32_t dx, std::int32_t dy);
  // Shifts the rectangle and the variables alone, by a shift already limited to the range: for
  // a caller that moves many blocks and puts the ends of their lines where they are itself.
  void ShiftBy(std::int32_t dx, std::int32_t dy);
  // The smallest rectangle holding `rect` and every variable's position, edges included.
  Rect Extent() const;

  std::string InputReference(std::size_t index) const;
  std::string OutputReference(std::size_t index) const;

  SimModel* model = nullptr;
  std::string name;
  std::int32_t type = 0;
  Rect rect{0, 0, kDefaultWidth, kDefaultHeight};
  std::int32_t selected = 0;
  std::vector<ComVariable> inputs;
  std::vector<ComVariable> outputs;
  std::string dll_path;
  std::string function_name;
  std::string comment;
  std::int32_t min_inputs = 0;
  std::int32_t max_inputs = 100;
  std::int32_t min_outputs = 0;
  std::int32_t max_outputs = 100;
  DynamicLibrary library_handle;
  StepFunction step_function = nullptr;

 private:
  bool CanAdd(Frontend& frontend, std::size_t count, std::int32_t maximum, const char* format,
              const std::string& variable_name) const;
  bool CanDelete(Frontend& frontend, std::size_t count, std::int32_t minimum,
                 const char* format) const;
  // Checks the new name against the block's variables and rewrites the lines using the old one.
  bool RenameVariable(Frontend& frontend, ComVariable& variable, const std::string& new_name,
                      bool is_input);
  // Puts the ends of the lines at the inputs (or outputs) where those variables now are.
  void FollowLines(bool of_inputs, bool reset_routes);
  void RespaceInputs();
  void RespaceOutputs();
  std::string LibraryPath(const std::string& app_dir) const;
};

}  // namespace tarn
