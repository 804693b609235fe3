/*
 * Tests the integrator, the PID controller and the filtered derivative at three levels. The kind
 * descriptions are compared field by field; single blocks are then called directly through
 * Outputs, Derivatives, LimitStates and Init with hand-picked states; finally whole models run
 * under several solvers and are compared with closed-form solutions. Direct calls bypass the run,
 * so those tests set fields and pass state arrays themselves, in the order the block expects.
 */
#include "kinds/tarn_continuous.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Also fills results before a call: NaN equals nothing, so a value the block failed to write fails
// its comparison.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Integrator, DescriptionGivesItsPortsSettingsAndState) {
  const KindDescription& kind = kIntegratorKind;
  // Compares addresses, so the factory has to hand out this very description and not a copy.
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
  // Stops the test on a different count, since the loop indexes both lists together.
  ASSERT_EQ(kind.settings.size(), std::size(settings));
  for (std::size_t i = 0; i < kind.settings.size(); ++i) {
    const SettingDescription& setting = kind.settings[i];
    EXPECT_EQ(setting.name, settings[i].name);
    EXPECT_EQ(setting.label, settings[i].label);
    EXPECT_EQ(setting.type, SettingType::kNumber);
    // The value is wrapped so that its type is compared along with the number; a text or a
    // whole-number alternative would not match.
    EXPECT_EQ(setting.default_value, SettingValue(settings[i].default_value)) << setting.name;
    // Any number is a value of its own; only Init compares the limits.
    EXPECT_EQ(setting.minimum, -kInf) << setting.name;
    EXPECT_EQ(setting.maximum, kInf) << setting.name;
  }

  // Its palette group comes after the math group.
  const std::vector<KindGroup> groups = KindGroups();
  // Both start at the size, meaning not found. A missing continuous group stops at the assertion
  // below, and a missing math group leaves math too large for the comparison after it.
  std::size_t math = groups.size(), continuous = groups.size();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == "数学运算") math = g;
    if (groups[g].name == "连续系统") continuous = g;
  }
  ASSERT_LT(continuous, groups.size());
  EXPECT_GT(continuous, math);
  ASSERT_FALSE(groups[continuous].kinds.empty());
  EXPECT_EQ(groups[continuous].kinds.front(), &kind);
}

// At a limit the state holds while the input pushes outwards and leaves it as soon as the input
// turns back; a state a solver's step left beyond a limit comes back to it.
TEST(Integrator, HoldsAtItsLimits) {
  // Take limits -1 and 2 with x = 2.5. For u = 1 the slope is 0, for u = -1 it is -1, and in both
  // cases the output and the limited state are 2. The slope looks at the direction of the input,
  // while the clamp looks at x alone.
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
    // The block has no discrete states, so null is passed in their place.
    EXPECT_EQ(block.Outputs(0.0, &c.x, nullptr, &c.u, &y), 1);
    EXPECT_EQ(y, c.limited);
    double x = c.x;
    // Clamps the array in place and has to agree with the output, so that the value shown and the
    // value integrated from do not drift apart.
    block.LimitStates(&x);
    EXPECT_EQ(x, c.limited);
  }
}

