/*
 * Checks the blocks that compute formulas: gain, division, minimum and maximum, a chosen function
 * of one input, and a typed expression. Most tests walk a table, and for each row a small probe
 * builds a model with one block, applies the row's setter, initialises the block and steps it.
 * Init has to return 1 before an output is asked for, while rows for refusals expect 0 and one
 * exact message. Further tests cover the dialog that asks again after a bad text, blocks working
 * in several threads, and an expression fed by a clock in a full run.
 */
#include "kinds/tarn_math_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kinds/tarn_math.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "support/sim_fixture.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;
constexpr double kE = std::numbers::e;

using Names = std::vector<std::string>;
using Values = std::vector<double>;

// NaN matches NaN; other values within a few units in the last place.
void ExpectSame(double actual, double expected, const std::string& what) {
  // NaN is unequal even to itself, so it has to be sorted out before any comparison.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
  } else if (std::isinf(expected) || expected == 0) {
    // The tolerance below is relative, so it would be 0 for an expected 0 and infinite for an
    // infinity. Both are compared exactly instead; -0 still equals 0 here.
    EXPECT_EQ(actual, expected) << what;
  } else {
    EXPECT_NEAR(actual, expected, 4e-16 * std::abs(expected)) << what;
  }
}

// A block of `code` with inputs `inputs` and output "y", set by `set` and initialised.
struct Probe {
  // The result of Init is stored rather than asserted, because some tests expect a refusal and
  // read the messages afterwards.
  Probe(std::int32_t code, const Names& inputs, const std::function<void(TarnComponent&)>& set) {
    std::vector<InputSpec> ports;
    for (const std::string& name : inputs) ports.push_back({name});
    block = &AddBlock(model, frontend, code, "B", ports, {"y"});
    // Runs after the block exists and before Init, so Init judges the values set here. A null
    // setter leaves the block's defaults in place.
    if (set) set(*block);
    init = block->Init(RunContext{frontend, {}});
  }
  double Output(const Values& u, double time = 0.0) {
    double in[100] = {};
    for (std::size_t i = 0; i < u.size(); ++i) in[i] = u[i];
    // Starting from NaN means that a Step which writes no output fails every row that expects a
    // number.
    double y = kNaN;
    EXPECT_EQ(block->Step(time, 0.01, in, &y), 1);
    return y;
  }

  RecordingFrontend frontend;
  SimModel model;
  // Refers to the block that AddBlock made in the model above; the probe does not delete it.
  TarnComponent* block = nullptr;
  int init = 0;
};

// Makes a setter that writes one member directly, without going through the settings. The member
// pointer is a template argument and the value is copied into the closure, so a table row can keep
// the setter. The cast to a reference throws if the type code produced a block of another class,
// instead of writing into the wrong object.
template <class Kind, auto Field, class Value>
std::function<void(TarnComponent&)> Set(Value value) {
  return [value](TarnComponent& b) { dynamic_cast<Kind&>(b).*Field = value; };
}

TEST(MathKinds, FollowTheExistingMathKindsInTheirGroup) {
  for (const KindGroup& group : KindGroups()) {
    if (group.name != "数学运算") continue;
    // Guards begin() + 8 below. Further kinds may follow the first eight without failing the test.
    ASSERT_GE(group.kinds.size(), 8u);
    EXPECT_EQ(std::vector<const KindDescription*>(group.kinds.begin(), group.kinds.begin() + 8),
              (std::vector<const KindDescription*>{&kSumKind, &kProductKind, &kReciprocalKind,
                                                   &kGainKind, &kDivideKind, &kMathFunctionKind,
                                                   &kExpressionKind, &kMinMaxKind}));
  }
  const std::pair<const KindDescription*, std::int32_t> codes[] = {
      {&kGainKind, kTypeGain},
      {&kDivideKind, kTypeDivide},
      {&kMathFunctionKind, kTypeMathFunction},
      {&kExpressionKind, kTypeExpression},
      {&kMinMaxKind, kTypeMinMax}};
  for (const auto& [kind, code] : codes) {
    // Addresses are compared, so a lookup by code or by id has to give the one description object
    // and not an equal copy.
    EXPECT_EQ(FindKind(code), kind);
    EXPECT_EQ(FindKindById(kind->id), kind);
  }
}

