/*
 * Implements the continuous transfer function and state-space blocks, the start-up check of the
 * first-order lag, and the StateSpaceBlock base that the sampled state-space block uses too. Init
 * checks the settings and stores what the calculations need; Derivatives and Outputs then work on
 * states held by the caller and change nothing in the block. In StateSpaceBlock, SizesOf works out
 * the dimensions from the matrices, PortsForSettings turns them into ports, and CheckMatrices
 * stores them. Initial, Next and Output rely on those stored values, so CheckMatrices must have
 * succeeded before they are called.
 */
#include "tarn_linear.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

namespace {

// "2×3", or "空" for the empty matrix.
std::string SizeText(const Matrix& matrix) {
  // No rows is the mark of an empty matrix here, as it is for B, C and D in SizesOf.
  if (matrix.rows == 0) return "空";
  return std::to_string(matrix.rows) + "×" + std::to_string(matrix.columns);
}

// out[i] += Σ_k M(i, k) v[k]; nothing for the empty matrix.
void MultiplyAdd(const Matrix& matrix, const double* v, double* out) {
  // The values lie row by row, so the pointer moves on by one row's width after each sum. For the
  // rows (1, 2) and (3, 4) and v = (1, 1), 3 and 7 are added. Because it adds, callers can sum
  // several products, but they must clear the target first.
  const double* entry = matrix.values.data();
  for (std::size_t i = 0; i < matrix.rows; ++i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < matrix.columns; ++k) sum += entry[k] * v[k];
    out[i] += sum;
    entry += matrix.columns;
  }
}

}  // namespace

// Splits the fraction into a constant d_ and a proper remainder, and stores the remainder's
// coefficients by rising power of s: alpha_ for the denominator, gamma_ for the numerator.
// Derivatives and Outputs use only these, not num and den.
int Tarn_transfer_function::Init(const RunContext& context) {
  if (!HasOneInputAndOutput(context.frontend) || !AreCoefficientLists(context.frontend, num, den)) {
    return 0;
  }
  const char* block = name().c_str();
  // AreCoefficientLists has refused an empty den by now, so the subtraction cannot wrap round.
  const std::size_t n = den.size() - 1;
  // Leading zeros of num lower its degree; a numerator of zeros alone is 0.
  const auto first = std::find_if(num.begin(), num.end(), [](double b) { return b != 0.0; });
  // Counts the coefficients from the first nonzero one on: 2 for {0, 0, 3, 1}, and 0 for zeros
  // alone, which then pass the degree check and leave b all 0.
  const auto significant = static_cast<std::size_t>(num.end() - first);
  if (significant > n + 1) {
    // In this branch significant is at least 2, so the degree significant - 1 in the message
    // cannot wrap round.
    context.frontend.ShowMessage(StrPrintf(
        "模块%s的传递函数不是真分式：分子系数（num）的次数%zu高于分母系数（den）的次数%zu", block,
        significant - 1, n));
    return 0;
  }
  // b[0..n] with num at its end.
  std::vector<double> b(n + 1, 0.0);
  // Aligning num to the right makes b[k] and den[k] belong to the same power of s. With num = {3}
  // and den = {1, 2, 5}, b becomes {0, 0, 3}.
  std::copy(first, num.end(), b.end() - static_cast<std::ptrdiff_t>(significant));
  const double a0 = den[0];
  // The ratio of the coefficients of s^n is the part of the input that reaches the output at once.
  // It is 0 whenever num has the lower degree.
  d_ = b[0] / a0;
  alpha_.resize(n);
  gamma_.resize(n);
  // Taking d_ times the denominator out of the numerator leaves the remainder. For num = {4, 6}
  // and den = {2, 2}, d_ is 2, alpha_ is {1} and gamma_ is {3 - 1 · 2} = {1}, that is 2 + 1 / (s +
  // 1).
  for (std::size_t i = 0; i < n; ++i) {
    alpha_[i] = den[n - i] / a0;
    gamma_[i] = b[n - i] / a0 - alpha_[i] * d_;
  }
  // The divisions and the product can overflow even though the settings are finite, so the results
  // are checked too. The span presents the single number d_ as a list of one.
  return AreScaledCoefficientsFinite(context.frontend, {std::span(&d_, 1), alpha_, gamma_}) ? 1 : 0;
}

