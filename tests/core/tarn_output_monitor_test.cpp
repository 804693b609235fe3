/*
 * Checks how a monitor block records samples and derives its value axis from them. Bounds drives a
 * monitor directly, step by step, which allows values such as infinities and NaN; the MonitorRun
 * tests go through a whole model run instead. The axis starts at 0 on both sides and widens as
 * samples arrive, and a new run starts it afresh.
 */
#include <cmath>
#include <limits>

#include "core/component_type.h"
#include "core/tarn_output_monitor.h"
#include "core/tarn_sources.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

// Feeds the values, one per step, straight into Step and returns the bounds.
std::pair<double, double> Bounds(const std::vector<double>& values) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.AddInput(frontend, "in", 1001, 0);
  // Init comes before the first Step and returns 1 on success.
  EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
  double inputs[100] = {};
  double outputs[100] = {};
  for (std::size_t k = 0; k < values.size(); ++k) {
    inputs[0] = values[k];
    monitor.Step(static_cast<double>(k), 1, inputs, outputs);
  }
  // Holds for infinities and NaN too: a sample that leaves the axis alone still takes its place in
  // the record.
  EXPECT_EQ(monitor.record.size(), values.size());
  return {monitor.axis_top, monitor.axis_bottom};
}

// The bound lies strictly beyond the value. 37 has the leading power 10, so it gives 40; 100 gives
// 200, not 100. In the mixed case 12 sets the top to 20 and -7 the bottom to -8. For 1.7e308 the
// next multiple, 2e308, exceeds the range of a double.
TEST(MonitorAxis, BoundsAreTheNextMultipleOfTheLeadingPowerOfTen) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    double top, bottom;
  };
  const Case cases[] = {
      {{37}, 40, 0},
      {{1.0}, 2.0, 0},
      {{100}, 200, 0},
      {{-37}, 0, -40},
      {{3, -0.2, 12, -7}, 20, -8},
      {{0, 0}, 0, 0},
      // Values that cannot move the bounds are recorded and skipped.
      {{inf}, 0, 0},
      {{-inf, nan}, 0, 0},
      {{5e-324}, 0, 0},
      {{2, inf, 1.5}, 3, 0},
      {{1e308, 1.7e308}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto [top, bottom] = Bounds(c.values);
    EXPECT_EQ(top, c.top) << c.values[0];
    EXPECT_EQ(bottom, c.bottom) << c.values[0];
  }
  EXPECT_NEAR(Bounds({0.95}).first, 1.0, 1e-12);
}

class MonitorRun : public SimFixture {};

TEST_F(MonitorRun, SineWithDoubleFrequencySpansMinusOneToOne) {
  auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, "Sine", {}, {"y"});
  sine.B = 2;
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
  Connect(model, "Sine.y", "M.a");
  ASSERT_EQ(RunModel(), RunOutcome::Complete);
  // The sampled peak stays just below 1, so its leading power is 0.1 and the next multiple is 1.0.
  // A sample of exactly 1 would give 2.
  EXPECT_NEAR(m.axis_top, 1.0, 1e-9);
  EXPECT_NEAR(m.axis_bottom, -1.0, 1e-9);
  ASSERT_EQ(m.record.curve_count(), 2u);
  EXPECT_EQ(m.record.size(), 301u);
  EXPECT_EQ(m.Curve(1), std::vector<double>(301, 0.0));
  EXPECT_EQ(frontend.shown_monitors, (std::vector<Tarn_output_monitor*>{&m}));
}

TEST_F(MonitorRun, EachRunDiscardsThePreviousData) {
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a", -3}}, {});
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  EXPECT_EQ(m.axis_bottom, -4);
  // Changes the default from -3 to 3, so a bottom bound left over from the first run would show as
  // -4 below.
  m.ModifyInput(frontend, 0, "a", 1001, 3);
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_EQ(m.Times(), (std::vector<double>{0}));
  ASSERT_EQ(m.record.curve_count(), 1u);
  EXPECT_EQ(m.Curve(0), (std::vector<double>{3}));
  EXPECT_EQ(m.axis_top, 4);
  EXPECT_EQ(m.axis_bottom, 0);
  m.EditProperties(frontend);
  // Two completed runs showed the monitor once each; EditProperties adds the third.
  EXPECT_EQ(frontend.shown_monitors.size(), 3u);
}

}  // namespace
}  // namespace tarn::testing
