/*
 * Runs a block model over time. Init checks the settings, wires inputs to their sources and
 * flattens the model into plans and state vectors; Run steps those, and Finish and EndRun close
 * the result files. Values pass through the database cells: Gather copies a block's sources into
 * its own input cells and input_values, the block fills output_values, and Store copies those to
 * its output cells. RunList walks the blocks in model order with Euler steps, while RunSolver
 * evaluates in signal-flow order and lets an integrator call back through Ode. A model with blocks
 * needs a successful Init before Run.
 */
#include "sim_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "base/text_format.h"
#include "integrators.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "model/model_check.h"
#include "model/sim_model.h"
#include "sim_database.h"

namespace tarn {

// A step must point from start to end; when both are equal, either sign passes. Going down is
// valid here, yet Run computes nothing for it: 5 to 0 by -1 passes, and Run returns 1 before its
// first step.
bool SimEngine::TimeSettingsValid(double start, double end, double step) {
  if ((start < end && step < 0) || (start > end && step > 0)) return false;
  // A step that cannot move the time would never reach the end.
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step)) return false;
  // Both ends are tried because doubles lie further apart as they grow: from 0 to 1e17 by 1 the
  // first addition moves, but 1e17 + 1 rounds back to 1e17.
  if (step == 0.0 || start + step == start || end + step == end) return false;
  return true;
}

std::string FormatSolverStats(const SolverStats& stats) {
  return StrPrintf("求解器 %s：接受 %lld 步，拒绝 %lld 步，最小步长 %s，右端函数计算 %lld 次",
                   SolverName(stats.solver), static_cast<long long>(stats.accepted),
                   static_cast<long long>(stats.rejected), FormatGeneral(stats.min_step, 6).c_str(),
                   static_cast<long long>(stats.rhs_evaluations));
}

int SimEngine::Init(const RunContext& context, double start, double end, double step) {
  SimSettings settings;
  settings.start_time = start;
  settings.end_time = end;
  settings.step_time = step;
  return Init(context, settings);
}

int SimEngine::Init(const RunContext& context, const SimSettings& settings) {
  const double start = settings.start_time;
  const double end = settings.end_time;
  const double step = settings.step_time;
  // Stays false until everything below has succeeded, so that Run refuses a model whose Init broke
  // off halfway instead of stepping half-built plans.
  planned_ = false;
  stats = SolverStats{settings.solver};
  frontend_ = &context.frontend;
  app_dir_ = context.app_dir;
  reported_.clear();
  steps_done = 0;
  stopped = false;
  Frontend& frontend = context.frontend;
  result_files_.Reset(frontend, context.base_dir);
  const RunContext block_context{frontend,         app_dir_, &result_files_,
                                 context.base_dir, step,     context.model_dir};

  for (const auto& block : model_.components) {
    // Gather and Store index input_values and output_values by port without a bound check, so the
    // counts have to be held to kMaxPorts before any step.
    if (block->inputs().size() > static_cast<std::size_t>(kMaxPorts)) {
      frontend.ShowMessage(StrPrintf("抱歉，组件%s的输入接口为%d个，超出当前版本的最大允许值%d个",
                                     block->name().c_str(),
                                     static_cast<int>(block->inputs().size()), kMaxPorts));
      return 0;
    }
    if (block->outputs().size() > static_cast<std::size_t>(kMaxPorts)) {
      frontend.ShowMessage(StrPrintf("抱歉，组件%s的输出接口为%d个，超出当前版本的最大允许值%d个",
                                     block->name().c_str(),
                                     static_cast<int>(block->outputs().size()), kMaxPorts));
      return 0;
    }
  }
  if (!TimeSettingsValid(start, end, step)) {
    frontend.ShowMessage("仿真时间设定错误");
    return 0;
  }
  if (const Status valid = CheckSolverSettings(settings); !valid) {
    frontend.ShowMessage(valid.message());
    return 0;
  }
  settings_ = settings;

  // The first line ending at an input is the one that feeds it.
  std::unordered_map<std::string, const std::string*> feeding;
  feeding.reserve(model_.connections.size());
  for (const auto& line : model_.connections) feeding.try_emplace(line.inport, &line.outport);

  for (const auto& block : model_.components) {
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      const auto it = feeding.find(block->InputReference(i));
      block->SetInputSource(i, it != feeding.end() ? *it->second : std::string());
    }
    if (block->Init(block_context) == 0) {
      frontend.ShowMessage(StrPrintf("%s初始化失败", block->name().c_str()));
      return 0;
    }
  }
  // After the blocks' Init: a user block knows its states and feedthrough only then.
  if (settings.solver != Solver::kList) {
    const SolverFlow flow = SolverSignalFlow(model_);
    if (!flow.algebraic_loops.empty()) {
      frontend.ShowMessage(AlgebraicLoopMessage(model_, flow.algebraic_loops.front()));
      return 0;
    }
    order_.assign(flow.order.begin(), flow.order.end());
  }

  database_.Clear();
  for (const auto& block : model_.components) {
    for (std::size_t j = 0; j < block->outputs().size(); ++j) {
      database_.CreateElement(frontend, block->OutputReference(j));
    }
  }
  for (const auto& block : model_.components) {
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      database_.CreateElement(frontend, block->InputReference(i));
    }
  }
  start_time = start;
  end_time = end;
  step_time = step;
  if (!BuildPlan() || !PlanStates()) return 0;
  if (settings.solver != Solver::kList) PlanSolverRun();
  planned_ = true;
  return 1;
}

