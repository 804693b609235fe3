/*
 * Tests the continuous linear kinds: transfer function, state space and first-order lag.
 * Descriptions and Init refusals are checked from tables. The numeric tests call Derivatives,
 * Outputs and Step directly on an initialised block, without a solver; one of them rebuilds the
 * block's matrices from its answers and compares the resulting function with num(s)/den(s). The
 * StateSpacePorts fixture then edits matrices through the property dialog and checks that ports,
 * lines and undo history change together. After a setting changes, Init must run again before the
 * numeric calls.
 */
#include "kinds/tarn_linear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/tarn_continuous.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Names = std::vector<std::string>;

// Reduces a port list to its names in order, so that a failed comparison prints something
// readable.
Names NamesOf(const std::vector<ComVariable>& variables) {
  Names names;
  for (const ComVariable& v : variables) names.push_back(v.name);
  return names;
}

TEST(LinearKinds, DescriptionsGiveTheirPortsSettingsAndPlace) {
  // Expected values of each description. Defaults are held as text and compared after
  // FormatSetting, which lets numbers, lists and matrices share one column; an empty list formats
  // as an empty string.
  const struct {
    const KindDescription* kind;
    std::int32_t code;
    const char* id;
    const char* caption;
    const char* block_name;
    Names inputs, outputs;
    // Each setting's name, type and default as the file writes it.
    std::vector<std::tuple<std::string, SettingType, std::string>> settings;
  } cases[] = {
      {&kTransferFunctionKind,
       kTypeTransferFunction,
       "TransferFunction",
       "传递函数",
       "TransferFunction",
       {"u"},
       {"y"},
       {{"num", SettingType::kNumberList, "1"}, {"den", SettingType::kNumberList, "1 1"}}},
      {&kStateSpaceKind,
       kTypeStateSpace,
       "StateSpace",
       "状态空间",
       "StateSpace",
       {"u1"},
       {"y1"},
       {{"A", SettingType::kMatrix, "-1"},
        {"B", SettingType::kMatrix, "1"},
        {"C", SettingType::kMatrix, "1"},
        {"D", SettingType::kMatrix, "0"},
        {"x0", SettingType::kNumberList, ""}}},
      {&kFirstOrderLagKind,
       kTypeFirstOrderLag,
       "FirstOrderLag",
       "一阶惯性",
       "Lag",
       {"u"},
       {"y"},
       {{"K", SettingType::kNumber, "1"}, {"tau", SettingType::kNumber, "1"}}},
  };
  for (const auto& c : cases) {
    const KindDescription& kind = *c.kind;
    SCOPED_TRACE(kind.id);
    // Address comparison: the lookup by code must lead to this same static object.
    EXPECT_EQ(FindKind(c.code), &kind);
    EXPECT_EQ(kind.id, c.id);
    EXPECT_EQ(kind.caption, c.caption);
    EXPECT_EQ(kind.group, "连续系统");
    EXPECT_EQ(kind.block_name, c.block_name);
    Names inputs, outputs;
    for (const PortDescription& port : kind.inputs.ports) inputs.push_back(port.name);
    for (const PortDescription& port : kind.outputs.ports) outputs.push_back(port.name);
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(outputs, c.outputs);
    // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(kind.settings.size(), c.settings.size());
    for (std::size_t i = 0; i < c.settings.size(); ++i) {
      const auto& [name, type, text] = c.settings[i];
      EXPECT_EQ(kind.settings[i].name, name);
      EXPECT_EQ(kind.settings[i].type, type) << name;
      EXPECT_EQ(FormatSetting(type, kind.settings[i].default_value), text) << name;
    }
    // A new block has one state and, with its defaults, no feedthrough.
    EXPECT_EQ(kind.continuous_states, 1);
    // The defaults bear this out: 1 / (s + 1) has a numerator of lower degree, D is 0, and a lag
    // responds only through its state.
    EXPECT_FALSE(kind.direct_feedthrough);
  }
  EXPECT_EQ(kFirstOrderLagKind.settings[1].unit, "s");
  // The description allows down to 0, while Init refuses 0 itself; see the tau cases below.
  EXPECT_EQ(kFirstOrderLagKind.settings[1].minimum, 0.0);

  // After the integrator, in this order.
  for (const KindGroup& group : KindGroups()) {
    if (group.name != "连续系统") continue;
    // Ensures that begin() + 4 stays inside the list. Only the first four places are fixed, so
    // further kinds may follow them in the group.
    ASSERT_GE(group.kinds.size(), 4u);
    EXPECT_EQ(std::vector<const KindDescription*>(group.kinds.begin(), group.kinds.begin() + 4),
              (std::vector<const KindDescription*>{&kIntegratorKind, &kTransferFunctionKind,
                                                   &kStateSpaceKind, &kFirstOrderLagKind}));
  }
}

