/*
 * Checks the settings of six one-input, one-output nonlinear blocks when a run starts, and
 * describes each to the editor as a KindDescription. An Init returns 1 to let the run go on and 0
 * to refuse it, and the inline Step functions compute without testing the settings again.
 * Saturation, dead zone, quantizer and lookup depend on the current input alone. The rate limiter
 * and the relay also carry a mode, which Init resets, Accept moves at accepted points and Step
 * only reads, so an evaluation between accepted points leaves no trace.
 */
#include "tarn_nonlinear.h"

#include <algorithm>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

// Step tests the lower limit first, so it needs limits that do not cross. With lower = 2 and upper
// = 1, an input of 1.5 would give 2 and an input of 3 would give 1. Equal limits are allowed and
// hold every number at that one value.
int Tarn_nonlinear_saturation::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 AreOrderedLimits(context.frontend, "下限", lower, "上限", upper)
             ? 1
             : 0;
}

// Ordered ends keep the output continuous, since u − end and u − start are both 0 where the band
// begins and ends. With the defaults, 0.8 gives 0.3 and −0.7 gives −0.2. If start were above end,
// inputs between them would take the first branch of Step and the output would jump at end.
int Tarn_nonlinear_dead_zone::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 AreOrderedLimits(context.frontend, "死区起点", start, "死区终点", end)
             ? 1
             : 0;
}

int Tarn_nonlinear_rate_limiter::Init(const RunContext& context) {
  if (!HasOneInputAndOutput(context.frontend)) return 0;
  // Clearing the flag is enough to forget the last run: accepted_time_ and accepted_output_ are
  // read only while it is set. Left set, it would limit the new run's first output from the old
  // run's last one.
  accepted_ = false;
  const char* block = name().c_str();
  // Written as a negation so that NaN, which fails every comparison, is refused too. 0 passes and
  // means the output cannot rise; inf passes and means no limit.
  if (!(rising >= 0)) {
    context.frontend.ShowMessage(StrPrintf("模块%s的上升速率必须是不小于0的数，%s不可用", block,
                                           FormatShortest(rising).c_str()));
    return 0;
  }
  // The falling rate is a signed slope, so a limit of 2 per second is entered as −2. NaN is
  // refused here as well, and −inf passes as no limit.
  if (!(falling <= 0)) {
    context.frontend.ShowMessage(StrPrintf("模块%s的下降速率必须是不大于0的数，%s不可用", block,
                                           FormatShortest(falling).c_str()));
    return 0;
  }
  return 1;
}

// Moves the mode to this accepted point by the same formula as Step. With the default rates and an
// accepted output of 0 at t = 1, an input of 5 at t = 1.5 is held to 0.5, while −0.2 lies within
// the allowed −0.5 and is taken whole. Accepting the same time twice leaves the output as it was.
int Tarn_nonlinear_rate_limiter::Accept(double time, bool, const double* inputs_array) {
  // Limited reads the previous accepted time and output, so this must come before accepted_time_
  // is overwritten; otherwise the time difference would be 0 and the output would never move.
  accepted_output_ = accepted_ ? Limited(time, inputs_array[0]) : inputs_array[0];
  accepted_time_ = time;
  accepted_ = true;
  return 1;
}

// The position goes off before the checks, so even a refused run leaves the relay off. With the
// default thresholds, an input of 0.6 switches it on, 0 keeps it on and −0.5 switches it off.
// Equal thresholds are allowed: there is then no band that holds the position, and an input
// exactly on the threshold switches on, because Accept tests that side first.
int Tarn_nonlinear_relay::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  on_ = false;
  return HasOneInputAndOutput(frontend) &&
                 AreOrderedLimits(frontend, "断开阈值", off_threshold, "接通阈值", on_threshold) &&
                 IsFinite(frontend, "接通输出", on_output) &&
                 IsFinite(frontend, "断开输出", off_output)
             ? 1
             : 0;
}

// Step divides by q and multiplies by it again, so an interval of 0 would give NaN instead of a
// rounded value. With q = 0.5, an input of 0.75 becomes 1.5 intervals, rounds to 2 and gives 1.0;
// −0.75 gives −1.0.
int Tarn_nonlinear_quantizer::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 IsPositiveFinite(context.frontend, "量化间隔q", q)
             ? 1
             : 0;
}

