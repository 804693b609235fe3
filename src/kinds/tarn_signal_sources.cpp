/*
 * Computes output signals that need no inputs, and describes each kind to the program through its
 * settings, equation text, picture and factory. Init checks the settings and prepares what Step
 * reads; Step changes no state of its own, so a solver may evaluate it repeatedly. Random numbers
 * therefore advance in Accept, at output times. The ramp and the pulse trains also announce their
 * next kink or edge through NextBreakpoint.
 */
#include "tarn_signal_sources.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

int Tarn_source_ramp::Init(const RunContext& context) {
  return IsFinite(context.frontend, "斜率slope", slope) &&
                 IsFinite(context.frontend, "开始时间T0", T0) &&
                 IsFinite(context.frontend, "初始输出y0", y0)
             ? 1
             : 0;
}

int Tarn_source_ramp::Step(double time, double, double*, double* outputs_array) {
  // With slope 2, T0 1 and y0 3, time 2.5 gives 3 + 2 * 1.5 = 6.
  outputs_array[0] = time < T0 ? y0 : y0 + slope * (time - T0);
  return 1;
}

// The output does not jump at the kink, but a solver stepping across it would round it off.
double Tarn_source_ramp::NextBreakpoint(double time) const {
  // The comparison is strict, so a solver that has arrived at T0 is not sent there again. A slope
  // of 0 leaves no kink.
  return time < T0 && slope != 0 ? T0 : kInfinity;
}

// Estimates the cycle by division, then corrects it by one at most with the same Reached test that
// IsHigh and NextEdge use, so that all three agree about an edge.
double PulseTrain::Cycle(double time) const {
  if (!Reached(time, Rise(0))) return -1;
  // A time just short of the delay but within the tolerance passes the test above and still floors
  // to -1; max lifts it to cycle 0.
  double cycle = std::max(0.0, std::floor((time - delay) / period));
  // The division may round across a rise; the tolerance may move the time onto the next.
  if (Reached(time, Rise(cycle + 1))) {
    // With delay 0 and period 0.1, 0.3 / 0.1 comes out just below 3 and floors to 2, but 0.3
    // counts as at Rise(3), so the cycle becomes 3.
    ++cycle;
  } else if (cycle > 0 && !Reached(time, Rise(cycle))) {
    // Here the quotient was rounded up to a rise not yet reached. Cycle 0 is exempt, its rise
    // having been tested at the start.
    --cycle;
  }
  return cycle;
}

double PulseTrain::NextEdge(double time) const {
  const double cycle = Cycle(time);
  if (cycle < 0) return Rise(0);
  if (always_high) return kInfinity;
  const double fall = Rise(cycle) + high;
  return Reached(time, fall) ? Rise(cycle + 1) : fall;
}

int PulseTrainSource::Step(double time, double, double*, double* outputs_array) {
  const double cycle = train_.Cycle(time);
  // The test for a negative cycle comes first because the output before the delay is 0 even for
  // the square wave, whose low level is -A.
  outputs_array[0] = cycle < 0 ? 0.0 : train_.IsHigh(time, cycle) ? high_level_ : low_level_;
  return 1;
}

bool PulseTrainSource::InitTrain(const RunContext& context) {
  if (!IsFinite(context.frontend, "幅值A", A) || !IsPositiveFinite(context.frontend, "周期P", P) ||
      !IsFinite(context.frontend, "延迟delay", delay)) {
    return false;
  }
  // Assigning the whole struct puts high back to 0.5 and always_high back to false, so nothing of
  // an earlier run remains. Callers must therefore set these two after this call, not before it.
  train_ = {.delay = delay, .period = P, .step = context.step_time};
  return true;
}

int Tarn_source_pulse::Init(const RunContext& context) {
  if (!InitTrain(context) || !IsPositiveFinite(context.frontend, "脉冲宽度width", width)) {
    return 0;
  }
  // At a width of 100 each fall would land on the next rise and be reported as an edge, though the
  // output does not change there. A period of 2 with width 25 is high for 0.5.
  train_.always_high = width >= 100;
  train_.high = P * (width / 100);
  high_level_ = A;
  low_level_ = 0.0;
  return 1;
}