TEST(Integrator, StartsAtItsInitialValueWithinTheLimits) {
  // An initial value outside the limits is moved to the nearer one and not refused: 5 starts at 2,
  // and -5 at -1.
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
  // A block straight from the factory has the default settings, so it starts at 0 with no limits
  // in the way.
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
  // Equal limits pass, and so do infinite ones in the right order. NaN needs a check of its own,
  // because every ordering comparison with it is false and a plain test for lower > upper would
  // let it through.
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
    // Drops anything that adding the ports may have reported, so that only what Init says is
    // compared.
    frontend.messages.clear();
    // Init returns 1 to accept and 0 to refuse, and a refusal here comes with exactly one message.
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0) << c.message;
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST(Pid, DescriptionGivesItsPortsSettingsAndStates) {
  const KindDescription& kind = kPidKind;
  EXPECT_EQ(FindKind(kTypePid), &kind);
  EXPECT_EQ(std::tie(kind.code, kind.id, kind.caption, kind.group, kind.block_name),
            std::make_tuple(10004, std::string("PID"), std::string("PID控制器"),
                            std::string("连续系统"), std::string("PID")));
  EXPECT_EQ(std::tie(kind.continuous_states, kind.discrete_states), std::make_tuple(2, 0));
  EXPECT_TRUE(kind.direct_feedthrough);
  ASSERT_EQ(kind.inputs.ports.size(), 1u);
  EXPECT_EQ(kind.inputs.ports[0].name, "e");
  ASSERT_EQ(kind.outputs.ports.size(), 1u);
  EXPECT_EQ(kind.outputs.ports[0].name, "u");
  EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum, kind.outputs.minimum,
                     kind.outputs.maximum),
            std::make_tuple(1, 1, 1, 1));
  // The order matters beyond the description: SetSettings takes its values by position, and the
  // tests below pass Kp, Ki, Kd, N, umin, umax.
  const struct {
    const char* name;
    double default_value, minimum;
  } settings[] = {{"Kp", 1, -kInf}, {"Ki", 0, -kInf},       {"Kd", 0, -kInf},
                  {"N", 100, 0},    {"umin", -kInf, -kInf}, {"umax", kInf, -kInf}};
  ASSERT_EQ(kind.settings.size(), std::size(settings));
  for (std::size_t i = 0; i < kind.settings.size(); ++i) {
    const SettingDescription& setting = kind.settings[i];
    EXPECT_EQ(setting.name, settings[i].name);
    EXPECT_EQ(setting.type, SettingType::kNumber);
    EXPECT_EQ(setting.default_value, SettingValue(settings[i].default_value)) << setting.name;
    EXPECT_EQ(setting.minimum, settings[i].minimum) << setting.name;
    EXPECT_EQ(setting.maximum, kInf) << setting.name;
  }
  // It is in the integrator's group, after it.
  for (const KindGroup& group : KindGroups()) {
    if (group.name != "连续系统") continue;
    // At least two kinds are needed before the search below may start from the second one.
    ASSERT_GE(group.kinds.size(), 2u);
    EXPECT_EQ(group.kinds[0], &kIntegratorKind);
    EXPECT_NE(std::find(group.kinds.begin() + 1, group.kinds.end(), &kind), group.kinds.end());
  }
}