// Establishes what Interpolate relies on without checking: both lists non-empty and finite,
// breakpoints strictly increasing, and one value for each breakpoint. The finite test comes first,
// so the order test compares no NaN.
int Tarn_nonlinear_lookup_1d::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  constexpr const char* kBreakpoints = "断点（breakpoints）";
  if (!HasOneInputAndOutput(frontend) || !IsFiniteList(frontend, kBreakpoints, breakpoints) ||
      !IsFiniteList(frontend, "表值（values）", values)) {
    return 0;
  }
  const char* block = name().c_str();
  // Finds the first neighbouring pair that does not increase; equal neighbours count, because
  // Interpolate would divide by their difference of 0.
  const auto stall = std::adjacent_find(breakpoints.begin(), breakpoints.end(),
                                        [](double a, double b) { return !(a < b); });
  if (stall != breakpoints.end()) {
    // The iterator is at the first of the pair, while the message names the second, counted from
    // 1, hence the 2. For 0 1 1 2 the iterator is at index 1 and the message reports the third
    // number.
    const auto position = static_cast<std::size_t>(stall - breakpoints.begin()) + 2;
    frontend.ShowMessage(StrPrintf("模块%s的%s不是严格递增的：第%zu个数%s不大于前一个数%s", block,
                                   kBreakpoints, position, FormatShortest(stall[1]).c_str(),
                                   FormatShortest(stall[0]).c_str()));
    return 0;
  }
  // Interpolate uses one index for both lists, so a shorter value list would be read past its end.
  if (values.size() != breakpoints.size()) {
    frontend.ShowMessage(StrPrintf("模块%s的表值（values）有%zu个数，应与%s的%zu个数一样多", block,
                                   values.size(), kBreakpoints, breakpoints.size()));
    return 0;
  }
  return 1;
}

// Holds the end values outside the table and interpolates inside it. A table with a single
// breakpoint is answered entirely by the first two tests, so the search below has at least two
// breakpoints to work with.
double Tarn_nonlinear_lookup_1d::Interpolate(double u) const {
  if (u >= breakpoints.back()) return values.back();
  // NaN is not above the first breakpoint, nor at or below it, so it comes out as u itself instead
  // of reaching the search.
  if (!(u > breakpoints.front())) return u <= breakpoints.front() ? values.front() : u;
  // breakpoints[i - 1] <= u < breakpoints[i], so a breakpoint gives its own value exactly.
  const auto i = static_cast<std::size_t>(
      std::upper_bound(breakpoints.begin() + 1, breakpoints.end(), u) - breakpoints.begin());
  // In the default table an input of 1.5 gives i = 2, so x0 = 1 and y0 = 1, and the result is 1 +
  // (4 − 1) × 0.5 = 2.5. The divisor is above 0 because the breakpoints increase strictly.
  const double x0 = breakpoints[i - 1], y0 = values[i - 1];
  return y0 + (values[i] - y0) * ((u - x0) / (breakpoints[i] - x0));
}

namespace {

// The port counts here and in OneOutput match the 1, 1, 1, 1 these classes pass to
// BuiltinComponent; change them together.
PortsDescription OneInput() {
  return {1, 1, {{"u", 0.0}}};
}

PortsDescription OneOutput() {
  return {1, 1, {{"y"}}};
}

}  // namespace

// The limits bound each other, so neither setting carries a fixed minimum or maximum; Init
// compares the pair. The defaults repeat the member initializers in the class.
const KindDescription kSaturationKind{
    .code = kTypeSaturation,
    .id = "Saturation",
    .caption = "饱和",
    .group = "非线性",
    .block_name = "Saturation",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_saturation::lower>(
                {.name = "lower",
                 .default_value = -1.0,
                 .label = "下限",
                 .help = "输入低于它时输出它；不能大于上限，可为 -inf"}),
            Bound<&Tarn_nonlinear_saturation::upper>(
                {.name = "upper",
                 .default_value = 1.0,
                 .label = "上限",
                 .help = "输入高于它时输出它；不能小于下限，可为 inf"}),
        },
    .equation = "y = lower for u < lower, upper for u > upper, else u (lower ≤ upper).",
    .face = {.layout = FaceLayout::kPicture,
             .picture =
                 CharacteristicPicture({{{-1, -0.6f}, {-0.5f, -0.6f}, {0.5f, 0.6f}, {1, 0.6f}}})},
    .make = &Make<Tarn_nonlinear_saturation>,
};

