#include "tarn_delays.h"

#include <cmath>
#include <limits>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

int Tarn_transport_delay::Init(const RunContext& context) {
  Frontend& frontend = context.frontend;
  if (!HasOneInputAndOutput(frontend) || !IsNonNegativeFinite(frontend, "延迟时间D", D) ||
      !IsFinite(frontend, "初始输出y0", y0)) {
    return 0;
  }
  const double step = std::abs(context.step_time);
  // The samples of (t − D, t] and the one before them, with room for rounding.
  double span = 4;
  if (step > 0) {
    const double steps = D / step;
    if (steps > static_cast<double>(kMaxSamples)) {
      frontend.ShowMessage(StrPrintf(
          "模块%s的延迟时间D（%s）是输出步长（%s）的%s倍，延迟缓冲将超过%zu个采样点的上限",
          name().c_str(), FormatShortest(D).c_str(), FormatShortest(step).c_str(),
          FormatGeneral(steps, 6).c_str(), kMaxSamples));
      return 0;
    }
    span += std::ceil(steps);
  }
  ring_.assign(static_cast<std::size_t>(span), Sample{0.0, 0.0});
  head_ = count_ = 0;
  step_ = step;
  started_ = false;
  return 1;
}

void Tarn_transport_delay::EndRun() {
  ring_ = {};
  head_ = count_ = 0;
}

int Tarn_transport_delay::Accept(double time, bool at_output, const double* inputs_array) {
  if (!at_output) return 1;
  if (count_ == ring_.size()) {
    std::vector<Sample> grown(2 * ring_.size() + 4);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = At(i);
    ring_ = std::move(grown);
    head_ = 0;
  }
  if (!started_) {
    first_time_ = time;
    started_ = true;
  }
  ring_[Slot(count_)] = {time, inputs_array[0]};
  ++count_;
  // Every later t − D is past time − D: of the samples at or before it only the newest is
  // needed, and the one before this time's, which is the newest at this time itself.
  while (count_ >= 3 && At(1).time <= time - D) {
    head_ = Slot(1);
    --count_;
  }
  return 1;
}

double Tarn_transport_delay::Delayed(double time) const {
  // Only the newest sample can be at the time asked for (the times Accept sees only grow).
  std::size_t usable = count_;
  if (usable > 0 && At(usable - 1).time >= time) --usable;
  if (usable == 0) return y0;
  const double wanted = time - D;
  // Dropping keeps the oldest sample at or before every wanted time but the first sample's. An
  // accumulated output time is off by rounding: D after the start is at the start's sample.
  if (wanted < At(0).time - EdgeTolerance(At(0).time, step_)) return y0;
  std::size_t i = 0;
  while (i + 1 < usable && At(i + 1).time <= wanted) ++i;
  const Sample& before = At(i);
  if (i + 1 == usable || wanted <= before.time) return before.value;
  const Sample& after = At(i + 1);
  const double weight = (wanted - before.time) / (after.time - before.time);
  return before.value + weight * (after.value - before.value);
}

double Tarn_transport_delay::NextBreakpoint(double time) const {
  const double edge = (started_ ? first_time_ : time) + D;
  return D > 0 && edge > time ? edge : std::numeric_limits<double>::infinity();
}

int Tarn_transport_delay::Step(double time, double, double*, double* outputs_array) {
  outputs_array[0] = Delayed(time);
  return 1;
}

const KindDescription kTransportDelayKind{
    .code = kTypeTransportDelay,
    .id = "TransportDelay",
    .caption = "传输延迟",
    .group = "连续系统",
    .block_name = "TransportDelay",
    .inputs = {1, 1, {{"u", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_transport_delay::D>(
                {.name = "D",
                 .default_value = 1.0,
                 .label = "延迟时间",
                 .minimum = 0.0,
                 .unit = "s",
                 .help = "输出比输入晚的时间，须为非负数；在输出时刻记录输入，其间线性插值，"
                         "记录至多 10000000 个输出步长"}),
            Bound<&Tarn_transport_delay::y0>({.name = "y0",
                                              .default_value = 0.0,
                                              .label = "初始输出",
                                              .help = "开始时间起延迟时间 D 之内的输出"}),
        },
    .equation =
        "y(t) = u(t − D) for t ≥ start + D, and y0 before (start + D is an edge that dopri45 and "
        "bdf step onto). u is recorded at the output times, "
        "and u(t − D) is interpolated linearly between the recorded samples strictly before t; "
        "when t − D is later than the newest of them (a delay shorter than a step) that sample "
        "is held, so the input never reaches the output within a step. At most 10^7 output "
        "steps may lie within D.",
    .direct_feedthrough = false,
    .face = {.layout = FaceLayout::kText,
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   const double exponent[] = {static_cast<const Tarn_transport_delay&>(block).D, 0};
                   face.texts = {"e^(-" + FacePolynomial(exponent, "s") + ")"};
                 }},
    .make = &Make<Tarn_transport_delay>,
};

}  // namespace tarn