// Flattens the model: a BlockPlan keeps a start and a count into inputs_ and outputs_, in model
// order. After a first block with 2 inputs and 1 output, the second has first_input 2 and
// first_output 1. The scratch cell is the last element created for the run, so pointers to the
// cells taken later stay valid.
bool SimEngine::BuildPlan() {
  blocks_.clear();
  inputs_.clear();
  outputs_.clear();
  // Catches writes of variables whose element could not be created.
  const auto scratch = database_.CreateElement(*frontend_, std::string());
  if (!scratch) return false;
  scratch_cell_ = static_cast<std::int32_t>(*scratch);
  auto cell_of = [&](const std::string& reference) {
    const auto found = database_.Find(reference);
    return found ? static_cast<std::int32_t>(*found) : scratch_cell_;
  };

  for (const auto& block : model_.components) {
    BlockPlan plan;
    plan.block = block.get();
    plan.first_input = static_cast<std::uint32_t>(inputs_.size());
    plan.input_count = static_cast<std::uint32_t>(block->inputs().size());
    plan.first_output = static_cast<std::uint32_t>(outputs_.size());
    plan.output_count = static_cast<std::uint32_t>(block->outputs().size());
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      const ComVariable& input = block->inputs()[i];
      InputPlan in;
      in.own = cell_of(block->InputReference(i));
      in.default_value = input.default_value;
      if (!input.source.empty()) {
        // Inputs of a sum whose name starts with '-' are subtracted: a source of 3 arrives as -3,
        // also in the input's own cell. An unconnected one is not negated; its default counts as
        // it stands.
        in.negate = block->type == kTypeSum && !input.name.empty() && input.name[0] == '-';
        if (const auto found = database_.Find(input.source)) {
          in.source = static_cast<std::int32_t>(*found);
        } else {
          in.source = kMissing;
          in.missing_name = &input.source;
        }
      }
      inputs_.push_back(in);
    }
    for (std::size_t j = 0; j < block->outputs().size(); ++j) {
      outputs_.push_back(cell_of(block->OutputReference(j)));
    }
    blocks_.push_back(plan);
  }
  return true;
}

