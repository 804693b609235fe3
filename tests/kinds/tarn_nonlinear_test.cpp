#include "kinds/tarn_nonlinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/kind_samples.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using Numbers = std::vector<double>;

TEST(NonlinearKinds, DescriptionsGiveTheirPortsSettingsAndPaletteGroup) {
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char *id, *caption, *block_name;
    std::vector<std::string> settings;
    bool feeds_through, keeps_mode;
  } cases[] = {
      {&kSaturationKind,
       10018,
       "Saturation",
       "饱和",
       "Saturation",
       {"lower", "upper"},
       true,
       false},
      {&kDeadZoneKind, 10019, "DeadZone", "死区", "DeadZone", {"start", "end"}, true, false},
      {&kRateLimiterKind,
       10020,
       "RateLimiter",
       "速率限制",
       "RateLimiter",
       {"rising", "falling"},
       true,
       true},
      {&kRelayKind,
       10021,
       "Relay",
       "继电器",
       "Relay",
       {"on_threshold", "off_threshold", "on_output", "off_output"},
       false,
       true},
      {&kQuantizerKind, 10022, "Quantizer", "量化器", "Quantizer", {"q"}, true, false},
      {&kLookup1DKind,
       10023,
       "Lookup1D",
       "一维查表",
       "Lookup",
       {"breakpoints", "values"},
       true,
       false},
  };
  std::vector<const KindDescription*> described;
  for (const auto& c : cases) {
    const KindDescription& kind = *c.kind;
    SCOPED_TRACE(c.id);
    described.push_back(&kind);
    ExpectKindNamed(kind, c.code, c.id, c.caption, "非线性", c.block_name);
    EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum, kind.outputs.minimum,
                       kind.outputs.maximum),
              std::make_tuple(1, 1, 1, 1));
    std::vector<std::string> names;
    for (const SettingDescription& setting : kind.settings) names.push_back(setting.name);
    EXPECT_EQ(names, c.settings);
    EXPECT_EQ(kind.direct_feedthrough, c.feeds_through);
    const auto block = CreateBlock(c.code);
    EXPECT_EQ(block->DirectFeedthrough(0), c.feeds_through);
    EXPECT_EQ(block->KeepsMode(), c.keeps_mode);
    EXPECT_FALSE(block->HasStates());
  }
  // Rates of the wrong sign and an interval below 0 are refused as they are typed.
  for (const auto& [kind, setting, value] : {std::tuple{&kRateLimiterKind, "rising", -1.0},
                                             {&kRateLimiterKind, "falling", 0.5},
                                             {&kRateLimiterKind, "rising", kNaN},
                                             {&kQuantizerKind, "q", -0.5}}) {
    EXPECT_FALSE(CheckLimits(*FindSetting(*kind, setting), value)) << setting;
  }
  // The group comes right after the math group, in this order.
  const std::vector<KindGroup> groups = KindGroups();
  const std::size_t math = GroupIndex(groups, "数学运算");
  ASSERT_LT(math + 1, groups.size());
  EXPECT_EQ(groups[math + 1].name, "非线性");
  EXPECT_EQ(groups[math + 1].kinds, described);
}

// A block of the kind as a new one is, with `settings` and after Init.
class NonlinearBlocks : public ::testing::Test {
 protected:
  TarnComponent& Make(std::int32_t type, const std::vector<SettingValue>& settings) {
    TarnComponent& block = AddBlockOfKind(model, frontend, *FindKind(type), "B");
    block.SetSettings(settings);
    return block;
  }
  int Init(TarnComponent& block) { return block.Init(RunContext{frontend, {}}); }
  static double StepOnce(TarnComponent& block, double time, double u) {
    double in[100] = {u}, out[100] = {};
    EXPECT_EQ(block.Step(time, 0.1, in, out), 1);
    return out[0];
  }

  RecordingFrontend frontend;
  SimModel model;
};

