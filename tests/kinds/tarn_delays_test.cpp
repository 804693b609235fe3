#include "kinds/tarn_delays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kinds/tarn_continuous.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TransportDelay, DescriptionAndInitRefusals) {
  const KindDescription& kind = kTransportDelayKind;
  EXPECT_EQ(FindKind(kTypeTransportDelay), &kind);
  EXPECT_EQ(std::tie(kind.id, kind.caption, kind.group, kind.block_name),
            std::make_tuple(std::string("TransportDelay"), std::string("传输延迟"),
                            std::string("连续系统"), std::string("TransportDelay")));
  EXPECT_FALSE(kind.direct_feedthrough);
  EXPECT_EQ(kind.continuous_states + kind.discrete_states, 0);
  ASSERT_EQ(kind.settings.size(), 2u);
  EXPECT_EQ(std::tie(kind.settings[0].name, kind.settings[0].minimum, kind.settings[0].unit),
            std::make_tuple(std::string("D"), 0.0, std::string("s")));
  EXPECT_EQ(kind.settings[1].name, "y0");
  // The continuous systems' group ends with the derivative and the delay.
  for (const KindGroup& group : KindGroups()) {
    if (group.name != "连续系统") continue;
    ASSERT_GE(group.kinds.size(), 2u);
    EXPECT_EQ(std::vector<const KindDescription*>(group.kinds.end() - 2, group.kinds.end()),
              (std::vector<const KindDescription*>{&kDerivativeKind, &kTransportDelayKind}));
  }

  const struct {
    double delay, y0, step;
    std::size_t outputs;
    std::string message;  // empty: accepted
  } cases[] = {
      {1, 0, 0.01, 1, ""},
      {0, 0, 0.01, 1, ""},
      // 10^7 steps exactly, and one more.
      {10, 0, 1e-6, 1, ""},
      {10.00001, 0, 1e-6, 1,
       "模块T的延迟时间D（10.00001）是输出步长（1e-06）的1e+07倍，延迟缓冲将超过10000000个采样点"
       "的上限"},
      {-0.1, 0, 0.01, 1, "模块T的延迟时间D必须是非负的有限数，-0.1不可用"},
      {kInf, 0, 0.01, 1, "模块T的延迟时间D必须是非负的有限数，inf不可用"},
      {kNaN, 0, 0.01, 1, "模块T的延迟时间D必须是非负的有限数，nan不可用"},
      {1, kNaN, 0.01, 1, "模块T的初始输出y0必须是有限数，nan不可用"},
      {1, 0, 0.01, 2, "模块T只能有一个输入和一个输出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingFrontend frontend;
    SimModel model;
    auto& block =
        AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, "T", {{"u"}}, {"y"});
    block.max_outputs = 100;
    if (c.outputs == 2) block.AddOutput(&model, frontend, "z", kVariableDouble);
    block.SetSettings({c.delay, c.y0});
    RunContext context{frontend, {}};
    context.step_time = c.step;
    EXPECT_EQ(block.Init(context), c.message.empty() ? 1 : 0);
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

// The block driven as a solver drives it: Accept at each output time (and at internal steps,
// which it ignores), Step at trial times in between and at each output time before and after
// its Accept. The buffer keeps its size, trial evaluations change nothing, and the output is
// u(t − D) interpolated from the samples before t.
TEST(TransportDelay, KeepsItsBufferWithinTheDelayAndLeavesItAloneBetweenAcceptedPoints) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block =
      AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, "T", {{"u"}}, {"y"});
  block.D = 0.5;
  block.y0 = 7;
  const double h = 0.01;
  RunContext context{frontend, {}};
  context.step_time = h;
  ASSERT_EQ(block.Init(context), 1);
  const std::size_t size = block.BufferSize();
  EXPECT_LE(size, 0.5 / h + 5);
  const auto u = [](double t) { return std::cos(3 * t); };
  const auto output = [&](double t) {
    double y = kNaN;
    block.Step(t, h, nullptr, &y);
    return y;
  };
  for (int k = 0; k <= 2000; ++k) {
    const double t = k * h;
    const double before = output(t);
    const double input = u(t);
    ASSERT_EQ(block.Accept(t, true, &input), 1);
    // A sample at t is not used at t.
    EXPECT_EQ(output(t), before) << t;
    // A trial evaluation and an internal step between output times move nothing.
    for (const double trial : {t + 0.3 * h, t + h, t + 0.5 * h}) {
      const double wanted = trial - 0.5;
      if (wanted < 0) {
        EXPECT_EQ(output(trial), 7) << trial;
        continue;
      }
      // Linear interpolation between the samples around `wanted`.
      const double j = std::floor(wanted / h + 1e-9);
      const double w = wanted / h - j;
      const double expected = (1 - w) * u(j * h) + w * u((j + 1) * h);
      EXPECT_NEAR(output(trial), expected, 1e-12) << trial;
    }
    const double ignored = 1e9;
    ASSERT_EQ(block.Accept(t + 0.5 * h, false, &ignored), 1);
  }
  EXPECT_EQ(block.BufferSize(), size);
  block.EndRun();
  EXPECT_EQ(block.BufferSize(), 0u);
}

using DelayRun = SimFixture;