// Gives each block its slice of the shared state vectors: continuous counts of 2, 0 and 3 give
// first_state 0, 2 and 2 and a vector of 5. Fails when a sample time does not fit the output step.
bool SimEngine::PlanStates() {
  continuous_blocks_.clear();
  sampled_blocks_.clear();
  mode_blocks_.clear();
  std::size_t continuous = 0, discrete = 0;
  for (std::size_t p = 0; p < blocks_.size(); ++p) {
    BlockPlan& plan = blocks_[p];
    const TarnComponent& block = *plan.block;
    plan.first_state = static_cast<std::uint32_t>(continuous);
    plan.state_count = static_cast<std::uint32_t>(block.ContinuousStateCount());
    plan.first_discrete = static_cast<std::uint32_t>(discrete);
    plan.discrete_count = static_cast<std::uint32_t>(block.DiscreteStateCount());
    plan.has_states = plan.state_count > 0 || plan.discrete_count > 0;
    plan.records = block.Records();
    plan.keeps_mode = block.KeepsMode();
    plan.feeds_through = false;
    for (std::uint32_t i = 0; i < plan.input_count && !plan.feeds_through; ++i) {
      plan.feeds_through = block.DirectFeedthrough(i);
    }
    continuous += plan.state_count;
    discrete += plan.discrete_count;
    if (plan.state_count > 0) continuous_blocks_.push_back(static_cast<std::uint32_t>(p));
    const double sample = block.SampleTime();
    if (sample > 0 || plan.discrete_count > 0) {
      // A sample time is a whole number of output steps, within rounding.
      const double ratio = sample / std::abs(step_time);
      const double whole = std::round(ratio);
      // Sample 0.3 at step 0.1 gives a ratio just under 3, which rounds to 3 and passes; 0.25
      // gives 2.5 and fails. Discrete states with a sample time of 0 give 0 and fail too. The
      // negated test also catches NaN, and the bound of 9e18 keeps the cast within 64 bits.
      if (!(whole >= 1) || std::abs(ratio - whole) > 1e-9 * whole || whole > 9e18) {
        frontend_->ShowMessage(StrPrintf("模块%s的采样时间%s不是输出步长%s的整数倍",
                                         block.name().c_str(), FormatGeneral(sample, 6).c_str(),
                                         FormatGeneral(std::abs(step_time), 6).c_str()));
        return false;
      }
      plan.sample_ratio = static_cast<std::int64_t>(whole);
      sampled_blocks_.push_back(static_cast<std::uint32_t>(p));
    }
    plan.stepped_apart = plan.has_states || plan.sample_ratio > 0 || plan.keeps_mode;
    if (plan.keeps_mode) mode_blocks_.push_back(static_cast<std::uint32_t>(p));
  }
  states_.assign(continuous, 0.0);
  derivatives_.assign(continuous, 0.0);
  discrete_.assign(discrete, 0.0);
  return true;
}

void SimEngine::PlanSolverRun() {
  held_.clear();
  held_from_.clear();
  mode_blocks_.clear();
  for (const std::uint32_t p : order_) {
    if (blocks_[p].keeps_mode) mode_blocks_.push_back(p);
  }
  const std::size_t cells = database_.Size();
  // Whose output (or input) each cell is, for the bandwidth below.
  std::vector<std::uint32_t> owner(cells, std::numeric_limits<std::uint32_t>::max());
  for (std::size_t p = 0; p < blocks_.size(); ++p) {
    const BlockPlan& plan = blocks_[p];
    for (std::uint32_t j = 0; j < plan.output_count; ++j) {
      owner[static_cast<std::size_t>(outputs_[plan.first_output + j])] =
          static_cast<std::uint32_t>(p);
    }
  }
  for (std::size_t p = 0; p < blocks_.size(); ++p) {
    const BlockPlan& plan = blocks_[p];
    for (std::uint32_t i = 0; i < plan.input_count; ++i) {
      InputPlan& in = inputs_[plan.first_input + i];
      // A block wired to itself cannot read its live output, which it is still computing. Such an
      // input reads a copy in held_ instead, which RunSolver refreshes at output times; in between
      // it stays constant.
      if (in.source < 0 || owner[static_cast<std::size_t>(in.source)] != p) continue;
      in.held = static_cast<std::int32_t>(held_.size());
      held_.push_back(0.0);
      held_from_.push_back(in.source);
      in.source = kHeld;
    }
  }

  // How far each block's outputs depend on the continuous states, as the smallest and largest
  // state index reached through inputs that feed through; a sampled block's outputs hold.
  lower_bandwidth_ = upper_bandwidth_ = 0;
  if (states_.empty() || settings_.solver != Solver::kBdf) return;
  constexpr std::size_t kNoState = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> low(blocks_.size(), kNoState), high(blocks_.size(), 0);
  const auto merge_from = [&](std::size_t& lo, std::size_t& hi, const InputPlan& in) {
    if (in.source < 0) return;
    const std::uint32_t from = owner[static_cast<std::size_t>(in.source)];
    if (from == std::numeric_limits<std::uint32_t>::max() || low[from] == kNoState) return;
    lo = std::min(lo, low[from]);
    hi = std::max(hi, high[from]);
  };
  for (const std::uint32_t p : order_) {
    const BlockPlan& plan = blocks_[p];
    if (plan.sample_ratio > 0) continue;
    std::size_t lo = kNoState, hi = 0;
    if (plan.state_count > 0) {
      lo = plan.first_state;
      hi = plan.first_state + plan.state_count - 1;
    }
    for (std::uint32_t i = 0; i < plan.input_count; ++i) {
      if (plan.block->DirectFeedthrough(i)) merge_from(lo, hi, inputs_[plan.first_input + i]);
    }
    low[p] = lo;
    high[p] = hi;
  }
  // Derivatives gets the whole input array, so inputs that do not feed through count here as well.
  // With states 0 and 1 in one block, feeding a block that has only state 2, the second block
  // reaches 2 - 0 = 2 below the diagonal and the first 1 above it, so the bandwidths are 2 and 1.
  for (const std::uint32_t p : continuous_blocks_) {
    const BlockPlan& plan = blocks_[p];
    const std::size_t first = plan.first_state, last = first + plan.state_count - 1;
    std::size_t lo = first, hi = last;
    for (std::uint32_t i = 0; i < plan.input_count; ++i) {
      merge_from(lo, hi, inputs_[plan.first_input + i]);
    }
    lower_bandwidth_ = std::max(lower_bandwidth_, last - std::min(lo, last));
    upper_bandwidth_ = std::max(upper_bandwidth_, std::max(hi, first) - first);
  }
}

