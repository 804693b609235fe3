/*
 * Tests the sampled block kinds at three levels. The description tests compare the static entries
 * found by code with blocks freshly made from them. The Init tests change settings on one block in
 * a small model and expect either a return of 1 with no message, or 0 with exactly one message.
 * The run tests share the DiscreteRun fixture, which wires sampled blocks to a source; a monitor
 * records the run and the rows are compared with hand-worked sequences. Settings go in before
 * Init, feedthrough can be asked without it, and most runs are repeated on the same model for the
 * different solvers.
 */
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

using Numbers = std::vector<double>;

// Four kinds go through the table; the discrete state space is checked below it, by its place in
// the group and its setting names. The codes are written as plain numbers, so renumbering a kind
// fails here even if its constant changes along with it.
TEST(DiscreteKinds, DescriptionsGiveTheirPortsSettingsAndStates) {
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char *id, *caption, *block_name;
    std::int32_t discrete_states;
    bool feeds_through;
    // Names in the order the kind declares them. The same order applies to the value lists given
    // to SetSettings further down, so a swap here would also shift values there.
    std::vector<std::string> settings;
  } cases[] = {
      {&kUnitDelayKind, 10005, "UnitDelay", "单位延迟", "Delay", 1, false, {"x0", "Ts"}},
      {&kZeroOrderHoldKind, 10006, "ZeroOrderHold", "零阶保持", "Hold", 0, true, {"Ts"}},
      {&kDiscreteTransferFunctionKind,
       10029,
       "DiscreteTransferFunction",
       "离散传递函数",
       "DiscreteTransferFunction",
       1,
       false,
       {"num", "den", "Ts"}},
      {&kDiscreteIntegratorKind,
       10030,
       "DiscreteIntegrator",
       "离散积分器",
       "DiscreteIntegrator",
       1,
       false,
       {"K", "x0", "Ts", "method"}},
  };
  for (const auto& c : cases) {
    const KindDescription& kind = *c.kind;
    SCOPED_TRACE(c.id);
    // Compares addresses: the lookup has to return this very description object, not an equal
    // copy.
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
    // The size is asserted first, because indexing an empty port list on the next line would be
    // undefined.
    ASSERT_EQ(kind.inputs.ports.size(), 1u);
    EXPECT_EQ(kind.inputs.ports[0].name, "u");
    ASSERT_EQ(kind.outputs.ports.size(), 1u);
    EXPECT_EQ(kind.outputs.ports[0].name, "y");
    std::vector<std::string> names;
    for (const SettingDescription& setting : kind.settings) names.push_back(setting.name);
    EXPECT_EQ(names, c.settings);
    // FindSetting returns a pointer, so the null check must end the test before the default and
    // the limits are read through it.
    const SettingDescription* ts = FindSetting(kind, "Ts");
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->default_value, SettingValue(0.1));
    // The lower limit in the description is 0 itself, yet Init refuses a sample time of 0, as the
    // cases below show. The description's range alone therefore does not decide what may run.
    EXPECT_EQ(std::tie(ts->minimum, ts->maximum, ts->unit),
              std::make_tuple(0.0, kInf, std::string("s")));
    // A new block must agree with its description before anything is set: the default Ts of 0.1,
    // the state counts and the feedthrough that the default settings give.
    const auto block = CreateBlock(c.code);
    EXPECT_EQ(block->SampleTime(), 0.1);
    EXPECT_EQ(block->DiscreteStateCount(), static_cast<std::size_t>(c.discrete_states));
    EXPECT_EQ(block->ContinuousStateCount(), 0u);
    EXPECT_EQ(block->DirectFeedthrough(0), c.feeds_through);
  }
  // Their group follows the continuous systems.
  const std::vector<KindGroup> groups = KindGroups();
  // The group count stands for "not found", since the last valid index is one below it.
  std::size_t continuous = groups.size(), discrete = groups.size();
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == "连续系统") continuous = g;
    if (groups[g].name == "离散系统") discrete = g;
  }
  ASSERT_LT(continuous, groups.size());
  EXPECT_EQ(discrete, continuous + 1);
  // Vector equality makes the order within the group part of the check, and also that no other
  // kind is in it.
  EXPECT_EQ(groups[discrete].kinds,
            (std::vector<const KindDescription*>{
                &kUnitDelayKind, &kZeroOrderHoldKind, &kDiscreteTransferFunctionKind,
                &kDiscreteIntegratorKind, &kDiscreteStateSpaceKind}));
  // The discrete state space takes the continuous one's matrices, then a sample time.
  std::vector<std::string> names;
  for (const SettingDescription& setting : kDiscreteStateSpaceKind.settings) {
    names.push_back(setting.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "x0", "Ts"}));
  // The choice ids are the strings a block's method member holds; the feedthrough and run tests
  // below assign these same three words.
  const SettingDescription* method = FindSetting(kDiscreteIntegratorKind, "method");
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->type, SettingType::kChoice);
  std::vector<std::string> ids;
  for (const SettingChoice& choice : method->choices) ids.push_back(choice.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"forward", "backward", "trapezoidal"}));
}

