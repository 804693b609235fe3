/*
 * Checks how an output monitor records its inputs and fits its vertical axis to them. The axis
 * tests call Init and then Step by hand with plain input arrays, and compare the bounds with
 * literal values or with a slow reference rule. The run tests build a model through the fixture,
 * run it, and read the samples back from the monitor's record. They also check what the recording
 * frontend was told, and that a failing temporary file or an earlier run leaves no wrong samples
 * behind.
 */
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>

#include "base/text_format.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/failing_writes.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

// Feeds the values, one per step, straight into Step and returns the bounds.
std::pair<double, double> Bounds(const std::vector<double>& values) {
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.AddInput(nullptr, frontend, "in", 1001, 0);
  EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
  double inputs[100] = {};
  double outputs[100] = {};
  for (std::size_t k = 0; k < values.size(); ++k) {
    inputs[0] = values[k];
    monitor.Step(static_cast<double>(k), 1, inputs, outputs);
  }
  // A value that leaves the bounds alone must still be recorded, so the count matches the input
  // whatever the values are.
  EXPECT_EQ(monitor.record.size(), values.size());
  return {monitor.axis_top, monitor.axis_bottom};
}

TEST(MonitorAxis, BoundsAreTheNextMultipleOfTheLeadingPowerOfTen) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    double top, bottom;
  };
  // A bound lies strictly beyond its extreme: 37 has the leading power 10 and gives 40, while 1.0
  // and 100 are multiples already and move on to 2 and 200. Each side uses its own power, so 12
  // gives 20 while -7 gives -8. For 1e308 the next multiple, 2e308, is beyond the range of a
  // double, and the bound stays 0.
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
  // The leading power here is 0.1, which has no exact binary form, so its multiple may miss 1.0 by
  // rounding.
  EXPECT_NEAR(Bounds({0.95}).first, 1.0, 1e-12);
}

// The bounds as the scale's rule states them, one power of ten at a time.
double ReferenceTop(double extreme) {
  // The logarithm below needs a positive finite number; without one the bound stays on the zero
  // line.
  if (!std::isfinite(extreme) || extreme <= 0) return 0;
  const double c = std::pow(10.0, std::floor(std::log10(extreme)));
  // For 37, c is 10 and top goes 10, 20, 30, 40. The comparison includes equality, so 100 ends at
  // 200 and not at itself.
  double top = c;
  while (top <= extreme) top += c;
  return top;
}

TEST(MonitorAxis, RisingAndFallingValuesFollowTheRuleAtEveryStep) {
  // Ramps through several decades, values just around powers of ten and their multiples, and
  // random growth: each step must give the bounds the rule gives for the extremes so far.
  std::vector<double> values;
  for (int k = 0; k < 20000; ++k) values.push_back(0.0037 * k * k);
  for (double p = 1e-3; p < 1e6; p *= 10) {
    for (const double m : {1.0, 2.0, 9.0, 9.99, 10.0}) {
      values.push_back(std::nextafter(m * p, 0.0));
      values.push_back(m * p);
      values.push_back(std::nextafter(m * p, std::numeric_limits<double>::infinity()));
    }
  }
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> growth(1.0, 1.002);
  // These values start far below the ramp's peak of about 1.48 million, so the bounds must hold
  // still until v passes it.
  for (double v = 1e-5; v < 1e7; v *= growth(random)) values.push_back(v);
  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
  monitor.AddInput(nullptr, frontend, "up", 1001, 0);
  // The second input gets the negated values, so one pass checks both bounds, which must mirror
  // each other.
  monitor.AddInput(nullptr, frontend, "down", 1001, 0);
  ASSERT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
  double inputs[2] = {};
  double outputs[1] = {};
  double highest = 0;
  // Mismatches are counted and checked once after the loop, so a failure prints one message
  // instead of thousands.
  std::size_t wrong = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    inputs[0] = values[k];
    inputs[1] = -values[k];
    monitor.Step(static_cast<double>(k), 1, inputs, outputs);
    highest = std::max(highest, values[k]);
    // The comparison is exact: the monitor must arrive at the same rounded sum as the reference,
    // not just near it.
    wrong += monitor.axis_top != ReferenceTop(highest) || monitor.max_value != highest;
    wrong += monitor.axis_bottom != -ReferenceTop(highest) || monitor.min_value != -highest;
  }
  EXPECT_EQ(wrong, 0u);
}

class MonitorRun : public SimFixture {};