// Builds the size mismatch message for block P. Each argument is a size as the message prints it,
// such as "1×2", or "空" for a matrix without elements.
std::string SizesMessage(const char* a, const char* b, const char* c, const char* d) {
  return std::string("模块P的矩阵大小不相符：A为") + a + "，B为" + b + "，C为" + c + "，D为" + d +
         "；应为A n×n、B n×m、C p×n、D p×m（D为空时取零矩阵）";
}

// Each refusal stops the run before it starts and names the block and what is wrong.
TEST(LinearKinds, InitRefusesWhatTheyCannotRealise) {
  using TF = Tarn_transfer_function;
  using SS = Tarn_state_space;
  using Lag = Tarn_first_order_lag;
  // Each case starts from a block with default settings, and its function changes what is under
  // test. The letter in the expected message is the name given to the block in the loop below: G,
  // P or L.
  const struct {
    std::int32_t code;
    void (*set)(TarnComponent&);
    std::string message;  // empty: accepted
  } cases[] = {
      {kTypeTransferFunction, [](TarnComponent&) {}, ""},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Leading zeros do not count towards the numerator's degree: this is the constant 2 over
         // s + 1, accepted although the list is longer than the denominator's.
         static_cast<TF&>(b).num = {0, 0, 2};
       },
       ""},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // A numerator of zeros only is valid too; the block then realises the zero function.
         static_cast<TF&>(b).num = {0, 0};
       },
       ""},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Equal degrees are still accepted: (2s + 1) / (s + 1) is proper, with a feedthrough of
         // 2.
         static_cast<TF&>(b).num = {2, 1};
       },
       ""},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Two constants make a pure gain of 3 / 2, with no state at all.
         static_cast<TF&>(b).num = {3};
         static_cast<TF&>(b).den = {2};
       },
       ""},
      {kTypeTransferFunction, [](TarnComponent& b) { static_cast<TF&>(b).num = {}; },
       "模块G的分子系数（num）为空"},
      {kTypeTransferFunction, [](TarnComponent& b) { static_cast<TF&>(b).den = {}; },
       "模块G的分母系数（den）为空"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         static_cast<TF&>(b).num = {1, kNaN};
       },
       "模块G的分子系数（num）含有非有限值（nan）"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         static_cast<TF&>(b).den = {1, -kInf};
       },
       "模块G的分母系数（den）含有非有限值（-inf）"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Unlike in the numerator, a leading zero in the denominator is refused and not skipped,
         // although the coefficients after it would form a valid polynomial.
         static_cast<TF&>(b).den = {0, 1, 1};
       },
       "模块G的分母系数（den）首项为0"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Negative zero compares equal to 0, so it falls under the same rule, and the message
         // prints it without the sign.
         static_cast<TF&>(b).den = {-0.0, 1};
       },
       "模块G的分母系数（den）首项为0"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         static_cast<TF&>(b).num = {1, 0, 0};
       },
       "模块G的传递函数不是真分式：分子系数（num）的次数2高于分母系数（den）的次数1"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // The degree in the message is counted after the leading zero is dropped: 0, 1, 0 is s,
         // of degree 1, over a constant of degree 0.
         static_cast<TF&>(b).num = {0, 1, 0};
         static_cast<TF&>(b).den = {5};
       },
       "模块G的传递函数不是真分式：分子系数（num）的次数1高于分母系数（den）的次数0"},
      {kTypeTransferFunction,
       [](TarnComponent& b) {
         // Each coefficient is finite, but scaling the denominator to a leading 1 would give 1e300
         // / 1e-300, beyond the range of a double.
         static_cast<TF&>(b).den = {1e-300, 1e300};
       },
       "模块G的系数除以分母系数（den）的首项后超出了数值范围"},
      {kTypeStateSpace, [](TarnComponent&) {}, ""},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // A full second-order setup: two states, one input and one output, an empty D that counts
         // as zero, and an x0 with one number per state.
         auto& s = static_cast<SS&>(b);
         s.A = Matrix{2, 2, {0, 1, -1, 0}};
         s.B = Matrix{2, 1, {0, 1}};
         s.C = Matrix{1, 2, {1, 0}};
         s.D = Matrix{};
         s.x0 = {1, 2};
       },
       ""},
      // No states: a gain of D.
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // D alone then fixes the port counts, here one input and one output, as the block has.
         auto& s = static_cast<SS&>(b);
         s.A = s.B = s.C = Matrix{};
         s.D = Matrix{1, 1, {2}};
       },
       ""},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         static_cast<SS&>(b).A = Matrix{1, 2, {1, 2}};
       },
       SizesMessage("1×2", "1×1", "1×1", "1×1")},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // With A at 1×1 there is one state, so B needs one row. The cases on C and D break the
         // other shared dimensions in the same way.
         static_cast<SS&>(b).B = Matrix{2, 1, {1, 2}};
       },
       SizesMessage("1×1", "2×1", "1×1", "1×1")},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         static_cast<SS&>(b).C = Matrix{1, 2, {1, 2}};
       },
       SizesMessage("1×1", "1×1", "1×2", "1×1")},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         static_cast<SS&>(b).D = Matrix{1, 2, {1, 2}};
       },
       SizesMessage("1×1", "1×1", "1×1", "1×2")},
      {kTypeStateSpace, [](TarnComponent& b) { static_cast<SS&>(b).B = Matrix{}; },
       SizesMessage("1×1", "空", "1×1", "1×1")},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // The sizes fit here, so the refusal comes from the values, and the message names the
         // matrix that holds the bad one.
         static_cast<SS&>(b).A = Matrix{1, 1, {kNaN}};
       },
       "模块P的矩阵A含有非有限值（nan）"},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         static_cast<SS&>(b).D = Matrix{1, 1, {-kInf}};
       },
       "模块P的矩阵D含有非有限值（-inf）"},
      {kTypeStateSpace, [](TarnComponent& b) { static_cast<SS&>(b).x0 = {kInf}; },
       "模块P的初始状态（x0）含有非有限值（inf）"},
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // Two initial values for a single state. Only an empty list or one number per state is
         // accepted.
         static_cast<SS&>(b).x0 = {1, 2};
       },
       "模块P的初始状态（x0）有2个数，应为空或与A的阶数1相同"},
      // Ports a hand-made file (or the variable dialog) gave it.
      {kTypeStateSpace,
       [](TarnComponent& b) {
         // D is emptied because its 1×1 default would clash with the two columns of B and give the
         // size message instead. The matrices now fit each other and call for two inputs, but the
         // block was built with one.
         static_cast<SS&>(b).B = Matrix{1, 2, {1, 2}};
         static_cast<SS&>(b).D = Matrix{};
       },
       "模块P的矩阵要求2个输入、1个输出，而模块有1个输入、1个输出"},
      {kTypeFirstOrderLag, [](TarnComponent&) {}, ""},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).tau = 1e-300; }, ""},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).tau = 0; },
       "模块L的时间常数（tau）应为大于0的有限值：0"},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).tau = -1; },
       "模块L的时间常数（tau）应为大于0的有限值：-1"},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).tau = kInf; },
       "模块L的时间常数（tau）应为大于0的有限值：inf"},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).tau = kNaN; },
       "模块L的时间常数（tau）应为大于0的有限值：nan"},
      {kTypeFirstOrderLag, [](TarnComponent& b) { static_cast<Lag&>(b).K = kNaN; },
       "模块L的增益（K）不是有限值：nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RecordingFrontend frontend;
    SimModel model;
    const KindDescription& kind = *FindKind(c.code);
    // Must give the names the expected messages contain.
    const std::string name = c.code == kTypeTransferFunction ? "G"
                             : c.code == kTypeStateSpace     ? "P"
                                                             : "L";
    Names inputs;
    for (const PortDescription& port : kind.inputs.ports) inputs.push_back(port.name);
    auto& block =
        AddBlock(model, frontend, c.code, name, {{inputs[0]}}, {kind.outputs.ports[0].name});
    // The function runs after the block is built with its default ports, so matrices of other
    // sizes leave the ports as they were; this is how the port count case arises.
    c.set(block);
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), c.message.empty() ? 1 : 0);
    // The full list is compared, so a refused block gives one message, not one per fault, and an
    // accepted block gives none.
    EXPECT_EQ(frontend.messages,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }

  // One input and one output, whatever a hand-made file gave.
  for (const std::int32_t code : {kTypeTransferFunction, kTypeFirstOrderLag}) {
    RecordingFrontend frontend;
    SimModel model;
    auto& block = AddBlock(model, frontend, code, "B", {{"u"}}, {"y"});
    // Raises the block's own limit first, so that AddOutput can give it a second output and the
    // refusal is left to Init.
    block.max_outputs = 100;
    block.AddOutput(&model, frontend, "z", kVariableDouble);
    EXPECT_EQ(block.Init(RunContext{frontend, {}}), 0);
    EXPECT_EQ(frontend.messages, std::vector<std::string>{"模块B只能有一个输入和一个输出"});
  }
}

