/*
 * Implements five blocks that work at multiples of their sample time Ts, and the KindDescription
 * constants that give each one's ports, settings, equation, face and maker. Init checks the
 * settings and prepares scaled coefficients or a work buffer, so it comes before any sample. For a
 * block with states, Outputs computes y from the present xd and Update then moves xd on to the
 * next sample; reversing the two would shift the result by one sample. A block without states
 * computes y in Step. The states belong to the caller and are passed in, while the coefficients
 * stay in the block.
 */
#include "tarn_discrete.h"

#include <algorithm>
#include <span>

#include "block_faces.h"
#include "model/component_type.h"

namespace tarn {

namespace {

// Handed to IsPositiveFinite by the Init of all five blocks, so that they name the setting alike.
constexpr const char* kSampleTimeWhat = "采样时间Ts";

// Each kind binds its own copy of this description to its own Ts. The default of 0.1 repeats the
// initialiser of the Ts members, so the two have to change together. The minimum is 0, but 0
// itself is refused later, by IsPositiveFinite in Init.
SettingDescription SampleTimeSetting() {
  return {.name = "Ts",
          .default_value = 0.1,
          .label = "采样时间",
          .minimum = 0.0,
          .unit = "s",
          .help = "相邻两次采样的间隔，须大于 0 且为输出步长的整数倍；第一次采样在开始时间"};
}

}  // namespace

// The checks run from left to right and stop at the first that fails, so the later ones are not
// made after a refusal. 1 accepts the block and 0 refuses it.
int Tarn_discrete_unit_delay::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 IsPositiveFinite(context.frontend, kSampleTimeWhat, Ts) &&
                 IsFinite(context.frontend, "初始值x0", x0)
             ? 1
             : 0;
}

// Overwrites the state, so the old value must have been output already. With x0 = 0 and the inputs
// 3, 5, 7 the outputs are 0, 3, 5; updating first would give 3, 5, 7 and no delay.
int Tarn_discrete_unit_delay::Update(double, double* xd, const double* inputs_array) {
  xd[0] = inputs_array[0];
  return 1;
}

// The input parameter is left unnamed because it is not read, which is what DirectFeedthrough
// promises by returning false.
int Tarn_discrete_unit_delay::Outputs(double, const double*, const double* xd, const double*,
                                      double* outputs_array) const {
  outputs_array[0] = xd[0];
  return 1;
}

int Tarn_discrete_zero_order_hold::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 IsPositiveFinite(context.frontend, kSampleTimeWhat, Ts)
             ? 1
             : 0;
}

// Copying is all that is needed: the hold comes from not being called between samples, when the
// output keeps the value last written here.
int Tarn_discrete_zero_order_hold::Step(double, double, double* inputs_array,
                                        double* outputs_array) {
  outputs_array[0] = inputs_array[0];
  return 1;
}

// The checks come first because the scaling below divides by den[0], which must exist and must not
// be 0.
int Tarn_discrete_transfer_function::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  if (!HasOneInputAndOutput(frontend) || !IsPositiveFinite(frontend, kSampleTimeWhat, Ts) ||
      !AreCoefficientLists(frontend, num, den)) {
    return 0;
  }
  // Both lists are padded with zeros to a common length of N + 1, so that Update can read b_[i +
  // 1] and a_[i + 1] for each of the N states. For num = {0, 1, 4} and den = {2, -1} this gives b_
  // = {0, 0.5, 2} and a_ = {1, -0.5, 0}.
  const std::size_t length = std::max(num.size(), den.size());
  // Unlike resize, assign also clears what an earlier Init left, so the padding is 0 on every run.
  b_.assign(length, 0.0);
  a_.assign(length, 0.0);
  for (std::size_t i = 0; i < num.size(); ++i) b_[i] = num[i] / den[0];
  for (std::size_t i = 0; i < den.size(); ++i) a_[i] = den[i] / den[0];
  // Finite settings can still overflow when divided, as 1e300 / 1e-300 does, so the quotients are
  // checked as well.
  return AreScaledCoefficientsFinite(frontend, {b_, a_}) ? 1 : 0;
}

// Two empty lists give 0 here; without the test, 0 - 1 would wrap round to a huge unsigned count.
// Nothing made by Init is used, so the count can be asked for before it.
std::size_t Tarn_discrete_transfer_function::DiscreteStateCount() const {
  const std::size_t length = std::max(num.size(), den.size());
  return length > 0 ? length - 1 : 0;
}

// Shared by Step, Outputs and Update, so that all three agree on y. xd is read only if b_ has more
// than one entry, which lets Step pass null. The product is skipped for a b_[0] of 0 because 0
// times infinity is NaN, not 0.
double Tarn_discrete_transfer_function::Output(const double* xd, double u) const {
  const double state = b_.size() > 1 ? xd[0] : 0.0;
  // An input that does not feed through may hold anything yet, an infinity included.
  return b_[0] != 0.0 ? b_[0] * u + state : state;
}

