/*
 * Implements three blocks with continuous states: a limited integrator, a PID controller with a
 * filtered derivative, and a filtered differentiator whose equations are inline in the header.
 * Init checks ports and settings and returns 0 to refuse; the equations rely on those checks and
 * do not repeat them. Derivatives and Outputs are const and take the states from the caller's
 * array, so evaluating them at a trial point changes nothing in the block. The descriptions at the
 * end bind settings to class members and repeat the classes' state counts, so a change to one side
 * needs the other.
 */
#include "tarn_continuous.h"

#include <cmath>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

// Stops the build if the integrator's code and the start of the reserved range, two separate
// constants, drift apart.
static_assert(kTypeIntegrator == kFirstReservedKindCode);

int Tarn_continuous_integrator::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 AreOrderedLimits(context.frontend, "下限", lower, "上限", upper)
             ? 1
             : 0;
}

// A start value outside the limits begins at the nearer one: with lower = 0 and upper = 10, x0 =
// 12 starts at 10.
void Tarn_continuous_integrator::InitialStates(double* x) const {
  x[0] = Clamped(x0);
}

// With upper = 5 and x = 5, u = 2 gives a derivative of 0, while u = -1 gives -1 and the state
// leaves the limit at once.
int Tarn_continuous_integrator::Derivatives(double, const double* x, const double* inputs_array,
                                            double* dx) const {
  const double u = inputs_array[0];
  // The comparisons with the limits are inclusive because LimitStates puts the state exactly on a
  // limit; a strict test would let it be pushed out again.
  const bool held = (x[0] <= lower && u < 0) || (x[0] >= upper && u > 0);
  dx[0] = held ? 0.0 : u;
  return 1;
}

// Pulls the state itself back, not just the output: with upper = 5, an overshoot to 5.02 becomes
// 5. Otherwise the excess 0.02 would have to be integrated away before the output could leave the
// limit.
void Tarn_continuous_integrator::LimitStates(double* x) const {
  x[0] = Clamped(x[0]);
}

// Clamped here too: a solver's trial state between two steps may overshoot a limit.
int Tarn_continuous_integrator::Outputs(double, const double* x, const double*, const double*,
                                        double* outputs_array) const {
  outputs_array[0] = Clamped(x[0]);
  return 1;
}

// The checks run in order and the first that fails ends Init, so later settings are not examined.
int Tarn_continuous_pid::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  if (!HasOneInputAndOutput(frontend) || !IsFinite(frontend, "比例系数Kp", Kp) ||
      !IsFinite(frontend, "积分系数Ki", Ki) || !IsFinite(frontend, "微分系数Kd", Kd)) {
    return 0;
  }
  // Kd = 0 leaves the filter out, but 0 · inf would still be NaN.
  const bool filter_ok = Kd != 0 ? IsPositiveFinite(frontend, "滤波系数N（微分系数Kd不为0时）", N)
                                 : IsFinite(frontend, "滤波系数N", N);
  // N = 0 passes when Kd = 0, but is refused with a derivative term, whose filter would never
  // move.
  return filter_ok && AreOrderedLimits(frontend, "输出下限umin", umin, "输出上限umax", umax) ? 1
                                                                                             : 0;
}

// As the filter starts at 0 and not at the first error, a nonzero initial error gives a derivative
// kick: Kd = 0.1, N = 100 and e = 1 add 10 to the first output.
void Tarn_continuous_pid::InitialStates(double* x) const {
  x[0] = x[1] = 0.0;
}

// x[0] is the integral of the error without Ki applied, and x[1] is the error seen through the
// filter; Unclamped reads them in this order.
int Tarn_continuous_pid::Derivatives(double, const double* x, const double* inputs_array,
                                     double* dx) const {
  const double e = inputs_array[0];
  const double unclamped = Unclamped(x, e);
  // The sign of Ki * e is tested, not that of e, because a negative Ki reverses the direction of
  // the push. With umax = 1, Kp = 2, Ki = 1 and x[0] = 0, e = 1 gives 2 and the integral holds;
  // with x[0] = 5, e = -1 gives 3, still above the limit, but the integral runs down.
  const bool winding = (unclamped > umax && Ki * e > 0) || (unclamped < umin && Ki * e < 0);
  dx[0] = winding ? 0.0 : e;
  // Without a derivative term the filter's state stays put: a large N would only make the
  // system stiff for nothing.
  dx[1] = Kd != 0 ? N * (e - x[1]) : 0.0;
  return 1;
}

// Uses the same Unclamped value as Derivatives, so the clamped output and the decision to hold the
// integral agree for the same state and error.
int Tarn_continuous_pid::Outputs(double, const double* x, const double*, const double* inputs_array,
                                 double* outputs_array) const {
  const double unclamped = Unclamped(x, inputs_array[0]);
  outputs_array[0] = unclamped < umin ? umin : (unclamped > umax ? umax : unclamped);
  return 1;
}

// Both equations in the header divide by tau, so a zero must be refused here, before they are
// evaluated.
int Tarn_continuous_derivative::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 IsPositiveFinite(context.frontend, "时间常数tau", tau)
             ? 1
             : 0;
}