// The three terms, the clamp, and the integral that stops only while the output is beyond a
// limit and Ki e drives it further; the filter's state moves only with a derivative term.
TEST(Pid, ComputesItsTermsClampsAndStopsTheIntegralBeyondALimit) {
  // In the first row the proportional term is 1 · 0.5, the integral term 2 · 0.3 and the
  // derivative term 0.5 · 10 · (0.5 - 0.1), together 3.1. The integral state therefore holds the
  // integral of e without Ki, and its slope is e itself. The filter state has the slope N (e -
  // xd), here 4.
  const struct {
    const char* label;
    double kp, ki, kd, n, umin, umax;
    double xi, xd, e;
    double u, dxi, dxd;
  } cases[] = {
      {"three terms", 1, 2, 0.5, 10, -kInf, kInf, 0.3, 0.1, 0.5, 3.1, 0.5, 4},
      {"no derivative term", 2, 1, 0, 100, -kInf, kInf, 0.5, 0.3, 1, 2.5, 1, 0},
      {"within the limits", 1, 1, 0, 100, -1, 1, 0.3, 0, 0.5, 0.8, 0.5, 0},
      {"above, pushed up", 1, 1, 0, 100, -1, 1, 0.8, 0, 0.5, 1, 0, 0},
      {"above, pulled back", 1, 1, 0, 100, -1, 1, 2, 0, -0.1, 1, -0.1, 0},
      {"below, pushed down", 1, 1, 0, 100, -1, 1, -2, 0, -0.5, -1, 0, 0},
      {"below, pulled back", 1, 1, 0, 100, -1, 1, -2, 0, 0.5, -1, 0.5, 0},
      {"at the limit, not beyond", 0, 1, 0, 100, -1, 1, 1, 0, 0.5, 1, 0.5, 0},
      // The sign of Ki e counts, not that of e.
      {"negative Ki, above", 0, -1, 0, 100, -1, 1, -2, 0, -1, 1, 0, 0},
      {"negative Ki, above, pulled back", 0, -1, 0, 100, -1, 1, -2, 0, 1, 1, 1, 0},
      {"no integral term beyond", 5, 0, 0, 100, -1, 1, 0.5, 0, 1, 1, 1, 0},
      {"derivative beyond the limit", 0, 1, 1, 10, -1, 1, 0, 0, 0.5, 1, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Tarn_continuous_pid pid;
    // The block is constructed directly and not by the factory, so its type is set by hand before
    // the settings are.
    pid.type = kTypePid;
    pid.SetSettings({c.kp, c.ki, c.kd, c.n, c.umin, c.umax});
    // State 0 is the integral and state 1 the derivative's filter; the slopes come back in the
    // same order.
    const double x[2] = {c.xi, c.xd};
    double u = kNaN, dx[2] = {kNaN, kNaN};
    EXPECT_EQ(pid.Outputs(0.0, x, nullptr, &c.e, &u), 1);
    // Allows for the last few bits, as sums such as 0.5 + 0.6 + 2 are not exact in binary.
    EXPECT_DOUBLE_EQ(u, c.u);
    EXPECT_EQ(pid.Derivatives(0.0, x, &c.e, dx), 1);
    EXPECT_DOUBLE_EQ(dx[0], c.dxi);
    EXPECT_DOUBLE_EQ(dx[1], c.dxd);
  }
  const auto block = CreateBlock(kTypePid);
  EXPECT_EQ(block->ContinuousStateCount(), 2u);
  double x[2] = {kNaN, kNaN};
  block->InitialStates(x);
  EXPECT_EQ(std::tie(x[0], x[1]), std::make_tuple(0.0, 0.0));
}

// Ki is nonzero in every case, so the row with Kp and Kd both 0 shows that the integral term alone
// does not count as feedthrough. It reaches the output through the state.
TEST(Pid, FeedsThroughOnlyWithAProportionalOrDerivativeTerm) {
  const struct {
    double kp, kd;
    bool feeds;
  } cases[] = {{1, 0, true}, {0, 1, true}, {0, 0, false}, {-2, 0, true}};
  for (const auto& c : cases) {
    Tarn_continuous_pid pid;
    pid.Kp = c.kp;
    pid.Kd = c.kd;
    pid.Ki = 3;
    EXPECT_EQ(pid.DirectFeedthrough(0), c.feeds) << c.kp << " " << c.kd;
  }
}

TEST(Pid, InitRefusesGainsThatAreNotFiniteAFilterThatIsNotPositiveAndCrossingLimits) {
  // The rule for N depends on Kd. With Kd = 0 a filter of 0 is accepted but an infinite one is
  // still refused; with any other Kd it has to be positive and finite, and the message says so.
  const struct {
    double kp, ki, kd, n, umin, umax;
    std::string message;  // empty: accepted
  } cases[] = {
      {1, 0, 0, 100, -kInf, kInf, ""},
      {-1, 2, 0.5, 1e6, -3, -3, ""},
      // Without a derivative term the filter is not used.
      {1, 1, 0, 0, -kInf, kInf, ""},
      {kInf, 0, 0, 100, -kInf, kInf, "模块PID的比例系数Kp必须是有限数，inf不可用"},
      {1, kNaN, 0, 100, -kInf, kInf, "模块PID的积分系数Ki必须是有限数，nan不可用"},
      {1, 0, -kInf, 100, -kInf, kInf, "模块PID的微分系数Kd必须是有限数，-inf不可用"},
      {1, 0, 1, 0, -kInf, kInf, "模块PID的滤波系数N（微分系数Kd不为0时）必须是正的有限数，0不可用"},
      {1, 0, 1, -5, -kInf, kInf,
       "模块PID的滤波系数N（微分系数Kd不为0时）必须是正的有限数，-5不可用"},
      {1, 0, 1, kInf, -kInf, kInf,
       "模块PID的滤波系数N（微分系数Kd不为0时）必须是正的有限数，inf不可用"},
      {1, 0, 0, kInf, -kInf, kInf, "模块PID的滤波系数N必须是有限数，inf不可用"},
      {1, 0, 0, 100, 2, 1, "模块PID的输出下限umin（2）大于输出上限umax（1）"},
      {1, 0, 0, 100, kNaN, 1, "模块PID的输出下限umin不是数值（nan）"},
      {1, 0, 0, 100, 0, kNaN, "模块PID的输出上限umax不是数值（nan）"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    SimModel model;
    auto& pid = AddBlock<Tarn_continuous_pid>(model, frontend, kTypePid, "PID", {{"e"}}, {"u"});
    pid.SetSettings({c.kp, c.ki, c.kd, c.n, c.umin, c.umax});
    EXPECT_EQ(pid.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0) << c.message;
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
  // All settings keep their defaults here, so the missing output is the only cause for refusal.
  RecordingFrontend frontend;
  SimModel model;
  auto& pid = AddBlock<Tarn_continuous_pid>(model, frontend, kTypePid, "PID", {{"e"}}, {});
  EXPECT_EQ(pid.Init(RunContext{frontend, {}}), 0);
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"模块PID只能有一个输入和一个输出"});
}

class PidRun : public SimFixture {
 protected:
  SimSettings Settings(Solver solver) {
    // From 0 to 2 in steps of 0.01, which makes 201 recorded points, so index k stands for t = k /
    // 100.
    SimSettings settings{0, 2, 0.01};
    settings.solver = solver;
    return settings;
  }
};

// An integral controller held at umax = 0.5 by an error of +1 until t = 1, then -1: with the
// integral stopped at the limit the output leaves it at once; wound up to 1 it would stay at
// the limit until t = 1.5.
TEST_F(PidRun, TheOutputLeavesItsLimitAsSoonAsTheErrorTurns) {
  auto& error = AddBlock(model, frontend, kTypeStep, "E", {}, {"y"});
  error.SetSettings({1.0, -1.0, 1.0});  // A, B, T
  auto& pid = AddBlock<Tarn_continuous_pid>(model, frontend, kTypePid, "PID", {{"e"}}, {"u"});
  // With Kp = 0 and Ki = 1 the output is the integral itself. It reaches 0.5 at t = 0.5, well
  // before the error turns at t = 1.
  pid.Kp = 0;
  pid.Ki = 1;
  pid.umax = 0.5;
  Connect(model, "E.y", "PID.e");
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"u"}}, {});
  Connect(model, "PID.u", "M.u");
  for (const Solver solver : {Solver::kList, Solver::kRk4, Solver::kDopri45}) {
    SCOPED_TRACE(SolverName(solver));
    // The same model runs once for each solver, and every run has to begin its record afresh for
    // the size below to be right.
    ASSERT_EQ(RunModel(Settings(solver)), RunOutcome::Complete);
    ASSERT_EQ(monitor.record.size(), 201u);
    // dopri45 interpolates the output times within its tolerance.
    for (const std::size_t k : {60u, 100u}) EXPECT_NEAR(monitor.record.Value(0, k), 0.5, 1e-4);
    // The integral stopped within a step of the limit: u = 0.5 - (t - 1) after t = 1.
    for (const std::size_t k : {120u, 150u, 200u}) {
      const double t = monitor.record.Time(k);
      // The tolerance is the change over two and a half steps, since the integral may pass the
      // limit by part of a step before it stops. At t = 1.5 the expected output is 0, where a
      // wound-up integral would still give 0.5.
      EXPECT_NEAR(monitor.record.Value(0, k), 0.5 - (t - 1), 0.025) << t;
    }
  }
}