// The null states are not read when den has a single coefficient: gamma_ is then empty and y is d_
// u.
int Tarn_transfer_function::Step(double time, double, double* inputs_array, double* outputs_array) {
  return Outputs(time, nullptr, nullptr, inputs_array, outputs_array);
}

// The length comes from alpha_, which Init sizes, so Init must have run.
void Tarn_transfer_function::InitialStates(double* x) const {
  std::fill(x, x + alpha_.size(), 0.0);
}

// Each state is the derivative of the one before it, and the last takes the input less the
// weighted sum of them all. For den = {1, 3, 2}, alpha_ is {2, 3}, so dx[0] = x[1] and dx[1] = u -
// 2 x[0] - 3 x[1].
int Tarn_transfer_function::Derivatives(double, const double* x, const double* inputs_array,
                                        double* dx) const {
  const std::size_t n = alpha_.size();
  // Without states there is no last element, and n - 1 below would wrap round.
  if (n == 0) return 1;
  double feedback = 0.0;
  for (std::size_t i = 0; i < n; ++i) feedback += alpha_[i] * x[i];
  for (std::size_t i = 0; i + 1 < n; ++i) dx[i] = x[i + 1];
  dx[n - 1] = inputs_array[0] - feedback;
  return 1;
}

// Weights the states by gamma_ and adds the direct part. The test of d_ matters because 0 times an
// infinite input would be NaN and spoil a sum that does not depend on the input.
int Tarn_transfer_function::Outputs(double, const double* x, const double*,
                                    const double* inputs_array, double* outputs_array) const {
  double y = 0.0;
  for (std::size_t i = 0; i < gamma_.size(); ++i) y += gamma_[i] * x[i];
  // An input that does not feed through may hold anything yet, an infinity included.
  if (d_ != 0.0) y += d_ * inputs_array[0];
  outputs_array[0] = y;
  return 1;
}

// Compares the settings instead of reading d_, so the answer does not depend on Init. Equal counts
// mean equal degrees: with den = {1, 1}, num = {2, 3} feeds through and {0, 1} does not. The test
// for an empty den keeps a num of zeros alone, with its count of 0, from matching it.
bool Tarn_transfer_function::DirectFeedthrough(std::size_t) const {
  const auto first = std::find_if(num.begin(), num.end(), [](double b) { return b != 0.0; });
  return !den.empty() && static_cast<std::size_t>(num.end() - first) == den.size();
}

// Takes the number of states from A, of inputs from B and of outputs from C, with D standing in
// where B or C is empty, and returns nothing if the shapes disagree. With A, B and C empty, a 2×3
// D gives 0 states, 3 inputs and 2 outputs.
std::optional<StateSpaceBlock::Sizes> StateSpaceBlock::SizesOf() const {
  const std::size_t n = A.rows;
  // An empty B, C or D has a size of 0 on the side that the others do not fix.
  const std::size_t m = B.rows > 0 ? B.columns : D.columns;
  const std::size_t p = C.rows > 0 ? C.rows : D.rows;
  const bool a_fits = A.columns == n;
  // B may be left out only if it would have no entries anyway. With a 2×2 A, an empty B fits when
  // D is empty too, as there are then no inputs, but not beside a 1×1 D, which calls for one. The
  // rule for C is the same with the outputs.
  const bool b_fits = B.rows > 0 ? B.rows == n : (n == 0 || m == 0);
  const bool c_fits = C.rows > 0 ? C.columns == n : (n == 0 || p == 0);
  // An empty D fits any size and counts as zeros; one that is given must match both dimensions
  // exactly.
  const bool d_fits = D.rows == 0 || (D.rows == p && D.columns == m);
  if (!a_fits || !b_fits || !c_fits || !d_fits) return std::nullopt;
  return Sizes{n, m, p};
}