// Each refusal stops the run before it starts and names the block and what is wrong.
TEST(DiscreteKinds, InitRefusesWhatTheDiscreteSystemsCannotRealise) {
  using TF = Tarn_discrete_transfer_function;
  using DI = Tarn_discrete_integrator;
  using SS = Tarn_discrete_state_space;
  // Each case starts from the kind's default settings and changes only what its function touches.
  // The lambdas capture nothing, which is what lets them convert to a plain function pointer. The
  // cast inside each must match the code beside it, as nothing checks it.
  const struct {
    std::int32_t code;
    void (*set)(TarnComponent&);
    std::string message;  // empty: accepted
  } cases[] = {
      {kTypeDiscreteTransferFunction, [](TarnComponent&) {}, ""},
      // Longer numerators are fine in z^-1: more delay.
      {kTypeDiscreteTransferFunction,
       [](TarnComponent& b) {
         static_cast<TF&>(b).num = {0, 0, 0, 1};
       },
       ""},
      {kTypeDiscreteTransferFunction, [](TarnComponent& b) { static_cast<TF&>(b).num = {}; },
       "模块B的分子系数（num）为空"},
      {kTypeDiscreteTransferFunction, [](TarnComponent& b) { static_cast<TF&>(b).den = {}; },
       "模块B的分母系数（den）为空"},
      {kTypeDiscreteTransferFunction,
       [](TarnComponent& b) {
         // A bad value after a good one still has to be found, so the check covers the whole list
         // and the message quotes the value.
         static_cast<TF&>(b).num = {1, kNaN};
       },
       "模块B的分子系数（num）含有非有限值（nan）"},
      {kTypeDiscreteTransferFunction,
       [](TarnComponent& b) {
         // All coefficients are divided by the first denominator coefficient, so a 0 there leaves
         // nothing to divide by.
         static_cast<TF&>(b).den = {0, 1};
       },
       "模块B的分母系数（den）首项为0"},
      {kTypeDiscreteTransferFunction,
       [](TarnComponent& b) {
         // Both numbers are finite and pass the check on single values, but 1e300 / 1e-300 would
         // be 1e600, far past the largest double of about 1.8e308. Only a check after the division
         // can catch this.
         static_cast<TF&>(b).den = {1e-300, 1e300};
       },
       "模块B的系数除以分母系数（den）的首项后超出了数值范围"},
      {kTypeDiscreteTransferFunction, [](TarnComponent& b) { static_cast<TF&>(b).Ts = 0; },
       "模块B的采样时间Ts必须是正的有限数，0不可用"},
      {kTypeDiscreteIntegrator, [](TarnComponent&) {}, ""},
      {kTypeDiscreteIntegrator, [](TarnComponent& b) { static_cast<DI&>(b).K = kInf; },
       "模块B的增益K必须是有限数，inf不可用"},
      {kTypeDiscreteIntegrator, [](TarnComponent& b) { static_cast<DI&>(b).x0 = kNaN; },
       "模块B的初始状态x0必须是有限数，nan不可用"},
      {kTypeDiscreteIntegrator, [](TarnComponent& b) { static_cast<DI&>(b).Ts = -1; },
       "模块B的采样时间Ts必须是正的有限数，-1不可用"},
      {kTypeDiscreteIntegrator,
       [](TarnComponent& b) {
         // Each setting is acceptable alone, but their product 1e310 overflows to infinity, and
         // the message reports that product rather than either setting.
         static_cast<DI&>(b).K = 1e300;
         static_cast<DI&>(b).Ts = 1e10;
       },
       "模块B的增益K与采样时间Ts之积必须是有限数，inf不可用"},
      {kTypeDiscreteStateSpace, [](TarnComponent&) {}, ""},
      {kTypeDiscreteStateSpace, [](TarnComponent& b) { static_cast<SS&>(b).Ts = kNaN; },
       "模块B的采样时间Ts必须是正的有限数，nan不可用"},
      {kTypeDiscreteStateSpace,
       [](TarnComponent& b) {
         // A 1×2 matrix is not square, so no state count fits it. The other three keep their 1×1
         // defaults, which is why the message lists them as such.
         static_cast<SS&>(b).A = Matrix{1, 2, {1, 2}};
       },
       "模块B的矩阵大小不相符：A为1×2，B为1×1，C为1×1，D为1×1；应为A n×n、B n×m、C p×n、D "
       "p×m（D为空时取零矩阵）"},
      {kTypeDiscreteStateSpace, [](TarnComponent& b) { static_cast<SS&>(b).x0 = {kInf}; },
       "模块B的初始状态（x0）含有非有限值（inf）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingFrontend frontend;
    SimModel model;
    const KindDescription& kind = *FindKind(c.code);
    // Port names are read from the kind, so one call serves all the codes in the table.
    auto& block = AddBlock(model, frontend, c.code, "B", {{kind.inputs.ports[0].name}},
                           {kind.outputs.ports[0].name});
    c.set(block);
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0);
    // Comparing the whole list also proves that a refusal is reported once and that an accepted
    // block says nothing.
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

// Whether the input feeds through follows the settings, as the model check reads it before Init.
TEST(DiscreteKinds, FeedthroughFollowsTheSettings) {
  Tarn_discrete_transfer_function tf;
  EXPECT_FALSE(tf.DirectFeedthrough(0));
  // In powers of z^-1 the first numerator coefficient multiplies the current input, so y[k]
  // depends on u[k] as soon as it is not 0.
  tf.num = {0.5, 1};
  EXPECT_TRUE(tf.DirectFeedthrough(0));
  Tarn_discrete_integrator integrator;
  // Forward Euler adds the previous input, so its output is known before the current one arrives.
  // The backward and trapezoidal rules use the current input, wholly or by half.
  for (const auto& [method, feeds] :
       {std::pair{"forward", false}, {"backward", true}, {"trapezoidal", true}}) {
    integrator.method = method;
    EXPECT_EQ(integrator.DirectFeedthrough(0), feeds) << method;
  }
  Tarn_discrete_state_space ss;
  // Feedthrough is decided per input by its column of D: the first column holds 0, the second 3. A
  // and C keep their defaults, and B needs two columns to match D.
  ss.B = Matrix{1, 2, {1, 1}};
  ss.D = Matrix{1, 2, {0, 3}};
  EXPECT_EQ(std::make_pair(ss.DirectFeedthrough(0), ss.DirectFeedthrough(1)),
            std::make_pair(false, true));
  // The result is empty when the matrices call for no ports, so it is tested before being
  // dereferenced. Here two columns of B give two inputs.
  ASSERT_TRUE(ss.PortsForSettings());
  EXPECT_EQ(ss.PortsForSettings()->inputs, (std::vector<std::string>{"u1", "u2"}));
}

// Covers the unit delay and the zero-order hold, including the delay's initial value and the rule
// of one input and one output. Tiny steps such as 1e-6 and negative initial values are accepted.
TEST(DiscreteKinds, InitRefusesSampleTimesThatAreNotPositiveFiniteNumbers) {
  const struct {
    std::int32_t type;
    // The hold has no x0, so for its rows this number is never passed on.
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
    // The block starts without inputs, so the count comes from the table alone: 0 and 2 are both
    // refused, 1 is accepted.
    for (std::size_t i = 0; i < c.inputs; ++i)
      block.AddInput(&model, frontend, "u" + std::to_string(i), kVariableDouble, 0);
    const SettingValue x0 = c.x0;
    // Values are given by position, in the order each kind declares its settings: x0 then Ts for
    // the delay, Ts alone for the hold.
    block.SetSettings(c.type == kTypeUnitDelay ? std::vector<SettingValue>{x0, c.ts}
                                               : std::vector<SettingValue>{c.ts});
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0) << c.message;
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

// Fixture for whole-model runs. Add places a block with one input u and one output y, sets its
// sample time and draws the line from a source written as "Block.port".
class DiscreteRun : public SimFixture {
 protected:
  // Kind must be the class that belongs to the type code and must have a Ts member. The returned
  // reference lets a test set further members, such as x0 or method, before the run.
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
  // One model serves all the solvers, so each run also has to start again from the initial states;
  // anything left over from the run before would show in the first rows.
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 1, 0.1)), RunOutcome::Complete);
    // Times 0 to 1 in steps of 0.1, both ends included.
    ASSERT_EQ(monitor.record.size(), 11u);
    for (std::size_t k = 0; k < 11; ++k) {
      SCOPED_TRACE(k);
      // The hold samples every second row, so this rounds k down to an even row. For k = 5 it
      // gives 4: Hold shows the time of row 4, Late that of row 2, and Fast also that of row 4.
      const std::size_t sample = k / 2 * 2;
      // Compares with the recorded time instead of k * 0.1, which could differ in the last bit; a
      // held or delayed value must come through unchanged, so equality is exact.
      EXPECT_EQ(monitor.record.Value(0, k), monitor.record.Time(sample));
      // Late gives its initial -1 for the first two rows, until its second sample at row 2 brings
      // out what the hold had at row 0.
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
    // At t = 0.7 the hold has given 0 for half a second and 0.5 for 0.2 s, hence 0.1. This row
    // lies between samples, so it fails if the hold follows the clock inside an interval; the same
    // slip would push the value at t = 2 towards 2.
    EXPECT_NEAR(monitor.record.Value(0, 7), 0.5 * 0 + 0.2 * 0.5, 1e-7);
  }
}