// A run whose monitor cannot keep its samples: the run completes, one message per run says
// from when on the curves are missing, and what was recorded before stays exact.
TEST_F(MonitorRun, RecordingStopsWhenTheTemporaryFileCannotGrow) {
  TempDir dir;
  // A regular file stands where a parent folder is needed, so creating a folder below it fails
  // with ENOTDIR.
  const std::string blocked = dir.File("file");
  { std::ofstream(blocked) << "x"; }
  constexpr std::size_t kChunk = MonitorRecord::kChunkSteps;
  struct Case {
    std::string spill_dir;
    std::size_t failing_write;
    std::size_t missing_step;
    std::string reason;
  };
  // In the first case the folder can be made and a later write fails, which leaves three chunks of
  // steps. In the second the folder itself cannot be made, and one chunk is left.
  const Case cases[] = {
      {dir.File("cache"), 3, 3 * kChunk, "磁盘空间不足（缓存文件夹 " + dir.File("cache") + "）"},
      {blocked + "/tarn", 0, kChunk,
       "无法创建缓存文件夹 " + blocked + "/tarn：" + std::strerror(ENOTDIR)},
  };
  frontend.record_steps = true;
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M",
                                          {{"a"}, {"b", -2}, {"c"}, {"d"}}, {});
  Connect(model, "Clock.t", "M.a");
  // With a step of 1 the outputs fall on 0 to 4 * kChunk + 99, which makes 4 * kChunk + 100 steps,
  // so the run goes on well past the loss in both cases.
  const SimSettings settings{0, 4 * kChunk + 99, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    m.record.set_storage({0, c.spill_dir});
    // The second run must start from an empty record and report the loss again.
    for (int run = 0; run < 2; ++run) {
      const FailingWrites full_disk(c.failing_write);
      frontend.messages.clear();
      frontend.step_times.clear();
      ASSERT_EQ(RunModel(settings), RunOutcome::Complete);
      EXPECT_EQ(engine.steps_done, static_cast<std::int64_t>(4 * kChunk + 100));
      const double missing = frontend.step_times.at(c.missing_step);
      EXPECT_EQ(frontend.messages,
                std::vector<std::string>{"曲线观察器M的数据无法继续保存：" + c.reason + "\n从 " +
                                         FormatFixed(missing, 3) + "s 起的曲线缺失"});
      EXPECT_EQ(m.record.missing_from(), missing);
      // The first missing step is also the number of steps kept, so the indices below it are all
      // readable.
      ASSERT_EQ(m.record.size(), c.missing_step);
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < c.missing_step; ++k) {
        wrong += m.record.Time(k) != frontend.step_times[k] ||
                 m.record.Value(0, k) != frontend.step_times[k] || m.record.Value(1, k) != -2;
      }
      EXPECT_EQ(wrong, 0u);
      // The scale follows what was recorded.
      EXPECT_EQ(m.max_value, frontend.step_times[c.missing_step - 1]);
      EXPECT_EQ(frontend.shown_monitors.back(), &m);
    }
  }
  m.Release();
  // A default-constructed iterator is the end iterator, so equality means that the folder exists
  // and is empty.
  EXPECT_EQ(std::filesystem::directory_iterator(dir.File("cache")),
            std::filesystem::directory_iterator());
}

TEST_F(MonitorRun, SineWithDoubleFrequencySpansMinusOneToOne) {
  auto& sine = AddBlock<Tarn_source_sin>(model, frontend, kTypeSine, "Sine", {}, {"y"});
  sine.B = 2;
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
  Connect(model, "Sine.y", "M.a");
  ASSERT_EQ(RunModel(), RunOutcome::Complete);
  // The samples come close to 1 without reaching it, so the leading power is 0.1 and the next
  // multiple is 1. A sample of exactly 1 would give 2.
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
  m.ModifyInput(&model, frontend, 0, "a", 1001, 3);
  // Start and stop are both 0, so there is a single step. Any sample or extreme left from the
  // first run would show, such as a bottom of -4.
  ASSERT_EQ(RunModel({0, 0, 1}), RunOutcome::Complete);
  EXPECT_EQ(m.Times(), (std::vector<double>{0}));
  ASSERT_EQ(m.record.curve_count(), 1u);
  EXPECT_EQ(m.Curve(0), (std::vector<double>{3}));
  EXPECT_EQ(m.axis_top, 4);
  EXPECT_EQ(m.axis_bottom, 0);
  m.AskProperties(frontend);
  // Two runs show the monitor once each, and AskProperties shows it a third time.
  EXPECT_EQ(frontend.shown_monitors.size(), 3u);
}

}  // namespace
}  // namespace tarn::testing