// The linear map x, u → dx/dt, y of a block with n states, m inputs and p outputs, read off its
// derivatives and outputs column by column.
struct LinearMap {
  // Number of states, inputs and outputs; they set the shapes below: a is n×n, b is n×m, c is p×n
  // and d is p×m.
  std::size_t n, m, p;
  std::vector<double> a, b, c, d;  // row by row
};

// Sets one state or one input to 1 and the rest to 0, so that each answer is one column of the
// matrices. The block must have been initialised, and it must be linear without an offset, or the
// columns would not describe it.
LinearMap ReadLinearMap(const TarnComponent& block, std::size_t m, std::size_t p) {
  const std::size_t n = block.ContinuousStateCount();
  LinearMap map{n,
                m,
                p,
                std::vector<double>(n * n),
                std::vector<double>(n * m),
                std::vector<double>(p * n),
                std::vector<double>(p * m)};
  for (std::size_t column = 0; column < n + m; ++column) {
    // Results start as NaN, so an element the block fails to write spoils the later comparisons
    // instead of passing as 0.
    std::vector<double> x(n, 0.0), u(m, 0.0), dx(n, kNaN), y(p, kNaN);
    (column < n ? x[column] : u[column - n]) = 1.0;
    EXPECT_EQ(block.Derivatives(0.0, x.data(), u.data(), dx.data()), 1);
    EXPECT_EQ(block.Outputs(0.0, x.data(), nullptr, u.data(), y.data()), 1);
    // The first n columns belong to states and fill a and c; the other m belong to inputs and fill
    // b and d. With n = 2 and m = 1, column 2 is the input, and its second derivative goes to b[1
    // * 1 + 2 - 2] = b[1].
    for (std::size_t i = 0; i < n; ++i) {
      (column < n ? map.a[i * n + column] : map.b[i * m + column - n]) = dx[i];
    }
    for (std::size_t i = 0; i < p; ++i) {
      (column < n ? map.c[i * n + column] : map.d[i * m + column - n]) = y[i];
    }
  }
  return map;
}

