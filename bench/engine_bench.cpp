// Engine stepping against a hand-written loop doing the same arithmetic with one virtual call
// per block per step. Run: build/tarn_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/block_factory.h"
#include "core/component_type.h"
#include "core/frontend.h"
#include "core/sim_database.h"
#include "core/sim_engine.h"
#include "core/sim_model.h"
#include "core/sim_run.h"
#include "core/tarn_sources.h"

namespace {

using namespace tarn;

constexpr int kBlocks = 100;
constexpr int kSteps = 100000;
constexpr double kDefault = 0.25;
constexpr double kBlockSteps = static_cast<double>(kBlocks) * kSteps;

class QuietFrontend : public Frontend {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool AskOkCancel(const std::string&) override { return false; }
  Answer AskYesNoCancel(const std::string&) override { return Answer::Cancel; }
  std::optional<std::string> AskOpenPath(const FileDialogRequest&) override { return {}; }
  std::optional<std::string> AskSavePath(const FileDialogRequest&) override { return {}; }
  void SetStatusText(const std::string&) override {}
  void OpenInAssociatedApp(const std::string&) override {}
  void ShowMonitorWindow(Tarn_output_monitor&) override {}
  std::optional<double> EditConst(double) override { return {}; }
  std::optional<SinCosSettings> EditSinCos(const SinCosSettings&) override { return {}; }
  std::optional<StepSettings> EditStep(const StepSettings&) override { return {}; }
  std::optional<FilerSettings> EditFiler(const FilerSettings&) override { return {}; }
  std::optional<SimSettings> EditSimSettings(const SimSettings&) override { return {}; }
  std::optional<ComponentDefinition> EditComponentDefinition(const ComponentDefinition&) override {
    return {};
  }
};

// Sine, 98 sums each adding its predecessor and a default-valued input, a product at the end.
void BuildChain(SimModel& model, Frontend& frontend) {
  auto add = [&](std::int32_t type, const std::string& name, bool has_inputs) {
    auto block = CreateBlock(type);
    block->name = name;
    if (has_inputs) {
      block->AddInput(frontend, "prev", kVariableDouble, 0);
      block->AddInput(frontend, "k", kVariableDouble, kDefault);
    }
    block->AddOutput(frontend, "y", kVariableDouble);
    model.AddComponent(std::move(block));
  };
  add(kTypeSine, "B0", false);
  for (int i = 1; i < kBlocks - 1; ++i) add(kTypeSum, "B" + std::to_string(i), true);
  add(kTypeProduct, "B" + std::to_string(kBlocks - 1), true);
  for (int i = 1; i < kBlocks; ++i) {
    ConnLine line;
    line.outport = "B" + std::to_string(i - 1) + ".y";
    line.inport = "B" + std::to_string(i) + ".prev";
    model.AddConnection(line);
  }
}

void BM_Engine(benchmark::State& state) {
  QuietFrontend frontend;
  SimModel model;
  SimDatabase database;
  SimEngine engine(model, database);
  BuildChain(model, frontend);
  const SimSettings settings{0, kSteps - 1, 1};
  for (auto _ : state) {
    if (RunSimulation(engine, settings, RunContext{frontend, ""}) != RunOutcome::Complete ||
        engine.steps_done != kSteps) {
      state.SkipWithError("run failed");
      break;
    }
    benchmark::DoNotOptimize(engine.output_values[0]);
  }
  state.counters["ns_per_block_step"] =
      benchmark::Counter(kBlockSteps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond);

struct RefBlock {
  virtual ~RefBlock() = default;
  virtual void Step(double time, double step, const double* in, double* out) = 0;
};
struct RefSine : RefBlock {
  double A = 1, B = 1, C = 0;
  void Step(double time, double, const double*, double* out) override {
    out[0] = A * std::sin(B * time + C);
  }
};
struct RefSum : RefBlock {
  void Step(double, double, const double* in, double* out) override {
    out[0] = 0;
    for (int i = 0; i < 2; ++i) out[0] = in[i] + out[0];
  }
};
struct RefProduct : RefBlock {
  void Step(double, double, const double* in, double* out) override {
    out[0] = 1;
    for (int i = 0; i < 2; ++i) out[0] = in[i] * out[0];
  }
};

void BM_Reference(benchmark::State& state) {
  std::vector<std::unique_ptr<RefBlock>> blocks;
  blocks.push_back(std::make_unique<RefSine>());
  for (int i = 1; i < kBlocks - 1; ++i) blocks.push_back(std::make_unique<RefSum>());
  blocks.push_back(std::make_unique<RefProduct>());
  std::vector<double> values(kBlocks, 0.0);
  double in[100] = {};
  double out[100] = {};
  for (auto _ : state) {
    double time = 0;
    for (int k = 0; k < kSteps; ++k, time = 1 + time) {
      blocks[0]->Step(time, 1, in, out);
      values[0] = out[0];
      for (int i = 1; i < kBlocks; ++i) {
        in[0] = values[static_cast<std::size_t>(i - 1)];
        in[1] = kDefault;
        blocks[static_cast<std::size_t>(i)]->Step(time, 1, in, out);
        values[static_cast<std::size_t>(i)] = out[0];
      }
    }
    benchmark::DoNotOptimize(values.back());
  }
  state.counters["ns_per_block_step"] =
      benchmark::Counter(kBlockSteps * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reference)->Unit(benchmark::kMillisecond);

// Prints the engine's time as a ratio to the reference, both measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatio() const {
    const auto engine = times_.find("BM_Engine");
    const auto reference = times_.find("BM_Reference");
    if (engine == times_.end() || reference == times_.end() || reference->second <= 0) return;
    std::printf("engine / reference loop = %.2f (target at most 2.0)\n",
                engine->second / reference->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