// The false feedthrough holds because Outputs reads just the state; an output that used u would
// have to change it here and in the class.
const KindDescription kIntegratorKind{
    .code = kTypeIntegrator,
    .id = "Integrator",
    .caption = "积分器",
    .group = "连续系统",
    .block_name = "Integrator",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_continuous_integrator::x0>(
                {.name = "x0",
                 .default_value = 0.0,
                 .label = "初始值",
                 .help = "开始时间的状态值；超出上下限时取最近的限值"}),
            Bound<&Tarn_continuous_integrator::lower>(
                {.name = "lower",
                 .default_value = -std::numeric_limits<double>::infinity(),
                 .label = "下限",
                 .help = "状态到达下限后保持不变，直到输入转为正值；-inf 表示没有下限"}),
            Bound<&Tarn_continuous_integrator::upper>(
                {.name = "upper",
                 .default_value = std::numeric_limits<double>::infinity(),
                 .label = "上限",
                 .help = "状态到达上限后保持不变，直到输入转为负值；inf 表示没有上限"}),
        },
    .equation = "dx/dt = u, y = x, x(0) = x0; the state holds at the lower and upper limits.",
    .continuous_states = 1,
    .direct_feedthrough = false,
    .face = {.layout = FaceLayout::kFraction, .texts = {"1", "s"}},
    .make = &Make<Tarn_continuous_integrator>,
};

// Feedthrough is true here for the kind as a whole, while the class's DirectFeedthrough answers
// for one block and returns false when Kp = Kd = 0. The minimum of 0 for N still admits 0, which
// Init refuses if Kd is not 0. The step bound in N's help is the stability limit of an explicit
// Euler step on the filter: N = 100 gives 0.02 s.
const KindDescription kPidKind{
    .code = kTypePid,
    .id = "PID",
    .caption = "PID控制器",
    .group = "连续系统",
    .block_name = "PID",
    .inputs = {1, 1, {{"e", 0.0}}},
    .outputs = {1, 1, {{"u"}}},
    .settings =
        {
            Bound<&Tarn_continuous_pid::Kp>({.name = "Kp",
                                             .default_value = 1.0,
                                             .label = "比例系数",
                                             .help = "比例项 Kp·e 的系数：对当前误差的增益"}),
            Bound<&Tarn_continuous_pid::Ki>({.name = "Ki",
                                             .default_value = 0.0,
                                             .label = "积分系数",
                                             .unit = "1/s",
                                             .help = "积分项 Ki·∫e dt 的系数；0 表示没有积分项"}),
            Bound<&Tarn_continuous_pid::Kd>(
                {.name = "Kd",
                 .default_value = 0.0,
                 .label = "微分系数",
                 .unit = "s",
                 .help = "微分项 Kd·de/dt（经滤波）的系数；0 表示没有微分项"}),
            Bound<&Tarn_continuous_pid::N>(
                {.name = "N",
                 .default_value = 100.0,
                 .label = "微分滤波系数",
                 .minimum = 0.0,
                 .unit = "1/s",
                 .help = "微分项经一阶滤波 N/(s+N)，N 越大越接近纯微分；Kd 不为 0 时须大于 0，"
                         "固定步长求解器的步长应小于约 2/N"}),
            Bound<&Tarn_continuous_pid::umin>(
                {.name = "umin",
                 .default_value = -std::numeric_limits<double>::infinity(),
                 .label = "输出下限",
                 .help = "输出不低于此值，在下限且误差继续向下推时积分停止；-inf 表示没有下限"}),
            Bound<&Tarn_continuous_pid::umax>(
                {.name = "umax",
                 .default_value = std::numeric_limits<double>::infinity(),
                 .label = "输出上限",
                 .help = "输出不高于此值，在上限且误差继续向上推时积分停止；inf 表示没有上限"}),
        },
    .equation =
        "u = Kp e + Ki xi + Kd N (e - xd), dxi/dt = e, dxd/dt = N (e - xd); u is clamped to "
        "[umin, umax], and xi holds while the unclamped u is beyond a limit and Ki e drives "
        "it further. It feeds through unless Kp = Kd = 0.",
    .continuous_states = 2,
    .direct_feedthrough = true,
    .face = {.layout = FaceLayout::kText, .texts = {"PID"}, .shows = {"Kp", "Ki", "Kd"}},
    .make = &Make<Tarn_continuous_pid>,
};

// The minimum of 0 for tau includes 0 itself, which Init then refuses.
const KindDescription kDerivativeKind{
    .code = kTypeDerivative,
    .id = "Derivative",
    .caption = "微分",
    .group = "连续系统",
    .block_name = "Derivative",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings = {Bound<&Tarn_continuous_derivative::tau>(
        {.name = "tau",
         .default_value = 0.01,
         .label = "滤波时间常数",
         .minimum = 0.0,
         .unit = "s",
         .help = "输出为经一阶滤波 1/(tau·s+1) 的导数，tau 越小越接近纯微分；须大于 0，"
                 "固定步长求解器的步长应小于约 2·tau"})},
    .equation =
        "y = (u − x) / tau, dx/dt = (u − x) / tau, x(0) = 0, with tau > 0: Y(s)/U(s) = s / "
        "(tau s + 1), the derivative of u through a first-order filter, from rest (an input "
        "that starts at u(0) ≠ 0 gives y(0) = u(0) / tau).",
    .continuous_states = 1,
    .direct_feedthrough = true,
    .face = {.layout = FaceLayout::kFraction,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // The cast is unchecked, so this function must be given blocks of this kind
                   // alone. Coefficients go from the highest power down: {tau, 1} stands for tau s
                   // + 1.
                   const double tau = static_cast<const Tarn_continuous_derivative&>(block).tau;
                   const double den[] = {tau, 1};
                   face.texts = {"s", FacePolynomial(den, "s")};
                 }},
    .make = &Make<Tarn_continuous_derivative>,
};

}  // namespace tarn