// C (sI − A)^-1 B + D of a single-input single-output map at a real s, by Gaussian elimination.
double FrequencyResponse(const LinearMap& map, double s) {
  // Solves (sI − A) x = B and returns C x + D. For a = -1, b = 1, c = 1, d = 0 at s = 1 the single
  // row is 2 | 1, so x = 0.5, which is 1 / (s + 1). A value of s at an eigenvalue of A would make
  // a pivot 0, so callers must pick s away from the poles. Without states the loops do nothing and
  // D is returned.
  const std::size_t n = map.n;
  // One row per state and one extra column for the right-hand side, stored row by row, hence the
  // stride of n + 1.
  std::vector<double> m(n * (n + 1));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < n; ++k) m[i * (n + 1) + k] = (i == k ? s : 0.0) - map.a[i * n + k];
    m[i * (n + 1) + n] = map.b[i];
  }
  for (std::size_t col = 0; col < n; ++col) {
    // Takes the largest remaining element of the column as pivot, which avoids dividing by a zero
    // or tiny diagonal element while another row has a better one.
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r) {
      if (std::abs(m[r * (n + 1) + col]) > std::abs(m[pivot * (n + 1) + col])) pivot = r;
    }
    for (std::size_t k = 0; k <= n; ++k) std::swap(m[col * (n + 1) + k], m[pivot * (n + 1) + k]);
    // Clears the column above the pivot as well as below it, so only the diagonal is left and no
    // back substitution is needed.
    for (std::size_t r = 0; r < n; ++r) {
      if (r == col) continue;
      const double f = m[r * (n + 1) + col] / m[col * (n + 1) + col];
      for (std::size_t k = col; k <= n; ++k) m[r * (n + 1) + k] -= f * m[col * (n + 1) + k];
    }
  }
  double y = map.d[0];
  for (std::size_t i = 0; i < n; ++i) {
    // The rows were never scaled to a leading 1, so each unknown is its right-hand side divided by
    // its diagonal element.
    y += map.c[i] * m[i * (n + 1) + n] / m[i * (n + 1) + i];
  }
  return y;
}

