#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/status.h"
#include "block_settings.h"
#include "com_variable.h"

namespace tarn {

class Frontend;
class ResultFiles;
class SimModel;

// What a block may use during a run.
struct RunContext {
  Frontend& frontend;
  // The application folder (FindAppDir); libraries of blocks with a type code other than 0 live
  // in its "components" folder, or else in the one of the user's data folder.
  std::string app_dir;
  // The result files of the run, set by the engine for the blocks it runs.
  ResultFiles* result_files = nullptr;
  // Folder that relative result-file names (and data files) are resolved against; empty: the
  // current folder.
  std::string base_dir{};
  // The run's output step.
  double step_time = 0.0;
  // The folder of the model's file, which relative data-file names are resolved against; empty
  // for a model not saved or loaded from text (base_dir, or else the current folder, then).
  std::string model_dir{};
};

// How near an edge a time counts as at it: the list engine's accumulated time drifts from the
// multiples of the step by rounding. A source treats |t - edge| within this of its edge as at
// it; a variable-step solver evaluates a stretch that ends at an edge no later than twice this
// before it, so it sees the value before the edge there.
inline double EdgeTolerance(double time, double step) {
  return 1e-9 * std::max(std::abs(time), std::abs(step));
}

// The ports a block's settings call for, by name, in order.
struct SettingPorts {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  // Whether the ports that stay take these names too (a data file's columns name its outputs),
  // rather than keeping their own.
  bool named = false;
};

// One block: its data (name, kind, rectangle, variables, library fields, comment) and the
// virtual interface through which a run and the editor drive its kind. The defaults do nothing
// and succeed; each kind overrides what it does. A block does not know the model that holds it:
// the operations that keep lines consistent take the model (nullptr for a block in no model).
class TarnComponent {
 public:
  static constexpr std::int32_t kDefaultWidth = 100;
  static constexpr std::int32_t kDefaultHeight = 120;
  // A resize leaves a block wide enough to be grabbed between its handles, and tall enough
  // that the arrowheads down each edge (10 units high) stay apart.
  static constexpr std::int32_t kMinWidth = 20;
  static constexpr std::int32_t kMinHeight = 20;
  static constexpr std::int32_t kPortPitch = 10;

  TarnComponent() = default;
  virtual ~TarnComponent() = default;
  TarnComponent(const TarnComponent&) = delete;
  TarnComponent& operator=(const TarnComponent&) = delete;

  // Prepares the block for a run; 0 stops the run before it starts.
  virtual int Init(const RunContext& /*context*/) { return 1; }
  // One time step; the arrays have room for 100 values each. 0 stops the run.
  virtual int Step(double /*time*/, double /*step*/, double* /*inputs*/, double* /*outputs*/) {
    return 1;
  }
  // After the last step of a complete run.
  virtual int Finish(const RunContext& /*context*/) { return 1; }
  virtual int Release() { return 1; }
  // What a double-click on the block asks for: the block's new properties, or nothing when the
  // dialog was cancelled or the kind has none to set (a monitor shows its curve window instead).
  virtual std::optional<BlockProperties> AskProperties(Frontend& /*frontend*/) {
    return std::nullopt;
  }
  // The kind's own settings, as its "special" element saves them and in that order.
  virtual std::vector<Setting> Settings() const { return {}; }
  // Values for Settings(), in its order and of its types.
  virtual void SetSettings(const std::vector<SettingValue>& /*values*/) {}
  // Called whenever a run ends, in whatever phase: gives up what the run held (libraries, files).
  virtual void EndRun() {}
  // For a kind whose ports follow its settings (a state-space block's sizes): the ports they call
  // for; nothing for other kinds, and while the settings fix none (sizes that do not fit).
  virtual std::optional<SettingPorts> PortsForSettings() const { return std::nullopt; }
  // For a kind whose ports follow a file its settings name (a data file's columns): reads the
  // file the settings `values` name, a relative name in `model_dir` (empty: the current
  // folder), before they are applied, and keeps what PortsForSettings then answers. A failure
  // refuses the settings with its message. Applying such a kind's settings always reads, so
  // that choosing the same file again takes up what changed in it.
  virtual bool ReadsSettingFiles() const { return false; }
  virtual Status ReadSettingFiles(const std::vector<SettingValue>& /*values*/,
                                  const std::string& /*model_dir*/) {
    return {};
  }