// Gives no ports when the matrices disagree or need more than the block may have. The names count
// from 1, so a B with three columns gives u1, u2 and u3. The limits are cast because the sizes are
// unsigned.
std::optional<SettingPorts> StateSpaceBlock::PortsForSettings() const {
  const std::optional<Sizes> sizes = SizesOf();
  if (!sizes || sizes->inputs > static_cast<std::size_t>(max_inputs) ||
      sizes->outputs > static_cast<std::size_t>(max_outputs)) {
    return std::nullopt;
  }
  SettingPorts ports;
  for (std::size_t j = 1; j <= sizes->inputs; ++j) ports.inputs.push_back("u" + std::to_string(j));
  for (std::size_t i = 1; i <= sizes->outputs; ++i) {
    ports.outputs.push_back("y" + std::to_string(i));
  }
  return ports;
}

// Reports the first problem found and stops. The stored sizes and feeding_ are changed only after
// every check has passed, so a refusal leaves them as they were.
bool StateSpaceBlock::CheckMatrices(Frontend& frontend) {
  for (const auto& [matrix, what] :
       {std::pair{&A, "矩阵A"}, {&B, "矩阵B"}, {&C, "矩阵C"}, {&D, "矩阵D"}}) {
    if (!AreFinite(frontend, what, matrix->values)) return false;
  }
  if (!AreFinite(frontend, "初始状态（x0）", x0)) return false;
  const char* block = name().c_str();
  const std::optional<Sizes> sizes = SizesOf();
  if (!sizes) {
    frontend.ShowMessage(StrPrintf(
        "模块%s的矩阵大小不相符：A为%s，B为%s，C为%s，D为%s；应为A n×n、B n×m、C p×n、D "
        "p×m（D为空时取零矩阵）",
        block, SizeText(A).c_str(), SizeText(B).c_str(), SizeText(C).c_str(), SizeText(D).c_str()));
    return false;
  }
  // An empty x0 is allowed and means zeros. Any other length is refused because Initial copies the
  // list whole into an array of n_ states.
  if (!x0.empty() && x0.size() != sizes->states) {
    frontend.ShowMessage(StrPrintf("模块%s的初始状态（x0）有%zu个数，应为空或与A的阶数%zu相同",
                                   block, x0.size(), sizes->states));
    return false;
  }
  // The ports must match the matrices, since Next reads an input for each column of B and Output
  // writes p_ outputs; a smaller array would be overrun.
  if (inputs().size() != sizes->inputs || outputs().size() != sizes->outputs) {
    frontend.ShowMessage(
        StrPrintf("模块%s的矩阵要求%zu个输入、%zu个输出，而模块有%zu个输入、%zu个输出", block,
                  sizes->inputs, sizes->outputs, inputs().size(), outputs().size()));
    return false;
  }
  n_ = sizes->states;
  p_ = sizes->outputs;
  // Cleared first because Init can run again: a column listed twice would be added twice in
  // Output. For a D with the rows (0, 1) and (0, 2), the list holds only index 1.
  feeding_.clear();
  for (std::size_t j = 0; j < D.columns; ++j) {
    if (DirectFeedthrough(j)) feeding_.push_back(j);
  }
  return true;
}

void StateSpaceBlock::Initial(double* x) const {
  if (x0.empty()) {
    std::fill(x, x + n_, 0.0);
  } else {
    std::copy(x0.begin(), x0.end(), x);
  }
}

// Computes A x + B u, which is the derivative for the continuous block and the next state for the
// discrete one. next must not overlap x, because it is cleared before x is read.
void StateSpaceBlock::Next(const double* x, const double* inputs_array, double* next) const {
  std::fill(next, next + n_, 0.0);
  MultiplyAdd(A, x, next);
  MultiplyAdd(B, inputs_array, next);
}

void StateSpaceBlock::Output(const double* x, const double* inputs_array,
                             double* outputs_array) const {
  // MultiplyAdd only adds, and adds nothing for an empty C, so the outputs must start from 0 and
  // not from their previous values.
  std::fill(outputs_array, outputs_array + p_, 0.0);
  MultiplyAdd(C, x, outputs_array);
  // Only the inputs that feed through: the others may hold anything yet, an infinity included.
  for (const std::size_t j : feeding_) {
    // For a D with the rows (0, 1) and (0, 2) and the inputs (infinity, 3), this adds 3 and 6. A
    // full product would multiply 0 by infinity and make both outputs NaN.
    for (std::size_t i = 0; i < D.rows; ++i) outputs_array[i] += D(i, j) * inputs_array[j];
  }
}