// Horner's scheme with the highest power first, the order num and den use. For 2, 3, 4 at s = 2
// the value goes 2, 7, 18, which is 2 · 4 + 3 · 2 + 4. Leading zeros change nothing.
double Polynomial(const std::vector<double>& coefficients, double s) {
  double value = 0.0;
  for (const double c : coefficients) value = value * s + c;
  return value;
}

// Whatever its realisation, the block's map is num(s)/den(s) at every s, with den's degree of
// states and feedthrough exactly when the degrees are equal.
TEST(TransferFunction, RealisesItsFunction) {
  // The cases vary the denominator's leading coefficient, pad the numerator with zeros, and
  // include a denominator with a root at 0, a pure gain and a zero numerator. The last still has
  // one state, because the state count follows the denominator alone.
  const struct {
    std::vector<double> num, den;
    std::size_t states;
    bool feedthrough;
  } cases[] = {
      {{1}, {1, 1}, 1, false},
      {{4}, {1, 0.5, 4}, 2, false},
      {{2, 3, 4}, {2, 1, 8}, 2, true},
      {{0, 0, 1, -1}, {3, 0, 2, 1}, 3, false},
      {{-1, 0.5, 0, 2}, {0.5, -2, 1, 3}, 3, true},
      {{0, 7}, {2, 3, 1, 0}, 3, false},
      {{6}, {2}, 0, true},
      {{0}, {1, 2}, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatSetting(SettingType::kNumberList, c.num) + " / " +
                 FormatSetting(SettingType::kNumberList, c.den));
    RecordingFrontend frontend;
    SimModel model;
    auto& block = AddBlock<Tarn_transfer_function>(model, frontend, kTypeTransferFunction, "G",
                                                   {{"u"}}, {"y"});
    block.num = c.num;
    block.den = c.den;
    EXPECT_EQ(block.DirectFeedthrough(0), c.feedthrough);  // before Init: the check asks it
    ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1);
    EXPECT_EQ(block.ContinuousStateCount(), c.states);
    EXPECT_EQ(block.DirectFeedthrough(0), c.feedthrough);
    // Filled with NaN so that the comparison proves InitialStates wrote every element.
    std::vector<double> x(c.states, kNaN);
    block.InitialStates(x.data());
    EXPECT_EQ(x, std::vector<double>(c.states, 0.0));
    const LinearMap map = ReadLinearMap(block, 1, 1);
    // The feedthrough reported must match what the outputs really do, not just the settings it is
    // worked out from.
    EXPECT_EQ(map.d[0] != 0.0, c.feedthrough);
    // Real points that miss the real poles in the table, such as -2, -1, -0.5 and 0; at a pole
    // both sides of the comparison would divide by zero.
    for (const double s : {0.3, 1.7, -2.5, 10.0}) {
      const double expected = Polynomial(c.num, s) / Polynomial(c.den, s);
      // The tolerance grows with the expected value, and the added 1 keeps it usable where that
      // value is near 0.
      EXPECT_NEAR(FrequencyResponse(map, s), expected, 1e-12 * (1 + std::abs(expected))) << s;
    }
    if (c.states == 0) {
      // A pure gain has no states, so the engine steps it.
      double u = 1.5, y = kNaN;
      EXPECT_EQ(block.Step(0.0, 0.01, &u, &y), 1);
      // For 6 / 2 and an input of 1.5 the output is 4.5.
      EXPECT_EQ(y, 1.5 * c.num[0] / c.den[0]);
    }
  }
}

// (2s² + 3s + 4) / (2s² + s + 8) = 1 + (s − 2) / (s² + 0.5 s + 4): x[0] is the output of
// 1/den(s) and x[1] its derivative.
TEST(TransferFunction, OutputsAndDerivativesInControllableCanonicalForm) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block =
      AddBlock<Tarn_transfer_function>(model, frontend, kTypeTransferFunction, "G", {{"u"}}, {"y"});
  // Init divides everything by the leading 2, giving 1, 1.5, 2 over 1, 0.5, 4. Taking out the
  // feedthrough of 1 leaves 1.5 − 0.5 = 1 and 2 − 4 = -2 as the output weights of x[1] and x[0].
  block.num = {2, 3, 4};
  block.den = {2, 1, 8};
  ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1);
  const double x[] = {0.3, -0.7};
  const double u = 2;
  double dx[2] = {kNaN, kNaN};
  double y = kNaN;
  ASSERT_EQ(block.Derivatives(0.0, x, &u, dx), 1);
  EXPECT_DOUBLE_EQ(dx[0], -0.7);
  // The last state's derivative is the input less the denominator terms: 2 − (1.2 − 0.35) = 1.15.
  EXPECT_DOUBLE_EQ(dx[1], 2 - (4 * 0.3 + 0.5 * -0.7));
  ASSERT_EQ(block.Outputs(0.0, x, nullptr, &u, &y), 1);
  // The two state weights and the feedthrough together: -0.6 − 0.7 + 2 = 0.7.
  EXPECT_DOUBLE_EQ(y, -2 * 0.3 + 1 * -0.7 + 1 * 2);
  // Without feedthrough an input that holds anything yet (an infinity) reaches nothing.
  block.num = {1, 1};
  // The same block is initialised a second time, which must replace the scaled coefficients and
  // drop the old feedthrough.
  ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1);
  const double infinite = kInf;
  ASSERT_EQ(block.Outputs(0.0, x, nullptr, &infinite, &y), 1);
  // Halved by the denominator's leading 2, the output is 0.15 − 0.35 = -0.2. Multiplying the
  // infinite input by a weight of 0 would give NaN, so the term has to be left out, not merely
  // weighted with 0.
  EXPECT_DOUBLE_EQ(y, 0.5 * 0.3 + 0.5 * -0.7);
}