// y[k] = 1 + y[k-1] around a unit delay counts the samples under a solver; a hold feeds
// through, so the same loop around it is algebraic.
TEST_F(DiscreteRun, ADelayBreaksALoopAndAHoldDoesNot) {
  // The input "one" has no line and keeps its value 1, while "previous" takes the delayed output.
  AddBlock(model, frontend, kTypeSum, "Count", {{"one", 1}, {"previous"}}, {"y"});
  Add<Tarn_discrete_unit_delay>(kTypeUnitDelay, "D", "Count.y", 0.2);
  Connect(model, "D.y", "Count.previous");
  auto& monitor = Monitor({"Count.y"});
  ASSERT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::Complete);
  for (std::size_t k = 0; k < 11; ++k) {
    // The delay samples every second row and starts from 0, so rows 0 and 1 give 1, rows 2 and 3
    // give 2, and row 5 gives 5 / 2 + 1 = 3 in whole-number division.
    EXPECT_EQ(monitor.record.Value(0, k), static_cast<double>(k / 2 + 1)) << k;
  }
  // The same loop is built again from nothing. It has no monitor, because the run must end in
  // initialisation and record no rows.
  model.Clear();
  AddBlock(model, frontend, kTypeSum, "Count", {{"one", 1}, {"previous"}}, {"y"});
  Add<Tarn_discrete_zero_order_hold>(kTypeZeroOrderHold, "H", "Count.y", 0.2);
  Connect(model, "H.y", "Count.previous");
  // Emptied so that the first message below can only come from this run.
  frontend.messages.clear();
  EXPECT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::InitFailed);
  ASSERT_FALSE(frontend.messages.empty());
  EXPECT_TRUE(frontend.messages[0].starts_with("存在代数环：Count、H")) << frontend.messages[0];
}