// With one coefficient in each list, b_ has a single entry, so Output leaves the null states alone
// and y is b_[0] u.
int Tarn_discrete_transfer_function::Step(double, double, double* inputs_array,
                                          double* outputs_array) {
  outputs_array[0] = Output(nullptr, inputs_array[0]);
  return 1;
}

void Tarn_discrete_transfer_function::InitialDiscreteStates(double* xd) const {
  std::fill(xd, xd + DiscreteStateCount(), 0.0);
}

// With the default num = {0, 1} and den = {1, -0.5}, a constant input of 1 gives y = 0 and the new
// state 1, then y = 1 and the state 1 + 0.5 · 1 = 1.5, then y = 1.5.
int Tarn_discrete_transfer_function::Update(double, double* xd, const double* inputs_array) {
  const double u = inputs_array[0];
  // y is needed for the feedback but is not passed in, so it is computed again. This has to
  // precede the loop, whose first pass overwrites the xd[0] it depends on.
  const double y = Output(xd, u);
  const std::size_t n = DiscreteStateCount();
  // In rising order, each state reads the next one before it changes.
  for (std::size_t i = 0; i < n; ++i) {
    // The last state has no successor and takes 0 in its place. The index i + 1 reaches at most n,
    // the last entry of b_ and a_.
    xd[i] = (i + 1 < n ? xd[i + 1] : 0.0) + b_[i + 1] * u - a_[i + 1] * y;
  }
  return 1;
}

int Tarn_discrete_transfer_function::Outputs(double, const double*, const double* xd,
                                             const double* inputs_array,
                                             double* outputs_array) const {
  outputs_array[0] = Output(xd, inputs_array[0]);
  return 1;
}

int Tarn_discrete_integrator::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  if (!HasOneInputAndOutput(frontend) || !IsFinite(frontend, "增益K", K) ||
      !IsFinite(frontend, "初始状态x0", x0) || !IsPositiveFinite(frontend, kSampleTimeWhat, Ts)) {
    return 0;
  }
  // Two finite factors can have an infinite product, for example K = 1e308 and Ts = 100, hence the
  // separate check of gain_.
  gain_ = K * Ts;
  if (!IsFinite(frontend, "增益K与采样时间Ts之积", gain_)) return 0;
  // With K = 2 and Ts = 0.1, gain_ is 0.2 and through_ is 0.2 for backward Euler, 0.1 for the
  // trapezoidal rule and 0 for forward Euler.
  through_ = method == "backward" ? gain_ : method == "trapezoidal" ? 0.5 * gain_ : 0.0;
  return 1;
}

// The sum is the same for all three methods; they differ only in the share of the present input
// that Outputs adds. With K = 1, Ts = 0.1, x0 = 0 and a constant input of 1, the state runs 0,
// 0.1, 0.2, while the trapezoidal output runs 0.05, 0.15, 0.25.
int Tarn_discrete_integrator::Update(double, double* xd, const double* inputs_array) {
  xd[0] += gain_ * inputs_array[0];
  return 1;
}

int Tarn_discrete_integrator::Outputs(double, const double*, const double* xd,
                                      const double* inputs_array, double* outputs_array) const {
  // Without feedthrough the input is not touched at all, since it may not be settled yet and 0
  // times an infinity would turn y into NaN.
  outputs_array[0] = through_ != 0.0 ? xd[0] + through_ * inputs_array[0] : xd[0];
  return 1;
}

int Tarn_discrete_state_space::Init(const RunContext& context) {
  if (!IsPositiveFinite(context.frontend, kSampleTimeWhat, Ts) ||
      !CheckMatrices(context.frontend)) {
    return 0;
  }
  // Update has Next write one value per state into this buffer, so it must have its size before
  // the first sample. Keeping it as a member spares an allocation at each one.
  next_.assign(StateCount(), 0.0);
  return 1;
}

// The null state is never read: without states, a C that passed CheckMatrices has no rows or no
// columns, so only D contributes.
int Tarn_discrete_state_space::Step(double, double, double* inputs_array, double* outputs_array) {
  Output(nullptr, inputs_array, outputs_array);
  return 1;
}

// Next clears its target and then reads the whole old state for each row of A. Writing straight
// into xd would destroy that state first, so the result is built in next_ and copied over at the
// end.
int Tarn_discrete_state_space::Update(double, double* xd, const double* inputs_array) {
  Next(xd, inputs_array, next_.data());
  std::copy(next_.begin(), next_.end(), xd);
  return 1;
}