void SimEngine::ReportMissing(const std::string& name) {
  // Once per text and run: a message box per step would lock the user out.
  std::string text = SimDatabase::GetValueMessage(name);
  if (reported_.insert(text).second) frontend_->ShowMessage(text);
}

// Turns a plan into the value its block gets. A missing source is reported at the first read and
// then marked, so that later steps skip building the message and just read 0.
inline double SimEngine::ReadInput(InputPlan& in, const double* cells) {
  if (in.source >= 0) return in.negate ? -cells[in.source] : cells[in.source];
  if (in.source == kUnconnected) return in.default_value;
  if (in.source == kHeld) {
    const double value = held_[static_cast<std::size_t>(in.held)];
    return in.negate ? -value : value;
  }
  if (in.source == kMissing) {
    ReportMissing(*in.missing_name);
    in.source = kMissingReported;
  }
  return in.negate ? -0.0 : 0.0;
}

// Loads the shared input_values, so what the returned pointer shows lasts only until the next
// Gather. The value also goes into the input's own cell, after negation, so a lookup of the
// input's name finds what the block was given.
const double* SimEngine::Gather(const BlockPlan& plan) {
  double* const cells = database_.Cells();
  InputPlan* in = inputs_.data() + plan.first_input;
  for (std::uint32_t i = 0; i < plan.input_count; ++i) {
    const double value = ReadInput(in[i], cells);
    cells[in[i].own] = value;
    input_values[i] = value;
  }
  return input_values;
}

// The blocks share output_values, so this has to follow the call that filled it, before another
// block computes.
void SimEngine::Store(const BlockPlan& plan) {
  double* const cells = database_.Cells();
  const std::int32_t* out = outputs_.data() + plan.first_output;
  for (std::uint32_t j = 0; j < plan.output_count; ++j) cells[out[j]] = output_values[j];
}

bool SimEngine::StatesFinite(const TarnComponent& block, const double* first, std::size_t count,
                             double time) {
  if (std::all_of(first, first + count, [](double v) { return std::isfinite(v); })) return true;
  frontend_->ShowMessage(StrPrintf("模块%s的状态在t=%s处变为非有限值", block.name().c_str(),
                                   FormatGeneral(time, 6).c_str()));
  return false;
}

bool SimEngine::AcceptStates(double time, double* x) {
  for (const std::uint32_t p : continuous_blocks_) {
    const BlockPlan& plan = blocks_[p];
    plan.block->LimitStates(x + plan.first_state);
    if (!StatesFinite(*plan.block, x + plan.first_state, plan.state_count, time)) return false;
  }
  return true;
}

int SimEngine::Run() {
  if (model_.components.empty()) return 1;
  if (!planned_) return 0;
  current_time = start_time;
  if (!(current_time <= end_time)) return 1;
  for (const std::uint32_t p : continuous_blocks_) {
    const BlockPlan& plan = blocks_[p];
    plan.block->InitialStates(states_.data() + plan.first_state);
  }
  for (const BlockPlan& plan : blocks_) {
    if (plan.discrete_count > 0)
      plan.block->InitialDiscreteStates(discrete_.data() + plan.first_discrete);
  }
  frontend_->OnRunStart({start_time, end_time, step_time});
  // Comes after OnRunStart, so that a failure here can end through EndRunning and the frontend
  // gets its OnRunEnd.
  if (!AcceptStates(start_time, states_.data())) return EndRunning(false);
  return settings_.solver == Solver::kList ? RunList() : RunSolver();
}

