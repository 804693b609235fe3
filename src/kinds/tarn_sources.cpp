/*
 * Computes the outputs of the clock, constant and step sources, and describes them and the sine
 * and cosine sources as block kinds. No source here keeps state between steps: the output follows
 * from the time and the settings held in the block's members. Each description joins a type code
 * to its ports, its settings, its face and the function that makes the block. Settings are bound
 * to the same members that Step reads.
 */
#include "tarn_sources.h"

#include <limits>
#include <numbers>

#include "block_faces.h"
#include "model/component_type.h"

namespace tarn {

int Tarn_source_clock::Step(double time, double, double*, double* outputs_array) {
  outputs_array[0] = time;
  return 1;
}

int Tarn_source_const::Step(double, double, double*, double* outputs_array) {
  outputs_array[0] = value;
  return 1;
}

int Tarn_source_step::Step(double time, double, double*, double* outputs_array) {
  // With A = 0, B = 1 and T = 2, a time of 1.999 gives 0 and a time of 2 gives 1.
  outputs_array[0] = time < T ? A : B;
  return 1;
}

// Exactly where Step switches: at T itself the output is already B.
double Tarn_source_step::NextBreakpoint(double time) const {
  // Infinity means no jump lies ahead. The comparison is strict, so with T = 2 a call at time 0
  // gives 2, and a call at 2 gives infinity instead of the same breakpoint again. When A equals B
  // there is no jump to stop at.
  return time < T && A != B ? T : std::numeric_limits<double>::infinity();
}

}  // namespace tarn

namespace tarn {

namespace {

PortsDescription NoPorts() {
  return {0, 0, {}};
}
PortsDescription OneOutput(std::string name) {
  return {1, 1, {{std::move(name)}}};
}

// A template because &Kind::A belongs to one WaveSource instantiation, so sine and cosine each
// need bindings of their own.
template <class Wave>
std::vector<SettingDescription> WaveSettings() {
  using Kind = WaveSource<Wave>;
  // The defaults repeat the member initialisers of WaveSource; change both together. B is an
  // angular frequency, so 50 Hz is entered as 2π · 50, about 314.16.
  return {
      Bound<&Kind::A>({.name = "A", .default_value = 1.0, .label = "幅值", .help = "波形的幅值"}),
      Bound<&Kind::B>({.name = "B",
                       .default_value = 1.0,
                       .label = "角频率",
                       .unit = "rad/s",
                       .help = "角频率（弧度每秒，2π 乘以频率）"}),
      Bound<&Kind::C>({.name = "C",
                       .default_value = 0.0,
                       .label = "初相位",
                       .unit = "rad",
                       .help = "时间为 0 时的相位（弧度）"}),
  };
}

}  // namespace

const KindDescription kClockKind{
    .code = kTypeClock,
    .id = "Clock",
    .caption = "仿真时间",
    .group = "信号源",
    .block_name = "Clock",
    .inputs = NoPorts(),
    .outputs = OneOutput("t"),
    .equation = "y = t: the simulation time of the step.",
    .face = {.layout = FaceLayout::kPicture, .picture = ClockPicture(), .aspect = 1},
    .make = &Make<Tarn_source_clock>,
};

const KindDescription kSineKind{
    .code = kTypeSine,
    .id = "Sine",
    .caption = "正弦信号",
    .group = "信号源",
    .block_name = "Sine",
    .inputs = NoPorts(),
    .outputs = OneOutput("y"),
    .settings = WaveSettings<SineWave>(),
    .equation = "y = A sin(B t + C).",
    .face = {.layout = FaceLayout::kPicture, .picture = SineWavePicture(0), .shows = {"A"}},
    .make = &Make<Tarn_source_sin>,
};

// The picture is the sine curve moved by a quarter period, since cos(x) = sin(x + π/2).
const KindDescription kCosineKind{
    .code = kTypeCosine,
    .id = "Cosine",
    .caption = "余弦信号",
    .group = "信号源",
    .block_name = "Cosine",
    .inputs = NoPorts(),
    .outputs = OneOutput("y"),
    .settings = WaveSettings<CosineWave>(),
    .equation = "y = A cos(B t + C).",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SineWavePicture(std::numbers::pi_v<float> / 2),
             .shows = {"A"}},
    .make = &Make<Tarn_source_cos>,
};

// The face is completed by a function because "shows" would write "value=1", while this block
// shows the bare number.
const KindDescription kConstantKind{
    .code = kTypeConstant,
    .id = "Constant",
    .caption = "常数",
    .group = "信号源",
    .block_name = "Const",
    .inputs = NoPorts(),
    .outputs = OneOutput("y"),
    .settings = {Bound<&Tarn_source_const::value>(
        {.name = "value", .default_value = 1.0, .label = "数值", .help = "输出的常数值"})},
    .equation = "y = value.",
    .face = {.layout = FaceLayout::kText,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   // The cast is unchecked: it relies on this function being called only with
                   // blocks made by this kind.
                   face.texts = {FaceNumber(static_cast<const Tarn_source_const&>(block).value)};
                 }},
    .make = &Make<Tarn_source_const>,
};

// Saved as A, B, T (the order of the file); the dialog asks T first.
const KindDescription kStepKind{
    .code = kTypeStep,
    .id = "Step",
    .caption = "阶跃信号",
    .group = "信号源",
    .block_name = "Step",
    .inputs = NoPorts(),
    .outputs = OneOutput("y"),
    .settings =
        {
            Bound<&Tarn_source_step::A>(
                {.name = "A", .default_value = 0.0, .label = "初值", .help = "阶跃之前的输出"}),
            Bound<&Tarn_source_step::B>(
                {.name = "B", .default_value = 1.0, .label = "终值", .help = "阶跃之后的输出"}),
            Bound<&Tarn_source_step::T>({.name = "T",
                                         .default_value = 0.0,
                                         .label = "阶跃时间",
                                         .unit = "s",
                                         .help = "输出从初值变为终值的时间"}),
        },
    .equation = "y = A while t < T, and B from t = T on.",
    .face = {.layout = FaceLayout::kPicture,
             .picture = SignalPicture({{{0, 0}, {0.4f, 0}, {0.4f, 1}, {1, 1}}}),
             .shows = {"T"}},
    .make = &Make<Tarn_source_step>,
};

}  // namespace tarn