// An input beyond the columns of D does not feed through, which also covers every input when D is
// empty. Only D is read, so CheckMatrices can call this while it is still filling feeding_.
bool StateSpaceBlock::DirectFeedthrough(std::size_t input) const {
  if (input >= D.columns) return false;
  for (std::size_t i = 0; i < D.rows; ++i) {
    if (D(i, input) != 0.0) return true;
  }
  return false;
}

int Tarn_state_space::Init(const RunContext& context) {
  return CheckMatrices(context.frontend) ? 1 : 0;
}

// Without states, the checked C has no columns or no rows, so the null x is never read.
int Tarn_state_space::Step(double time, double, double* inputs_array, double* outputs_array) {
  return Outputs(time, nullptr, nullptr, inputs_array, outputs_array);
}

int Tarn_state_space::Derivatives(double, const double* x, const double* inputs_array,
                                  double* dx) const {
  Next(x, inputs_array, dx);
  return 1;
}

int Tarn_state_space::Outputs(double, const double* x, const double*, const double* inputs_array,
                              double* outputs_array) const {
  Output(x, inputs_array, outputs_array);
  return 1;
}

int Tarn_first_order_lag::Init(const RunContext& context) {
  if (!HasOneInputAndOutput(context.frontend)) return 0;
  // Both tests are needed: infinity passes tau > 0, and a negative number is finite. The equation
  // divides by tau, so 0 is refused as well.
  if (!(std::isfinite(tau) && tau > 0)) {
    context.frontend.ShowMessage(StrPrintf("模块%s的时间常数（tau）应为大于0的有限值：%s",
                                           name().c_str(), FormatShortest(tau).c_str()));
    return 0;
  }
  // Only finiteness matters for the gain; 0 and negative values are accepted.
  if (!std::isfinite(K)) {
    context.frontend.ShowMessage(
        StrPrintf("模块%s的增益（K）不是有限值：%s", name().c_str(), FormatShortest(K).c_str()));
    return 0;
  }
  return 1;
}

namespace {

// A plain character array is ready before any dynamic initialisation. kDiscreteStateSpaceKind, in
// another translation unit, calls StateSpaceSettings while it is itself being initialised, and a
// std::string here might not have been constructed by then.
const char kMatrixForm[] = "同行的数以空格分隔，行与行以“; ”分隔";

}  // namespace

// Binds members of the base class, so the list serves both the continuous and the discrete block.
// The defaults give dx/dt = -x + u, y = x in the continuous one: one state, one input, one output
// and no feedthrough.
std::vector<SettingDescription> StateSpaceSettings() {
  return {
      Bound<&StateSpaceBlock::A>({.name = "A",
                                  .type = SettingType::kMatrix,
                                  .default_value = Matrix{1, 1, {-1.0}},
                                  .label = "状态矩阵",
                                  .help = std::string("n×n，n 为状态数；") + kMatrixForm}),
      Bound<&StateSpaceBlock::B>(
          {.name = "B",
           .type = SettingType::kMatrix,
           .default_value = Matrix{1, 1, {1.0}},
           .label = "输入矩阵",
           .help = std::string("n×m，m 为输入数，列数决定输入接口 u1…um；") + kMatrixForm}),
      Bound<&StateSpaceBlock::C>(
          {.name = "C",
           .type = SettingType::kMatrix,
           .default_value = Matrix{1, 1, {1.0}},
           .label = "输出矩阵",
           .help = std::string("p×n，p 为输出数，行数决定输出接口 y1…yp；") + kMatrixForm}),
      Bound<&StateSpaceBlock::D>(
          {.name = "D",
           .type = SettingType::kMatrix,
           .default_value = Matrix{1, 1, {0.0}},
           .label = "直通矩阵",
           .help = std::string("p×m，为空时取零矩阵；第 j 列不全为 0 时输入 uj 直通输出；") +
                   kMatrixForm}),
      Bound<&StateSpaceBlock::x0>({.name = "x0",
                                   .type = SettingType::kNumberList,
                                   .default_value = std::vector<double>{},
                                   .label = "初始状态",
                                   .help = "n 个以空格分隔的数；为空时状态从 0 开始"}),
  };
}