// Flushes whether or not the run went well, so a failed run keeps its rows too; rows that cannot
// be written turn a good run into a failed one.
int SimEngine::EndRunning(bool ok) {
  // Every computed row is in the files before the frontend hears that the run ended.
  const bool written = result_files_.FlushAll();
  frontend_->OnRunEnd();
  return ok && written ? 1 : 0;
}

int SimEngine::ComputeOutputs(const BlockPlan& plan, double time, const double* x) {
  if (plan.has_states) {
    return plan.block->Outputs(time, x + plan.first_state, discrete_.data() + plan.first_discrete,
                               input_values, output_values);
  }
  return plan.block->Step(time, step_time, input_values, output_values);
}

// Advances one block by one output step for RunList. The order matters: modes move first so that
// the outputs follow them, outputs are stored before any state changes, and Derivatives gets the
// same u as the outputs did.
bool SimEngine::StepWithStates(const BlockPlan& plan, std::int64_t k) {
  TarnComponent& block = *plan.block;
  const bool due = plan.sample_ratio == 0 || k % plan.sample_ratio == 0;
  if (!due) return true;  // the outputs hold
  const double* u = Gather(plan);
  if (plan.keeps_mode && block.Accept(current_time, true, u) == 0) return false;
  if (ComputeOutputs(plan, current_time, states_.data()) == 0) return false;
  Store(plan);
  double* x = states_.data() + plan.first_state;
  double* xd = discrete_.data() + plan.first_discrete;
  if (plan.state_count > 0) {
    // One forward-Euler step after the outputs, so the row at t shows x(t).
    double* dx = derivatives_.data() + plan.first_state;
    if (block.Derivatives(current_time, x, u, dx) == 0) return false;
    for (std::uint32_t j = 0; j < plan.state_count; ++j) x[j] += step_time * dx[j];
    block.LimitStates(x);
    if (!StatesFinite(block, x, plan.state_count, current_time + step_time)) return false;
  }
  if (plan.sample_ratio > 0 && block.Update(current_time, xd, u) == 0) return false;
  return true;
}

int SimEngine::RunList() {
  Frontend& frontend = *frontend_;
  double* const cells = database_.Cells();
  InputPlan* const all_inputs = inputs_.data();
  const std::int32_t* const all_outputs = outputs_.data();
  // Also the step whose accumulated time passes the end by rounding alone.
  const double overshoot = 1e-9 * step_time;
  do {
    const bool go_on = frontend.OnRunStep(current_time);
    // In model order, a block that reads one further down gets that block's value from the step
    // before, or 0 in the first step.
    for (const BlockPlan& plan : blocks_) {
      if (plan.stepped_apart) {
        if (!StepWithStates(plan, steps_done)) return EndRunning(false);
        continue;
      }
      InputPlan* in = all_inputs + plan.first_input;
      for (std::uint32_t i = 0; i < plan.input_count; ++i) {
        const double value = ReadInput(in[i], cells);
        cells[in[i].own] = value;
        input_values[i] = value;
      }
      if (plan.block->Step(current_time, step_time, input_values, output_values) == 0) {
        return EndRunning(false);
      }
      const std::int32_t* out = all_outputs + plan.first_output;
      for (std::uint32_t j = 0; j < plan.output_count; ++j) cells[out[j]] = output_values[j];
    }
    ++steps_done;
    last_step_time = current_time;
    // The sum carries rounding: 0, 0.1, 0.2 and then 0.30000000000000004, which is past an end of
    // 0.3 by far less than the overshoot of 1e-10, so the row at 0.3 is still computed.
    current_time = step_time + current_time;
    if (!go_on) {
      stopped = true;
      break;
    }
    // A negative step only passes the time check when start equals end: one step at that time,
    // since going down never passes the end.
  } while (step_time > 0 && (end_time >= current_time || current_time - end_time <= overshoot));
  stats.accepted = stats.rhs_evaluations = steps_done;
  stats.min_step = std::abs(step_time);
  return EndRunning(true);
}

