#include "kinds/tarn_signal_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Values = std::vector<SettingValue>;

TEST(SignalSources, DescriptionsFollowTheStepInTheSourcesGroup) {
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char *id, *caption, *block_name;
    std::vector<std::string> settings;
  } cases[] = {
      {&kRampKind, kTypeRamp, "Ramp", "斜坡", "Ramp", {"slope", "T0", "y0"}},
      {&kPulseGeneratorKind,
       kTypePulseGenerator,
       "PulseGenerator",
       "脉冲发生器",
       "Pulse",
       {"A", "P", "width", "delay"}},
      {&kSquareWaveKind, kTypeSquareWave, "SquareWave", "方波", "Square", {"A", "P", "delay"}},
      {&kChirpKind, kTypeChirp, "Chirp", "扫频信号", "Chirp", {"A", "f0", "f1", "T"}},
      {&kRandomNumberKind,
       kTypeRandomNumber,
       "RandomNumber",
       "随机数",
       "Random",
       {"distribution", "min", "max", "mean", "sigma", "seed"}},
  };
  std::vector<const KindDescription*> expected_group{&kClockKind, &kSineKind, &kCosineKind,
                                                     &kConstantKind, &kStepKind};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const KindDescription& kind = *c.kind;
    EXPECT_EQ(FindKind(c.code), &kind);
    EXPECT_EQ(std::tie(kind.id, kind.caption, kind.group, kind.block_name),
              std::make_tuple(std::string(c.id), std::string(c.caption), std::string("信号源"),
                              std::string(c.block_name)));
    EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum, kind.outputs.minimum,
                       kind.outputs.maximum),
              std::make_tuple(0, 0, 1, 1));
    std::vector<std::string> names;
    for (const SettingDescription& setting : kind.settings) {
      names.push_back(setting.name);
      EXPECT_FALSE(setting.help.empty()) << setting.name;
    }
    EXPECT_EQ(names, c.settings);
    expected_group.push_back(&kind);
  }
  const std::vector<KindGroup> groups = KindGroups();
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups[0].name, "信号源");
  ASSERT_GE(groups[0].kinds.size(), expected_group.size());
  EXPECT_EQ(std::vector<const KindDescription*>(groups[0].kinds.begin(),
                                                groups[0].kinds.begin() + expected_group.size()),
            expected_group);
}

// A block of `type` with `settings`, initialised for a run at output step `step`.
std::unique_ptr<TarnComponent> Started(std::int32_t type, const Values& settings,
                                       double step = 0.1) {
  RecordingFrontend frontend;
  auto block = CreateBlock(type);
  block->DefineName("S");
  block->AddOutput(nullptr, frontend, "y", kVariableDouble);
  block->SetSettings(settings);
  EXPECT_EQ(block->Init(RunContext{.frontend = frontend, .step_time = step}), 1);
  EXPECT_EQ(frontend.messages, std::vector<std::string>{});
  return block;
}

double OutputAt(TarnComponent& block, double time) {
  double inputs[100]{}, outputs[100]{};
  EXPECT_EQ(block.Step(time, 0.1, inputs, outputs), 1);
  return outputs[0];
}

