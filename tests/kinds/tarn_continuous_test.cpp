#include "kinds/tarn_continuous.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Integrator, DescriptionGivesItsPortsSettingsAndState) {
  const KindDescription& kind = kIntegratorKind;
  EXPECT_EQ(FindKind(kTypeIntegrator), &kind);
  EXPECT_EQ(kind.code, kFirstReservedKindCode);
  EXPECT_EQ(kind.id, "Integrator");
  EXPECT_EQ(kind.caption, "积分器");
  EXPECT_EQ(kind.block_name, "Integrator");
  EXPECT_EQ(kind.continuous_states, 1);
  EXPECT_EQ(kind.discrete_states, 0);
  EXPECT_FALSE(kind.direct_feedthrough);
  EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum), std::make_tuple(1, 1));
  EXPECT_EQ(std::tie(kind.outputs.minimum, kind.outputs.maximum), std::make_tuple(1, 1));
  ASSERT_EQ(kind.inputs.ports.size(), 1u);
  EXPECT_EQ(kind.inputs.ports[0].name, "u");
  ASSERT_EQ(kind.outputs.ports.size(), 1u);
  EXPECT_EQ(kind.outputs.ports[0].name, "y");

  const struct {
    const char* name;
    const char* label;
    double default_value;
  } settings[] = {{"x0", "初始值", 0.0}, {"lower", "下限", -kInf}, {"upper", "上限", kInf}};
  ASSERT_EQ(kind.settings.size(), std::size(settings));
  for (std::size_t i = 0; i < kind.settings.size(); ++i) {
    const SettingDescription& setting = kind.settings[i];
    EXPECT_EQ(setting.name, settings[i].name);
    EXPECT_EQ(setting.label, settings[i].label);
    EXPECT_EQ(setting.type, SettingType::kNumber);
    EXPECT_EQ(setting.default_value, SettingValue(settings[i].default_value)) << setting.name;
    // Any number is a value of its own; only Init compares the limits.
    EXPECT_EQ(setting.minimum, -kInf) << setting.name;
    EXPECT_EQ(setting.maximum, kInf) << setting.name;
  }

  // Its palette group follows the math group.
  const std::vector<KindGroup> groups = KindGroups();
  std::size_t math = groups.size(), continuous = groups.size();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == "数学运算") math = g;
    if (groups[g].name == "连续系统") continuous = g;
  }
  ASSERT_LT(math, groups.size());
  EXPECT_EQ(continuous, math + 1);
  ASSERT_FALSE(groups[continuous].kinds.empty());
  EXPECT_EQ(groups[continuous].kinds.front(), &kind);
}

// At a limit the state holds while the input pushes outwards and leaves it as soon as the input
// turns back; a state a solver's step left beyond a limit comes back to it.
TEST(Integrator, HoldsAtItsLimits) {
  const struct {
    double lower, upper, x, u;
    double dx, limited;  // the output is the limited state
  } cases[] = {
      {-1, 2, 0.5, 3, 3, 0.5},
      {-1, 2, 0.5, -3, -3, 0.5},
      {-1, 2, 2, 1, 0, 2},
      {-1, 2, 2, -1, -1, 2},
      {-1, 2, 2, 0, 0, 2},
      {-1, 2, 2.5, 1, 0, 2},
      {-1, 2, 2.5, -1, -1, 2},
      {-1, 2, -1, -1, 0, -1},
      {-1, 2, -1, 0.5, 0.5, -1},
      {-1, 2, -3, -1, 0, -1},
      {-1, 2, -3, 1, 1, -1},
      // Equal limits hold the state there whatever the input.
      {1, 1, 1, 5, 0, 1},
      {1, 1, 1, -5, 0, 1},
      // Without limits nothing holds.
      {-kInf, kInf, 1e300, 1, 1, 1e300},
      {-kInf, kInf, -1e300, -1, -1, -1e300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "limits " << c.lower << ".." << c.upper << ", x " << c.x << ", u " << c.u);
    Tarn_continuous_integrator block;
    block.lower = c.lower;
    block.upper = c.upper;
    double dx = kNaN;
    EXPECT_EQ(block.Derivatives(0.0, &c.x, &c.u, &dx), 1);
    EXPECT_EQ(dx, c.dx);
    double y = kNaN;
    EXPECT_EQ(block.Outputs(0.0, &c.x, nullptr, &c.u, &y), 1);
    EXPECT_EQ(y, c.limited);
    double x = c.x;
    block.LimitStates(&x);
    EXPECT_EQ(x, c.limited);
  }
}

TEST(Integrator, StartsAtItsInitialValueWithinTheLimits) {
  const struct { double x0, expected; } cases[] = {{0.5, 0.5}, {5, 2}, {-5, -1}, {2, 2}};
  for (const auto& c : cases) {
    Tarn_continuous_integrator block;
    block.lower = -1;
    block.upper = 2;
    block.x0 = c.x0;
    double x = kNaN;
    block.InitialStates(&x);
    EXPECT_EQ(x, c.expected) << c.x0;
  }
  const auto block = CreateBlock(kTypeIntegrator);
  EXPECT_EQ(block->ContinuousStateCount(), 1u);
  EXPECT_EQ(block->DiscreteStateCount(), 0u);
  EXPECT_FALSE(block->DirectFeedthrough(0));
  double x = kNaN;
  block->InitialStates(&x);
  EXPECT_EQ(x, 0.0);
}

// Limits that cross or are not numbers, or ports a hand-made file gave it, stop the run before
// it starts, naming the block.
TEST(Integrator, InitRefusesLimitsThatCrossOrAreNaN) {
  const struct {
    double lower, upper;
    std::size_t inputs, outputs;
    std::string message;  // empty: accepted
  } cases[] = {
      {-kInf, kInf, 1, 1, ""},
      {3, 3, 1, 1, ""},
      {1, 0, 1, 1, "模块I的下限（1）大于上限（0）"},
      {kInf, -kInf, 1, 1, "模块I的下限（inf）大于上限（-inf）"},
      {kNaN, 1, 1, 1, "模块I的下限不是数值（nan）"},
      {0, kNaN, 1, 1, "模块I的上限不是数值（nan）"},
      {0, 1, 0, 1, "模块I只能有一个输入和一个输出"},
      {0, 1, 1, 2, "模块I只能有一个输入和一个输出"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    auto& block =
        AddBlock<Tarn_continuous_integrator>(model, frontend, kTypeIntegrator, "I", {}, {});
    // Past the kind's limits, as a hand-made model file might give.
    block.max_inputs = block.max_outputs = 100;
    for (std::size_t i = 0; i < c.inputs; ++i)
      block.AddInput(&model, frontend, "u" + std::to_string(i), kVariableDouble, 0);
    for (std::size_t j = 0; j < c.outputs; ++j)
      block.AddOutput(&model, frontend, "y" + std::to_string(j), kVariableDouble);
    block.lower = c.lower;
    block.upper = c.upper;
    frontend.messages.clear();
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0) << c.message;
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace tarn::testing
