#include "tarn_math.h"

#include "model/frontend.h"

namespace tarn {

int Tarn_math_reciprocal::Init(const RunContext& context) {
  if (inputs().size() != 1 || outputs().size() != 1) {
    context.frontend.ShowMessage("取倒数的函数只能有一个输入和一个输出");
    return 0;
  }
  SetInputDefault(0, 1.0);
  return 1;
}

int Tarn_math_reciprocal::Step(double, double, double* inputs_array, double* outputs_array) {
  outputs_array[0] = 1 / inputs_array[0];
  return 1;
}

}  // namespace tarn