// e = r - y with y = 2 u: a pure integral breaks the loop, a proportional term closes it
// algebraically.
TEST_F(PidRun, APureIntegralBreaksALoopAndAProportionalTermDoesNot) {
  // r stays unconnected and supplies its default of 1, while the connected -y is subtracted,
  // giving e = 1 - y.
  AddBlock(model, frontend, kTypeSum, "E", {{"r", 1}, {"-y"}}, {"y"});
  auto& pid = AddBlock<Tarn_continuous_pid>(model, frontend, kTypePid, "PID", {{"e"}}, {"u"});
  // The unconnected k supplies the factor 2.
  AddBlock(model, frontend, kTypeProduct, "Plant", {{"u"}, {"k", 2}}, {"y"});
  Connect(model, "E.y", "PID.e");
  Connect(model, "PID.u", "Plant.u");
  Connect(model, "Plant.y", "E.-y");
  auto& monitor = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"y"}}, {});
  Connect(model, "Plant.y", "M.y");
  // Without a proportional term u is the integral state, known before e is computed, so the blocks
  // can be put in order.
  pid.Kp = 0;
  pid.Ki = 1;
  ASSERT_EQ(RunModel(Settings(Solver::kRk4)), RunOutcome::Complete) << frontend.messages.front();
  // y' = 2 (1 - y): y = 1 - exp(-2 t).
  EXPECT_NEAR(monitor.record.Value(0, 200), 1 - std::exp(-4.0), 1e-8);
  // Now u depends on e at the same instant, and e depends on u through the plant. The same model
  // that has just run must be refused, so feedthrough has to be worked out again from the current
  // settings.
  pid.Kp = 1;
  frontend.messages.clear();
  EXPECT_EQ(RunModel(Settings(Solver::kRk4)), RunOutcome::InitFailed);
  ASSERT_FALSE(frontend.messages.empty());
  EXPECT_TRUE(frontend.messages[0].starts_with("存在代数环：")) << frontend.messages[0];
}