// Equal, or both NaN.
void ExpectSame(double actual, double expected) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(NonlinearBlocks, KindsWithoutModeMapEachInputToItsOutput) {
  const struct {
    std::int32_t type;
    std::vector<SettingValue> settings;
    std::vector<std::pair<double, double>> input_output;
  } cases[] = {
      {kTypeSaturation,
       {-1.0, 2.0},
       {{-3, -1}, {-1, -1}, {0.5, 0.5}, {2, 2}, {2.5, 2}, {-kInf, -1}, {kInf, 2}, {kNaN, kNaN}}},
      {kTypeSaturation, {-kInf, 0.0}, {{5, 0}, {-1e300, -1e300}, {0, 0}}},
      {kTypeSaturation, {3.0, 3.0}, {{-1, 3}, {4, 3}}},
      {kTypeDeadZone,
       {-0.5, 1.0},
       {{0, 0}, {-0.5, 0}, {1, 0}, {1.5, 0.5}, {-2, -1.5}, {kInf, kInf}, {kNaN, kNaN}}},
      {kTypeDeadZone, {0.0, 0.0}, {{0, 0}, {2, 2}, {-2, -2}}},
      // Halves away from 0; a tiny input rounds to 0.
      {kTypeQuantizer,
       {0.5},
       {{0.74, 0.5}, {0.75, 1}, {-0.75, -1}, {0.2, 0}, {1e-300, 0}, {-3, -3}, {kNaN, kNaN}}},
      {kTypeQuantizer, {2.0}, {{3, 4}, {2.9, 2}, {-1, -2}, {-0.9, 0}}},
      // The ends hold, a breakpoint gives its own value, between them the chord.
      {kTypeLookup1D,
       {Numbers{0, 1, 3}, Numbers{1, 3, -1}},
       {{-5, 1}, {0, 1}, {0.5, 2}, {1, 3}, {2, 1}, {2.5, 0}, {3, -1}, {10, -1}, {kNaN, kNaN}}},
      {kTypeLookup1D, {Numbers{2}, Numbers{7}}, {{1, 7}, {2, 7}, {3, 7}, {-kInf, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FindKind(c.type)->id);
    model.Clear();
    TarnComponent& block = Make(c.type, c.settings);
    ASSERT_EQ(Init(block), 1) << frontend.messages.back();
    for (const auto& [u, y] : c.input_output) {
      SCOPED_TRACE(u);
      ExpectSame(StepOnce(block, 0, u), y);
    }
  }
}

// Interpolating a straight line gives the line, whatever the spacing; found by bisection among
// a thousand uneven breakpoints.
TEST_F(NonlinearBlocks, LookupGivesTheLineItsTableSamples) {
  Numbers breakpoints, values;
  for (int i = 0; i < 1000; ++i) {
    const double x = i + 0.001 * i * i;
    breakpoints.push_back(x);
    values.push_back(3 * x - 2);
  }
  TarnComponent& block = Make(kTypeLookup1D, {breakpoints, values});
  ASSERT_EQ(Init(block), 1);
  const double last = breakpoints.back();
  for (int k = 0; k <= 10000; ++k) {
    const double u = last * k / 10000.0;
    EXPECT_NEAR(StepOnce(block, 0, u), 3 * u - 2, 1e-9 * (1 + std::abs(3 * u))) << u;
  }
  EXPECT_EQ(StepOnce(block, 0, -1), -2);
  EXPECT_EQ(StepOnce(block, 0, 2 * last), 3 * last - 2);
}

TEST_F(NonlinearBlocks, InitRefusesBadSettingsNamingTheBlockAndTheSetting) {
  const struct {
    std::int32_t type;
    std::vector<SettingValue> settings;
    std::string message;
  } cases[] = {
      {kTypeSaturation, {2.0, 1.0}, "模块B的下限（2）大于上限（1）"},
      {kTypeSaturation, {kNaN, 1.0}, "模块B的下限不是数值（nan）"},
      {kTypeSaturation, {-1.0, kNaN}, "模块B的上限不是数值（nan）"},
      {kTypeDeadZone, {1.0, -1.0}, "模块B的死区起点（1）大于死区终点（-1）"},
      {kTypeDeadZone, {kNaN, 1.0}, "模块B的死区起点不是数值（nan）"},
      {kTypeRateLimiter, {-1.0, -1.0}, "模块B的上升速率必须是不小于0的数，-1不可用"},
      {kTypeRateLimiter, {kNaN, -1.0}, "模块B的上升速率必须是不小于0的数，nan不可用"},
      {kTypeRateLimiter, {1.0, 0.5}, "模块B的下降速率必须是不大于0的数，0.5不可用"},
      {kTypeRelay, {0.0, 1.0, 1.0, 0.0}, "模块B的断开阈值（1）大于接通阈值（0）"},
      {kTypeRelay, {kNaN, 0.0, 1.0, 0.0}, "模块B的接通阈值不是数值（nan）"},
      {kTypeRelay, {1.0, 0.0, kInf, 0.0}, "模块B的接通输出必须是有限数，inf不可用"},
      {kTypeRelay, {1.0, 0.0, 1.0, kNaN}, "模块B的断开输出必须是有限数，nan不可用"},
      {kTypeQuantizer, {0.0}, "模块B的量化间隔q必须是正的有限数，0不可用"},
      {kTypeQuantizer, {kInf}, "模块B的量化间隔q必须是正的有限数，inf不可用"},
      {kTypeLookup1D, {Numbers{}, Numbers{}}, "模块B的断点（breakpoints）为空"},
      {kTypeLookup1D, {Numbers{1}, Numbers{}}, "模块B的表值（values）为空"},
      {kTypeLookup1D,
       {Numbers{0, kNaN}, Numbers{1, 2}},
       "模块B的断点（breakpoints）含有非有限值（nan）"},
      {kTypeLookup1D,
       {Numbers{0, 1}, Numbers{1, -kInf}},
       "模块B的表值（values）含有非有限值（-inf）"},
      {kTypeLookup1D,
       {Numbers{0, 1, 1}, Numbers{1, 2, 3}},
       "模块B的断点（breakpoints）不是严格递增的：第3个数1不大于前一个数1"},
      {kTypeLookup1D,
       {Numbers{0, 2, 1}, Numbers{1, 2, 3}},
       "模块B的断点（breakpoints）不是严格递增的：第3个数1不大于前一个数2"},
      {kTypeLookup1D,
       {Numbers{0, 1}, Numbers{1, 2, 3}},
       "模块B的表值（values）有3个数，应与断点（breakpoints）的2个数一样多"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    model.Clear();
    frontend.messages.clear();
    TarnComponent& block = Make(c.type, c.settings);
    EXPECT_EQ(Init(block), 0);
    EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
  }
}

// Accept moves the position; Step between accepted points leaves it, however far the input goes.
TEST_F(NonlinearBlocks, RelaySwitchesWithHysteresisBothWays) {
  TarnComponent& relay = Make(kTypeRelay, {0.5, -0.5, 2.0, -3.0});
  ASSERT_EQ(Init(relay), 1);
  EXPECT_EQ(StepOnce(relay, 0, 1), -3) << "off until an accepted point";
  const struct {
    double u, y;
  } rising_then_falling[] = {
      {-1, -3},   {0, -3},    {0.49, -3}, {0.5, 2}, {1, 2},     {0, 2},
      {-0.49, 2}, {-0.5, -3}, {-2, -3},   {0, -3},  {0.49, -3}, {0.6, 2},
  };
  double t = 0;
  for (const auto& c : rising_then_falling) {
    SCOPED_TRACE(c.u);
    const double u[100] = {c.u};
    ASSERT_EQ(relay.Accept(t, true, u), 1);
    EXPECT_EQ(StepOnce(relay, t, c.u), c.y);
    EXPECT_EQ(StepOnce(relay, t + 0.05, c.y > 0 ? -10 : 10), c.y) << "trial input";
    t += 0.1;
  }
  // A new run starts off.
  ASSERT_EQ(Init(relay), 1);
  EXPECT_EQ(StepOnce(relay, 0, 0), -3);
}

TEST_F(NonlinearBlocks, RateLimiterMovesOnlyAtAcceptedPoints) {
  TarnComponent& limiter = Make(kTypeRateLimiter, {1.0, -2.0});
  ASSERT_EQ(Init(limiter), 1);
  EXPECT_EQ(StepOnce(limiter, 0, 7), 7) << "before any accepted point the input passes";
  const double first[100] = {5};
  ASSERT_EQ(limiter.Accept(1, true, first), 1);
  EXPECT_EQ(StepOnce(limiter, 1, 100), 5) << "the first accepted point takes the input";
  // Trial evaluations after it: the move from the accepted point, within the rates.
  EXPECT_DOUBLE_EQ(StepOnce(limiter, 1.5, 100), 5.5);
  EXPECT_DOUBLE_EQ(StepOnce(limiter, 1.25, 100), 5.25);
  EXPECT_DOUBLE_EQ(StepOnce(limiter, 1.5, -100), 4);
  EXPECT_DOUBLE_EQ(StepOnce(limiter, 1.5, 5.2), 5.2);
  const double later[100] = {-100};
  ASSERT_EQ(limiter.Accept(2, true, later), 1);
  EXPECT_DOUBLE_EQ(StepOnce(limiter, 2, 0), 3);
  ASSERT_EQ(Init(limiter), 1);
  EXPECT_EQ(StepOnce(limiter, 3, 9), 9) << "a new run forgets the last one";
}

class NonlinearRun : public SimFixture {
 protected:
  TarnComponent& Add(std::int32_t type, const std::string& name, const std::string& source,
                     const std::vector<SettingValue>& settings) {
    auto& block = AddBlock(model, frontend, type, name, {{"u"}}, {"y"});
    block.SetSettings(settings);
    if (!source.empty()) Connect(model, source, name + ".u");
    return block;
  }
};

// A triangle u = -1 + 2t up to t = 1, then 1 - (t - 1), through the relay of thresholds ±0.5:
// on from t = 0.75 (u = 0.5) until t = 2.5 (u = -0.5), though u passes 0 both ways between.
TEST_F(NonlinearRun, RelayFollowsATriangleWithHysteresisUnderEverySolver) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  Add(kTypeLookup1D, "Triangle", "Clock.t", {Numbers{0, 1, 3}, Numbers{-1, 1, -1}});
  Add(kTypeRelay, "Relay", "Triangle.y", {0.5, -0.5, 1.0, 0.0});
  auto& monitor = Monitor({"Triangle.y", "Relay.y"});
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 3, 0.25)), RunOutcome::Complete);
    ASSERT_EQ(monitor.record.size(), 13u);
    for (std::size_t k = 0; k < 13; ++k) {
      const double t = 0.25 * static_cast<double>(k);
      SCOPED_TRACE(t);
      EXPECT_EQ(monitor.record.Value(0, k), t <= 1 ? -1 + 2 * t : 1 - (t - 1));
      EXPECT_EQ(monitor.record.Value(1, k), t >= 0.75 && t < 2.5 ? 1 : 0);
    }
  }
}

