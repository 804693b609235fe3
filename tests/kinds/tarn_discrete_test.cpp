#include "kinds/tarn_discrete.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DiscreteKinds, DescriptionsGiveTheirPortsSettingsAndStates) {
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char *id, *caption, *block_name;
    std::int32_t discrete_states;
    bool feeds_through;
    std::vector<std::string> settings;
  } cases[] = {
      {&kUnitDelayKind, 10005, "UnitDelay", "单位延迟", "Delay", 1, false, {"x0", "Ts"}},
      {&kZeroOrderHoldKind, 10006, "ZeroOrderHold", "零阶保持", "Hold", 0, true, {"Ts"}},
  };
  for (const auto& c : cases) {
    const KindDescription& kind = *c.kind;
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindKind(c.code), &kind);
    EXPECT_EQ(std::tie(kind.id, kind.caption, kind.group, kind.block_name),
              std::make_tuple(std::string(c.id), std::string(c.caption), std::string("离散系统"),
                              std::string(c.block_name)));
    EXPECT_EQ(std::tie(kind.continuous_states, kind.discrete_states),
              std::make_tuple(0, c.discrete_states));
    EXPECT_EQ(kind.direct_feedthrough, c.feeds_through);
    EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum, kind.outputs.minimum,
                       kind.outputs.maximum),
              std::make_tuple(1, 1, 1, 1));
    ASSERT_EQ(kind.inputs.ports.size(), 1u);
    EXPECT_EQ(kind.inputs.ports[0].name, "u");
    ASSERT_EQ(kind.outputs.ports.size(), 1u);
    EXPECT_EQ(kind.outputs.ports[0].name, "y");
    std::vector<std::string> names;
    for (const SettingDescription& setting : kind.settings) names.push_back(setting.name);
    EXPECT_EQ(names, c.settings);
    const SettingDescription* ts = FindSetting(kind, "Ts");
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->default_value, SettingValue(0.1));
    EXPECT_EQ(std::tie(ts->minimum, ts->maximum, ts->unit),
              std::make_tuple(0.0, kInf, std::string("s")));
    const auto block = CreateBlock(c.code);
    EXPECT_EQ(block->SampleTime(), 0.1);
    EXPECT_EQ(block->DiscreteStateCount(), static_cast<std::size_t>(c.discrete_states));
    EXPECT_EQ(block->ContinuousStateCount(), 0u);
    EXPECT_EQ(block->DirectFeedthrough(0), c.feeds_through);
  }
  // Their group follows the continuous systems.
  const std::vector<KindGroup> groups = KindGroups();
  std::size_t continuous = groups.size(), discrete = groups.size();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == "连续系统") continuous = g;
    if (groups[g].name == "离散系统") discrete = g;
  }
  ASSERT_LT(continuous, groups.size());
  EXPECT_EQ(discrete, continuous + 1);
  EXPECT_EQ(groups[discrete].kinds,
            (std::vector<const KindDescription*>{&kUnitDelayKind, &kZeroOrderHoldKind}));
}

