/*
 * Checks the comparison, logic and switch blocks, first through their descriptions, then as single
 * blocks stepped by hand, and last wired together in one model run under several solvers. The
 * hand-stepped tests get a block from a fixture, initialise it and read its first output after one
 * step. The switch also needs an accept call between steps, because its position is state that a
 * step reads but does not change. Refused settings are judged by a return of 0 and the exact text
 * gathered by the recording frontend. Outputs are compared exactly, since they are 0, 1 or an
 * input passed on.
 */
#include "kinds/tarn_logic.h"

#include <gtest/gtest.h>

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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(LogicKinds, DescriptionsGiveTheirPortsChoicesAndPaletteGroup) {
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char *id, *caption;
    std::int32_t min_inputs, max_inputs;
    std::vector<std::string> inputs, choices;
  } cases[] = {
      {&kCompareKind,
       10024,
       "Compare",
       "比较",
       2,
       2,
       {"u1", "u2"},
       {"<", "<=", "==", "!=", ">=", ">"}},
      {&kLogicKind, 10025, "Logic", "逻辑运算", 1, 100, {"u1", "u2"}, {"and", "or", "not", "xor"}},
      {&kSwitchKind,
       10026,
       "Switch",
       "开关",
       3,
       3,
       {"u1", "u2", "u3"},
       {"u2>=threshold", "u2>threshold", "u2!=0"}},
  };
  // Filled in table order, so the later comparison with the group's kinds checks their order in
  // the palette as well as their presence.
  std::vector<const KindDescription*> described;
  for (const auto& c : cases) {
    const KindDescription& kind = *c.kind;
    SCOPED_TRACE(c.id);
    described.push_back(&kind);
    ExpectKindNamed(kind, c.code, c.id, c.caption, "逻辑与判断", c.id);
    EXPECT_EQ(std::tie(kind.inputs.minimum, kind.inputs.maximum),
              std::tie(c.min_inputs, c.max_inputs));
    std::vector<std::string> inputs, choices;
    for (const PortDescription& port : kind.inputs.ports) inputs.push_back(port.name);
    EXPECT_EQ(inputs, c.inputs);
    // The operator or criterion has to be the kind's first setting, and its first choice has to be
    // the default.
    for (const SettingChoice& choice : kind.settings.front().choices) choices.push_back(choice.id);
    EXPECT_EQ(choices, c.choices);
    EXPECT_EQ(kind.settings.front().default_value, SettingValue(c.choices.front()));
  }
  // Only the switch keeps a mode, and its control input alone does not feed through.
  const auto switch_block = CreateBlock(kTypeSwitch);
  EXPECT_TRUE(switch_block->KeepsMode());
  EXPECT_EQ(std::make_tuple(switch_block->DirectFeedthrough(0), switch_block->DirectFeedthrough(1),
                            switch_block->DirectFeedthrough(2)),
            std::make_tuple(true, false, true));
  EXPECT_FALSE(CreateBlock(kTypeCompare)->KeepsMode());
  EXPECT_FALSE(CreateBlock(kTypeLogic)->KeepsMode());
  // The group follows the nonlinear kinds, and the continuous systems follow it.
  const std::vector<KindGroup> groups = KindGroups();
  const std::size_t logic = GroupIndex(groups, "逻辑与判断");
  // Both neighbours are read below. The index is unsigned, so logic - 1 would wrap to a huge value
  // if the group came first.
  ASSERT_TRUE(logic > 0 && logic + 1 < groups.size());
  EXPECT_EQ(groups[logic].kinds, described);
  EXPECT_EQ(groups[logic - 1].name, "非线性");
  EXPECT_EQ(groups[logic + 1].name, "连续系统");
}

class LogicBlocks : public ::testing::Test {
 protected:
  // A block of the kind with `inputs` inputs (a new block's when none are named).
  TarnComponent& Make(std::int32_t type, const std::vector<SettingValue>& settings,
                      std::size_t inputs = 0) {
    // Each call starts over, so a table loop can call this once per row. A reference from an
    // earlier call must not be used after it, and the emptied messages let a test compare the
    // whole list.
    model.Clear();
    frontend.messages.clear();
    TarnComponent* block = nullptr;
    if (inputs == 0) {
      // The two paths name the block differently, B here and C below, which is why the expected
      // messages differ in the name.
      block = &AddBlockOfKind(model, frontend, *FindKind(type), "B");
    } else {
      block = &AddBlock(model, frontend, type, "C", {}, {"y"});
      // Past the kind's limits, as a hand-made model file might give.
      block->max_inputs = 100;
      for (std::size_t i = 0; i < inputs; ++i)
        block->AddInput(nullptr, frontend, "u" + std::to_string(i + 1), kVariableDouble, 0);
    }
    block->SetSettings(settings);
    return *block;
  }
  int Init(TarnComponent& block) { return block.Init(RunContext{frontend, {}}); }
  static double StepOnce(TarnComponent& block, const std::vector<double>& u) {
    // Inputs beyond those in u read as 0. The copy has no bound of its own, so u may hold at most
    // 100 values.
    double in[100] = {}, out[100] = {};
    std::copy(u.begin(), u.end(), in);
    // EXPECT rather than ASSERT, because an ASSERT needs a function that returns void.
    EXPECT_EQ(block.Step(0, 0.1, in, out), 1);
    return out[0];
  }