  // States the kind declares; the engine owns their values and integrates them. A block with
  // states is evaluated through Outputs, never Step. Each returns 0 to stop the run.
  // Continuous states, their values at the start, and dx/dt = f(t, x, u).
  virtual std::size_t ContinuousStateCount() const { return 0; }
  virtual void InitialStates(double* /*x*/) const {}
  virtual int Derivatives(double /*time*/, const double* /*x*/, const double* /*inputs*/,
                          double* /*dx*/) const {
    return 1;
  }
  // Puts continuous states back within the bounds the kind keeps them in, after a step.
  virtual void LimitStates(double* /*x*/) const {}
  // Discrete states, updated after the outputs at every multiple of the sample time; between
  // two such times the block's outputs hold.
  virtual std::size_t DiscreteStateCount() const { return 0; }
  virtual double SampleTime() const { return 0.0; }
  virtual void InitialDiscreteStates(double* /*xd*/) const {}
  virtual int Update(double /*time*/, double* /*xd*/, const double* /*inputs*/) { return 1; }
  // The outputs of a block with states, from its states and the inputs it feeds through.
  virtual int Outputs(double /*time*/, const double* /*x*/, const double* /*xd*/,
                      const double* /*inputs*/, double* /*outputs*/) const {
    return 1;
  }
  // Whether input `index` reaches an output within the same step. An input that does not
  // breaks a loop; what it feeds is only the state's derivative or update.
  virtual bool DirectFeedthrough(std::size_t /*index*/) const { return true; }
  // A block that records what it reads (a file, a curve) rather than computing: stepped at the
  // output times only, never between them.
  virtual bool Records() const { return false; }
  // A kind that keeps a mode between steps (a relay's position, a switch's choice, a delay's
  // past inputs, a random source's draw): Step computes the outputs from the inputs and the
  // mode and never changes it; Accept moves the mode on, once at every accepted point (each
  // step of the list engine, each output time and each accepted internal step of a solver),
  // from the inputs there, before the outputs there are computed. So a solver's trial
  // evaluations between accepted points leave the mode alone. `at_output` tells an output time
  // from a solver's internal step; the times Accept sees only grow.
  virtual bool KeepsMode() const { return false; }
  virtual int Accept(double /*time*/, bool /*at_output*/, const double* /*inputs*/) { return 1; }
  // The first time after `time` at which the outputs jump (a pulse's edge), so that a
  // variable-step solver steps onto it instead of across it; infinity when there is none after
  // `time` (a kind that answers infinity for the run's start is never asked again). At the
  // edge itself the outputs are those after it.
  virtual double NextBreakpoint(double /*time*/) const {
    return std::numeric_limits<double>::infinity();
  }
  bool HasStates() const { return ContinuousStateCount() > 0 || DiscreteStateCount() > 0; }

  BlockProperties Properties() const;
  // Renames the block (a refused name shows its message and keeps the old one), then sets the
  // rest; where the new settings call for other ports, the ports follow them (FitPorts). A file
  // the settings name that cannot be used (ReadSettingFiles) shows its message before anything
  // changes. False when nothing changed.
  bool ApplyProperties(SimModel* model, Frontend& frontend, const BlockProperties& properties);
  // Makes the ports those of PortsForSettings(): the ports there are stay by position, as they
  // are (renamed with their lines when the settings name them), and ports are added or removed
  // at the end, with the lines of those that go.
  void FitPorts(SimModel* model, Frontend& frontend);

  const std::string& name() const { return name_; }
  const Rect& rect() const { return rect_; }
  const std::vector<ComVariable>& inputs() const { return inputs_; }
  const std::vector<ComVariable>& outputs() const { return outputs_; }

  // For whoever makes a block (the factory, a reader, the palette) before it joins a model, so
  // that no line refers to it yet. The variables follow the rectangle to its edges.
  void DefineName(std::string block_name) { name_ = std::move(block_name); }
  void DefineRect(const Rect& block_rect);
  // For a command putting back what it captured of the block; the lines are the command's to
  // put back.
  void Restore(std::string block_name, const Rect& block_rect, std::vector<ComVariable> in,
               std::vector<ComVariable> out);
  void RestorePlaces(const Rect& block_rect, const std::vector<Point>& in,
                     const std::vector<Point>& out);
  // The engine's note of the output that feeds input `index` in this run.
  void SetInputSource(std::size_t index, std::string source) {
    inputs_.at(index).source = std::move(source);
  }