int Tarn_source_square::Init(const RunContext& context) {
  if (!InitTrain(context)) return 0;
  train_.high = P / 2;
  high_level_ = A;
  low_level_ = -A;
  return 1;
}

// T must be above 0 because Cycles divides by 2 * T. f0 and f1 are not compared, so f1 below f0
// sweeps downwards.
int Tarn_source_chirp::Init(const RunContext& context) {
  return IsFinite(context.frontend, "幅值A", A) && IsFinite(context.frontend, "起始频率f0", f0) &&
                 IsFinite(context.frontend, "终止频率f1", f1) &&
                 IsPositiveFinite(context.frontend, "扫频时长T", T)
             ? 1
             : 0;
}

// Integrates the frequency from time 0, with one closed form for each stretch. The stretches must
// meet, or the wave would jump: with f0 0.1, f1 1 and T 10, the second tends to 1 + 4.5 = 5.5 at
// T, where the third starts at 1.1 * 10 / 2 = 5.5.
double Tarn_source_chirp::Cycles(double time) const {
  if (time <= 0) return f0 * time;
  if (time < T) return f0 * time + (f1 - f0) * time * time / (2 * T);
  return (f0 + f1) * T / 2 + f1 * (time - T);
}

int Tarn_source_chirp::Step(double time, double, double*, double* outputs_array) {
  // Whole cycles dropped first, so that a long run keeps the wave's precision.
  const double cycles = Cycles(time);
  // Negative phases work too, as floor turns -0.25 into 0.75, which has the same sine. With the
  // default settings, time 5 gives 1.625 cycles, 0.625 after the drop, and an output of about
  // -0.707.
  outputs_array[0] = A * std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles)));
  return 1;
}

RandomSequence::RandomSequence(std::uint64_t seed) {
  // SplitMix64 spreads the seed's bits over the four words, none of them zero in practice.
  for (std::uint64_t& word : state_) {
    // The parameter doubles as the running state. Adding before mixing keeps seed 0 from giving a
    // zero first word, and overflow wraps, as unsigned arithmetic is defined to.
    seed += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
}

// The result and t are taken from state_[1] before it changes, while state_[1] and state_[0] then
// take in words updated just above. That order is part of the sequence a seed stands for.
std::uint64_t RandomSequence::Next() {
  const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = std::rotl(state_[3], 45);
  return result;
}

// Only +, -, *, /, log and sqrt, each correctly rounded (the file is built without fused
// multiply-adds), so the numbers do not depend on the machine.
double RandomSequence::Normal() {
  if (has_spare_) {
    has_spare_ = false;
    return spare_;
  }
  double u = 0.0, v = 0.0, s = 0.0;
  // Draws points in the square from -1 to 1 until one lies inside the unit circle, as about 79%
  // do, so the draws per pair vary. At s == 0 the log and the division below would have no finite
  // result.
  do {
    u = 2 * Uniform() - 1;
    v = 2 * Uniform() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  // For u = v = 0.5, s is 0.5 and the factor about 1.665, so both numbers are about 0.833. As s is
  // below 1, the log is negative and the root real.
  const double factor = std::sqrt(-2 * std::log(s) / s);
  spare_ = v * factor;
  has_spare_ = true;
  return u * factor;
}

int Tarn_source_random::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  // Any text other than "normal" selects the uniform distribution. Only the chosen distribution's
  // settings are checked, so an unusable mean does not stop a uniform run.
  normal_ = distribution == "normal";
  const bool fits =
      normal_ ? IsFinite(frontend, "均值mean", mean) && IsFinite(frontend, "标准差sigma", sigma)
              : IsFinite(frontend, "下限min", min) && IsFinite(frontend, "上限max", max) &&
                    AreOrderedLimits(frontend, "下限min", min, "上限max", max);
  if (!fits) return 0;
  // The negated form also refuses NaN, for which these comparisons are false. The range has to be
  // settled before the cast below, since converting a double that does not fit the integer type is
  // undefined.
  if (!(seed >= 0 && seed <= kMaxSeed && seed == std::floor(seed))) {
    frontend.ShowMessage(StrPrintf("模块%s的随机种子seed必须是0到%s之间的整数，%s不可用",
                                   name().c_str(), FormatShortest(kMaxSeed).c_str(),
                                   FormatShortest(seed).c_str()));
    return 0;
  }
  // A new object also drops a spare normal number left from the previous run. Draw needs both
  // normal_ and the sequence set.
  sequence_ = RandomSequence(static_cast<std::uint64_t>(seed));
  value_ = Draw();
  first_kept_ = false;
  return 1;
}

double Tarn_source_random::Draw() {
  return normal_ ? mean + sigma * sequence_.Normal() : min + (max - min) * sequence_.Uniform();
}

// Steps accepted between output times return early and draw nothing. The first output time keeps
// Init's number and the second draws number 2, so the k-th holds number k whatever steps the
// solver takes in between.
int Tarn_source_random::Accept(double, bool at_output, const double*) {
  if (!at_output) return 1;
  if (first_kept_) {
    value_ = Draw();
  } else {
    first_kept_ = true;
  }
  return 1;
}

int Tarn_source_random::Step(double, double, double*, double* outputs_array) {
  outputs_array[0] = value_;
  return 1;
}

}  // namespace tarn

