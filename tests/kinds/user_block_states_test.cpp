// Blocks described through tarn/block.h (tests/kinds/state_blocks.c): their states under every
// solver, their parameters, their life cycle, and each description tarn refuses.
#include <cmath>
#include <fstream>
#include <sstream>

#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_sources.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

SimSettings Under(Solver solver, double end = 1.0, double step = 0.01) {
  SimSettings settings;
  settings.start_time = 0;
  settings.end_time = end;
  settings.step_time = step;
  settings.solver = solver;
  return settings;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StateBlock : public SimFixture {
 protected:
  Tarn_user_block& User(const std::string& function, const std::string& name = "User",
                        std::size_t input_count = 1) {
    std::vector<InputSpec> ins;
    for (std::size_t i = 0; i < input_count; ++i) ins.push_back({"u" + std::to_string(i)});
    auto& block =
        AddBlock<Tarn_user_block>(model, frontend, 0, name, ins, {"y", "z"}, TARN_STATE_BLOCKS);
    block.function_name = function;
    return block;
  }
  Tarn_output_monitor& Monitor(const std::string& source) {
    auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"m"}}, {});
    Connect(model, source, "M.m");
    return m;
  }
  void Constant(double value) {
    AddBlock(model, frontend, kTypeConstant, "K", {}, {"v"});
    dynamic_cast<Tarn_source_const&>(*model.components.back()).value = value;
  }
};

// x' = -x through a sum that negates the integrator's output: a loop that the integrator's
// input, which does not feed through, breaks. x(t) = x0 e^(-t).
TEST_F(StateBlock, ContinuousStatesRunUnderEverySolver) {
  struct Case {
    Solver solver;
    double tolerance;  // of the largest error against the closed form
  };
  // Euler's global error at h = 0.01 is about h/2 · t e^(-t) ≤ 0.0019 · x0; under list the loop
  // also reads the sum's output of the step before, which makes it several times that.
  const Case cases[] = {{Solver::kList, 3e-2},
                        {Solver::kEuler, 5e-3},
                        {Solver::kRk4, 1e-8},
                        {Solver::kDopri45, 1e-5},
                        {Solver::kBdf, 1e-4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SolverName(c.solver));
    model.Clear();
    frontend.messages.clear();
    auto& user = User("sb_integrator");
    user.parameters = {{"x0", "2"}};  // gain keeps its default, 1
    AddBlock(model, frontend, kTypeSum, "Neg", {{"-x"}}, {"y"});
    Connect(model, "User.y", "Neg.-x");
    Connect(model, "Neg.y", "User.u0");
    auto& m = Monitor("User.y");
    ASSERT_EQ(RunModel(Under(c.solver)), RunOutcome::Complete)
        << ::testing::PrintToString(frontend.messages);
    const auto times = m.Times();
    const auto x = m.Curve(0);
    ASSERT_EQ(x.size(), 101u);
    double error = 0;
    for (std::size_t k = 0; k < x.size(); ++k) {
      error = std::max(error, std::abs(x[k] - 2 * std::exp(-times[k])));
    }
    EXPECT_LT(error, c.tolerance);
  }
}

// xd += 1 at every sample of 0.1 from 5; at the output steps between, the output holds.
TEST_F(StateBlock, DiscreteStatesUpdateAtTheirSampleTime) {
  for (const Solver solver : {Solver::kList, Solver::kRk4}) {
    SCOPED_TRACE(SolverName(solver));
    model.Clear();
    Constant(1);
    User("sb_counter").parameters = {{"start", " 5 "}};
    Connect(model, "K.v", "User.u0");
    auto& m = Monitor("User.y");
    ASSERT_EQ(RunModel(Under(solver, 0.5, 0.05)), RunOutcome::Complete)
        << ::testing::PrintToString(frontend.messages);
    EXPECT_EQ(m.Curve(0), (std::vector<double>{5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10}));
  }
}

// A block without states is computed by its outputs alone; its text parameter chooses the
// sign, its number parameter keeps its default.
TEST_F(StateBlock, TextParametersReachABlockWithoutStates) {
  for (const auto& [mode, expected] : {std::pair{"", 6.0}, std::pair{"negate", -6.0}}) {
    SCOPED_TRACE(mode);
    model.Clear();
    Constant(3);
    auto& user = User("sb_scale", "User", 2);
    if (*mode != '\0') user.parameters = {{"mode", mode}};
    Connect(model, "K.v", "User.u0");
    auto& m = Monitor("User.y");
    ASSERT_EQ(RunModel({0, 0.02, 0.01}), RunOutcome::Complete)
        << ::testing::PrintToString(frontend.messages);
    EXPECT_EQ(m.Curve(0), (std::vector<double>{expected, expected, expected}));
  }
}