// The responses to a unit step from 0, sampled every 0.1 s at output steps of 0.05 s: each
// sample's value, held for the row after it, under every solver.
TEST_F(DiscreteRun, StepResponsesOfTransferFunctionsIntegratorsAndStateSpace) {
  // Settings are listed by position in the kind's own order, and the samples are worked by hand.
  // For the state space, x runs 1, 1.5, 1.75, 1.875 and y = x + 2 gives 3, 3.5, 3.75, 3.875. The
  // three integrators add 2 · 0.1 = 0.2 per sample and differ only in the start: 1 for forward,
  // 1.2 for backward, 1.1 for trapezoidal.
  const struct {
    const char* what;
    std::int32_t code;
    std::vector<SettingValue> settings;
    std::vector<double> samples;
  } cases[] = {
      {"z^-1 / (1 - 0.5 z^-1)",
       kTypeDiscreteTransferFunction,
       {Numbers{0, 1}, Numbers{1, -0.5}, 0.1},
       {0, 1, 1.5, 1.75, 1.875}},
      {"2 / (2 - z^-1)",
       kTypeDiscreteTransferFunction,
       {Numbers{2}, Numbers{2, -1}, 0.1},
       {1, 1.5, 1.75, 1.875, 1.9375}},
      {"(2 + 4 z^-1 - z^-2) / 2",
       kTypeDiscreteTransferFunction,
       {Numbers{2, 4, -1}, Numbers{2}, 0.1},
       {1, 3, 2.5, 2.5, 2.5}},
      {"gain 3 / 2", kTypeDiscreteTransferFunction, {Numbers{3}, Numbers{2}, 0.1}, {1.5, 1.5, 1.5}},
      {"forward Euler",
       kTypeDiscreteIntegrator,
       {2.0, 1.0, 0.1, std::string("forward")},
       {1, 1.2, 1.4, 1.6, 1.8}},
      {"backward Euler",
       kTypeDiscreteIntegrator,
       {2.0, 1.0, 0.1, std::string("backward")},
       {1.2, 1.4, 1.6, 1.8}},
      {"trapezoidal",
       kTypeDiscreteIntegrator,
       {2.0, 1.0, 0.1, std::string("trapezoidal")},
       {1.1, 1.3, 1.5, 1.7}},
      {"x[k+1] = 0.5 x + u, y = x + 2 u from 1",
       kTypeDiscreteStateSpace,
       {Matrix{1, 1, {0.5}}, Matrix{1, 1, {1}}, Matrix{1, 1, {1}}, Matrix{1, 1, {2}}, Numbers{1},
        0.1},
       {3, 3.5, 3.75, 3.875}},
      {"no states: y = D u",
       kTypeDiscreteStateSpace,
       {Matrix{}, Matrix{}, Matrix{}, Matrix{1, 1, {-4}}, Numbers{}, 0.1},
       {-4, -4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds its own model, so block and monitor references must not be kept past this
    // call.
    model.Clear();
    AddBlock(model, frontend, kTypeConstant, "One", {}, {"y"});
    const KindDescription& kind = *FindKind(c.code);
    auto& block = AddBlock(model, frontend, c.code, "B", {{kind.inputs.ports[0].name}},
                           {kind.outputs.ports[0].name});
    block.SetSettings(c.settings);
    // The line goes by reference to port 0, since the kinds need not share one port name.
    Connect(model, "One.y", block.InputReference(0));
    auto& monitor = Monitor({block.OutputReference(0)});
    for (const Solver solver : kSolvers) {
      SCOPED_TRACE(SolverName(solver));
      frontend.messages.clear();
      ASSERT_EQ(RunModel(RunSettings(solver, 1, 0.05)), RunOutcome::Complete)
          << frontend.messages.front();
      ASSERT_EQ(monitor.record.size(), 21u);
      // Two rows fall in each sample period: row 2k is sample k and row 2k + 1 lies halfway to the
      // next. The longest list has five samples and so reads up to row 9 of the 21.
      for (std::size_t k = 0; k < c.samples.size(); ++k) {
        EXPECT_NEAR(monitor.record.Value(0, 2 * k), c.samples[k], 1e-12) << k;
        // The sample itself is allowed rounding error, but the row after it must repeat it
        // exactly, because nothing may be computed again between samples.
        EXPECT_EQ(monitor.record.Value(0, 2 * k + 1), monitor.record.Value(0, 2 * k)) << k;
      }
    }
  }
}

// e = 1 − y around a forward-Euler integrator runs; around a backward one the loop is algebraic.
TEST_F(DiscreteRun, AForwardIntegratorBreaksALoopAndABackwardOneDoesNot) {
  for (const char* method : {"forward", "backward"}) {
    SCOPED_TRACE(method);
    model.Clear();
    // A leading minus in the port name makes the sum subtract that input, so the block gives r − y
    // with r left at 1.
    AddBlock(model, frontend, kTypeSum, "E", {{"r", 1}, {"-y"}}, {"y"});
    auto& integrator = Add<Tarn_discrete_integrator>(kTypeDiscreteIntegrator, "I", "E.y", 0.1);
    integrator.method = method;
    Connect(model, "I.y", "E.-y");
    auto& monitor = Monitor({"I.y"});
    frontend.messages.clear();
    if (std::string(method) == "forward") {
      ASSERT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::Complete);
      // y[k+1] = y[k] + 0.1 (1 − y[k]): 1 − 0.9^k.
      for (std::size_t k = 0; k < 11; ++k) {
        // For k = 2: 0.1 + 0.1 · 0.9 = 0.19, which is 1 − 0.81. The integrator keeps its default
        // gain and initial state, and the formula relies on these being 1 and 0.
        EXPECT_NEAR(monitor.record.Value(0, k), 1 - std::pow(0.9, k), 1e-12) << k;
      }
    } else {
      // The backward rule needs e at the same instant at which e needs y, so there is no order in
      // which to evaluate the two, and the run must stop before the first row.
      EXPECT_EQ(RunModel(RunSettings(Solver::kRk4, 1, 0.1)), RunOutcome::InitFailed);
      ASSERT_FALSE(frontend.messages.empty());
      EXPECT_TRUE(frontend.messages[0].starts_with("存在代数环：")) << frontend.messages[0];
    }
  }
}

}  // namespace
}  // namespace tarn::testing