// Two states, two inputs, two outputs; only the second column of D is not zero.
TEST(StateSpace, OutputsDerivativesAndFeedthroughPerInput) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block = AddBlock<Tarn_state_space>(model, frontend, kTypeStateSpace, "P", {{"u1"}, {"u2"}},
                                           {"y1", "y2"});
  // Matrices are written row by row, so A is 1 2 over 3 4. The twelve other elements likewise have
  // distinct places, and a transposed matrix or swapped index changes the results below.
  block.A = Matrix{2, 2, {1, 2, 3, 4}};
  block.B = Matrix{2, 2, {5, 6, 7, 8}};
  block.C = Matrix{2, 2, {-1, 0.5, 2, 0}};
  block.D = Matrix{2, 2, {0, 3, 0, -1}};
  block.x0 = {0.25, -4};
  // Asked before Init, so the answer has to come from D as it is set, not from anything Init
  // prepares.
  EXPECT_FALSE(block.DirectFeedthrough(0));
  EXPECT_TRUE(block.DirectFeedthrough(1));
  ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1) << frontend.messages.front();
  ASSERT_EQ(block.ContinuousStateCount(), 2u);
  double x[2] = {kNaN, kNaN};
  block.InitialStates(x);
  EXPECT_EQ(std::vector<double>(x, x + 2), (std::vector<double>{0.25, -4}));
  const double u[] = {kInf, 2};  // u1 does not feed through: whatever it holds stays out of y
  double dx[2], y[2];
  ASSERT_EQ(block.Outputs(0.0, x, nullptr, u, y), 1);
  // Exact comparison is fair because all the terms are small binary fractions: -0.25 − 2 + 6 =
  // 3.75, and the second output is 0.5 − 2 = -1.5.
  EXPECT_EQ(y[0], -1 * 0.25 + 0.5 * -4 + 3 * 2);
  EXPECT_EQ(y[1], 2 * 0.25 + -1 * 2);
  // The derivatives need finite inputs: u1 enters them through B even though it does not reach the
  // outputs.
  const double v[] = {1, 2};
  ASSERT_EQ(block.Derivatives(0.0, x, v, dx), 1);
  // The sums come to 0.25 − 8 + 5 + 12 = 9.25 and 0.75 − 16 + 7 + 16 = 7.75.
  EXPECT_EQ(dx[0], 1 * 0.25 + 2 * -4 + 5 * 1 + 6 * 2);
  EXPECT_EQ(dx[1], 3 * 0.25 + 4 * -4 + 7 * 1 + 8 * 2);

  // An empty x0 starts at 0, an empty D adds nothing and feeds nothing through.
  block.x0.clear();
  block.D = Matrix{};
  ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1);
  // x still holds the earlier 0.25 and -4, so zeros afterwards show that InitialStates writes them
  // even when x0 is empty.
  block.InitialStates(x);
  EXPECT_EQ(std::vector<double>(x, x + 2), (std::vector<double>{0, 0}));
  EXPECT_FALSE(block.DirectFeedthrough(0) || block.DirectFeedthrough(1));
  // With D empty both inputs are infinite, and the outputs must still be exactly 0 rather than
  // NaN.
  const double w[] = {kInf, kInf};
  ASSERT_EQ(block.Outputs(0.0, x, nullptr, w, y), 1);
  EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{0, 0}));

  // Without states it is a gain the engine steps.
  block.A = block.B = block.C = Matrix{};
  block.D = Matrix{2, 2, {1, 2, 3, 4}};
  ASSERT_EQ(block.Init(RunContext{frontend, {}}), 1);
  EXPECT_EQ(block.ContinuousStateCount(), 0u);
  double in[] = {1, -1};
  // Each row of D is applied to 1 and -1: 1 − 2 and 3 − 4 both give -1.
  ASSERT_EQ(block.Step(0.0, 0.01, in, y), 1);
  EXPECT_EQ(std::vector<double>(y, y + 2), (std::vector<double>{-1, -1}));
}

