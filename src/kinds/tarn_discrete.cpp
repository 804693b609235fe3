#include "tarn_discrete.h"

#include "model/component_type.h"

namespace tarn {

namespace {

constexpr const char* kSampleTimeWhat = "采样时间Ts";

SettingDescription SampleTimeSetting() {
  return {.name = "Ts",
          .default_value = 0.1,
          .label = "采样时间",
          .minimum = 0.0,
          .unit = "s",
          .help = "相邻两次采样的间隔，须大于 0 且为输出步长的整数倍；第一次采样在开始时间"};
}

}  // namespace

int Tarn_discrete_unit_delay::Init(const RunContext& context) {
  return HasOneInputAndOutput(context.frontend) &&
                 IsPositiveFinite(context.frontend, kSampleTimeWhat, Ts) &&
                 IsFinite(context.frontend, "初始值x0", x0)
             ? 1
             : 0;
}

int Tarn_discrete_unit_delay::Update(double, double* xd, const double* inputs_array) {
  xd[0] = inputs_array[0];
  return 1;
}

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

int Tarn_discrete_zero_order_hold::Step(double, double, double* inputs_array,
                                        double* outputs_array) {
  outputs_array[0] = inputs_array[0];
  return 1;
}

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
    .make = &Make<Tarn_discrete_unit_delay>,
};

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
    .make = &Make<Tarn_discrete_zero_order_hold>,
};

}  // namespace tarn
