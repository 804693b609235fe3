/*
 * Makes a block throw std::bad_alloc during initialisation, stepping or finishing and checks that
 * the run fails in that phase with a single message. One model serves all the runs, with the block
 * between a clock and a monitor, and the block's phase is set before each run. A last run without
 * a throw shows that the failures left the model and the engine usable.
 */
#include <new>

#include "kinds/builtin_component.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

enum class Phase { None, Init, Step, Finish };

// Runs out of memory in the phase it is told, at its third step when that is the phase.
class Greedy : public BuiltinComponent {
 public:
  Greedy() : BuiltinComponent(0, 100, 0, 100) {}
  int Init(const RunContext&) override {
    // Counted afresh in each run, since the same block serves them all.
    steps = 0;
    if (phase == Phase::Init) throw std::bad_alloc();
    return 1;
  }
  int Step(double, double, double*, double*) override {
    // The count moves only in the Step phase, because && stops at a false first operand. With a
    // step of 0.1 the throw comes at 0.2, after two good steps.
    if (phase == Phase::Step && ++steps == 3) throw std::bad_alloc();
    return 1;
  }
  int Finish(const RunContext&) override {
    if (phase == Phase::Finish) throw std::bad_alloc();
    return 1;
  }
  void EndRun() override { ++end_runs; }

  Phase phase = Phase::None;
  int steps = 0;
  int end_runs = 0;
};

class RunOutOfMemory : public SimFixture {};

TEST_F(RunOutOfMemory, FailsThePhaseWithOneMessageAndTheNextRunWorks) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto greedy = std::make_unique<Greedy>();
  greedy->DefineName("Greedy");
  // Taken before the move: ownership passes to the model, but the block stays where it is.
  Greedy& block = *greedy;
  model.AddComponent(std::move(greedy));
  AddBlock(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  Connect(model, "Clock.t", "M.in");

  struct Case {
    Phase phase;
    RunOutcome outcome;
    std::size_t run_starts;  // the progress display opened and closed
  };
  const Case cases[] = {
      {Phase::Init, RunOutcome::InitFailed, 0},
      {Phase::Step, RunOutcome::RunFailed, 1},
      {Phase::Finish, RunOutcome::FinishFailed, 1},
  };
  for (const auto& c : cases) {
    const auto label = static_cast<int>(c.phase);
    frontend = RecordingFrontend();
    block.phase = c.phase;
    block.end_runs = 0;
    EXPECT_EQ(RunModel({0, 1, 0.1}), c.outcome) << label;
    EXPECT_EQ(frontend.messages, (Strings{kOutOfMemoryMessage})) << label;
    // EndRun comes once whichever phase threw, even when the progress display never opened.
    EXPECT_EQ(block.end_runs, 1) << label;
    EXPECT_EQ(frontend.run_starts.size(), c.run_starts) << label;
    EXPECT_EQ(frontend.run_ends, static_cast<int>(c.run_starts)) << label;
    EXPECT_TRUE(frontend.shown_monitors.empty()) << label;
  }

  frontend = RecordingFrontend();
  block.phase = Phase::None;
  EXPECT_EQ(RunModel({0, 1, 0.1}), RunOutcome::Complete);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(frontend.shown_monitors.size(), 1u);
}

}  // namespace
}  // namespace tarn::testing