TEST(MathKinds, GainDivideAndMinMaxComputeTheirFormulas) {
  using MinMax = Tarn_math_min_max;
  const auto max = Set<MinMax, &MinMax::function>(std::string("max"));
  const struct {
    const char* label;
    std::int32_t code;
    Names inputs;
    std::function<void(TarnComponent&)> set;
    Values u;
    // The results follow IEEE 754 arithmetic: 0 times infinity and 0 by 0 are NaN, and the sign of
    // a zero divisor counts, so 1 by -0 is -inf. The first gain row gives -3 for -3, which fixes
    // the default gain at 1.
    double y;
  } cases[] = {
      {"gain default", kTypeGain, {"u"}, nullptr, {-3}, -3},
      {"gain", kTypeGain, {"u"}, Set<Tarn_math_gain, &Tarn_math_gain::K>(2.5), {-2}, -5},
      {"gain 0 of inf",
       kTypeGain,
       {"u"},
       Set<Tarn_math_gain, &Tarn_math_gain::K>(0.0),
       {kInf},
       kNaN},
      {"divide", kTypeDivide, {"u1", "u2"}, nullptr, {6, 3}, 2},
      {"divide by 0", kTypeDivide, {"u1", "u2"}, nullptr, {1, 0}, kInf},
      {"divide negative by 0", kTypeDivide, {"u1", "u2"}, nullptr, {-1, 0}, -kInf},
      {"divide by -0", kTypeDivide, {"u1", "u2"}, nullptr, {1, -0.0}, -kInf},
      {"divide 0 by 0", kTypeDivide, {"u1", "u2"}, nullptr, {0, 0}, kNaN},
      {"min", kTypeMinMax, {"a", "b", "c"}, nullptr, {3, -1, 2}, -1},
      {"max", kTypeMinMax, {"a", "b", "c"}, max, {3, -1, 2}, 3},
      {"min of one", kTypeMinMax, {"a"}, nullptr, {5}, 5},
      {"min with -inf", kTypeMinMax, {"a", "b"}, nullptr, {-kInf, 1}, -kInf},
      {"max with inf last", kTypeMinMax, {"a", "b"}, max, {1, kInf}, kInf},
      // A NaN anywhere wins, first or not.
      {"min NaN between", kTypeMinMax, {"a", "b", "c"}, nullptr, {1, kNaN, 0}, kNaN},
      {"max NaN first", kTypeMinMax, {"a", "b"}, max, {kNaN, 1}, kNaN},
      {"max NaN last", kTypeMinMax, {"a", "b"}, max, {1, kNaN}, kNaN},
  };
  for (const auto& c : cases) {
    Probe probe(c.code, c.inputs, c.set);
    ASSERT_EQ(probe.init, 1) << c.label;
    ExpectSame(probe.Output(c.u), c.y, c.label);
  }
}

TEST(MathFunction, ComputesEachFunctionUpToItsDomainsEdges) {
  // Written out from the definition (e - 1/e) / 2, so the expected value does not come from the
  // library function that the block may call. The cosh and tanh rows do the same.
  const double sinh1 = (kE - 1 / kE) / 2;
  const struct {
    const char* function;
    // Outside its domain a function gives NaN, and at a pole an infinity, without failing the
    // step. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The square of 1e200
    // would be 1e400, beyond the range of a double, and becomes infinity.
    double u, y;
  } cases[] = {
      {"sqrt", 4, 2},
      {"sqrt", 0, 0},
      {"sqrt", -1, kNaN},
      {"sqrt", kInf, kInf},
      {"exp", 0, 1},
      {"exp", 1, kE},
      {"exp", -kInf, 0},
      {"log", 1, 0},
      {"log", kE, 1},
      {"log", 0, -kInf},
      {"log", -1, kNaN},
      {"log10", 1000, 3},
      {"log10", 0, -kInf},
      {"log10", -1, kNaN},
      {"sin", kPi / 2, 1},
      {"sin", 0, 0},
      {"sin", kInf, kNaN},
      {"cos", 0, 1},
      {"cos", kPi, -1},
      {"tan", kPi / 4, 1},
      {"tan", 0, 0},
      {"asin", 1, kPi / 2},
      {"asin", 2, kNaN},
      {"acos", -1, kPi},
      {"acos", 1.5, kNaN},
      {"atan", 1, kPi / 4},
      {"atan", kInf, kPi / 2},
      {"sinh", 1, sinh1},
      {"sinh", 0, 0},
      {"cosh", 0, 1},
      {"cosh", -1, (kE + 1 / kE) / 2},
      {"tanh", 0, 0},
      {"tanh", kInf, 1},
      {"tanh", 1, sinh1 / ((kE + 1 / kE) / 2)},
      {"abs", -3, 3},
      {"abs", -kInf, kInf},
      {"sign", -2, -1},
      {"sign", 0, 0},
      {"sign", 3, 1},
      {"sign", -kInf, -1},
      {"sign", kNaN, kNaN},
      {"floor", 2.5, 2},
      {"floor", -2.5, -3},
      {"ceil", 2.5, 3},
      {"ceil", -2.5, -2},
      {"round", 2.5, 3},
      {"round", -2.5, -3},
      {"round", 1.4, 1},
      // The double below 0.5: adding 0.5 and taking the floor would give 1.
      {"round", 0.49999999999999994, 0},
      {"square", -3, 9},
      {"square", 1e200, kInf},
  };
  std::set<std::string> tested;
  for (const auto& c : cases) {
    tested.insert(c.function);
    Probe probe(kTypeMathFunction, {"u"},
                Set<Tarn_math_function, &Tarn_math_function::function>(std::string(c.function)));
    ASSERT_EQ(probe.init, 1) << c.function;
    ExpectSame(probe.Output({c.u}), c.y, std::string(c.function) + "(" + std::to_string(c.u) + ")");
  }
  // Every choice the dialog offers, and only those.
  std::set<std::string> offered;
  for (const SettingChoice& choice : kMathFunctionKind.settings.at(0).choices) {
    offered.insert(choice.id);
  }
  // Equality works both ways: a choice without a row in the table fails, and so does a row whose
  // function is not offered.
  EXPECT_EQ(offered, tested);
  // A function added together with its rows still needs this count raised.
  EXPECT_EQ(offered.size(), 19u);
}