// t² delayed at output steps of 0.1 s, under every solver: the same rows, from the samples
// before t interpolated, y0 until t − D reaches the start, and the newest sample held for a
// delay shorter than a step.
TEST_F(DelayRun, DelaysShorterThanAStepWholeStepsAndFractions) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  AddBlock(model, frontend, kTypeProduct, "Square", {{"a"}, {"b"}}, {"y"});
  Connect(model, "Clock.t", "Square.a");
  Connect(model, "Clock.t", "Square.b");
  const double delays[] = {0, 0.04, 0.3, 0.25, 0.77};
  std::vector<std::string> sources;
  for (std::size_t d = 0; d < std::size(delays); ++d) {
    const std::string name = "T" + std::to_string(d);
    auto& delay =
        AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, name, {{"u"}}, {"y"});
    delay.SetSettings({delays[d], -1.0});
    Connect(model, "Square.y", name + ".u");
    sources.push_back(name + ".y");
  }
  auto& monitor = Monitor(sources);
  const double h = 0.1;
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 2, h)), RunOutcome::Complete)
        << frontend.messages.front();
    ASSERT_EQ(monitor.record.size(), 21u);
    for (std::size_t d = 0; d < std::size(delays); ++d) {
      for (std::size_t k = 0; k < 21; ++k) {
        SCOPED_TRACE(::testing::Message() << "D = " << delays[d] << ", k = " << k);
        // The samples (j h)² for j < k, by position rather than by the run's times.
        const double wanted = static_cast<double>(k) - delays[d] / h;
        double expected;
        if (k == 0 || wanted < -1e-9) {
          expected = -1;
        } else if (wanted >= static_cast<double>(k - 1)) {
          expected = std::pow((k - 1) * h, 2);
        } else {
          const double j = std::floor(wanted + 1e-9);
          const double w = std::max(0.0, wanted - j);
          expected = (1 - w) * std::pow(j * h, 2) + w * std::pow((j + 1) * h, 2);
        }
        EXPECT_NEAR(monitor.record.Value(d, k), expected, 1e-12);
      }
    }
  }
}

// y = 1 + y(t − 0.1) closes a loop through the delay alone: not algebraic, it counts the steps
// under a solver (the list engine adds the delay of its order to every loop).
TEST_F(DelayRun, ADelayBreaksALoop) {
  AddBlock(model, frontend, kTypeSum, "Count", {{"one", 1}, {"previous"}}, {"y"});
  auto& delay =
      AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, "T", {{"u"}}, {"y"});
  delay.D = 0.1;
  Connect(model, "Count.y", "T.u");
  Connect(model, "T.y", "Count.previous");
  auto& monitor = Monitor({"Count.y"});
  for (const Solver solver : {Solver::kRk4, Solver::kDopri45}) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 1, 0.1)), RunOutcome::Complete)
        << frontend.messages.front();
    for (std::size_t k = 0; k < 11; ++k) {
      EXPECT_DOUBLE_EQ(monitor.record.Value(0, k), static_cast<double>(k + 1)) << k;
    }
  }
}

// sin(t − D) from t = D into an integrator: 1 − cos(t − D) after D, 0 before. The delay
// interpolates samples 0.01 s apart, within h² / 8 of the sine, so the integral is within
// 10^-4 over 10 s.
TEST_F(DelayRun, ADelayedSineIntoAnIntegratorUnderTheSolvers) {
  AddBlock(model, frontend, kTypeSine, "Sine", {}, {"y"}).SetSettings({1.0, 1.0, 0.0});
  auto& delay =
      AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, "T", {{"u"}}, {"y"});
  AddBlock(model, frontend, kTypeIntegrator, "I", {{"u"}}, {"y"});
  Connect(model, "Sine.y", "T.u");
  Connect(model, "T.y", "I.u");
  auto& monitor = Monitor({"I.y"});
  for (const double d : {1.5, 0.123}) {
    delay.D = d;
    for (const Solver solver : {Solver::kRk4, Solver::kDopri45}) {
      SCOPED_TRACE(::testing::Message() << SolverName(solver) << ", D = " << d);
      ASSERT_EQ(RunModel(RunSettings(solver, 10, 0.01)), RunOutcome::Complete);
      ASSERT_EQ(monitor.record.size(), 1001u);
      for (std::size_t k = 0; k <= 1000; k += 7) {
        const double t = monitor.record.Time(k);
        const double expected = t < d ? 0.0 : 1 - std::cos(t - d);
        EXPECT_NEAR(monitor.record.Value(0, k), expected, 1e-4) << t;
      }
    }
  }
}

// The step from y0 = 0 to the delayed 1 at D = 0.333, within an output step, is an edge that
// dopri45 steps onto: the integral is max(0, t − D) to rounding, not smeared across a step.
TEST_F(DelayRun, TheEndOfTheInitialOutputIsAnEdgeForAVariableStepSolver) {
  AddBlock(model, frontend, kTypeConstant, "One", {}, {"y"});
  auto& delay =
      AddBlock<Tarn_transport_delay>(model, frontend, kTypeTransportDelay, "T", {{"u"}}, {"y"});
  delay.D = 0.333;
  AddBlock(model, frontend, kTypeIntegrator, "I", {{"u"}}, {"y"});
  Connect(model, "One.y", "T.u");
  Connect(model, "T.y", "I.u");
  auto& monitor = Monitor({"I.y"});
  EXPECT_EQ(delay.NextBreakpoint(0), 0.333);
  ASSERT_EQ(RunModel(RunSettings(Solver::kDopri45, 1, 0.1)), RunOutcome::Complete);
  EXPECT_EQ(delay.NextBreakpoint(0.2), 0.333);
  EXPECT_EQ(delay.NextBreakpoint(0.333), kInf);
  for (std::size_t k = 0; k <= 10; ++k) {
    const double t = monitor.record.Time(k);
    EXPECT_NEAR(monitor.record.Value(0, k), std::max(0.0, t - 0.333), 1e-12) << t;
  }
}

}  // namespace
}  // namespace tarn::testing