  RecordingFrontend frontend;
  SimModel model;
};

TEST_F(LogicBlocks, CompareGivesOneWhereTheRelationHolds) {
  // For u1 = 1, 2, 3 and NaN against u2 = 2.
  const struct {
    const char* op;
    // Any relation with NaN is false except !=, so that row alone has 1 in the last column.
    double less, equal, greater, nan;
  } cases[] = {
      {"<", 1, 0, 0, 0},  {"<=", 1, 1, 0, 0}, {"==", 0, 1, 0, 0},
      {"!=", 1, 0, 1, 1}, {">=", 0, 1, 1, 0}, {">", 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    TarnComponent& block = Make(kTypeCompare, {std::string(c.op)});
    ASSERT_EQ(Init(block), 1);
    EXPECT_EQ(StepOnce(block, {1, 2}), c.less);
    EXPECT_EQ(StepOnce(block, {2, 2}), c.equal);
    EXPECT_EQ(StepOnce(block, {3, 2}), c.greater);
    EXPECT_EQ(StepOnce(block, {kNaN, 2}), c.nan);
  }
}

TEST_F(LogicBlocks, LogicTakesNonzeroAsTrueAndGivesOneOrZero) {
  const struct {
    const char* op;
    // Truth is "not equal to 0": NaN, -0.5 and 1e-300 count as true, while -0.0 counts as false.
    // With more than two inputs xor gives the parity, so {1, 1, 1} gives 1 and {2, 0, 3, 0}, with
    // two true values, gives 0.
    std::vector<double> inputs;
    double y;
  } cases[] = {
      {"and", {1, 1}, 1},     {"and", {1, 0}, 0},       {"and", {-0.5, kNaN, 3}, 1},
      {"and", {0}, 0},        {"and", {-0.0, 2}, 0},    {"or", {0, 0}, 0},
      {"or", {0, 1e-300}, 1}, {"or", {0, 0, 0, -2}, 1}, {"xor", {1, 0}, 1},
      {"xor", {1, 1}, 0},     {"xor", {1, 1, 1}, 1},    {"xor", {2, 0, 3, 0}, 0},
      {"not", {0}, 1},        {"not", {5}, 0},          {"not", {kNaN}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " of " + std::to_string(c.inputs.size()));
    TarnComponent& block = Make(kTypeLogic, {std::string(c.op)}, c.inputs.size());
    ASSERT_EQ(Init(block), 1) << frontend.messages.back();
    EXPECT_EQ(StepOnce(block, c.inputs), c.y);
  }
}

TEST_F(LogicBlocks, InitRefusesBadSettingsAndPortsNamingTheBlock) {
  const struct {
    std::int32_t type;
    std::vector<SettingValue> settings;
    std::size_t inputs;  // 0: a new block's
    std::string message;
  } cases[] = {
      {kTypeCompare,
       {std::string("=>")},
       0,
       "模块B的“运算”（operator）应为其中之一：<、<=、==、!=、>=、>"},
      {kTypeCompare, {std::string("<")}, 3, "模块C只能有两个输入和一个输出"},
      {kTypeLogic,
       {std::string("nand")},
       0,
       "模块B的“运算”（operator）应为其中之一：and、or、not、xor"},
      {kTypeLogic,
       {std::string("not")},
       0,
       "模块B的逻辑运算为非（not）时只能有一个输入，而模块有2个输入"},
      {kTypeSwitch,
       {std::string("u2<threshold"), 0.0},
       0,
       "模块B的“接通条件”（criterion）应为其中之一：u2>=threshold、u2>threshold、u2!=0"},
      {kTypeSwitch, {std::string("u2>threshold"), kNaN}, 0, "模块B的阈值必须是有限数，nan不可用"},
      {kTypeSwitch, {std::string("u2!=0"), 0.0}, 2, "模块C只能有三个输入和一个输出"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TarnComponent& block = Make(c.type, c.settings, c.inputs);
    EXPECT_EQ(Init(block), 0);
    // Comparing the whole list also demands that a refusal gives exactly one message.
    EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
  }
}

// The position follows u2 at accepted points only: Step with another control value keeps it.
TEST_F(LogicBlocks, SwitchChoosesByItsCriterionAtAcceptedPoints) {
  // The output for u2 = -1, 0, 0.5, 1, 2 and NaN, with the threshold 1.
  const struct {
    const char* criterion;
    // 10 means u1 was passed and 30 means u3. The control 1 equals the threshold and so separates
    // >= from >. NaN fails both threshold criteria but counts as nonzero, and u2!=0 ignores the
    // threshold, so -1 and 0.5 pass u1 there.
    std::vector<double> outputs;
  } cases[] = {
      {"u2>=threshold", {30, 30, 30, 10, 10, 30}},
      {"u2>threshold", {30, 30, 30, 30, 10, 30}},
      {"u2!=0", {10, 30, 10, 10, 10, 10}},
  };
  const double controls[] = {-1, 0, 0.5, 1, 2, kNaN};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criterion);
    TarnComponent& block = Make(kTypeSwitch, {std::string(c.criterion), 1.0});
    ASSERT_EQ(Init(block), 1);
    // The control value 2 meets all three criteria, yet u3 comes out: without an accepted point,
    // Step does not judge the criterion itself.
    EXPECT_EQ(StepOnce(block, {10, 2, 30}), 30) << "u3 before the first accepted point";
    for (std::size_t i = 0; i < std::size(controls); ++i) {
      SCOPED_TRACE(controls[i]);
      const double u[100] = {10, controls[i], 30};
      ASSERT_EQ(block.Accept(static_cast<double>(i), true, u), 1);
      EXPECT_EQ(StepOnce(block, {10, controls[i], 30}), c.outputs[i]);
      // A trial evaluation with the opposite control value, and new data inputs.
      const double flipped = c.outputs[i] == 10 ? -1e9 : 1e9;
      // Both data inputs grew by 1, so the expected output does too. This shows that the position
      // was kept while the chosen input is read anew at each step.
      EXPECT_EQ(StepOnce(block, {11, flipped, 31}), c.outputs[i] + 1);
    }
  }
}