TEST(Expression, EvaluatesItsInputsByNameAndTheTime) {
  const struct {
    Names inputs;
    const char* expression;
    Values u;
    // The time handed to Step and the expected output. For instance, min(5, -1, 3) + max(5, -1) is
    // -1 + 5 = 4, and log is the natural logarithm, so the row with sqrt(16) gives 1 + 2 + 4 = 7.
    // Comparisons and logical operators yield 1 or 0.
    double t, y;
  } cases[] = {
      {{"u1"}, "u1", {3}, 0, 3},
      {{"u1", "u2"}, "sin(u1)*u2 + t", {kPi / 2, 2}, 0.5, 2.5},
      {{"u1"}, "2*t", {7}, 1.5, 3},
      {{"a", "b_2", "Speed"}, "a^2 + b_2*Speed - 1", {3, 2, 4}, 0, 16},
      {{"x", "y"}, "(x + y) / (x - y)", {3, 1}, 0, 2},
      {{"u1"}, "u1 > 0 ? 1 : -1", {-2}, 0, -1},
      {{"u1", "u2"}, "u1 >= 1 && u2 < 1", {1, 0.5}, 0, 1},
      {{"u1", "u2"}, "u1 == 1 || u2 != 2", {0, 2}, 0, 0},
      {{"u1", "u2"}, "min(u1, u2, 3) + max(u1, u2)", {5, -1}, 0, 4},
      {{"u1"}, "log(u1) + log10(100) + sqrt(16)", {kE}, 0, 7},
      {{"u1"}, "abs(u1) * sign(u1)", {-2.5}, 0, -2.5},
      {{"u1"}, "_pi * u1 + _e", {2}, 0, 2 * kPi + kE},
      {{"u1", "u2"}, "u1 / u2", {1, 0}, 0, kInf},
      {{"u1"}, "sqrt(u1)", {-1}, 0, kNaN},
      // Spaces and a line break are no part of the expression.
      {{"u1"}, "  u1 *\n 2 ", {4}, 0, 8},
  };
  for (const auto& c : cases) {
    Probe probe(
        kTypeExpression, c.inputs,
        Set<Tarn_math_expression, &Tarn_math_expression::expression>(std::string(c.expression)));
    // The streamed text is evaluated only when the assertion fails, so at(0) does not touch the
    // empty list of a successful Init.
    ASSERT_EQ(probe.init, 1) << c.expression << ": " << probe.frontend.messages.at(0);
    ExpectSame(probe.Output(c.u, c.t), c.y, c.expression);
  }

  // Each step reads the inputs and the time of that step.
  Probe probe(kTypeExpression, {"u1"},
              Set<Tarn_math_expression, &Tarn_math_expression::expression>(std::string("u1 - t")));
  ASSERT_EQ(probe.init, 1);
  // 1 - 0.25, then -1 - 2 from the same block. Values kept from the first step would give 0.75
  // again.
  EXPECT_EQ(probe.Output({1}, 0.25), 0.75);
  EXPECT_EQ(probe.Output({-1}, 2), -3);
}