TEST(Derivative, DescriptionAndInitRefusals) {
  const KindDescription& kind = kDerivativeKind;
  EXPECT_EQ(FindKind(kTypeDerivative), &kind);
  EXPECT_EQ(std::tie(kind.id, kind.caption, kind.group, kind.block_name),
            std::make_tuple(std::string("Derivative"), std::string("微分"), std::string("连续系统"),
                            std::string("Derivative")));
  EXPECT_EQ(std::tie(kind.continuous_states, kind.direct_feedthrough), std::make_tuple(1, true));
  ASSERT_EQ(kind.settings.size(), 1u);
  EXPECT_EQ(std::tie(kind.settings[0].name, kind.settings[0].minimum, kind.settings[0].unit),
            std::make_tuple(std::string("tau"), 0.0, std::string("s")));

  // Any positive finite tau will do, however small, as 1e-300 shows. Zero is refused because the
  // block divides by tau.
  const struct {
    double tau;
    std::size_t inputs;
    std::string message;  // empty: accepted
  } cases[] = {
      {0.01, 1, ""},
      {1e-300, 1, ""},
      {0, 1, "模块Dt的时间常数tau必须是正的有限数，0不可用"},
      {-1, 1, "模块Dt的时间常数tau必须是正的有限数，-1不可用"},
      {kInf, 1, "模块Dt的时间常数tau必须是正的有限数，inf不可用"},
      {kNaN, 1, "模块Dt的时间常数tau必须是正的有限数，nan不可用"},
      {0.01, 2, "模块Dt只能有一个输入和一个输出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingFrontend frontend;
    SimModel model;
    auto& block = AddBlock<Tarn_continuous_derivative>(model, frontend, kTypeDerivative, "Dt",
                                                       {{"u"}}, {"y"});
    // Raises the kind's limit first so that the second input can be added and Init is the one to
    // object to it.
    block.max_inputs = 100;
    if (c.inputs == 2) block.AddInput(&model, frontend, "v", kVariableDouble, 0);
    block.tau = c.tau;
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0);
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

class DerivativeRun : public SimFixture {
 protected:
  // The derivative (tau) of the clock and of sin(3 t), from rest, into a monitor.
  Tarn_output_monitor& Build(double tau) {
    AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
    // Amplitude 1, frequency 3, phase 0. The frequency is repeated as w in the closed form below,
    // so the two have to change together.
    AddBlock(model, frontend, kTypeSine, "Sine", {}, {"y"}).SetSettings({1.0, 3.0, 0.0});
    for (const char* source : {"Clock.t", "Sine.y"}) {
      // The first letter of the source makes the name: Clock gives DC and Sine gives DS, which the
      // connections to the monitor rely on.
      const std::string name = std::string("D") + source[0];
      AddBlock<Tarn_continuous_derivative>(model, frontend, kTypeDerivative, name, {{"u"}}, {"y"})
          .tau = tau;
      Connect(model, source, name + ".u");
    }
    auto& monitor =
        AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
    Connect(model, "DC.y", "M.a");
    Connect(model, "DS.y", "M.b");
    return monitor;
  }
};

// s / (tau s + 1) from rest: of t, 1 − e^(−t/tau); of sin(w t),
// w / (1 + tau² w²) (cos w t + tau w sin w t − e^(−t/tau)).
TEST_F(DerivativeRun, OfARampAndASineMatchTheFilteredDerivativesClosedForms) {
  // The product of the two is 0.3, large enough for the filter's lag to show, so an ideal
  // derivative of 3 cos(3 t) would not pass.
  const double tau = 0.1, w = 3;
  auto& monitor = Build(tau);
  for (const Solver solver : {Solver::kRk4, Solver::kDopri45}) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 2, 0.01)), RunOutcome::Complete);
    for (std::size_t k = 0; k < monitor.record.size(); ++k) {
      // The decay is the part due to starting from rest. At t = 0 it is 1 and cancels the rest of
      // both formulas, so both curves begin at 0.
      const double t = monitor.record.Time(k), decay = std::exp(-t / tau);
      EXPECT_NEAR(monitor.record.Value(0, k), 1 - decay, 1e-6) << t;
      const double sine =
          w / (1 + tau * tau * w * w) * (std::cos(w * t) + tau * w * std::sin(w * t) - decay);
      EXPECT_NEAR(monitor.record.Value(1, k), sine, 1e-6) << t;
    }
  }
}