// As with saturation, the two ends are checked against each other in Init and not by a range here.
const KindDescription kDeadZoneKind{
    .code = kTypeDeadZone,
    .id = "DeadZone",
    .caption = "死区",
    .group = "非线性",
    .block_name = "DeadZone",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_dead_zone::start>({.name = "start",
                                                     .default_value = -0.5,
                                                     .label = "死区起点",
                                                     .help = "死区的下端；不能大于死区终点"}),
            Bound<&Tarn_nonlinear_dead_zone::end>({.name = "end",
                                                   .default_value = 0.5,
                                                   .label = "死区终点",
                                                   .help = "死区的上端；不能小于死区起点"}),
        },
    .equation =
        "y = 0 for start ≤ u ≤ end, u − end for u > end, u − start for u < start "
        "(start ≤ end).",
    .face = {.layout = FaceLayout::kPicture,
             .picture = CharacteristicPicture({{{-1, -0.6f}, {-0.4f, 0}, {0.4f, 0}, {1, 0.6f}}})},
    .make = &Make<Tarn_nonlinear_dead_zone>,
};

// The ranges at 0 repeat the tests in Init, which also turns away NaN. The sign convention shows
// here too: falling has a maximum, not a minimum.
const KindDescription kRateLimiterKind{
    .code = kTypeRateLimiter,
    .id = "RateLimiter",
    .caption = "速率限制",
    .group = "非线性",
    .block_name = "RateLimiter",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_rate_limiter::rising>(
                {.name = "rising",
                 .default_value = 1.0,
                 .label = "上升速率",
                 .minimum = 0.0,
                 .unit = "1/s",
                 .help = "输出每秒最多增加的量；不能小于 0，inf 为不限"}),
            Bound<&Tarn_nonlinear_rate_limiter::falling>(
                {.name = "falling",
                 .default_value = -1.0,
                 .label = "下降速率",
                 .maximum = 0.0,
                 .unit = "1/s",
                 .help = "输出每秒最多变化的负量（如 -1 表示每秒最多减少 1）；不能大于 0，-inf "
                         "为不限"}),
        },
    .equation =
        "At each accepted point t (each step under list; each output time and accepted internal "
        "step of a solver): y(t) = y(ta) + clamp(u(t) − y(ta), falling (t − ta), rising (t − "
        "ta)), ta being the accepted point before; at the run's first accepted point y = u. "
        "Between accepted points the output is the same formula from the last one.",
    .face = {.layout = FaceLayout::kPicture, .picture = RateLimiterPicture()},
    .make = &Make<Tarn_nonlinear_rate_limiter>,
};