int Tarn_discrete_state_space::Outputs(double, const double*, const double* xd,
                                       const double* inputs_array, double* outputs_array) const {
  Output(xd, inputs_array, outputs_array);
  return 1;
}

// One state and no feedthrough hold for any x0 and Ts, so follows_settings is not given here,
// unlike for the kinds whose states, feedthrough or ports depend on their settings.
const KindDescription kUnitDelayKind{
    .code = kTypeUnitDelay,
    .id = "UnitDelay",
    .caption = "单位延迟",
    .group = "离散系统",
    .block_name = "Delay",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_discrete_unit_delay::x0>(
                {.name = "x0",
                 .default_value = 0.0,
                 .label = "初始值",
                 .help = "第一个采样周期（从开始时间起 Ts 内）的输出"}),
            Bound<&Tarn_discrete_unit_delay::Ts>(SampleTimeSetting()),
        },
    .equation =
        "y = xd, xd(0) = x0; at every sample time k Ts, after the outputs, xd = u: "
        "y[k] = u[k-1].",
    .discrete_states = 1,
    .direct_feedthrough = false,
    .face = {.layout = FaceLayout::kFraction, .texts = {"1", "z"}},
    .make = &Make<Tarn_discrete_unit_delay>,
};

// The picture is a staircase: each inner x value appears twice, once at the old level and once at
// the new, which draws the vertical edges between the levels 0.1, 0.5, 0.8, 0.9 and 0.7.
const KindDescription kZeroOrderHoldKind{
    .code = kTypeZeroOrderHold,
    .id = "ZeroOrderHold",
    .caption = "零阶保持",
    .group = "离散系统",
    .block_name = "Hold",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_discrete_zero_order_hold::Ts>(SampleTimeSetting())},
    .equation = "y = u at every sample time k Ts, held until the next.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 0.1f},
                                        {0.2f, 0.1f},
                                        {0.2f, 0.5f},
                                        {0.4f, 0.5f},
                                        {0.4f, 0.8f},
                                        {0.6f, 0.8f},
                                        {0.6f, 0.9f},
                                        {0.8f, 0.9f},
                                        {0.8f, 0.7f},
                                        {1, 0.7f}}}),
             .shows = {"Ts"}},
    .make = &Make<Tarn_discrete_zero_order_hold>,
};

// The one state and the missing feedthrough describe the default lists: two coefficients each give
// one state, and num[0] is 0. Changing those defaults means checking both fields again.
const KindDescription kDiscreteTransferFunctionKind{
    .code = kTypeDiscreteTransferFunction,
    .id = "DiscreteTransferFunction",
    .caption = "离散传递函数",
    .group = "离散系统",
    .block_name = "DiscreteTransferFunction",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_discrete_transfer_function::num>(
                {.name = "num",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{0.0, 1.0},
                 .label = "分子系数",
                 .help = "分子按 z^-1 的升幂排列的系数 b0 b1 …，以空格分隔；b0 不为 0 时输入直通"
                         "输出"}),
            Bound<&Tarn_discrete_transfer_function::den>(
                {.name = "den",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{1.0, -0.5},
                 .label = "分母系数",
                 .help = "分母按 z^-1 的升幂排列的系数 a0 a1 …，以空格分隔；a0 不能为 0，"
                         "各系数均除以 a0"}),
            Bound<&Tarn_discrete_transfer_function::Ts>(SampleTimeSetting()),
        },
    .equation =
        "Y(z)/U(z) = (num[0] + num[1] z^-1 + … + num[m] z^-m) / (den[0] + den[1] z^-1 + … + "
        "den[n] z^-n), divided by den[0] ≠ 0 and realised in transposed direct form II from "
        "0: max(m, n) states updated at every sample time k Ts, the output held between; the "
        "input feeds through only when num[0] ≠ 0.",
    .discrete_states = 1,
    .direct_feedthrough = false,
    .follows_settings = true,
    .face =
        {.layout = FaceLayout::kFraction,
         .make =
             [](const TarnComponent& block, BlockFace& face) {
               // The face is built from the settings and not from b_ and a_, so it needs no Init
               // and shows the coefficients as entered. The lists run in rising powers of z^-1,
               // whereas the integrator below passes falling powers of z.
               const auto& tf = static_cast<const Tarn_discrete_transfer_function&>(block);
               face.texts = {FacePolynomial(tf.num, "z", true), FacePolynomial(tf.den, "z", true)};
             }},
    .make = &Make<Tarn_discrete_transfer_function>,
};