// A relay holding itself on through a sum, u = p + y, with no other block in the loop: it does
// not feed through, so under every solver the loop is no algebraic one. A pulse p = 1 over
// [1, 1.5) switches it on (u ≥ 0.5), its own output keeps it on after the pulse (u = 1, where
// u = 0 would switch it off at u ≤ 0.25), and p = -2 from t = 2 switches it off for good.
TEST_F(NonlinearRun, RelayLatchesThroughItsOwnOutputUnderEverySolver) {
  const struct {
    const char* name;
    double to, at;
  } steps[] = {{"On", 1, 1}, {"Drop", -1, 1.5}, {"Off", -2, 2}, {"Back", 2, 2.5}};
  std::vector<InputSpec> terms{{"fed_back"}};
  for (const auto& step : steps) {
    AddBlock(model, frontend, kTypeStep, step.name, {}, {"y"}).SetSettings({0.0, step.to, step.at});
    terms.push_back({step.name});
  }
  // Before the relay in the list order, so that under list it reads the relay's previous step.
  AddBlock(model, frontend, kTypeSum, "U", terms, {"y"});
  for (const auto& step : steps)
    Connect(model, std::string(step.name) + ".y", "U." + std::string(step.name));
  Add(kTypeRelay, "Relay", "U.y", {0.5, 0.25, 1.0, 0.0});
  Connect(model, "Relay.y", "U.fed_back");
  auto& monitor = Monitor({"Relay.y"});
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 3, 0.25)), RunOutcome::Complete)
        << frontend.messages.back();
    ASSERT_EQ(monitor.record.size(), 13u);
    for (std::size_t k = 0; k < 13; ++k) {
      const double t = 0.25 * static_cast<double>(k);
      EXPECT_EQ(monitor.record.Value(0, k), t >= 1 && t < 2 ? 1 : 0) << t;
    }
  }
}