// direct_feedthrough must agree with the class's DirectFeedthrough, which also returns false. Both
// hold only while Step ignores its input; a Step that read the input would need both changed, or a
// loop through the relay would be evaluated in the wrong order.
const KindDescription kRelayKind{
    .code = kTypeRelay,
    .id = "Relay",
    .caption = "继电器",
    .group = "非线性",
    .block_name = "Relay",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_relay::on_threshold>(
                {.name = "on_threshold",
                 .default_value = 0.5,
                 .label = "接通阈值",
                 .help = "输入达到或超过它时继电器接通；不能小于断开阈值"}),
            Bound<&Tarn_nonlinear_relay::off_threshold>(
                {.name = "off_threshold",
                 .default_value = -0.5,
                 .label = "断开阈值",
                 .help = "输入达到或低于它时继电器断开；两阈值之间保持原位置"}),
            Bound<&Tarn_nonlinear_relay::on_output>({.name = "on_output",
                                                     .default_value = 1.0,
                                                     .label = "接通输出",
                                                     .help = "接通时的输出"}),
            Bound<&Tarn_nonlinear_relay::off_output>({.name = "off_output",
                                                      .default_value = 0.0,
                                                      .label = "断开输出",
                                                      .help = "断开时（包括开始时）的输出"}),
        },
    .equation =
        "y = on_output while on, off_output while off; off at the start. At each accepted point "
        "the relay switches on when u ≥ on_threshold and off when u ≤ off_threshold, and keeps "
        "its position between them (off_threshold ≤ on_threshold). The output follows the "
        "position alone, so the relay may close a loop.",
    .direct_feedthrough = false,
    .face = {.layout = FaceLayout::kPicture,
             .picture = CharacteristicPicture({{{-1, -0.6f},
                                                {0.3f, -0.6f},
                                                {0.3f, 0.6f},
                                                {1, 0.6f},
                                                {-0.3f, 0.6f},
                                                {-0.3f, -0.6f}}})},
    .make = &Make<Tarn_nonlinear_relay>,
};

// The minimum of 0 is the same as the rising rate's, where 0 is a valid setting; for q, Init
// refuses 0 itself.
const KindDescription kQuantizerKind{
    .code = kTypeQuantizer,
    .id = "Quantizer",
    .caption = "量化器",
    .group = "非线性",
    .block_name = "Quantizer",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_quantizer::q>(
                {.name = "q",
                 .default_value = 0.5,
                 .label = "量化间隔",
                 .minimum = 0.0,
                 .help = "输出取它的整数倍中离输入最近的一个；须大于 0"}),
        },
    .equation = "y = q round(u / q), a half rounded away from 0 (q > 0).",
    .face = {.layout = FaceLayout::kPicture,
             .picture = CharacteristicPicture({{{-1, -0.8f},
                                                {-0.6f, -0.8f},
                                                {-0.6f, -0.4f},
                                                {-0.2f, -0.4f},
                                                {-0.2f, 0},
                                                {0.2f, 0},
                                                {0.2f, 0.4f},
                                                {0.6f, 0.4f},
                                                {0.6f, 0.8f},
                                                {1, 0.8f}}}),
             .shows = {"q"}},
    .make = &Make<Tarn_nonlinear_quantizer>,
};

// The two lists are separate settings, so one can be edited without the other; Init compares their
// lengths when a run starts.
const KindDescription kLookup1DKind{
    .code = kTypeLookup1D,
    .id = "Lookup1D",
    .caption = "一维查表",
    .group = "非线性",
    .block_name = "Lookup",
    .inputs = OneInput(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_nonlinear_lookup_1d::breakpoints>(
                {.name = "breakpoints",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{0.0, 1.0, 2.0},
                 .label = "断点",
                 .help = "输入的取值点，以空格分隔，须严格递增"}),
            Bound<&Tarn_nonlinear_lookup_1d::values>(
                {.name = "values",
                 .type = SettingType::kNumberList,
                 .default_value = std::vector<double>{0.0, 1.0, 4.0},
                 .label = "表值",
                 .help = "各断点处的输出，以空格分隔，个数与断点相同"}),
        },
    .equation =
        "y interpolates linearly between (breakpoints[i], values[i]) and (breakpoints[i+1], "
        "values[i+1]) where breakpoints[i] ≤ u < breakpoints[i+1]; y = values[0] for u ≤ "
        "breakpoints[0] and the last value for u beyond the last breakpoint. The breakpoints "
        "increase strictly and the lists are equally long.",
    .face = {.layout = FaceLayout::kPicture,
             .picture =
                 CharacteristicPicture({{{-1, -0.8f}, {-0.3f, -0.2f}, {0.2f, 0.7f}, {1, 0.8f}}}),
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // The cast holds because this description's make creates exactly this class; a
                   // description for another class must not reuse the function.
                   const auto& table = static_cast<const Tarn_nonlinear_lookup_1d&>(block);
                   face.own_picture = TablePicture(table.breakpoints, table.values);
                 }},
    .make = &Make<Tarn_nonlinear_lookup_1d>,
};

}  // namespace tarn