class LogicRun : public SimFixture {};

// The clock against 0.5 through a comparison, its negation through not, and a switch between a
// sine and a constant on the clock: under every solver each changes at the output time where
// its input crosses, and the switch passes what it passes at that same time.
TEST_F(LogicRun, ComparisonNegationAndSwitchInAModel) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"t"});
  AddBlock(model, frontend, kTypeConstant, "Half", {}, {"y"}).SetSettings({0.5});
  // A value outside the clock's range of 0 to 1, so the two data inputs of the switch cannot be
  // mistaken for each other.
  AddBlock(model, frontend, kTypeConstant, "Low", {}, {"y"}).SetSettings({-7.0});
  AddBlock(model, frontend, kTypeCompare, "Late", {{"u1"}, {"u2"}}, {"y"})
      .SetSettings({std::string(">=")});
  AddBlock(model, frontend, kTypeLogic, "Early", {{"u1"}}, {"y"}).SetSettings({std::string("not")});
  AddBlock(model, frontend, kTypeSwitch, "Sw", {{"u1"}, {"u2"}, {"u3"}}, {"y"})
      .SetSettings({std::string("u2>threshold"), 0.5});
  Connect(model, "Clock.t", "Late.u1");
  Connect(model, "Half.y", "Late.u2");
  Connect(model, "Late.y", "Early.u1");
  Connect(model, "Clock.t", "Sw.u1");
  Connect(model, "Clock.t", "Sw.u2");
  Connect(model, "Low.y", "Sw.u3");
  auto& monitor = Monitor({"Late.y", "Early.y", "Sw.y"});
  for (const Solver solver : kSolvers) {
    SCOPED_TRACE(SolverName(solver));
    ASSERT_EQ(RunModel(RunSettings(solver, 1, 0.25)), RunOutcome::Complete);
    // Output times 0, 0.25, 0.5, 0.75 and 1.
    ASSERT_EQ(monitor.record.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
      const double t = 0.25 * static_cast<double>(k);
      SCOPED_TRACE(t);
      // Multiples of 0.25 are exact in binary, so equality at 0.5 is reliable. There the
      // comparison, using >=, is already 1 and its negation 0, while the switch, using >, still
      // gives -7 and first passes the clock at 0.75.
      EXPECT_EQ(monitor.record.Value(0, k), t >= 0.5 ? 1 : 0);
      EXPECT_EQ(monitor.record.Value(1, k), t >= 0.5 ? 0 : 1);
      EXPECT_EQ(monitor.record.Value(2, k), t > 0.5 ? t : -7);
    }
  }
}

}  // namespace
}  // namespace tarn::testing