// Times within 1e-9 of the edge (at a period of 1 or 2) count as at it.
TEST(SignalSources, OutputsAtAndAcrossTheirEdges) {
  const struct {
    const char* what;
    std::int32_t type;
    Values settings;
    std::vector<std::pair<double, double>> at;  // time, output
  } cases[] = {
      {"ramp",
       kTypeRamp,
       {2.0, 1.0, -1.0},
       {{-1, -1}, {0, -1}, {0.999, -1}, {1, -1}, {1.5, 0}, {3, 3}}},
      {"ramp from the start", kTypeRamp, {-0.5, 0.0, 4.0}, {{0, 4}, {2, 3}, {10, -1}}},
      {"pulse: A 3, P 2, 25 %, from 1",
       kTypePulseGenerator,
       {3.0, 2.0, 25.0, 1.0},
       {{0, 0},
        {1 - 1e-6, 0},
        {1 - 1e-12, 3},
        {1, 3},
        {1.2, 3},
        {1.5 - 1e-6, 3},
        {1.5 - 1e-12, 0},
        {1.5, 0},
        {2.999, 0},
        {3, 3},
        {3.4999, 3},
        {3.5, 0},
        {2001, 3},
        {2001.5, 0}}},
      {"pulse high all the time",
       kTypePulseGenerator,
       {2.0, 1.0, 100.0, 0.5},
       {{0.4, 0}, {0.5, 2}, {1.5, 2}, {7.25, 2}}},
      {"pulse of a tenth",
       kTypePulseGenerator,
       {1.0, 1.0, 10.0, 0.0},
       {{0, 1}, {0.0999, 1}, {0.1, 0}, {0.9, 0}, {1, 1}}},
      {"square: A 2, P 1",
       kTypeSquareWave,
       {2.0, 1.0, 0.0},
       {{0, 2}, {0.25, 2}, {0.5, -2}, {0.99, -2}, {1, 2}, {1.75, -2}}},
      {"square from 0.5",
       kTypeSquareWave,
       {1.0, 2.0, 0.5},
       {{0, 0}, {0.4999, 0}, {0.5, 1}, {1.5, -1}, {2.5, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = Started(c.type, c.settings);
    for (const auto& [time, value] : c.at) EXPECT_EQ(OutputAt(*block, time), value) << time;
  }
}

// The linear chirp's closed form: phase in cycles f0 t + (f1 - f0) t^2 / (2 T) up to T, then
// f1 on from where it got.
TEST(SignalSources, ChirpFollowsItsClosedForm) {
  const double A = 1.5, f0 = 0.5, f1 = 4, T = 8;
  const auto block = Started(kTypeChirp, {A, f0, f1, T});
  for (const double t : {-1.3, 0.0, 0.37, 1.0, 4.2, 7.99, 8.0, 8.3, 20.1, 1000.7}) {
    const double cycles = t < 0    ? f0 * t
                          : t <= T ? f0 * t + (f1 - f0) * t * t / (2 * T)
                                   : f0 * T + (f1 - f0) * T / 2 + f1 * (t - T);
    EXPECT_NEAR(OutputAt(*block, t), A * std::sin(2 * std::numbers::pi * cycles), 1e-9) << t;
  }
  // The instantaneous frequency, by central differences, before and after T.
  const auto& chirp = static_cast<const Tarn_source_chirp&>(*block);
  const double h = 1e-6;
  for (const auto& [t, f] : {std::pair{2.0, f0 + (f1 - f0) * 2 / T}, {10.0, f1}, {-1.0, f0}}) {
    EXPECT_NEAR((chirp.Cycles(t + h) - chirp.Cycles(t - h)) / (2 * h), f, 1e-6) << t;
  }
}

TEST(SignalSources, BreakpointsAreTheEdgesAndTheirOutputsThoseAfter) {
  const struct {
    const char* what;
    std::int32_t type;
    Values settings;
    std::vector<std::pair<double, double>> next;  // time, next breakpoint
  } cases[] = {
      {"pulse",
       kTypePulseGenerator,
       {3.0, 2.0, 25.0, 1.0},
       {{0, 1},
        {1 - 1e-12, 1.5},
        {1, 1.5},
        {1.2, 1.5},
        {1.5 - 1e-12, 3},
        {1.5, 3},
        {2.5, 3},
        {3, 3.5}}},
      {"pulse high all the time",
       kTypePulseGenerator,
       {1.0, 1.0, 100.0, 2.0},
       {{0, 2}, {2, kInf}, {50, kInf}}},
      {"square", kTypeSquareWave, {1.0, 1.0, 0.0}, {{0, 0.5}, {0.5, 1}, {0.75, 1}, {1, 1.5}}},
      {"ramp", kTypeRamp, {1.0, 2.0, 0.0}, {{0, 2}, {2, kInf}, {3, kInf}}},
      {"flat ramp", kTypeRamp, {0.0, 2.0, 0.0}, {{0, kInf}}},
      {"step", kTypeStep, {0.0, 1.0, 2.0}, {{0, 2}, {1.999, 2}, {2, kInf}}},
      {"step to the same value", kTypeStep, {1.0, 1.0, 2.0}, {{0, kInf}}},
      {"chirp", kTypeChirp, {1.0, 0.1, 1.0, 10.0}, {{0, kInf}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto block = Started(c.type, c.settings);
    for (const auto& [time, next] : c.next) EXPECT_EQ(block->NextBreakpoint(time), next) << time;
  }
  // Walking the edges of trains whose edges have no exact binary form: just before each edge
  // (where a solver's segment ends) the output is the one since the last edge, at the edge the
  // one after it, and that one holds until the next.
  for (const auto& [type, settings] : {std::pair{kTypePulseGenerator, Values{1.0, 0.3, 30.0, 0.1}},
                                       std::pair{kTypeSquareWave, Values{1.0, 0.7, 0.2}}}) {
    const auto block = Started(type, settings, 0.01);
    double time = 0, value = OutputAt(*block, 0);
    int edges = 0;
    for (double edge = block->NextBreakpoint(0); edge < 50; edge = block->NextBreakpoint(edge)) {
      ASSERT_GT(edge, time);
      EXPECT_EQ(OutputAt(*block, edge - 2 * EdgeTolerance(edge, 0.01)), value) << edge;
      const double after = OutputAt(*block, edge);
      EXPECT_NE(after, value) << edge;
      EXPECT_EQ(OutputAt(*block, (edge + block->NextBreakpoint(edge)) / 2), after) << edge;
      time = edge;
      value = after;
      ++edges;
    }
    EXPECT_GT(edges, 100);
  }
}

class SignalSourceRun : public SimFixture {
 protected:
  TarnComponent& Source(std::int32_t type, const std::string& name, const Values& settings) {
    auto& block = AddBlock(model, frontend, type, name, {}, {"y"});
    block.SetSettings(settings);
    return block;
  }
};

// The list engine sums its steps, so the tenth step of 0.1 is at 0.9999999999999999: the edges
// still fall on the steps whose times are those of the edges.
TEST_F(SignalSourceRun, EdgesFallOnTheirStepsUnderTheListEngine) {
  Source(kTypePulseGenerator, "Pulse", {2.0, 1.0, 50.0, 0.0});
  Source(kTypeSquareWave, "Square", {1.0, 0.6, 0.3});
  Source(kTypePulseGenerator, "Late", {1.0, 0.7, 30.0, 0.2});
  auto& monitor = Monitor({"Pulse.y", "Square.y", "Late.y"});
  ASSERT_EQ(RunModel({0, 5, 0.1}), RunOutcome::Complete);
  ASSERT_EQ(monitor.record.size(), 51u);
  EXPECT_NE(monitor.record.Time(10), 1.0);
  for (std::size_t k = 0; k <= 50; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(monitor.record.Value(0, k), k % 10 < 5 ? 2 : 0);
    EXPECT_EQ(monitor.record.Value(1, k), k < 3 ? 0 : (k - 3) % 6 < 3 ? 1 : -1);
    // High for 0.21 s of every 0.7: steps 2, 3, 4 of each 7 from step 2.
    EXPECT_EQ(monitor.record.Value(2, k), k < 2 ? 0 : (k - 2) % 7 < 3 ? 1 : 0);
  }
}

TEST(SignalSources, InitRefusesSettingsThatDoNotMakeASignal) {
  const struct {
    std::int32_t type;
    Values settings;
    std::string message;
  } cases[] = {
      {kTypeRamp, {kNaN, 0.0, 0.0}, "模块S的斜率slope必须是有限数，nan不可用"},
      {kTypeRamp, {1.0, kInf, 0.0}, "模块S的开始时间T0必须是有限数，inf不可用"},
      {kTypeRamp, {1.0, 0.0, -kInf}, "模块S的初始输出y0必须是有限数，-inf不可用"},
      {kTypePulseGenerator, {kNaN, 1.0, 50.0, 0.0}, "模块S的幅值A必须是有限数，nan不可用"},
      {kTypePulseGenerator, {1.0, 0.0, 50.0, 0.0}, "模块S的周期P必须是正的有限数，0不可用"},
      {kTypePulseGenerator, {1.0, kInf, 50.0, 0.0}, "模块S的周期P必须是正的有限数，inf不可用"},
      {kTypePulseGenerator, {1.0, 1.0, 0.0, 0.0}, "模块S的脉冲宽度width必须是正的有限数，0不可用"},
      {kTypePulseGenerator,
       {1.0, 1.0, kNaN, 0.0},
       "模块S的脉冲宽度width必须是正的有限数，nan不可用"},
      {kTypePulseGenerator, {1.0, 1.0, 50.0, kInf}, "模块S的延迟delay必须是有限数，inf不可用"},
      {kTypeSquareWave, {1.0, -1.0, 0.0}, "模块S的周期P必须是正的有限数，-1不可用"},
      {kTypeSquareWave, {1.0, 1.0, kNaN}, "模块S的延迟delay必须是有限数，nan不可用"},
      {kTypeChirp, {1.0, kNaN, 1.0, 1.0}, "模块S的起始频率f0必须是有限数，nan不可用"},
      {kTypeChirp, {1.0, 0.0, kInf, 1.0}, "模块S的终止频率f1必须是有限数，inf不可用"},
      {kTypeChirp, {1.0, 0.0, 1.0, 0.0}, "模块S的扫频时长T必须是正的有限数，0不可用"},
      {kTypeRandomNumber,
       {std::string("uniform"), 2.0, 1.0, 0.0, 1.0, 0.0},
       "模块S的下限min（2）大于上限max（1）"},
      {kTypeRandomNumber,
       {std::string("uniform"), kNaN, 1.0, 0.0, 1.0, 0.0},
       "模块S的下限min必须是有限数，nan不可用"},
      {kTypeRandomNumber,
       {std::string("uniform"), 0.0, kInf, 0.0, 1.0, 0.0},
       "模块S的上限max必须是有限数，inf不可用"},
      {kTypeRandomNumber,
       {std::string("normal"), 0.0, 1.0, kNaN, 1.0, 0.0},
       "模块S的均值mean必须是有限数，nan不可用"},
      {kTypeRandomNumber,
       {std::string("normal"), 0.0, 1.0, 0.0, kInf, 0.0},
       "模块S的标准差sigma必须是有限数，inf不可用"},
      {kTypeRandomNumber,
       {std::string("uniform"), 0.0, 1.0, 0.0, 1.0, 1.5},
       "模块S的随机种子seed必须是0到4294967295之间的整数，1.5不可用"},
      {kTypeRandomNumber,
       {std::string("uniform"), 0.0, 1.0, 0.0, 1.0, 4294967296.0},
       "模块S的随机种子seed必须是0到4294967295之间的整数，4294967296不可用"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    auto block = CreateBlock(c.type);
    block->DefineName("S");
    block->AddOutput(nullptr, frontend, "y", kVariableDouble);
    block->SetSettings(c.settings);
    EXPECT_EQ(block->Init(RunContext{.frontend = frontend, .step_time = 0.1}), 0) << c.message;
    EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
  }
  // What the limits refuse before any run: a dialog, --set or the file names the setting.
  const struct {
    const KindDescription* kind;
    const char* setting;
    SettingValue value;
  } refused[] = {
      {&kRandomNumberKind, "seed", -1.0},
      {&kRandomNumberKind, "seed", 4294967296.0},
      {&kRandomNumberKind, "seed", 2.5},
      {&kRandomNumberKind, "sigma", -0.1},
      {&kRandomNumberKind, "distribution", std::string("gauss")},
      {&kPulseGeneratorKind, "width", 100.5},
      {&kPulseGeneratorKind, "P", -1.0},
      {&kPulseGeneratorKind, "P", kNaN},
      {&kSquareWaveKind, "delay", -0.5},
      {&kChirpKind, "f0", -1.0},
  };
  for (const auto& r : refused) {
    const Status fits = CheckLimits(*FindSetting(*r.kind, r.setting), r.value);
    EXPECT_FALSE(fits) << r.kind->id << "." << r.setting;
    EXPECT_NE(fits.message().find(r.setting), std::string::npos) << fits.message();
  }
  EXPECT_TRUE(CheckLimits(*FindSetting(kRandomNumberKind, "seed"), 4294967295.0));
}

// The first numbers for a seed, from an independent implementation (Python's integers and
// floats, whose math.log and math.sqrt are the C library's):
//   M = 2**64 - 1
//   def rotl(x, k): return ((x << k) | (x >> (64 - k))) & M
//   def generator(seed):
//       s = []
//       for _ in range(4):
//           seed = (seed + 0x9E3779B97F4A7C15) & M
//           z = ((seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9) & M
//           z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M
//           s.append(z ^ (z >> 31))
//       while True:
//           r = (rotl((s[1] * 5) & M, 7) * 9) & M
//           t = (s[1] << 17) & M
//           s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t
//           s[3] = rotl(s[3], 45)
//           yield r
//   def uniforms(seed): return ((r >> 11) * 2.0**-53 for r in generator(seed))
//   def normals(seed):
//       u = uniforms(seed)
//       while True:
//           a = 2 * next(u) - 1; b = 2 * next(u) - 1; s = a * a + b * b
//           if 0 < s < 1:
//               f = math.sqrt(-2 * math.log(s) / s); yield a * f; yield b * f
// with uniform y = -1 + 3 u and normal y = 2 + 0.5 z.
TEST(SignalSources, RandomSequenceOfASeedIsTheReferenceOne) {
  EXPECT_EQ(RandomSequence(0).Next(), 0x99ec5f36cb75f2b4ULL);
  const struct {
    double seed;
    std::vector<double> uniform, normal;
  } cases[] = {
      {0,
       {0.8037889982537145, 1.2433222776417194, -0.690940031814891, 0.24976723348893692,
        1.1989903371709705},
       {2.299051324181305, 2.7317299596102194, 1.5524737233810044, 1.905968616980563,
        0.7921966571439589}},
      {12345,
       {1.2314244894697683, -0.6098633961164964, 1.8900034790385636, -0.8549796554909626,
        0.6655485659793685},
       {2.1913228171275545, 1.7096867897796308, 2.0138472710341766, 1.8772123426075882,
        1.587735825681114}},
      {4294967295,
       {0.0065282926878535985, -0.07319698714111711, 0.5809566874043792, -0.8165440164245654,
        1.716868185108848},
       {1.4601262081397168, 1.3729042083966543, 2.022007165665751, 1.6421123046823045,
        2.4496692119333496}},
  };
  for (const auto& c : cases) {
    for (const auto& [distribution, expected] :
         {std::pair{"uniform", c.uniform}, std::pair{"normal", c.normal}}) {
      SCOPED_TRACE(std::string(distribution) + " " + std::to_string(c.seed));
      const auto block =
          Started(kTypeRandomNumber, {std::string(distribution), -1.0, 2.0, 2.0, 0.5, c.seed});
      std::vector<double> drawn;
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const double time = 0.1 * static_cast<double>(k);
        ASSERT_EQ(block->Accept(time, true, nullptr), 1);
        drawn.push_back(OutputAt(*block, time));
        // A solver's internal steps and trial evaluations between output times draw nothing.
        ASSERT_EQ(block->Accept(time + 0.05, false, nullptr), 1);
        EXPECT_EQ(OutputAt(*block, time + 0.07), drawn.back());
      }
      EXPECT_EQ(drawn, expected);
    }
  }
}

TEST(SignalSources, RandomDistributionsHaveTheirMeansAndVariances) {
  constexpr int kDraws = 400000;
  const auto moments = [](auto draw) {
    double sum = 0, squares = 0;
    for (int k = 0; k < kDraws; ++k) {
      const double x = draw();
      sum += x;
      squares += x * x;
    }
    const double mean = sum / kDraws;
    return std::pair{mean, squares / kDraws - mean * mean};
  };
  RandomSequence uniform(7);
  double lowest = kInf, highest = -kInf;
  const auto [u_mean, u_variance] = moments([&] {
    const double u = uniform.Uniform();
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
    return u;
  });
  EXPECT_GE(lowest, 0.0);
  EXPECT_LT(highest, 1.0);
  EXPECT_LT(lowest, 1e-4);
  EXPECT_GT(highest, 1 - 1e-4);
  // Five standard errors: sqrt(1/12 / n) for the mean, sqrt(1/180 / n) for the variance.
  EXPECT_NEAR(u_mean, 0.5, 5 * std::sqrt(1.0 / 12 / kDraws));
  EXPECT_NEAR(u_variance, 1.0 / 12, 5 * std::sqrt(1.0 / 180 / kDraws));
  RandomSequence normal(8);
  const auto [n_mean, n_variance] = moments([&] { return normal.Normal(); });
  EXPECT_NEAR(n_mean, 0.0, 5 * std::sqrt(1.0 / kDraws));
  EXPECT_NEAR(n_variance, 1.0, 5 * std::sqrt(2.0 / kDraws));
}

// One draw per step under the list engine, the same sequence at every run, and a different one
// for another seed.
TEST_F(SignalSourceRun, RandomNumbersStartAgainAtEveryRun) {
  auto& random =
      Source(kTypeRandomNumber, "Random", {std::string("uniform"), -1.0, 2.0, 0.0, 1.0, 12345.0});
  auto& monitor = Monitor({"Random.y"});
  const auto run = [&] {
    EXPECT_EQ(RunModel({0, 0.4, 0.1}), RunOutcome::Complete);
    std::vector<double> values;
    for (std::size_t k = 0; k < monitor.record.size(); ++k)
      values.push_back(monitor.record.Value(0, k));
    return values;
  };
  const std::vector<double> expected{1.2314244894697683, -0.6098633961164964, 1.8900034790385636,
                                     -0.8549796554909626, 0.6655485659793685};
  EXPECT_EQ(run(), expected);
  EXPECT_EQ(run(), expected);
  random.SetSettings({std::string("uniform"), -1.0, 2.0, 0.0, 1.0, 12346.0});
  const std::vector<double> other = run();
  ASSERT_EQ(other.size(), expected.size());
  for (std::size_t k = 0; k < other.size(); ++k) EXPECT_NE(other[k], expected[k]) << k;
}

// Under every solver the random source draws once per output step and holds the number, so its
// integral is the sum of rectangles; a variable-step solver steps onto the pulse's edges (none
// on an output time), so its integral is the closed form's to rounding.
TEST_F(SignalSourceRun, UnderEverySolverDrawsHoldAndEdgesAreSteppedOnto) {
  Source(kTypeRandomNumber, "Random", {std::string("uniform"), -1.0, 2.0, 0.0, 1.0, 12345.0});
  Source(kTypePulseGenerator, "Pulse", {1.0, 1.0, 30.0, 0.25});
  for (const char* name : {"IR", "IP"})
    AddBlock(model, frontend, kTypeIntegrator, name, {{"u"}}, {"y"});
  Connect(model, "Random.y", "IR.u");
  Connect(model, "Pulse.y", "IP.u");
  auto& monitor = Monitor({"Random.y", "IR.y", "IP.y"});
  const std::vector<double> first{1.2314244894697683, -0.6098633961164964, 1.8900034790385636};
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    SimSettings settings{0, 2, 0.1};
    settings.solver = solver;
    ASSERT_EQ(RunModel(settings), RunOutcome::Complete) << frontend.messages.back();
    ASSERT_EQ(monitor.record.size(), 21u);
    double rectangles = 0;
    for (std::size_t k = 0; k < 21; ++k) {
      SCOPED_TRACE(k);
      if (k < first.size()) {
        EXPECT_EQ(monitor.record.Value(0, k), first[k]);
      }
      EXPECT_NEAR(monitor.record.Value(1, k), rectangles, 1e-9);
      rectangles += 0.1 * monitor.record.Value(0, k);
      if (!IsVariableStep(solver)) continue;
      const double t = 0.1 * static_cast<double>(k);
      double high = 0;
      for (const double rise : {0.25, 1.25}) high += std::clamp(t - rise, 0.0, 0.3);
      EXPECT_NEAR(monitor.record.Value(2, k), high, solver == Solver::kBdf ? 1e-6 : 1e-10);
    }
  }
}

}  // namespace
}  // namespace tarn::testing