// Feedthrough is the library's per input: a loop through input 0 is algebraic, one through
// input 1 is not. Before Init and after the run the block feeds every input through and has no
// states, as the model check sees it.
TEST_F(StateBlock, FeedthroughPerInputDecidesWhatIsAnAlgebraicLoop) {
  for (const bool through_first : {true, false}) {
    SCOPED_TRACE(through_first);
    model.Clear();
    frontend.messages.clear();
    auto& user = User("sb_scale", "User", 2);
    AddBlock(model, frontend, kTypeSum, "Back", {{"a"}}, {"y"});
    Connect(model, "User.y", "Back.a");
    Connect(model, "Back.y", through_first ? "User.u0" : "User.u1");
    EXPECT_TRUE(user.DirectFeedthrough(1));
    const RunOutcome outcome = RunModel(Under(Solver::kRk4, 0.1));
    if (through_first) {
      EXPECT_EQ(outcome, RunOutcome::InitFailed);
      ASSERT_FALSE(frontend.messages.empty());
      EXPECT_EQ(frontend.messages[0].rfind("存在代数环", 0), 0u) << frontend.messages[0];
    } else {
      EXPECT_EQ(outcome, RunOutcome::Complete) << ::testing::PrintToString(frontend.messages);
    }
    EXPECT_TRUE(user.DirectFeedthrough(1));
  }
  // A block with states, once its Init has bound the library, and after.
  model.Clear();
  auto& user = User("sb_integrator");
  EXPECT_EQ(user.ContinuousStateCount(), 0u);
  ASSERT_EQ(user.Init(RunContext{frontend, app_dir}), 1);
  EXPECT_EQ(user.ContinuousStateCount(), 1u);
  EXPECT_FALSE(user.DirectFeedthrough(0));
  user.EndRun();
  EXPECT_EQ(user.ContinuousStateCount(), 0u);
  EXPECT_TRUE(user.DirectFeedthrough(0));
  EXPECT_FALSE(user.library_handle().IsOpen());
}