// The list engine's forward-Euler step with a step of tau makes x the input of the step
// before: y is the backward difference (u[k] − u[k−1]) / h, and u[0] / h at the start.
TEST_F(DerivativeRun, UnderTheListEngineAStepOfTauGivesTheBackwardDifference) {
  const double h = 0.01;
  // The time constant has to equal the step: x + h (u - x) / tau is then exactly u.
  auto& monitor = Build(h);
  ASSERT_EQ(RunModel(RunSettings(Solver::kList, 2, h)), RunOutcome::Complete);
  ASSERT_EQ(monitor.record.size(), 201u);
  // The clock starts at 0, so its u[0] / h is 0 as well.
  EXPECT_EQ(monitor.record.Value(0, 0), 0.0);
  // Starts at 1 because each point is compared with the one before it.
  for (std::size_t k = 1; k < monitor.record.size(); ++k) {
    const double t = monitor.record.Time(k), before = monitor.record.Time(k - 1);
    // The clock advances by h in each step, so the difference divided by h is 1 from the first
    // step on. The small tolerance covers rounding alone, which the division by 0.01 enlarges a
    // hundredfold.
    EXPECT_NEAR(monitor.record.Value(0, k), 1, 1e-9) << t;
    EXPECT_NEAR(monitor.record.Value(1, k), (std::sin(3 * t) - std::sin(3 * before)) / h, 1e-9)
        << t;
  }
}

}  // namespace
}  // namespace tarn::testing
