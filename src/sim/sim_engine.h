#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/sim_settings.h"
#include "model/tarn_component.h"
#include "result_file.h"

namespace tarn {

class Frontend;
class SimDatabase;
class SimModel;

// What the solver of the last run did.
struct SolverStats {
  Solver solver = Solver::kList;
  std::int64_t accepted = 0;
  std::int64_t rejected = 0;
  // The smallest step taken; 0 before any.
  double min_step = 0.0;
  std::int64_t rhs_evaluations = 0;
};
// One line: "求解器 rk4：接受 300 步，拒绝 0 步，最小步长 0.01，右端函数计算 1200 次".
std::string FormatSolverStats(const SolverStats& stats);

// Runs a model: Init checks and links it, Run steps every block in model order from the start
// time to the end time, Finish lets every block finish. EndRun gives up what the run held.
class SimEngine {
 public:
  static constexpr int kMaxPorts = 100;

  SimEngine(SimModel& model, SimDatabase& database) : model_(model), database_(database) {}
  SimEngine(const SimEngine&) = delete;
  SimEngine& operator=(const SimEngine&) = delete;

  int Init(const RunContext& context, double start, double end, double step);
  // With a solver and its tolerances; under kList the same as the time settings alone.
  int Init(const RunContext& context, const SimSettings& settings);
  int Run();
  int Finish();
  void EndRun();

  // Why the time settings are refused, or true when a run may use them.
  static bool TimeSettingsValid(double start, double end, double step);

  double input_values[kMaxPorts] = {};
  double output_values[kMaxPorts] = {};
  double current_time = 0.0;
  double start_time = 0.0;
  double end_time = 0.0;
  double step_time = 0.0;

  // Of the last run: steps made, time of the last step, and whether the frontend stopped it.
  std::int64_t steps_done = 0;
  double last_step_time = 0.0;
  bool stopped = false;
  SolverStats stats;

 private:
  static constexpr std::int32_t kUnconnected = -1;
  static constexpr std::int32_t kMissing = -2;
  static constexpr std::int32_t kMissingReported = -3;  // reads 0 without asking again

  // Solver runs: the input reads its own block's output of the previous output time.
  static constexpr std::int32_t kHeld = -4;

  struct InputPlan {
    std::int32_t source = kUnconnected;  // cell of the feeding output, or one of the markers
    std::int32_t own = 0;
    double default_value = 0.0;
    bool negate = false;
    std::int32_t held = 0;  // with kHeld: the place in held_
    const std::string* missing_name = nullptr;
  };
  struct BlockPlan {
    TarnComponent* block = nullptr;
    std::uint32_t first_input = 0;
    std::uint32_t input_count = 0;
    std::uint32_t first_output = 0;
    std::uint32_t output_count = 0;
    std::uint32_t first_state = 0;
    std::uint32_t state_count = 0;
    std::uint32_t first_discrete = 0;
    std::uint32_t discrete_count = 0;
    // Evaluated only at every sample_ratio-th output time, holding its outputs between; 0 for
    // a block evaluated at every time.
    std::int64_t sample_ratio = 0;
    bool has_states = false;
    bool records = false;
    bool keeps_mode = false;
    // Stepped by StepWithStates under kList: states, samples or a mode.
    bool stepped_apart = false;
    // Whether any input feeds an output directly; when none does, outputs need no inputs.
    bool feeds_through = true;
  };
  class Ode;
  friend class Ode;

  bool BuildPlan();
  bool PlanStates();
  void PlanSolverRun();
  void ReportMissing(const std::string& name);
  double ReadInput(InputPlan& input, const double* cells);
  const double* Gather(const BlockPlan& plan);
  void Store(const BlockPlan& plan);
  int RunList();
  int RunSolver();
  // The outputs of a block from the inputs Gather read: through Outputs with its slices of the
  // continuous states `x` and of the discrete ones, and through Step for a sampled block
  // without states.
  int ComputeOutputs(const BlockPlan& plan, double time, const double* x);
  // Under kList: a block with states, a sampled one or one keeping a mode, at step `k`.
  bool StepWithStates(const BlockPlan& plan, std::int64_t k);
  // Solver runs: every block's outputs at `time` from states `x`; at output time `k` (-1
  // between output times) the recording blocks and the sampled blocks due then too.
  // `record` false leaves the recording blocks out (a first pass before the modes move on).
  bool Evaluate(double time, const double* x, std::int64_t k, bool record = true);
  // Moves the modes on at an accepted point: output time `k`, or -1 for an internal step.
  bool AcceptModes(double time, std::int64_t k);
  // Solver runs: after an accepted internal step to `time` with states `x`.
  bool StepAccepted(double time, const double* x);
  // The first edge of any block after `from`, put on the output time it lies within the edge
  // tolerance of; infinity for none.
  double NextEdge(double from);
  bool UpdateDiscrete(double time, std::int64_t k);
  // False, after saying so, when one of `count` states from `first` is not finite.
  bool StatesFinite(const TarnComponent& block, const double* first, std::size_t count,
                    double time);
  bool AcceptStates(double time, double* x);
  bool ContinuousDerivatives(double time, const double* x, double* dx);
  int EndRunning(bool ok);

  SimModel& model_;
  SimDatabase& database_;
  Frontend* frontend_ = nullptr;
  std::string app_dir_;
  bool planned_ = false;
  std::vector<BlockPlan> blocks_;
  std::vector<InputPlan> inputs_;
  std::vector<std::int32_t> outputs_;
  std::int32_t scratch_cell_ = 0;
  std::unordered_set<std::string> reported_;
  SimSettings settings_;
  // The run's states: continuous, then discrete, each block's in a slice of its own.
  std::vector<double> states_;
  std::vector<double> discrete_;
  std::vector<double> derivatives_;
  // Plans of the blocks with continuous states, and of the sampled blocks, in model order.
  std::vector<std::uint32_t> continuous_blocks_;
  std::vector<std::uint32_t> sampled_blocks_;
  // Plans of the blocks keeping a mode (in evaluation order under a solver), and of those with
  // edges ahead, with the next edge of each.
  std::vector<std::uint32_t> mode_blocks_;
  std::vector<std::uint32_t> edge_blocks_;
  std::vector<double> next_edges_;
  // While a solver integrates a stretch ending at an edge: the latest time the derivatives are
  // evaluated at, so that they see the values before the edge.
  double edge_left_ = std::numeric_limits<double>::infinity();
  // Solver runs: the evaluation order, and what the held inputs read with the cells they
  // copy from at each output time.
  std::vector<std::uint32_t> order_;
  std::vector<double> held_;
  std::vector<std::int32_t> held_from_;
  std::size_t lower_bandwidth_ = 0;
  std::size_t upper_bandwidth_ = 0;
  // Open from a file output block's first step until the run's Finish or EndRun.
  ResultFiles result_files_;
};

}  // namespace tarn