  // Variable operations: a refusal shows its message and changes nothing. Each tells whether it
  // changed the block. `model` holds the block, or is nullptr; its lines follow the change.
  int HasVariable(const std::string& variable_name) const;
  bool AddInput(SimModel* model, Frontend& frontend, const std::string& variable_name,
                std::int32_t variable_type, double default_value);
  bool AddOutput(SimModel* model, Frontend& frontend, const std::string& variable_name,
                 std::int32_t variable_type);
  bool DeleteInput(SimModel* model, Frontend& frontend, std::size_t index);
  bool DeleteOutput(SimModel* model, Frontend& frontend, std::size_t index);
  bool ModifyInput(SimModel* model, Frontend& frontend, std::size_t index,
                   const std::string& variable_name, std::int32_t variable_type,
                   double default_value);
  bool ModifyOutput(SimModel* model, Frontend& frontend, std::size_t index,
                    const std::string& variable_name, std::int32_t variable_type);
  // Refuses a name another block of `model` has.
  bool Rename(SimModel* model, Frontend& frontend, const std::string& new_name);

  // Shifts the block; the ends of its lines in `model` follow and their routes are reset. The
  // shift stops where the rectangle or a variable would leave the coordinate range.
  void MoveBy(SimModel* model, std::int32_t dx, std::int32_t dy);
  // Shifts the rectangle and the variables alone, by a shift already limited to the range: for
  // a caller that moves many blocks and puts the ends of their lines where they are itself.
  void ShiftBy(SimModel* model, std::int32_t dx, std::int32_t dy);
  // The smallest rectangle holding `rect` and every variable's position, edges included.
  Rect Extent() const;
  // Gives the block another rectangle: the variables go to its edges, spread down them as
  // adding one spreads them, and the lines whose ends moved follow with their routes reset, as
  // after a move.
  void Resize(SimModel* model, const Rect& block_rect);
  // The least height a resize leaves: kPortPitch for each variable down the fuller edge.
  std::int32_t MinimumHeight() const;

  std::string InputReference(std::size_t index) const;
  std::string OutputReference(std::size_t index) const;

  // Plain data: none of these is part of a port reference or a line's end. The library fields
  // and the comment come last, so that what a drag of many blocks reads and writes (the
  // selection mark, the rectangle, the variables) shares the block's first cache lines.
  std::int32_t type = 0;
  std::int32_t selected = 0;
  std::int32_t min_inputs = 0;
  std::int32_t max_inputs = 100;
  std::int32_t min_outputs = 0;
  std::int32_t max_outputs = 100;

 protected:
  // For a kind that fixes an input's value while no line feeds it (no line refers to it).
  void SetInputDefault(std::size_t index, double value) { inputs_.at(index).default_value = value; }

 private:
  bool CanAdd(Frontend& frontend, std::size_t count, std::int32_t maximum, const char* format,
              const std::string& variable_name) const;
  bool CanDelete(Frontend& frontend, std::size_t count, std::int32_t minimum,
                 const char* format) const;
  // Checks the new name against the block's variables and rewrites the lines using the old one.
  bool RenameVariable(SimModel* model, Frontend& frontend, ComVariable& variable,
                      const std::string& new_name, bool is_input);
  // What becomes of the routes of lines whose ends follow their variables.
  enum class Routes { Keep, Reset, ResetMoved };
  // Puts the ends of the lines at the inputs (or outputs) where those variables now are.
  void FollowLines(SimModel* model, bool of_inputs, Routes routes) const;
  // Gives the variables that stay, by position, the names wanted for them.
  void TakeNames(SimModel* model, Frontend& frontend, std::vector<ComVariable>& variables,
                 const std::vector<std::string>& names, bool are_inputs);
  void RespaceInputs(SimModel* model);
  void RespaceOutputs(SimModel* model);

  std::string name_;
  Rect rect_{0, 0, kDefaultWidth, kDefaultHeight};
  std::vector<ComVariable> inputs_;
  std::vector<ComVariable> outputs_;

 public:
  std::string dll_path;
  std::string function_name;
  std::string comment;
  // What a user library's block is given at a run's start (none for a built-in kind).
  std::vector<BlockParameter> parameters;
};

}  // namespace tarn
