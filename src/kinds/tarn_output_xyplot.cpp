/*
 * Passes each step to the monitor's recorder and then, if it was recorded, to a bounded trace of
 * points for the plot; Init empties the trace before a run and Release empties both.
 */
#include "tarn_output_xyplot.h"

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

void XYTrace::Reset() {
  points_.clear();
  points_.shrink_to_fit();
  stride_ = 1;
  offered_ = 0;
  next_ = 0;
}

void XYTrace::Thin() {
  // Keeps the even points: the multiples of the doubled stride. The next step due, a multiple
  // of kCapacity * stride_, is one of them too.
  for (std::size_t i = 0; 2 * i < points_.size(); ++i) points_[i] = points_[2 * i];
  // From 262144 points at stride 1, 131072 remain at stride 2, and next_ is still 262144, the step
  // that point 131072 must hold.
  points_.resize(points_.size() / 2);
  stride_ *= 2;
}

Tarn_output_xyplot::Tarn_output_xyplot() : Tarn_output_monitor(2, 2) {}

int Tarn_output_xyplot::Init(const RunContext& context) {
  trace.Reset();
  if (inputs().size() != 2) {
    Release();
    context.frontend.ShowMessage(StrPrintf("XY曲线%s必须恰有两个输入（x 和 y）", name().c_str()));
    return 0;
  }
  return Tarn_output_monitor::Init(context);
}

int Tarn_output_xyplot::Step(double time, double, double* inputs_array, double*) {
  // A step that was not recorded is not offered, so offered_ keeps counting record steps and point
  // i stays at step i * stride().
  if (RecordStep(time, inputs_array)) trace.Append(inputs_array[0], inputs_array[1]);
  return 1;
}

int Tarn_output_xyplot::Release() {
  trace.Reset();
  return Tarn_output_monitor::Release();
}

const KindDescription kXYPlotKind{
    .code = kTypeXYPlot,
    .id = "XYPlot",
    .caption = "XY曲线",
    .group = "输出",
    .block_name = "XYPlot",
    .inputs = {2, 2, {{"x", 0.0}, {"y", 0.0}}},
    .outputs = {0, 0, {}},
    .equation =
        "Records x and y at every step and plots y against x in a window of its own after the "
        "run; the picture joins at most 262144 of the steps, evenly spaced over a longer run.",
    .face = {.layout = FaceLayout::kScreen, .picture = {LissajousCurve()}},
    .make = &Make<Tarn_output_xyplot>,
};

}  // namespace tarn
