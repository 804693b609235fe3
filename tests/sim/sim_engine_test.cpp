/*
 * Builds small block models, runs them through the simulation engine and checks the outcome, the
 * messages and the rows that the monitors recorded. The usual path is to add blocks in evaluation
 * order, connect ports by their Block.port names, call RunModel and then read the monitor and the
 * recording frontend. The model, frontend, engine and database outlive a single run, so a test
 * that runs more than once clears the messages before it compares them again.
 */
#include <cmath>
#include <limits>

#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

class EngineTest : public SimFixture {};

struct StepCountCase {
  double start, end, step;
  // The row at the start time is included: 0 to 1 by 0.1 gives 11, not 10.
  std::size_t steps;
};

class EngineStepCount : public SimFixture, public ::testing::WithParamInterface<StepCountCase> {};

TEST_P(EngineStepCount, StepsWhileTheAccumulatedTimeDoesNotPassTheEnd) {
  const auto& c = GetParam();
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  Connect(model, "Clock.t", "M.in");

  EXPECT_EQ(RunModel({c.start, c.end, c.step}), RunOutcome::Complete);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(monitor.record.size(), c.steps);
  EXPECT_EQ(frontend.step_times.size(), c.steps);
  // Finish runs even when no step was made.
  EXPECT_EQ(frontend.shown_monitors.size(), 1u);
  // The expected times are built by repeated addition and compared exactly. Ten additions of 0.1
  // give 0.9999999999999999, where 10 * 0.1 gives 1.0, so an engine that multiplied instead would
  // fail here.
  double t = c.start;
  for (std::size_t k = 0; k < monitor.record.size(); ++k, t = c.step + t) {
    EXPECT_EQ(monitor.record.Time(k), t);
    EXPECT_EQ(monitor.record.Value(0, k), t);
  }
}