namespace tarn {

namespace {

PortsDescription NoPorts() {
  return {0, 0, {}};
}
PortsDescription OneOutput() {
  return {1, 1, {{"y"}}};
}

// Starts with a semicolon because it continues the delay's help text. The 1e-9 is written out here
// and in two equation texts below, so a changed tolerance has to reach all three.
constexpr const char* kEdgeHelp =
    "；与边沿相差不到其时间（或输出步长）的 1e-9 倍的时刻算作边沿上，输出取边沿之后的值";

template <class Kind>
std::vector<SettingDescription> TrainSettings() {
  std::vector<SettingDescription> settings{
      Bound<&Kind::A>({.name = "A", .default_value = 1.0, .label = "幅值", .help = "高电平的值"}),
      Bound<&Kind::P>({.name = "P",
                       .default_value = 1.0,
                       .label = "周期",
                       .minimum = 0.0,
                       .unit = "s",
                       .help = "相邻两个上升沿的间隔，须大于 0"}),
  };
  // True only for a Kind with a width member. For the square wave the branch is discarded at
  // compile time; an ordinary if would not compile there. Its place here puts width before delay
  // in the list.
  if constexpr (requires { &Kind::width; }) {
    settings.push_back(Bound<&Kind::width>(
        {.name = "width",
         .default_value = 50.0,
         .label = "脉冲宽度",
         .minimum = 0.0,
         .maximum = 100.0,
         .unit = "%",
         .help = "每个周期中输出为幅值的部分占周期的百分比，大于 0 且不大于 100"}));
  }
  settings.push_back(
      Bound<&Kind::delay>({.name = "delay",
                           .default_value = 0.0,
                           .label = "延迟",
                           .minimum = 0.0,
                           .unit = "s",
                           .help = std::string("第一个上升沿的时间，此前输出为 0") + kEdgeHelp}));
  return settings;
}

}  // namespace

// The defaults given here and in the kinds below repeat the member initializers of the classes, so
// the two have to change together.
const KindDescription kRampKind{
    .code = kTypeRamp,
    .id = "Ramp",
    .caption = "斜坡",
    .group = "信号源",
    .block_name = "Ramp",
    .inputs = NoPorts(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_source_ramp::slope>({.name = "slope",
                                             .default_value = 1.0,
                                             .label = "斜率",
                                             .unit = "1/s",
                                             .help = "开始时间之后输出每秒的变化量"}),
            Bound<&Tarn_source_ramp::T0>({.name = "T0",
                                          .default_value = 0.0,
                                          .label = "开始时间",
                                          .unit = "s",
                                          .help = "输出开始变化的时间"}),
            Bound<&Tarn_source_ramp::y0>({.name = "y0",
                                          .default_value = 0.0,
                                          .label = "初始输出",
                                          .help = "开始时间之前的输出"}),
        },
    .equation = "y = y0 while t < T0, and y0 + slope (t - T0) from t = T0 on.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 0}, {0.3f, 0}, {1, 1}}}),
             .shows = {"slope"}},
    .make = &Make<Tarn_source_ramp>,
};