TEST(Expression, InitRefusesNamesAndTextsTheParserCannotTake) {
  const struct {
    // The rows with a bad name carry an expression that is valid by itself, so the name alone
    // causes the refusal. A name is checked even if the expression does not use it, as with "2a".
    Names inputs;
    const char* expression;
    // Positions count from 0, so x in "u1 + x" is at 5 and the second * of "u1 ** 2" at 4. Where
    // the text ends too soon, the position is its length plus 1: "u1 +" has 4 characters and gives
    // 5, "sin(u1" has 6 and gives 7.
    const char* message;
  } cases[] = {
      {{"u1"},
       "u1 + x",
       "模块B的表达式（expression）在位置5有误：Unexpected token \"x\" found at position 5."},
      {{"u1"},
       "y = u1",
       "模块B的表达式（expression）在位置0有误：Unexpected token \"y\" found at position 0."},
      {{"u1"}, "sin(u1", "模块B的表达式（expression）在位置7有误：Missing parenthesis"},
      {{"u1"},
       "u1 +",
       "模块B的表达式（expression）在位置5有误：Unexpected end of expression at position 5"},
      {{"u1"},
       "u1 ** 2",
       "模块B的表达式（expression）在位置4有误：Unexpected operator \"*\" found at position 4"},
      {{"u1"}, "", "模块B的表达式（expression）为空"},
      {{"u1"}, " \t\n", "模块B的表达式（expression）为空"},
      {{"u1"}, "u1, 2", "模块B的表达式（expression）给出2个值，只能给出一个"},
      {{"u1", "2a"},
       "u1",
       "模块B的输入名“2a”不是标识符：须以字母或下划线开头，只含字母、数字和下划线"},
      {{"u-1"}, "1", "模块B的输入名“u-1”不是标识符：须以字母或下划线开头，只含字母、数字和下划线"},
      {{"速度"},
       "1",
       "模块B的输入名“速度”不是标识符：须以字母或下划线开头，只含字母、数字和下划线"},
      {{"t"}, "t", "模块B的输入名t与时间t重名"},
      {{"_pi"}, "1", "模块B的输入名“_pi”不可用：Name conflict"},
  };
  for (const auto& c : cases) {
    Probe probe(
        kTypeExpression, c.inputs,
        Set<Tarn_math_expression, &Tarn_math_expression::expression>(std::string(c.expression)));
    EXPECT_EQ(probe.init, 0) << c.expression;
    EXPECT_EQ(probe.frontend.messages, std::vector<std::string>{c.message});
  }
}

// The dialog refuses what the parser cannot read, names it and asks again with the text given;
// names it does not know yet pass, as inputs may be added after.
TEST(Expression, TheDialogRefusesATextThatIsNoExpressionAndKeepsIt) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block =
      AddBlock<Tarn_math_expression>(model, frontend, kTypeExpression, "E", {{"u1"}}, {"y"});
  const auto text = [](const char* expression) {
    return std::vector<SettingValue>{std::string(expression)};
  };
  // One answer for each time the dialog is shown: a text with a missing parenthesis, a blank one,
  // and one that can be parsed although no input is called later.
  frontend.settings_answers = {text("sin(u1"), text(" "), text("sin(u1) * later")};
  const auto properties = block.AskProperties(frontend);
  ASSERT_TRUE(properties.has_value());
  EXPECT_EQ(properties->settings, text("sin(u1) * later"));
  EXPECT_EQ(frontend.messages,
            (std::vector<std::string>{"模块E的表达式（expression）在位置7有误：Missing parenthesis",
                                      "模块E的表达式（expression）为空"}));
  ASSERT_EQ(frontend.settings_requests.size(), 3u);
  // The second and third requests show the text just refused, so the user can correct it instead
  // of typing it again.
  EXPECT_EQ(frontend.settings_requests[1].settings.at(0).value,
            SettingValue(std::string("sin(u1")));
  EXPECT_EQ(frontend.settings_requests[2].settings.at(0).value, SettingValue(std::string(" ")));
  // AskProperties hands back the new settings without applying them, so the block still holds its
  // former expression.
  EXPECT_EQ(block.expression, "u1");

  // Cancelled after a refusal: nothing to apply.
  frontend.messages.clear();
  // The empty optional stands for a cancelled dialog. The single message counted below belongs to
  // the refused "u1 +", as cancelling adds none.
  frontend.settings_answers = {text("u1 +"), std::nullopt};
  EXPECT_FALSE(block.AskProperties(frontend).has_value());
  EXPECT_EQ(frontend.messages.size(), 1u);
  EXPECT_EQ(block.expression, "u1");
}