// Two inputs and two outputs, each with a line; the settings then ask for other sizes.
class StateSpacePorts : public ::testing::Test {
 protected:
  // A keeps its 1×1 default, and the other matrices match it and the two ports on each side, so
  // each test begins from a consistent block. The four lines are drawn inputs first, an order the
  // tests rely on when they index model.connections.
  StateSpacePorts() {
    AddBlock(model, frontend, kTypeConstant, "K1", {}, {"y"});
    AddBlock(model, frontend, kTypeConstant, "K2", {}, {"y"});
    AddBlock(model, frontend, kTypeMonitor, "M", {{"a"}, {"b"}}, {});
    block.B = Matrix{1, 2, {1, 1}};
    block.C = Matrix{2, 1, {1, 2}};
    block.D = Matrix{2, 2, {0, 0, 0, 0}};
    Connect(model, "K1.y", "P.u1");
    Connect(model, "K2.y", "P.u2");
    Connect(model, "P.y1", "M.a");
    Connect(model, "P.y2", "M.b");
  }

  // Answers the dialog with these matrices and the block's x0.
  bool Edit(Matrix b, Matrix c, Matrix d) {
    // The answer is queued before EditProperties opens the dialog. Its values go by position: A,
    // B, C, D, x0.
    frontend.settings_answers.push_back(
        std::vector<SettingValue>{block.A, std::move(b), std::move(c), std::move(d), block.x0});
    return EditProperties(model, history, frontend, block);
  }

  // Finds each line's port on P by its reference and checks that this end sits where the port now
  // is. An input line ends at the port's position itself, while an output line starts at the point
  // StartAtOutput derives from it.
  void ExpectLinesAtTheirPorts() const {
    for (const ConnLine& line : model.connections) {
      for (std::size_t i = 0; i < block.inputs().size(); ++i) {
        if (line.inport == block.InputReference(i)) {
          EXPECT_EQ(line.end_point, block.inputs()[i].position) << line.inport;
        }
      }
      for (std::size_t j = 0; j < block.outputs().size(); ++j) {
        if (line.outport == block.OutputReference(j)) {
          EXPECT_EQ(line.start_point, ConnLine::StartAtOutput(block.outputs()[j].position))
              << line.outport;
        }
      }
    }
  }

  // Vertical positions only, as ports on one side differ by how far down the edge they sit.
  static std::vector<std::int32_t> Heights(const std::vector<ComVariable>& variables) {
    std::vector<std::int32_t> heights;
    for (const ComVariable& v : variables) heights.push_back(v.position.y);
    return heights;
  }

  // Passing both end iterators makes lists of different length compare unequal instead of reading
  // past the shorter one.
  bool SameLines(const std::vector<ConnLine>& lines) const {
    return std::equal(model.connections.begin(), model.connections.end(), lines.begin(),
                      lines.end(), SameLine);
  }

  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  // A reference to the block inside model, so it must be declared after model and frontend, which
  // its initialiser uses. It is already bound when the constructor body sets the matrices.
  Tarn_state_space& block = AddBlock<Tarn_state_space>(model, frontend, kTypeStateSpace, "P",
                                                       {{"u1"}, {"u2"}}, {"y1", "y2"});
};

