#include "tarn_continuous.h"

#include <cmath>

#include "base/text_format.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

static_assert(kTypeIntegrator == kFirstReservedKindCode);

int Tarn_continuous_integrator::Init(const RunContext& context) {
  if (!HasOneInputAndOutput(context)) return 0;
  for (const auto& [limit, label] : {std::pair{lower, "下限"}, std::pair{upper, "上限"}}) {
    if (std::isnan(limit)) {
      context.frontend.ShowMessage(StrPrintf("模块%s的%s不是数值（nan）", name().c_str(), label));
      return 0;
    }
  }
  if (lower > upper) {
    context.frontend.ShowMessage(StrPrintf("模块%s的下限（%s）大于上限（%s）", name().c_str(),
                                           FormatShortest(lower).c_str(),
                                           FormatShortest(upper).c_str()));
    return 0;
  }
  return 1;
}

void Tarn_continuous_integrator::InitialStates(double* x) const {
  x[0] = Clamped(x0);
}

int Tarn_continuous_integrator::Derivatives(double, const double* x, const double* inputs_array,
                                            double* dx) const {
  const double u = inputs_array[0];
  const bool held = (x[0] <= lower && u < 0) || (x[0] >= upper && u > 0);
  dx[0] = held ? 0.0 : u;
  return 1;
}

void Tarn_continuous_integrator::LimitStates(double* x) const {
  x[0] = Clamped(x[0]);
}

// Clamped here too: a solver's trial state between two steps may overshoot a limit.
int Tarn_continuous_integrator::Outputs(double, const double* x, const double*, const double*,
                                        double* outputs_array) const {
  outputs_array[0] = Clamped(x[0]);
  return 1;
}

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
    .make = &Make<Tarn_continuous_integrator>,
};

}  // namespace tarn