// Equal start and end give one step with either sign of the step, while 5 to 0 by -1 completes
// without a step.
INSTANTIATE_TEST_SUITE_P(Settings, EngineStepCount,
                         ::testing::Values(StepCountCase{0, 3.0, 0.01, 301},
                                           StepCountCase{0, 1.0, 0.1, 11},
                                           StepCountCase{2, 2, 0.5, 1},
                                           StepCountCase{2, 2, -0.5, 1},
                                           StepCountCase{5, 0, -1, 0}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(EngineTest, DefaultRunEndsJustBelowTheEndTime) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  ASSERT_EQ(RunModel(), RunOutcome::Complete);
  // The default settings give as many steps as 0 to 3 by 0.01. The last time is the sum of 300
  // additions, about 2.99999999999998, so nothing may rely on a row at exactly 3.
  EXPECT_EQ(engine.steps_done, 301);
  EXPECT_LT(engine.last_step_time, 3.0);
  EXPECT_NEAR(engine.last_step_time, 3.0, 1e-12);
}

TEST_F(EngineTest, RefusesTimeSettingsThatNeverReachTheEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The settings fail in different ways: a step that points away from the end, a zero step, a
  // value that is not finite, or a step too small to count. At 1e20 adding 1 changes nothing,
  // since neighbouring doubles there are 16384 apart, and 3 / 1e-320 overflows to infinity.
  const SimSettings refused[] = {{0, 3, -0.01}, {3, 0, 0.01},  {0, 3, 0},   {2, 2, 0},
                                 {nan, 3, 0.1}, {0, inf, 0.1}, {0, 3, nan}, {0, 1e20, 1},
                                 {1e20, 0, -1}, {0, 3, 1e-320}};
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  for (const auto& settings : refused) {
    frontend.messages.clear();
    EXPECT_EQ(RunModel(settings), RunOutcome::InitFailed);
    // The specific reason comes first and the general failure second.
    EXPECT_EQ(frontend.messages, (Strings{"仿真时间设定错误", "仿真初始化失败"}))
        << settings.start_time << " " << settings.end_time << " " << settings.step_time;
  }
  // Checked once after the loop: none of the ten refusals got as far as a step.
  EXPECT_TRUE(frontend.step_times.empty());
}

TEST_F(EngineTest, EmptyModelShowsNothing) {
  EXPECT_EQ(RunModel(), RunOutcome::Complete);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_TRUE(frontend.step_times.empty());
}

// A block earlier in the list reads a later block's output of the previous step.
TEST_F(EngineTest, ModelOrderIsEvaluationOrder) {
  const SimSettings settings{0, 1, 0.25};
  for (bool source_first : {false, true}) {
    SimModel fresh;
    // Each round needs an empty model, because the place of B in the list is what changes. The
    // monitor reference is taken anew for the same reason.
    model = std::move(fresh);
    if (source_first) AddBlock(model, frontend, kTypeClock, "B", {}, {"t"});
    AddBlock(model, frontend, kTypeSum, "A", {{"x"}}, {"y"});
    if (!source_first) AddBlock(model, frontend, kTypeClock, "B", {}, {"t"});
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
    Connect(model, "B.t", "A.x");
    Connect(model, "A.y", "M.in");
    ASSERT_EQ(RunModel(settings), RunOutcome::Complete);
    // With A first, the row at 0.25 shows the clock's 0 from the step before, and the first row
    // shows 0 because B has not run yet. The monitor stands last in both orders and adds no delay
    // of its own.
    const std::vector<double> expected = source_first ? std::vector<double>{0, 0.25, 0.5, 0.75, 1}
                                                      : std::vector<double>{0, 0, 0.25, 0.5, 0.75};
    EXPECT_EQ(m.Curve(0), expected) << "source first: " << source_first;
  }
}

TEST_F(EngineTest, LoopRunsWithOneStepDelay) {
  AddBlock(model, frontend, kTypeSum, "Acc", {{"self"}, {"one", 1.0}}, {"y"});
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  // The first step finds 0 in Acc's own output and adds 1, so the rows at 0, 1, 2 and 3 are 1, 2,
  // 3 and 4.
  Connect(model, "Acc.y", "Acc.self");
  Connect(model, "Acc.y", "M.in");
  ASSERT_EQ(RunModel({0, 3, 1}), RunOutcome::Complete);
  EXPECT_EQ(m.Curve(0), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(EngineTest, FirstLineToAnInputWins) {
  auto& c1 = AddBlock(model, frontend, kTypeConstant, "C1", {}, {"v"});
  auto& c2 = AddBlock(model, frontend, kTypeConstant, "C2", {}, {"v"});
  dynamic_cast<Tarn_source_const&>(c1).value = 7;
  dynamic_cast<Tarn_source_const&>(c2).value = 9;
  // The default 4 differs from both constants, so the row shows which of the three values the
  // input read.
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in", 4}}, {});
  Connect(model, "C1.v", "M.in");
  Connect(model, "C2.v", "M.in");
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_EQ(m.inputs()[0].source, "C1.v");
  EXPECT_EQ(m.Curve(0), (std::vector<double>{7}));
}

TEST_F(EngineTest, UnconnectedInputReadsItsDefault) {
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in", 4.5}}, {});
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  EXPECT_EQ(m.inputs()[0].source, "");
  // The default is read at all three steps, 0, 0.5 and 1, not just at the first.
  EXPECT_EQ(m.Curve(0), (std::vector<double>{4.5, 4.5, 4.5}));
}

TEST_F(EngineTest, MissingSourceIsReportedOncePerRunAndReadsZero) {
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in", 4}}, {});
  ConnLine line;
  line.outport = "Nobody.out";
  line.inport = "M.in";
  model.AddConnection(line);
  // The second run shows that the report starts afresh with each run. Within a run the 11 steps
  // share one message, and the input reads 0 rather than its default of 4.
  for (int run = 0; run < 2; ++run) {
    frontend.messages.clear();
    ASSERT_EQ(RunModel({0, 1, 0.1}), RunOutcome::Complete);
    EXPECT_EQ(frontend.messages, (Strings{"获取数据库元素 Nobody.out 的值出错"}));
    EXPECT_EQ(m.Curve(0), std::vector<double>(11, 0.0));
  }
}

TEST_F(EngineTest, AModelMayHoldAnyNumberOfBlocks) {
  // A clock through a chain of 148 one-input sums into a monitor: 150 blocks.
  AddBlock(model, frontend, kTypeClock, "S0", {}, {"y"});
  for (int i = 1; i < 149; ++i) {
    const std::string name = "S" + std::to_string(i);
    // Each sum is added after the block it reads, so the clock's value passes down the whole chain
    // within one step. In the reverse order each link would lag by a step.
    AddBlock(model, frontend, kTypeSum, name, {{"u"}}, {"y"});
    Connect(model, "S" + std::to_string(i - 1) + ".y", name + ".u");
  }
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  Connect(model, "S148.y", "M.in");
  ASSERT_EQ(model.components.size(), 150u);
  EXPECT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  EXPECT_EQ(frontend.messages, Strings{});
  EXPECT_EQ(m.Curve(0), (std::vector<double>{0, 0.5, 1}));
}

TEST_F(EngineTest, PortLimitMessages) {
  for (bool too_many_inputs : {true, false}) {
    model.Clear();
    frontend.messages.clear();
    auto& block = AddBlock(model, frontend, 7, "Big", {}, {});
    // The editor never allows this many; a hand-made model might hold them.
    block.max_inputs = block.max_outputs = 101;
    // One port above the limit of 100. Only one side is filled per round, so each round meets just
    // its own message.
    for (int i = 0; i < 101; ++i) {
      const std::string name = "v" + std::to_string(i);
      too_many_inputs ? block.AddInput(&model, frontend, name, 1001, 0)
                      : block.AddOutput(&model, frontend, name, 1001);
    }
    EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
    const std::string first = too_many_inputs
                                  ? "抱歉，组件Big的输入接口为101个，超出当前版本的最大允许值100个"
                                  : "抱歉，组件Big的输出接口为101个，超出当前版本的最大允许值100个";
    EXPECT_EQ(frontend.messages, (Strings{first, "仿真初始化失败"}));
  }
}

TEST_F(EngineTest, InitFailureLeavesEarlierBlocksInitialisedAndTheDatabaseAsItWas) {
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in", 1}}, {});
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  ASSERT_EQ(m.record.size(), 3u);
  ASSERT_TRUE(database.Find("M.in"));

  AddBlock(model, frontend, kTypeSine, "Sine", {}, {});  // no output: refuses to start
  frontend.messages.clear();
  EXPECT_EQ(RunModel({0, 1, 0.5}), RunOutcome::InitFailed);
  EXPECT_EQ(frontend.messages, (Strings{"Sine初始化失败", "仿真初始化失败"}));
  // The monitor stands before the sine in the list, so its Init has already emptied the three rows
  // of the first run when the sine refuses.
  EXPECT_TRUE(m.record.empty());
  // The cell is left from the first run: a failed initialisation does not clear the database.
  EXPECT_TRUE(database.Find("M.in"));
}

TEST_F(EngineTest, FailedStepStopsTheRunWithoutFinish) {
  AddBlock(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  // A sum without inputs fails when it is stepped, not when it is initialised, so the run gets as
  // far as its first step.
  AddBlock(model, frontend, kTypeSum, "Empty", {}, {"y"});
  EXPECT_EQ(RunModel(), RunOutcome::RunFailed);
  EXPECT_EQ(frontend.messages, (Strings{"仿真运行失败"}));
  // The failing step still reached the frontend, and the run was closed once although Finish was
  // skipped.
  EXPECT_EQ(frontend.step_times.size(), 1u);
  EXPECT_TRUE(frontend.shown_monitors.empty());
  EXPECT_EQ(frontend.run_ends, 1);
}

TEST_F(EngineTest, StopRequestEndsAfterTheCurrentStepAndFinishes) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  Connect(model, "Clock.t", "M.in");
  frontend.stop_after_steps = 3;
  EXPECT_EQ(RunModel(), RunOutcome::Complete);
  // A stop request counts as a complete run, and this flag tells it from one that reached the end
  // time. The third step is still recorded, which gives the row at 0.02.
  EXPECT_TRUE(engine.stopped);
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(m.Curve(0), (std::vector<double>{0, 0.01, 0.02}));
  EXPECT_EQ(frontend.shown_monitors, (std::vector<Tarn_output_monitor*>{&m}));
  EXPECT_EQ(frontend.run_starts.size(), 1u);
  EXPECT_EQ(frontend.run_ends, 1);
}

}  // namespace
}  // namespace tarn::testing