// Each thing a description, or the block's parameters, can get wrong stops the run before it
// starts, naming the block, and leaves nothing loaded.
TEST_F(StateBlock, WrongDescriptionsAndParametersAreRefused) {
  const std::string library = std::string("模块User的动态链接库") + TARN_STATE_BLOCKS;
  struct Case {
    std::string function;
    std::vector<BlockParameter> parameters;
    std::string message;
  };
  const Case cases[] = {
      {"sb_newer",
       {},
       library + "按模块接口版本2编写，此版本的tarn只支持到版本1，请用更新的版本运行此模型"},
      {"sb_unversioned", {}, library + "的模块描述给出的接口版本0无效"},
      {"sb_null", {}, library + "的tarn_block_sb_null函数没有返回模块描述"},
      {"sb_huge", {}, library + "声明了1000000个连续状态，应在0到100000之间"},
      {"sb_negative", {}, library + "声明了-1个离散状态，应在0到100000之间"},
      {"sb_no_outputs", {}, library + "的模块描述缺少outputs函数"},
      {"sb_no_derivatives", {}, library + "的模块描述有连续状态，但缺少derivatives函数"},
      {"sb_no_update", {}, library + "的模块描述有离散状态，但缺少update函数"},
      {"sb_no_sample_time", {}, library + "给出的采样时间0无效，离散状态需要大于0的采样时间"},
      {"sb_short_feedthrough", {}, library + "的直通表有1项，少于模块的2个输入"},
      {"sb_unknown_feedthrough", {}, library + "给出的直通方式9无效"},
      {"sb_repeated_parameter", {}, library + "重复声明了参数k"},
      {"sb_missing_parameters", {}, library + "声明了参数，却没有给出参数表"},
      {"sb_data",
       {},
       std::string("加载模块User对应的动态链接库") + TARN_STATE_BLOCKS +
           "的tarn_block_sb_data函数出错，请确认dll文件是否符合要求\n导出的 tarn_block_sb_data "
           "不是函数"},
      {"sb_integrator", {{"gain", "fast"}}, "模块User的数值参数gain的值不是数值：“fast”"},
      {"sb_integrator", {{"gain", ""}}, "模块User的数值参数gain的值不是数值：“”"},
      {"sb_integrator",
       {{"gian", "1"}, {"x0", "1"}, {"k", "2"}},
       std::string("模块User的参数gian、k未在动态链接库") + TARN_STATE_BLOCKS + "中声明"},
      {"sb_scale",
       {{"mode", "wrong"}},
       "模块User的init函数返回7：mode 应为 plain 或 negate，而不是 wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    model.Clear();
    frontend.messages.clear();
    auto& user = User(c.function, "User", 2);
    user.parameters = c.parameters;
    EXPECT_EQ(RunModel(Under(Solver::kRk4)), RunOutcome::InitFailed);
    EXPECT_EQ(frontend.messages, (Strings{c.message, "User初始化失败", "仿真初始化失败"}));
    EXPECT_FALSE(user.library_handle().IsOpen());
    EXPECT_EQ(user.ContinuousStateCount(), 0u);
  }
}

// A step function declares no parameters, so a block of one that has some is refused too.
TEST_F(StateBlock, AStepFunctionTakesNoParameters) {
  auto& user = User("tb_gain");
  user.dll_path = TARN_TEST_BLOCKS;
  user.parameters = {{"k", "2"}};
  EXPECT_EQ(RunModel(), RunOutcome::InitFailed);
  ASSERT_FALSE(frontend.messages.empty());
  EXPECT_EQ(frontend.messages[0],
            std::string("模块User的参数k未在动态链接库") + TARN_TEST_BLOCKS + "中声明");
}

// terminate runs once for every run whose init ran, whatever ends the run: its completion, a
// failing derivatives call, another block's failed Init, or init's own failure.
TEST_F(StateBlock, TerminateRunsOnceForEveryRunThatCalledInit) {
  TempDir dir;
  const std::string log = dir.File("log");
  struct Case {
    const char* what;
    std::string function;
    std::string fail_at;
    bool later_block_fails;
    RunOutcome outcome;
    std::string message;  // how the first one shown begins
    std::string lines;
  };
  const Case cases[] = {
      {"complete", "sb_logged", "", false, RunOutcome::Complete, "",
       "L init\nL outputs\nL terminate\n"},
      {"derivatives fails", "sb_logged", "0.5", false, RunOutcome::RunFailed,
       "模块L的derivatives函数在t=0.5", "L init\nL outputs\nL terminate\n"},
      {"a later Init fails", "sb_logged", "", true, RunOutcome::InitFailed,
       "加载模块Bad对应的动态链接库", "L init\nL terminate\n"},
      {"init fails", "sb_failing_init", "", false, RunOutcome::InitFailed,
       "模块L的init函数返回3：参数不合适", "L init\nL terminate\n"},
  };
  for (const Case& c : cases) {
    for (const Solver solver : {Solver::kList, Solver::kRk4}) {
      SCOPED_TRACE(std::string(c.what) + " " + SolverName(solver));
      model.Clear();
      frontend.messages.clear();
      std::filesystem::remove(log);
      auto& user = User(c.function, "L");
      user.parameters = {{"log", log}};
      if (!c.fail_at.empty()) user.parameters.push_back({"fail_at", c.fail_at});
      if (c.later_block_fails) {
        AddBlock(model, frontend, 0, "Bad", {}, {}, "/nonexistent/bad.so").function_name = "f";
      }
      EXPECT_EQ(RunModel(Under(solver)), c.outcome);
      if (c.message.empty()) {
        EXPECT_TRUE(frontend.messages.empty()) << ::testing::PrintToString(frontend.messages);
      } else {
        ASSERT_FALSE(frontend.messages.empty());
        EXPECT_EQ(frontend.messages[0].rfind(c.message, 0), 0u) << frontend.messages[0];
      }
      if (!c.fail_at.empty()) {
        // The time of the failing call, the value and the library's reason.
        EXPECT_NE(frontend.messages[0].find("处返回2：x="), std::string::npos);
        EXPECT_NE(frontend.messages[0].find(" 时不能继续"), std::string::npos);
      }
      EXPECT_EQ(ReadAll(log), c.lines);
      // Nothing more when the block goes.
      model.Clear();
      EXPECT_EQ(ReadAll(log), c.lines);
    }
  }
}

// A run that is never ended gives its terminate when the block goes.
TEST_F(StateBlock, ABlockThatGoesEndsItsRun) {
  TempDir dir;
  const std::string log = dir.File("log");
  User("sb_logged", "L").parameters = {{"log", log}};
  ASSERT_EQ(model.components[0]->Init(RunContext{frontend, app_dir}), 1);
  EXPECT_EQ(ReadAll(log), "L init\n");
  model.Clear();
  EXPECT_EQ(ReadAll(log), "L init\nL terminate\n");
}

}  // namespace
}  // namespace tarn::testing