// The model's continuous part for an integrator.
class SimEngine::Ode final : public OdeSystem {
 public:
  explicit Ode(SimEngine& engine) : engine_(engine) {}
  std::size_t size() const override { return engine_.states_.size(); }
  bool Derivatives(double time, const double* x, double* dx) override {
    return engine_.ContinuousDerivatives(time, x, dx);
  }
  bool Accept(double time, double* x) override { return engine_.AcceptStates(time, x); }
  bool StepAccepted(double time, const double* x) override { return engine_.StepAccepted(time, x); }
  std::size_t LowerBandwidth() const override { return engine_.lower_bandwidth_; }
  std::size_t UpperBandwidth() const override { return engine_.upper_bandwidth_; }

 private:
  SimEngine& engine_;
};

// Computes outputs in signal-flow order at x. k is the number of the output step, or -1 between
// output times, when sampled and recording blocks are left out. Without `record` the recording
// blocks are skipped at an output time as well, which lets RunSolver evaluate twice there and
// still record once.
bool SimEngine::Evaluate(double time, const double* x, std::int64_t k, bool record) {
  const bool at_output = k >= 0;
  for (const std::uint32_t p : order_) {
    const BlockPlan& plan = blocks_[p];
    if (plan.sample_ratio > 0 && !(at_output && k % plan.sample_ratio == 0)) continue;
    if (plan.records && !(at_output && record)) continue;
    // Between output times a state's own block reads its inputs only for the derivatives.
    if (plan.feeds_through || at_output) Gather(plan);
    // Without the Gather above, input_values still holds another block's inputs, so
    // DirectFeedthrough has to be true for an input that the outputs depend on.
    if (ComputeOutputs(plan, time, x) == 0) return false;
    Store(plan);
  }
  return true;
}

// Reads inputs from the cells, so an Evaluate at the same time and states has to come first.
// Sampled blocks change mode at their own sample times and not at accepted points in between.
bool SimEngine::AcceptModes(double time, std::int64_t k) {
  for (const std::uint32_t p : mode_blocks_) {
    const BlockPlan& plan = blocks_[p];
    if (plan.sample_ratio > 0 && !(k >= 0 && k % plan.sample_ratio == 0)) continue;
    if (plan.block->Accept(time, k >= 0, Gather(plan)) == 0) return false;
  }
  return true;
}

// Evaluates again because the cells may still hold a trial point of the integrator instead of the
// accepted one. Models without modes skip the extra pass.
bool SimEngine::StepAccepted(double time, const double* x) {
  if (mode_blocks_.empty()) return true;
  return Evaluate(time, x, -1) && AcceptModes(time, -1);
}

// Gives the earliest breakpoint after `from` among the blocks in edge_blocks_, or infinity.
// next_edges_ remembers each block's answer, so a block is asked again only once its edge has been
// reached.
double SimEngine::NextEdge(double from) {
  double edge = std::numeric_limits<double>::infinity();
  for (std::size_t e = 0; e < edge_blocks_.size(); ++e) {
    double& next = next_edges_[e];
    // An edge that lands on `from` once put on an output time is asked past; a block that
    // keeps answering behind is not asked again.
    for (double after = from; next <= from && after < std::numeric_limits<double>::infinity();) {
      const double raw = blocks_[edge_blocks_[e]].block->NextBreakpoint(after);
      next = raw;
      // On the output time it is within rounding of, so that the solver stops there once.
      const double at = start_time + std::round((raw - start_time) / step_time) * step_time;
      // The formula is the one RunSolver uses for output times, so an edge moved onto one compares
      // equal to `next` there and leaves no tiny stretch beside it.
      if (std::isfinite(raw) && std::abs(raw - at) <= EdgeTolerance(raw, step_time)) next = at;
      if (!(raw > after)) {
        next = std::numeric_limits<double>::infinity();
      } else {
        after = raw;
      }
    }
    edge = std::min(edge, next);
  }
  return edge;
}

