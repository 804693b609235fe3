/*
 * Checks that an XY plot records its two inputs and thins the points of its trace. The run test
 * feeds it two signals that both equal the time, so each sample can be checked against its own
 * time stamp under several solvers. The trace test appends numbered points directly, to see which
 * ones survive as the trace fills up.
 */
#include "kinds/tarn_output_xyplot.h"

#include <cmath>
#include <vector>

#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

class XYPlotRun : public SimFixture {
 protected:
  // The clock's time as x, and the integral of 1 (t again, through the solver's states) as y.
  Tarn_output_xyplot& Build() {
    AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
    AddBlock(model, frontend, kTypeConstant, "One", {}, {"y"});
    AddBlock(model, frontend, kTypeIntegrator, "I", {{"u"}}, {"y"});
    auto& plot =
        AddBlock<Tarn_output_xyplot>(model, frontend, kTypeXYPlot, "XY", {{"x"}, {"y"}}, {});
    Connect(model, "Clock.t", "XY.x");
    Connect(model, "One.y", "I.u");
    Connect(model, "I.y", "XY.y");
    return plot;
  }
};

TEST_F(XYPlotRun, RecordsBothInputsAtEveryOutputTimeUnderEachSolver) {
  for (const Solver solver : {Solver::kList, Solver::kRk4, Solver::kDopri45, Solver::kBdf}) {
    // Build adds blocks of the same names on each pass, so it needs an empty model.
    model = SimModel();
    Tarn_output_xyplot& plot = Build();
    SimSettings settings{0, 1, 0.1};
    settings.solver = solver;
    ASSERT_EQ(RunModel(settings), RunOutcome::Complete) << static_cast<int>(solver);
    const MonitorRecord& record = plot.record;
    ASSERT_EQ(record.size(), 11u);
    ASSERT_EQ(record.curve_count(), 2u);
    ASSERT_EQ(plot.trace.points().size(), 11u);
    for (std::size_t k = 0; k < record.size(); ++k) {
      const double t = record.Time(k);
      EXPECT_NEAR(t, 0.1 * static_cast<double>(k), 1e-12);
      // The clock hands on the step's time unchanged, so x matches exactly, while y has been
      // through the solver and may carry rounding.
      EXPECT_EQ(record.Value(0, k), t);
      EXPECT_NEAR(record.Value(1, k), t, 1e-9) << k;
      EXPECT_EQ(plot.trace.points()[k].x, record.Value(0, k));
      EXPECT_EQ(plot.trace.points()[k].y, record.Value(1, k));
    }
  }
}

TEST_F(XYPlotRun, RefusesAnyOtherNumberOfInputs) {
  auto& plot = AddBlock<Tarn_output_xyplot>(model, frontend, kTypeXYPlot, "XY", {{"x"}}, {});
  EXPECT_EQ(plot.Init(RunContext{frontend, ""}), 0);
  ASSERT_EQ(frontend.messages.size(), 1u);
  EXPECT_EQ(frontend.messages[0], "XY曲线XY必须恰有两个输入（x 和 y）");
}

TEST(XYTrace, KeepsEveryStepUntilFullThenEvenlySpacedStepsWithinItsCapacity) {
  constexpr std::size_t kCap = XYTrace::kCapacity;
  XYTrace trace;
  // Each point holds its own step number, so that the steps kept can be read back.
  const auto feed = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) trace.Append(static_cast<double>(k), -1.0 * k);
  };
  const auto expect_multiples = [&](std::size_t steps) {
    const std::size_t stride = trace.stride();
    ASSERT_LE(trace.points().size(), kCap - 1);
    // Every multiple of the stride below `steps`, and nothing else.
    ASSERT_EQ(trace.points().size(), (steps + stride - 1) / stride) << steps;
    for (std::size_t i = 0; i < trace.points().size(); ++i) {
      ASSERT_EQ(trace.points()[i].x, static_cast<double>(i * stride)) << steps;
      ASSERT_EQ(trace.points()[i].y, -static_cast<double>(i * stride)) << steps;
    }
  };
  feed(0, kCap - 1);
  EXPECT_EQ(trace.stride(), 1u);
  expect_multiples(kCap - 1);
  // This one append makes the trace full, so the stride doubles and the odd steps go.
  feed(kCap - 1, kCap);
  EXPECT_EQ(trace.stride(), 2u);
  expect_multiples(kCap);
  feed(kCap, 4 * kCap + 3);
  // The stride doubles each time kCap multiples of it have arrived: at step kCap - 1, then at 2 *
  // (kCap - 1) and 4 * (kCap - 1). The next time would be 8 * (kCap - 1), beyond the steps fed
  // here.
  EXPECT_EQ(trace.stride(), 8u);
  expect_multiples(4 * kCap + 3);
  // Reset must restore both the stride and the step count, or the points fed next would be
  // thinned.
  trace.Reset();
  feed(0, 3);
  EXPECT_EQ(trace.stride(), 1u);
  expect_multiples(3);
}

}  // namespace
}  // namespace tarn::testing