// With delay 1, P 2 and width 25, the output is A from 1 to 1.5 and again from 3 to 3.5. Picture
// points sharing an x make the vertical edges.
const KindDescription kPulseGeneratorKind{
    .code = kTypePulseGenerator,
    .id = "PulseGenerator",
    .caption = "脉冲发生器",
    .group = "信号源",
    .block_name = "Pulse",
    .inputs = NoPorts(),
    .outputs = OneOutput(),
    .settings = TrainSettings<Tarn_source_pulse>(),
    .equation =
        "y = A from t = delay + n P until delay + n P + width/100 P (n = 0, 1, ...), else 0 "
        "(0 before the delay; A throughout from the delay on for a width of 100). At an edge the "
        "output is the one after it, and a time within 1e-9 max(|edge|, output step) of an edge "
        "counts as at it.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 0},
                                        {0.1f, 0},
                                        {0.1f, 1},
                                        {0.25f, 1},
                                        {0.25f, 0},
                                        {0.5f, 0},
                                        {0.5f, 1},
                                        {0.65f, 1},
                                        {0.65f, 0},
                                        {0.9f, 0},
                                        {0.9f, 1},
                                        {1, 1}}}),
             .shows = {"P"}},
    .make = &Make<Tarn_source_pulse>,
};

// With A 3, P 2 and delay 1, the output is 0 until 1, 3 until 2, and -3 until 3. The picture's
// levels 1 and 0 stand for A and -A.
const KindDescription kSquareWaveKind{
    .code = kTypeSquareWave,
    .id = "SquareWave",
    .caption = "方波",
    .group = "信号源",
    .block_name = "Square",
    .inputs = NoPorts(),
    .outputs = OneOutput(),
    .settings = TrainSettings<Tarn_source_square>(),
    .equation =
        "y = A from t = delay + n P until delay + (n + 1/2) P (n = 0, 1, ...), -A for the "
        "second half of each period, and 0 before the delay. At an edge the output is the one "
        "after it, and a time within 1e-9 max(|edge|, output step) of an edge counts as at it.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 1},
                                        {0.25f, 1},
                                        {0.25f, 0},
                                        {0.5f, 0},
                                        {0.5f, 1},
                                        {0.75f, 1},
                                        {0.75f, 0},
                                        {1, 0}}}),
             .shows = {"P"}},
    .make = &Make<Tarn_source_square>,
};

// The equation's three formulas are the three branches of Cycles, so a change to one has to be
// made in the other.
const KindDescription kChirpKind{
    .code = kTypeChirp,
    .id = "Chirp",
    .caption = "扫频信号",
    .group = "信号源",
    .block_name = "Chirp",
    .inputs = NoPorts(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_source_chirp::A>(
                {.name = "A", .default_value = 1.0, .label = "幅值", .help = "正弦波的幅值"}),
            Bound<&Tarn_source_chirp::f0>({.name = "f0",
                                           .default_value = 0.1,
                                           .label = "起始频率",
                                           .minimum = 0.0,
                                           .unit = "Hz",
                                           .help = "t = 0 时的频率（每秒周数）"}),
            Bound<&Tarn_source_chirp::f1>({.name = "f1",
                                           .default_value = 1.0,
                                           .label = "终止频率",
                                           .minimum = 0.0,
                                           .unit = "Hz",
                                           .help = "t = T 时的频率，此后保持"}),
            Bound<&Tarn_source_chirp::T>({.name = "T",
                                          .default_value = 10.0,
                                          .label = "扫频时长",
                                          .minimum = 0.0,
                                          .unit = "s",
                                          .help = "频率从起始频率线性变到终止频率所用的时间，"
                                                  "从 t = 0 算起，须大于 0"}),
        },
    .equation =
        "y = A sin(2 pi (f0 t + (f1 - f0) t^2 / (2 T))) for 0 <= t <= T: the frequency goes "
        "linearly from f0 at t = 0 to f1 at t = T. After T it stays f1 with the phase "
        "continuous, y = A sin(2 pi ((f0 + f1) T / 2 + f1 (t - T))); before 0 it is f0, "
        "y = A sin(2 pi f0 t).",
    .face = {.layout = FaceLayout::kPicture, .picture = ChirpPicture(), .shows = {"f0", "f1"}},
    .make = &Make<Tarn_source_chirp>,
};