bool SimEngine::ContinuousDerivatives(double time, const double* x, double* dx) {
  ++stats.rhs_evaluations;
  // Held just before the edge that ends the stretch: when the integrator evaluates at the edge
  // itself, blocks still answer with their values from before the jump.
  time = std::min(time, edge_left_);
  // One pass over the whole vector; the blocks are searched only to name the one that failed.
  double sum = 0.0;
  // A finite x[j] gives 0 and adds nothing, while infinity or NaN gives NaN, which stays in the
  // sum and differs from 0.0. Build options that assume finite arithmetic would break this test.
  for (std::size_t j = 0; j < states_.size(); ++j) sum += x[j] * 0.0;
  if (sum != 0.0) {
    for (const std::uint32_t p : continuous_blocks_) {
      const BlockPlan& plan = blocks_[p];
      if (!StatesFinite(*plan.block, x + plan.first_state, plan.state_count, time)) return false;
    }
  }
  if (!Evaluate(time, x, -1)) return false;
  for (const std::uint32_t p : continuous_blocks_) {
    const BlockPlan& plan = blocks_[p];
    // Read again: an input that does not feed through may come from a block evaluated later.
    const double* u = Gather(plan);
    if (plan.block->Derivatives(time, x + plan.first_state, u, dx + plan.first_state) == 0) {
      return false;
    }
  }
  return true;
}

// Needs the Evaluate at the same time first. No output cell is written here, so a block fed by
// another sampled block gets that one's output from before the update, whatever the order.
bool SimEngine::UpdateDiscrete(double time, std::int64_t k) {
  for (const std::uint32_t p : sampled_blocks_) {
    const BlockPlan& plan = blocks_[p];
    if (plan.discrete_count == 0 || k % plan.sample_ratio != 0) continue;
    double* xd = discrete_.data() + plan.first_discrete;
    if (plan.block->Update(time, xd, Gather(plan)) == 0) return false;
    if (!StatesFinite(*plan.block, xd, plan.discrete_count, time)) return false;
  }
  return true;
}