// The single state and the missing feedthrough belong to the default 1 / (s + 1); other lists
// change both, hence follows_settings.
const KindDescription kTransferFunctionKind{
    .code = kTypeTransferFunction,
    .id = "TransferFunction",
    .caption = "传递函数",
    .group = "连续系统",
    .block_name = "TransferFunction",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_transfer_function::num>(
                {.name = "num",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{1.0},
                 .label = "分子系数",
                 .help = "分子多项式按 s 的降幂排列的系数，以空格分隔；首项的 0 降低其次数"}),
            Bound<&Tarn_transfer_function::den>(
                {.name = "den",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{1.0, 1.0},
                 .label = "分母系数",
                 .help =
                     "分母多项式按 s 的降幂排列的系数，以空格分隔；首项不能为 0，次数不低于分子"}),
        },
    .equation =
        "Y(s)/U(s) = (num[0] s^m + … + num[m]) / (den[0] s^n + … + den[n]) with m ≤ n, "
        "realised in controllable canonical form starting from 0: n states, and the input "
        "feeds through only when m = n.",
    .continuous_states = 1,
    .direct_feedthrough = false,
    .follows_settings = true,
    .face = {.layout = FaceLayout::kFraction,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // Shows the coefficients as entered, in falling powers of s, before Init
                   // divides them by den[0].
                   const auto& tf = static_cast<const Tarn_transfer_function&>(block);
                   face.texts = {FacePolynomial(tf.num, "s"), FacePolynomial(tf.den, "s")};
                 }},
    .make = &Make<Tarn_transfer_function>,
};

// The port counts may go down to 0, since a system without inputs or without outputs is valid for
// SizesOf.
const KindDescription kStateSpaceKind{
    .code = kTypeStateSpace,
    .id = "StateSpace",
    .caption = "状态空间",
    .group = "连续系统",
    .block_name = "StateSpace",
    .inputs = {0, 100, {{"u1", 0.0}}},
    .outputs = {0, 100, {{"y1"}}},
    .settings = StateSpaceSettings(),
    .equation =
        "dx/dt = A x + B u, y = C x + D u, x(0) = x0 (empty: 0); A is n×n, B n×m, C p×n "
        "and D p×m (empty: 0), the block has the inputs u1…um and outputs y1…yp these "
        "sizes give, and input uj feeds through when column j of D is not all 0.",
    .continuous_states = 1,
    .direct_feedthrough = false,
    .follows_settings = true,
    .face = {.layout = FaceLayout::kText, .texts = {"ẋ=Ax+Bu", "y=Cx+Du"}},
    .make = &Make<Tarn_state_space>,
};

// The state count and the feedthrough are the same for any K and tau, so this kind does not set
// follows_settings.
const KindDescription kFirstOrderLagKind{
    .code = kTypeFirstOrderLag,
    .id = "FirstOrderLag",
    .caption = "一阶惯性",
    .group = "连续系统",
    .block_name = "Lag",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_first_order_lag::K>({.name = "K",
                                             .default_value = 1.0,
                                             .label = "增益",
                                             .help = "稳态时输出与输入之比"}),
            Bound<&Tarn_first_order_lag::tau>({.name = "tau",
                                               .default_value = 1.0,
                                               .label = "时间常数",
                                               .minimum = 0.0,
                                               .unit = "s",
                                               .help = "输出趋近 K u 的快慢；应大于 0"}),
        },
    .equation =
        "dx/dt = (K u − x) / tau, y = x, x(0) = 0, with tau > 0: Y(s)/U(s) = K / (tau s + "
        "1).",
    .continuous_states = 1,
    .direct_feedthrough = false,
    .face = {.layout = FaceLayout::kFraction,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   const auto& lag = static_cast<const Tarn_first_order_lag&>(block);
                   // The coefficients in falling powers of s: a tau of 2 stands for 2 s + 1.
                   const double den[] = {lag.tau, 1};
                   face.texts = {FaceNumber(lag.K), FacePolynomial(den, "s")};
                 }},
    .make = &Make<Tarn_first_order_lag>,
};

}  // namespace tarn