TEST_F(StateSpacePorts, FewerPortsTakeTheirLinesAndUndoPutsBoth) {
  // State and lines are captured separately, because an edit changes both the block and the
  // model's connections, and undo has to bring back both.
  const BlockState before = CaptureBlock(block);
  const std::vector<ConnLine> lines_before = model.connections;
  // The heights fit a length of 120 shared equally with each port in the middle of its part: 30
  // and 90 for two ports, 60 for one, and 20, 60, 100 for three.
  ASSERT_EQ(Heights(block.inputs()), (std::vector<std::int32_t>{30, 90}));

  ASSERT_TRUE(Edit(Matrix{1, 1, {1}}, Matrix{1, 1, {1}}, Matrix{1, 1, {0}}));
  // Matrices, ports and lines together make a single undo step.
  EXPECT_EQ(history.undo_count(), 1u);
  EXPECT_EQ(NamesOf(block.inputs()), Names{"u1"});
  EXPECT_EQ(NamesOf(block.outputs()), Names{"y1"});
  // Spread again down their edges, the lines following.
  EXPECT_EQ(Heights(block.inputs()), (std::vector<std::int32_t>{60}));
  EXPECT_EQ(Heights(block.outputs()), (std::vector<std::int32_t>{60}));
  // The lines of u2 and y2 went with their ports; the two left keep their relative order.
  ASSERT_EQ(model.connections.size(), 2u);
  EXPECT_EQ(model.connections[0].inport, "P.u1");
  EXPECT_EQ(model.connections[1].outport, "P.y1");
  ExpectLinesAtTheirPorts();
  const BlockState after = CaptureBlock(block);
  const std::vector<ConnLine> lines_after = model.connections;

  history.Undo();
  EXPECT_TRUE(SameState(CaptureBlock(block), before));
  EXPECT_TRUE(SameLines(lines_before));
  // Redo must reach the captured state again, including the removal of the lines.
  history.Redo();
  EXPECT_TRUE(SameState(CaptureBlock(block), after));
  EXPECT_TRUE(SameLines(lines_after));
  EXPECT_TRUE(frontend.messages.empty()) << frontend.messages.front();
}

TEST_F(StateSpacePorts, MorePortsComeAtTheEndAndTheOthersKeepTheirLines) {
  const BlockState before = CaptureBlock(block);
  const std::vector<ConnLine> lines_before = model.connections;
  // B has three columns and so asks for a third input. C still has two rows, and the empty D sets
  // no size of its own.
  ASSERT_TRUE(Edit(Matrix{1, 3, {1, 1, 1}}, Matrix{2, 1, {1, 2}}, Matrix{}));
  EXPECT_EQ(NamesOf(block.inputs()), (Names{"u1", "u2", "u3"}));
  EXPECT_EQ(NamesOf(block.outputs()), (Names{"y1", "y2"}));
  EXPECT_EQ(Heights(block.inputs()), (std::vector<std::int32_t>{20, 60, 100}));
  // Still the original four: the new input comes without a line.
  ASSERT_EQ(model.connections.size(), 4u);
  ExpectLinesAtTheirPorts();
  history.Undo();
  EXPECT_TRUE(SameState(CaptureBlock(block), before));
  EXPECT_TRUE(SameLines(lines_before));

  // A port renamed by hand keeps its name and place; a new one avoids it.
  ASSERT_TRUE(EditBlock(model, history, block, [&] {
    // Gives the second input the very name the next new port would take by its number.
    return block.ModifyInput(&model, frontend, 1, "u3", kVariableDouble, 0.0);
  }));
  // The third input would be called u3, which is now in use, so it becomes u3_2 while the renamed
  // port stays second.
  ASSERT_TRUE(Edit(Matrix{1, 3, {1, 1, 1}}, Matrix{2, 1, {1, 2}}, Matrix{}));
  EXPECT_EQ(NamesOf(block.inputs()), (Names{"u1", "u3", "u3_2"}));
  EXPECT_TRUE(frontend.messages.empty()) << frontend.messages.front();
}

// Matrices whose sizes do not fit together call for no ports: the ports stay until they do,
// and the run names the mismatch.
TEST_F(StateSpacePorts, SizesThatDoNotFitLeaveThePorts) {
  // B asks for three inputs and D for two. The edit still succeeds and stores the matrices, so the
  // user can correct them in a later edit.
  ASSERT_TRUE(Edit(Matrix{1, 3, {1, 1, 1}}, Matrix{2, 1, {1, 2}}, Matrix{2, 2, {0, 0, 0, 0}}));
  EXPECT_EQ(NamesOf(block.inputs()), (Names{"u1", "u2"}));
  EXPECT_EQ(model.connections.size(), 4u);
  EXPECT_EQ(block.Init(RunContext{frontend, {}}), 0);
  // D now has three columns like B, so the sizes agree and the third input appears.
  ASSERT_TRUE(
      Edit(Matrix{1, 3, {1, 1, 1}}, Matrix{2, 1, {1, 2}}, Matrix{2, 3, {0, 0, 0, 0, 0, 0}}));
  EXPECT_EQ(NamesOf(block.inputs()), (Names{"u1", "u2", "u3"}));
  // The edit that left the ports alone counts as an undo step as well, since it changed the
  // settings.
  EXPECT_EQ(history.undo_count(), 2u);
}

}  // namespace
}  // namespace tarn::testing