int SimEngine::RunSolver() {
  Frontend& frontend = *frontend_;
  // Output times start + k·step, k counted; the last one may pass the end by rounding alone.
  const double overshoot = 1e-9 * step_time;
  const auto within = [&](double t) { return t <= end_time || t - end_time <= overshoot; };
  std::int64_t last = 0;
  if (step_time > 0) {
    // Rounding can put the quotient one off: 0.3 / 0.1 lies just under 3 and floors to 2, though 3
    // * 0.1 counts as within an end of 0.3. The loops below settle it, here on last = 3 and so
    // four output times.
    const double steps = std::floor((end_time - start_time) / step_time);
    last = steps > 0 ? static_cast<std::int64_t>(steps) : 0;
    while (last > 0 && !within(start_time + static_cast<double>(last) * step_time)) --last;
    while (within(start_time + static_cast<double>(last + 1) * step_time)) ++last;
  }
  const double last_time = start_time + static_cast<double>(last) * step_time;

  Ode ode(*this);
  std::unique_ptr<Integrator> integrator;
  if (!states_.empty() && last > 0) {
    std::string failure;
    integrator = MakeIntegrator(settings_, ode, std::abs(last_time - start_time), failure);
    if (!integrator) {
      frontend.ShowMessage(StrPrintf("求解器在t=%s处失败：%s", FormatGeneral(start_time, 6).c_str(),
                                     failure.c_str()));
      return EndRunning(false);
    }
  }
  // Held inputs, sampled blocks and modes change the right-hand side at output times, so the
  // integrator restarts at each (and internal steps never pass one); otherwise it runs through.
  const bool jumps = !held_.empty() || !sampled_blocks_.empty() || !mode_blocks_.empty();
  // A variable-step solver steps onto the blocks' edges and restarts there.
  edge_blocks_.clear();
  next_edges_.clear();
  if (integrator && IsVariableStep(settings_.solver)) {
    // Every block starts with an edge at minus infinity, so the first NextEdge asks all of them.
    // Those without a finite answer are dropped for the rest of the run.
    for (std::uint32_t p = 0; p < blocks_.size(); ++p) {
      edge_blocks_.push_back(p);
      next_edges_.push_back(-std::numeric_limits<double>::infinity());
    }
    NextEdge(start_time);
    std::size_t kept = 0;
    for (std::size_t e = 0; e < edge_blocks_.size(); ++e) {
      if (!std::isfinite(next_edges_[e])) continue;
      edge_blocks_[kept] = edge_blocks_[e];
      next_edges_[kept++] = next_edges_[e];
    }
    edge_blocks_.resize(kept);
    next_edges_.resize(kept);
  }
  double* const x = states_.data();
  // Takes the states in place from `from` to `to`. `stop` reaches the integrator only with a
  // restart; without one the earlier stop still holds. That fits, since without jumps the stop
  // changes only once an edge has been reached, and a restart follows there anyway.
  const auto advance = [&](double from, double to, double stop, bool restart) {
    if (restart && !integrator->Start(from, x, stop)) {
      frontend.ShowMessage(
          StrPrintf("求解器在t=%s处失败：%s", FormatGeneral(from, 6).c_str(), "求解器无法启动"));
      return false;
    }
    const Integrator::Result result = integrator->Advance(to, x);
    if (result == Integrator::Result::kFailed) {
      integrator->AddStats(stats);
      frontend.ShowMessage(StrPrintf("求解器在t=%s处失败：%s",
                                     FormatGeneral(integrator->failed_at(), 6).c_str(),
                                     integrator->failure().c_str()));
    }
    return result == Integrator::Result::kDone;
  };
  bool restart = true;
  double* const cells = database_.Cells();
  for (std::int64_t k = 0;; ++k) {
    // Multiplied and not summed: 10 * 0.1 is exactly 1, while adding 0.1 ten times ends just below
    // 1.
    const double t = k == 0 ? start_time : start_time + static_cast<double>(k) * step_time;
    current_time = t;
    const bool go_on = frontend.OnRunStep(t);
    // The modes move on from what the model reads at t, then the outputs there are computed.
    if (!mode_blocks_.empty() && (!Evaluate(t, x, k, false) || !AcceptModes(t, k))) {
      return EndRunning(false);
    }
    if (!Evaluate(t, x, k) || !UpdateDiscrete(t, k)) return EndRunning(false);
    // Refreshed after the outputs, so a block wired to itself reads its value from the output time
    // before. If it adds 1 to that input, it gives 1 at k = 0, 2 at k = 1 and 3 at k = 2.
    for (std::size_t h = 0; h < held_.size(); ++h) held_[h] = cells[held_from_[h]];
    ++steps_done;
    last_step_time = t;
    if (!go_on) {
      stopped = true;
      break;
    }
    if (k >= last) break;
    const double next = start_time + static_cast<double>(k + 1) * step_time;
    if (!integrator) continue;
    // Stretches from edge to edge within the interval; an edge on `next` ends the interval.
    double from = t;
    // Take an interval from 0 to 1 with edges at 0.4 and 2.5: the first pass integrates to 0.4,
    // accepts the modes just before it and asks for a restart; the second sees 2.5, restarts at
    // 0.4, goes to 1 and leaves the loop.
    for (;;) {
      const double edge = NextEdge(from);
      const double stop = std::min(jumps ? next : last_time, edge);
      const bool inside = edge < next;
      const double to = inside ? edge : next;
      const double left = edge <= next ? edge - 2.0 * EdgeTolerance(edge, step_time)
                                       : std::numeric_limits<double>::infinity();
      edge_left_ = left;
      const bool advanced = advance(from, to, stop, restart || jumps);
      // The edge is an accepted point, with the values before it: a mode moved on there (a
      // rate limiter's output) starts from them after it.
      const bool accepted = advanced && (edge > next || StepAccepted(left, x));
      edge_left_ = std::numeric_limits<double>::infinity();
      if (!accepted) return EndRunning(false);
      // An edge on the output time itself also forces a restart, since the derivatives may jump
      // there.
      restart = edge <= next;
      if (!inside) break;
      from = edge;
    }
  }
  if (integrator) {
    integrator->AddStats(stats);
  } else if (steps_done > 1) {
    // Nothing to integrate: each output interval is one step.
    stats.accepted = steps_done - 1;
    stats.min_step = std::abs(step_time);
  }
  return EndRunning(true);
}

// Returns 0 when Init never ran, when a file could not be written, or when a block fails, in which
// case the blocks after it are not asked.
int SimEngine::Finish() {
  if (frontend_ == nullptr) return 0;
  const RunContext context{*frontend_, app_dir_, &result_files_};
  // Programs started from here, such as the one showing a result file, find it unlocked.
  if (!result_files_.CloseAll()) return 0;
  for (const auto& block : model_.components) {
    if (block->Finish(context) == 0) return 0;
  }
  return 1;
}

// Reaches each block whatever happened before and drops the result of closing. A model with blocks
// needs a new Init before it can run again.
void SimEngine::EndRun() {
  result_files_.CloseAll();
  planned_ = false;
  for (const auto& block : model_.components) block->EndRun();
}

}  // namespace tarn