// A step through the limiter under list: the output ramps at the rate the step's direction
// allows, one step's worth at each step, and then holds the input.
TEST_F(NonlinearRun, RateLimiterRampsAStepInputAtItsRates) {
  const struct {
    double before, after, at, rising, falling;
    std::vector<double> expected;  // at t = 0, 0.25, ...
  } cases[] = {
      {0, 1, 0.5, 1, -1, {0, 0, 0.25, 0.5, 0.75, 1, 1, 1}},
      {2, -1, 0.25, 1, -2, {2, 1.5, 1, 0.5, 0, -0.5, -1, -1}},
      {0, 5, 0.5, kInf, -kInf, {0, 0, 5, 5}},
      {3, 5, 0.25, 0, -1, {3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    model.Clear();
    AddBlock(model, frontend, kTypeStep, "Step", {}, {"y"}).SetSettings({c.before, c.after, c.at});
    Add(kTypeRateLimiter, "Limiter", "Step.y", {c.rising, c.falling});
    auto& monitor = Monitor({"Limiter.y"});
    const double end = 0.25 * static_cast<double>(c.expected.size() - 1);
    ASSERT_EQ(RunModel(RunSettings(Solver::kList, end, 0.25)), RunOutcome::Complete);
    ASSERT_EQ(monitor.record.size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_NEAR(monitor.record.Value(0, k), c.expected[k], 1e-12) << k;
    }
  }
}

// The thermostat: e = 5 - T drives the relay (on at e ≥ 0.5, off at e ≤ -0.5) that heats
// dT/dt = 10 r - T. Under dopri45 it switches at the solver's accepted steps, not only at output
// times: T = 10 - (10 - T0) e^-(t - ts) while on, T0 e^-(t - ts) while off, between 4.5 and 5.5.
TEST_F(NonlinearRun, RelayClosesAThermostatLoopUnderDopri45) {
  AddBlock(model, frontend, kTypeConstant, "Set", {}, {"y"}).SetSettings({5.0});
  AddBlock(model, frontend, kTypeSum, "E", {{"set"}, {"-T"}}, {"y"});
  Add(kTypeRelay, "Relay", "E.y", {0.5, -0.5, 1.0, 0.0});
  Add(kTypeFirstOrderLag, "Room", "Relay.y", {10.0, 1.0});
  Connect(model, "Set.y", "E.set");
  Connect(model, "Room.y", "E.-T");
  auto& monitor = Monitor({"Room.y", "Relay.y"});
  SimSettings settings = RunSettings(Solver::kDopri45, 3, 0.01);
  settings.max_step = 1e-4;
  ASSERT_EQ(RunModel(settings), RunOutcome::Complete) << frontend.messages.back();
  struct Exact {
    double temperature;
    bool on;
    double from_switch;  // the distance to the nearest switch
  };
  const auto exact = [](double t) {
    double switched = 0, t0 = 0, previous = -kInf;
    bool on = true;
    for (;;) {
      const double next = switched + (on ? std::log((10 - t0) / (10 - 5.5)) : std::log(t0 / 4.5));
      if (t < next) {
        const double since = t - switched;
        return Exact{on ? 10 - (10 - t0) * std::exp(-since) : t0 * std::exp(-since), on,
                     std::min(t - previous, next - t)};
      }
      previous = next;
      switched = next;
      t0 = on ? 5.5 : 4.5;
      on = !on;
    }
  };
  ASSERT_EQ(monitor.record.size(), 301u);
  std::size_t switches = 0;
  for (std::size_t k = 0; k < 301; ++k) {
    const double t = monitor.record.Time(k);
    SCOPED_TRACE(t);
    const Exact e = exact(t);
    EXPECT_NEAR(monitor.record.Value(0, k), e.temperature, 1e-2);
    if (e.from_switch > 2e-3) {
      EXPECT_EQ(monitor.record.Value(1, k), e.on ? 1 : 0);
    }
    if (k > 0) switches += monitor.record.Value(1, k) != monitor.record.Value(1, k - 1);
    if (t > 1) {
      EXPECT_GT(monitor.record.Value(0, k), 4.5 - 1e-2);
      EXPECT_LT(monitor.record.Value(0, k), 5.5 + 1e-2);
    }
  }
  // ln(1 / 0.45) = 0.80 to the first, then ln(5.5 / 4.5) = 0.20 apart: 11 by t = 3.
  EXPECT_EQ(switches, 11u);
}

}  // namespace
}  // namespace tarn::testing