const KindDescription kDiscreteIntegratorKind{
    .code = kTypeDiscreteIntegrator,
    .id = "DiscreteIntegrator",
    .caption = "离散积分器",
    .group = "离散系统",
    .block_name = "DiscreteIntegrator",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_discrete_integrator::K>({.name = "K",
                                                 .default_value = 1.0,
                                                 .label = "增益",
                                                 .unit = "1/s",
                                                 .help = "积分 K·∫u dt 的系数"}),
            Bound<&Tarn_discrete_integrator::x0>(
                {.name = "x0",
                 .default_value = 0.0,
                 .label = "初始状态",
                 .help = "开始时间的累加值 xd[0]；前向欧拉法的第一个输出就是它，后向欧拉法和"
                         "梯形法的再加上当前输入的一份"}),
            Bound<&Tarn_discrete_integrator::Ts>(SampleTimeSetting()),
            Bound<&Tarn_discrete_integrator::method>(
                {.name = "method",
                 .type = SettingType::kChoice,
                 .default_value = std::string("forward"),
                 .label = "积分方法",
                 .help = "前向欧拉法的输出不含当前输入（不直通）；后向欧拉法含 K·Ts·u[k]，"
                         "梯形法含其一半",
                 .choices = {{"forward", "前向欧拉法"},
                             {"backward", "后向欧拉法"},
                             {"trapezoidal", "梯形法"}}}),
        },
    .equation =
        "xd[k+1] = xd[k] + K Ts u[k], xd[0] = x0, at every sample time k Ts, the output held "
        "between; forward Euler y[k] = xd[k] (K Ts z^-1 / (1 − z^-1), no feedthrough), backward "
        "Euler y[k] = xd[k] + K Ts u[k] (K Ts / (1 − z^-1)), trapezoidal y[k] = xd[k] + K Ts "
        "u[k] / 2 (K Ts (1 + z^-1) / (2 (1 − z^-1))).",
    .discrete_states = 1,
    .direct_feedthrough = false,
    .follows_settings = true,
    .face = {.layout = FaceLayout::kFraction,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   const auto& integrator = static_cast<const Tarn_discrete_integrator&>(block);
                   // Multiplied out again because gain_ is private and is set only by Init, which
                   // may not have run when the face is drawn.
                   const double gain = integrator.K * integrator.Ts;
                   const double forward[] = {gain};
                   // Numerator and denominator are both multiplied by z, so that they are
                   // polynomials in z over z - 1. For a gain of 0.1 the numerators are 0.1 for
                   // forward Euler, 0.1 z for backward Euler and 0.05 z + 0.05 for the trapezoidal
                   // rule.
                   const double backward[] = {gain, 0};
                   const double trapezoidal[] = {gain / 2, gain / 2};
                   const double den[] = {1, -1};
                   // The arrays differ in length, so a span selects one without copying. It only
                   // refers to them, and they must stay in scope until FacePolynomial has run.
                   std::span<const double> num = forward;
                   if (integrator.method == "backward") num = backward;
                   if (integrator.method == "trapezoidal") num = trapezoidal;
                   face.texts = {FacePolynomial(num, "z"), FacePolynomial(den, "z")};
                 }},
    .make = &Make<Tarn_discrete_integrator>,
};

namespace {

// Extends the list of the continuous block, so a change to the matrix settings there reaches both
// kinds.
std::vector<SettingDescription> DiscreteStateSpaceSettings() {
  std::vector<SettingDescription> settings = StateSpaceSettings();
  settings.push_back(Bound<&Tarn_discrete_state_space::Ts>(SampleTimeSetting()));
  return settings;
}

}  // namespace

// The single state, input and output and the missing feedthrough match the default 1×1 matrices
// from StateSpaceSettings, where D is 0.
const KindDescription kDiscreteStateSpaceKind{
    .code = kTypeDiscreteStateSpace,
    .id = "DiscreteStateSpace",
    .caption = "离散状态空间",
    .group = "离散系统",
    .block_name = "DiscreteStateSpace",
    .inputs = {0, 100, {{"u1", 0.0}}},
    .outputs = {0, 100, {{"y1"}}},
    .settings = DiscreteStateSpaceSettings(),
    .equation =
        "xd[k+1] = A xd[k] + B u[k], y[k] = C xd[k] + D u[k], xd[0] = x0 (empty: 0), at every "
        "sample time k Ts, the output held between; A is n×n, B n×m, C p×n and D p×m (empty: "
        "0), the block has the inputs u1…um and outputs y1…yp these sizes give, and input uj "
        "feeds through when column j of D is not all 0.",
    .discrete_states = 1,
    .direct_feedthrough = false,
    .follows_settings = true,
    .face = {.layout = FaceLayout::kText, .texts = {"x⁺=Ax+Bu", "y=Cx+Du"}, .shows = {"Ts"}},
    .make = &Make<Tarn_discrete_state_space>,
};

}  // namespace tarn
