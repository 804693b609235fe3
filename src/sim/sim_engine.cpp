#include "sim_engine.h"

#include <cmath>
#include <unordered_map>

#include "base/text_format.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "model/sim_model.h"
#include "sim_database.h"

namespace tarn {

bool SimEngine::TimeSettingsValid(double start, double end, double step) {
  if ((start < end && step < 0) || (start > end && step > 0)) return false;
  // A step that cannot move the time would never reach the end.
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step)) return false;
  if (step == 0.0 || start + step == start || end + step == end) return false;
  return true;
}

std::string FormatSolverStats(const SolverStats& stats) {
  return StrPrintf("求解器 %s：接受 %lld 步，拒绝 %lld 步，最小步长 %s，右端函数计算 %lld 次",
                   SolverName(stats.solver), static_cast<long long>(stats.accepted),
                   static_cast<long long>(stats.rejected), FormatGeneral(stats.min_step, 6).c_str(),
                   static_cast<long long>(stats.rhs_evaluations));
}

int SimEngine::Init(const RunContext& context, const SimSettings& settings) {
  return Init(context, settings.start_time, settings.end_time, settings.step_time);
}

int SimEngine::Init(const RunContext& context, double start, double end, double step) {
  planned_ = false;
  frontend_ = &context.frontend;
  app_dir_ = context.app_dir;
  reported_.clear();
  steps_done = 0;
  stopped = false;
  Frontend& frontend = context.frontend;
  result_files_.Reset(frontend, context.base_dir);
  const RunContext block_context{frontend, app_dir_, &result_files_};

  for (const auto& block : model_.components) {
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
  if (!BuildPlan()) return 0;

  start_time = start;
  end_time = end;
  step_time = step;
  planned_ = true;
  return 1;
}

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

void SimEngine::ReportMissing(const std::string& name) {
  // Once per text and run: a message box per step would lock the user out.
  std::string text = SimDatabase::GetValueMessage(name);
  if (reported_.insert(text).second) frontend_->ShowMessage(text);
}

int SimEngine::Run() {
  if (model_.components.empty()) return 1;
  if (!planned_) return 0;
  current_time = start_time;
  if (!(current_time <= end_time)) return 1;

  Frontend& frontend = *frontend_;
  frontend.OnRunStart({start_time, end_time, step_time});
  double* const cells = database_.Cells();
  InputPlan* const all_inputs = inputs_.data();
  const std::int32_t* const all_outputs = outputs_.data();
  do {
    const bool go_on = frontend.OnRunStep(current_time);
    for (const BlockPlan& plan : blocks_) {
      InputPlan* in = all_inputs + plan.first_input;
      for (std::uint32_t i = 0; i < plan.input_count; ++i) {
        double value;
        if (in[i].source >= 0) {
          value = in[i].negate ? -cells[in[i].source] : cells[in[i].source];
        } else if (in[i].source == kUnconnected) {
          value = in[i].default_value;
        } else {
          if (in[i].source == kMissing) {
            ReportMissing(*in[i].missing_name);
            in[i].source = kMissingReported;
          }
          value = in[i].negate ? -0.0 : 0.0;
        }
        cells[in[i].own] = value;
        input_values[i] = value;
      }
      if (plan.block->Step(current_time, step_time, input_values, output_values) == 0) {
        result_files_.FlushAll();
        frontend.OnRunEnd();
        return 0;
      }
      const std::int32_t* out = all_outputs + plan.first_output;
      for (std::uint32_t j = 0; j < plan.output_count; ++j) cells[out[j]] = output_values[j];
    }
    ++steps_done;
    last_step_time = current_time;
    current_time = step_time + current_time;
    if (!go_on) {
      stopped = true;
      break;
    }
    // A negative step only passes the time check when start equals end: one step at that time,
    // since going down never passes the end.
  } while (step_time > 0 && end_time >= current_time);
  // Every computed row is in the files before the frontend hears that the run ended.
  const bool written = result_files_.FlushAll();
  frontend.OnRunEnd();
  return written ? 1 : 0;
}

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

void SimEngine::EndRun() {
  result_files_.CloseAll();
  planned_ = false;
  for (const auto& block : model_.components) block->EndRun();
}

}  // namespace tarn