// The equation spells out the generator in enough detail to reproduce its numbers, so it has to
// follow changes to RandomSequence, Draw and Accept. Init compares with the choice value "normal";
// renaming it here alone would silently select uniform. The seed's help writes out kMaxSeed by
// hand.
const KindDescription kRandomNumberKind{
    .code = kTypeRandomNumber,
    .id = "RandomNumber",
    .caption = "随机数",
    .group = "信号源",
    .block_name = "Random",
    .inputs = NoPorts(),
    .outputs = OneOutput(),
    .settings =
        {
            Bound<&Tarn_source_random::distribution>(
                {.name = "distribution",
                 .type = SettingType::kChoice,
                 .default_value = std::string("uniform"),
                 .label = "分布",
                 .help = "均匀分布用下限和上限，正态分布用均值和标准差",
                 .choices = {{"uniform", "均匀分布"}, {"normal", "正态分布"}}}),
            Bound<&Tarn_source_random::min>({.name = "min",
                                             .default_value = -1.0,
                                             .label = "下限",
                                             .help = "均匀分布的下限，不大于上限"}),
            Bound<&Tarn_source_random::max>(
                {.name = "max", .default_value = 1.0, .label = "上限", .help = "均匀分布的上限"}),
            Bound<&Tarn_source_random::mean>(
                {.name = "mean", .default_value = 0.0, .label = "均值", .help = "正态分布的均值"}),
            Bound<&Tarn_source_random::sigma>({.name = "sigma",
                                               .default_value = 1.0,
                                               .label = "标准差",
                                               .minimum = 0.0,
                                               .help = "正态分布的标准差，不小于 0"}),
            Bound<&Tarn_source_random::seed>(
                {.name = "seed",
                 .type = SettingType::kInteger,
                 .default_value = 0.0,
                 .label = "随机种子",
                 .minimum = 0.0,
                 .maximum = Tarn_source_random::kMaxSeed,
                 .help = "0 到 4294967295 的整数；同一种子在任何机器上、每次运行都给出同一序列"}),
        },
    .equation =
        "y = the run's k-th number at the k-th output time, held between (one draw per output "
        "step under every solver; each run starts again from the seed). Numbers: xoshiro256** "
        "whose four state words are the first four outputs of SplitMix64 started at the seed; "
        "u = (its 64-bit output >> 11) 2^-53, in [0, 1). Uniform: y = min + (max - min) u. "
        "Normal: Marsaglia's polar method, a = 2 u1 - 1, b = 2 u2 - 1, s = a^2 + b^2, drawn again "
        "until 0 < s < 1, then a f and b f with f = sqrt(-2 ln(s) / s) are the next two standard "
        "normal numbers z (a's first), y = mean + sigma z.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 0.5f},
                                        {0.1f, 0.8f},
                                        {0.2f, 0.3f},
                                        {0.3f, 0.6f},
                                        {0.4f, 0.1f},
                                        {0.5f, 0.9f},
                                        {0.6f, 0.4f},
                                        {0.7f, 0.7f},
                                        {0.8f, 0.2f},
                                        {0.9f, 0.6f},
                                        {1, 0.4f}}}),
             .shows = {"distribution"}},
    .make = &Make<Tarn_source_random>,
};

}  // namespace tarn