TEST(DiscreteKinds, InitRefusesSampleTimesThatAreNotPositiveFiniteNumbers) {
  const struct {
    std::int32_t type;
    double ts, x0;
    std::size_t inputs;
    std::string message;  // empty: accepted
  } cases[] = {
      {kTypeUnitDelay, 0.1, 0, 1, ""},
      {kTypeUnitDelay, 1e-6, -5, 1, ""},
      {kTypeUnitDelay, 0, 0, 1, "模块D的采样时间Ts必须是正的有限数，0不可用"},
      {kTypeUnitDelay, -0.1, 0, 1, "模块D的采样时间Ts必须是正的有限数，-0.1不可用"},
      {kTypeUnitDelay, kInf, 0, 1, "模块D的采样时间Ts必须是正的有限数，inf不可用"},
      {kTypeUnitDelay, kNaN, 0, 1, "模块D的采样时间Ts必须是正的有限数，nan不可用"},
      {kTypeUnitDelay, 0.1, kNaN, 1, "模块D的初始值x0必须是有限数，nan不可用"},
      {kTypeUnitDelay, 0.1, 0, 2, "模块D只能有一个输入和一个输出"},
      {kTypeZeroOrderHold, 0.5, 0, 1, ""},
      {kTypeZeroOrderHold, 0, 0, 1, "模块D的采样时间Ts必须是正的有限数，0不可用"},
      {kTypeZeroOrderHold, -2, 0, 1, "模块D的采样时间Ts必须是正的有限数，-2不可用"},
      {kTypeZeroOrderHold, -kInf, 0, 1, "模块D的采样时间Ts必须是正的有限数，-inf不可用"},
      {kTypeZeroOrderHold, 0.1, 0, 0, "模块D只能有一个输入和一个输出"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    auto& block = AddBlock(model, frontend, c.type, "D", {}, {"y"});
    // Past the kind's limits, as a hand-made model file might give.
    block.max_inputs = 100;
    for (std::size_t i = 0; i < c.inputs; ++i)
      block.AddInput(&model, frontend, "u" + std::to_string(i), kVariableDouble, 0);
    const SettingValue x0 = c.x0;
    block.SetSettings(c.type == kTypeUnitDelay ? std::vector<SettingValue>{x0, c.ts}
                                               : std::vector<SettingValue>{c.ts});
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0) << c.message;
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

class DiscreteRun : public SimFixture {
 protected:
  template <class Kind>
  Kind& Add(std::int32_t type, const std::string& name, const std::string& source, double ts) {
    auto& block = AddBlock<Kind>(model, frontend, type, name, {{"u"}}, {"y"});
    block.Ts = ts;
    Connect(model, source, name + ".u");
    return block;
  }
};

// The clock delayed by a sample of 0.1 s, held every 0.2 s, and that delayed by a sample (from
// -1), at output steps of 0.1 s: the same rows under every solver. The hold comes after
// another block, whose outputs it must not pass on.
TEST_F(DiscreteRun, HoldAndDelaySequences) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  Add<Tarn_discrete_unit_delay>(kTypeUnitDelay, "Fast", "Clock.t", 0.1);
  Add<Tarn_discrete_zero_order_hold>(kTypeZeroOrderHold, "Hold", "Clock.t", 0.2);
  Add<Tarn_discrete_unit_delay>(kTypeUnitDelay, "Late", "Hold.y", 0.2).x0 = -1;
  auto& monitor = Monitor({"Hold.y", "Late.y", "Fast.y"});
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 1, 0.1)), RunOutcome::Complete);
    ASSERT_EQ(monitor.record.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
      SCOPED_TRACE(k);
      const std::size_t sample = k / 2 * 2;
      EXPECT_EQ(monitor.record.Value(0, k), monitor.record.Time(sample));
      EXPECT_EQ(monitor.record.Value(1, k), sample == 0 ? -1 : monitor.record.Time(sample - 2));
      EXPECT_EQ(monitor.record.Value(2, k), k == 0 ? 0 : monitor.record.Time(k - 1));
    }
  }
}

// Under a solver the hold keeps its output through the stages between output times: the
// integral of the held clock is a sum of rectangles, not t^2 / 2.
TEST_F(DiscreteRun, AHeldInputStaysHeldBetweenSamplesUnderASolver) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  Add<Tarn_discrete_zero_order_hold>(kTypeZeroOrderHold, "Hold", "Clock.t", 0.5);
  AddBlock(model, frontend, kTypeIntegrator, "I", {{"u"}}, {"y"});
  Connect(model, "Hold.y", "I.u");
  auto& monitor = Monitor({"I.y"});
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 2, 0.1)), RunOutcome::Complete);
    // 0.5 (0 + 0.5 + 1 + 1.5) at t = 2.
    EXPECT_NEAR(monitor.record.Value(0, 20), 1.5, 1e-7);
    EXPECT_NEAR(monitor.record.Value(0, 7), 0.5 * 0 + 0.2 * 0.5, 1e-7);
  }
}

// y[k] = 1 + y[k-1] around a unit delay counts the samples under a solver; a hold feeds
// through, so the same loop around it is algebraic.
TEST_F(DiscreteRun, ADelayBreaksALoopAndAHoldDoesNot) {
  AddBlock(model, frontend, kTypeSum, "Count", {{"one", 1}, {"previous"}}, {"y"});
  Add<Tarn_discrete_unit_delay>(kTypeUnitDelay, "D", "Count.y", 0.2);
  Connect(model, "D.y", "Count.previous");
  auto& monitor = Monitor({"Count.y"});
  ASSERT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::Complete);
  for (std::size_t k = 0; k < 11; ++k) {
    EXPECT_EQ(monitor.record.Value(0, k), static_cast<double>(k / 2 + 1)) << k;
  }
  model.Clear();
  AddBlock(model, frontend, kTypeSum, "Count", {{"one", 1}, {"previous"}}, {"y"});
  Add<Tarn_discrete_zero_order_hold>(kTypeZeroOrderHold, "H", "Count.y", 0.2);
  Connect(model, "H.y", "Count.previous");
  frontend.messages.clear();
  EXPECT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::InitFailed);
  ASSERT_FALSE(frontend.messages.empty());
  EXPECT_TRUE(frontend.messages[0].starts_with("存在代数环：Count、H")) << frontend.messages[0];
}

}  // namespace
}  // namespace tarn::testing