TEST(MathKinds, InitRefusesWhatTheyCannotCompute) {
  const struct {
    std::int32_t code;
    Names inputs;
    std::function<void(TarnComponent&)> set;
    const char* message;
  } cases[] = {
      {kTypeGain,
       {"u"},
       Set<Tarn_math_gain, &Tarn_math_gain::K>(kNaN),
       "模块B的增益K必须是有限数，nan不可用"},
      {kTypeGain,
       {"u"},
       Set<Tarn_math_gain, &Tarn_math_gain::K>(-kInf),
       "模块B的增益K必须是有限数，-inf不可用"},
      {kTypeGain, {"u", "v"}, nullptr, "模块B只能有一个输入和一个输出"},
      {kTypeMathFunction, {"u", "v"}, nullptr, "模块B只能有一个输入和一个输出"},
      {kTypeDivide, {"u1"}, nullptr, "模块B只能有两个输入和一个输出"},
      {kTypeMinMax, {}, nullptr, "模块B没有输入"},
  };
  for (const auto& c : cases) {
    // The block is built here without inputs, because its limits have to be widened before inputs
    // beyond them are added. That way a gain can get two inputs and a min/max block none.
    RecordingFrontend frontend;
    SimModel model;
    auto& block = AddBlock(model, frontend, c.code, "B", {}, {"y"});
    // Past the kind's own limits, as a hand-made file may give them.
    block.min_inputs = 0;
    block.max_inputs = 100;
    for (const std::string& name : c.inputs) block.AddInput(nullptr, frontend, name, 1001, 0);
    if (c.set) c.set(block);
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), 0) << c.message;
    EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
  }
}

// Runs in several threads, as the Python module's may, each with its own block: no block's
// parser reads another's values.
TEST(Expression, BlocksInThreadsEvaluateTheirOwn) {
  constexpr int kThreads = 4;
  // Sized before the threads start, so nothing is reallocated while they run. Each thread writes
  // only its own element, which needs no lock.
  std::vector<double> sums(kThreads, 0.0);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    // k is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([k, &sums] {
      Probe probe(kTypeExpression, {"u1"},
                  Set<Tarn_math_expression, &Tarn_math_expression::expression>(
                      "u1 * " + std::to_string(k + 1) + " + t"));
      if (probe.init != 1) return;
      // Small whole numbers are exact in a double, so each term is exactly 0: for k = 2 the
      // expression is "u1 * 3 + t", and 3 - 3 = 0. A value read from another block, say 4, would
      // add 1 to the sum.
      for (int i = 0; i < 20000; ++i) sums[k] += probe.Output({1.0}, 0.0) - (k + 1);
    });
  }
  // The sums may be read only after every thread has finished, and destroying a thread that was
  // not joined would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sums, std::vector<double>(kThreads, 0.0));
}

class MathKindsRun : public SimFixture {};

// In a model: the engine gives the expression the step's time and its sources' values.
TEST_F(MathKindsRun, AnExpressionReadsItsSourcesAndTheTime) {
  AddBlock(model, frontend, kTypeClock, "Clock", {}, {"y"});
  // Only the input called time gets a connection; k stays unconnected and supplies its own value
  // 3.
  auto& e = AddBlock<Tarn_math_expression>(model, frontend, kTypeExpression, "E",
                                           {{"time"}, {"k", 3}}, {"y"});
  e.expression = "time * k + t";
  Connect(model, "Clock.y", "E.time");
  auto& m = AddBlock<Tarn_output_monitor>(model, frontend, kTypeMonitor, "M", {{"in"}}, {});
  Connect(model, "E.y", "M.in");
  ASSERT_EQ(RunModel({0, 1, 0.5}), RunOutcome::Complete);
  // The clock and t are equal at every step, so the output is 3t + t = 4t: 0, 2 and 4 at the times
  // 0, 0.5 and 1.
  EXPECT_EQ(m.Curve(0), (Values{0, 2, 4}));
  EXPECT_TRUE(frontend.messages.empty());
}

}  // namespace
}  // namespace tarn::testing
