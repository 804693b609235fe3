/*
 * Implements the reciprocal block and describes the sum, product and reciprocal kinds. Sum and
 * product get their arithmetic from the FoldInputs template in the header, so only their
 * descriptions appear here. The reciprocal's Init runs before its steps and may change the input's
 * default.
 */
#include "tarn_math.h"

#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

int Tarn_math_reciprocal::Init(const RunContext& context) {
  if (inputs().size() != 1 || outputs().size() != 1) {
    context.frontend.ShowMessage("取倒数的函数只能有一个输入和一个输出");
    return 0;
  }
  // Unconnected, the default input of 0 would make the first step infinite; any other default
  // is the user's and is read.
  if (inputs()[0].default_value == 0.0) SetInputDefault(0, 1.0);
  return 1;
}

// Division by zero is left to IEEE arithmetic: 4 gives 0.25, while 0 gives infinity and the run
// goes on.
int Tarn_math_reciprocal::Step(double, double, double* inputs_array, double* outputs_array) {
  outputs_array[0] = 1 / inputs_array[0];
  return 1;
}

}  // namespace tarn

namespace tarn {

const KindDescription kSumKind{
    .code = kTypeSum,
    .id = "Sum",
    .caption = "加法器",
    .group = "数学运算",
    .block_name = "Sum",
    .inputs = {1, 100, {{"u1", 0.0}, {"u2", 0.0}}},
    .outputs = {1, 1, {{"y"}}},
    .equation = "y = u1 + u2 + ...; an input whose name begins with \"-\" subtracts its source.",
    .face = {.layout = FaceLayout::kText,
             .texts = {"Σ"},
             .make =
                 [](const TarnComponent& block, BlockFace& face) {
                   for (const ComVariable& input : block.inputs()) {
                     // The mark shows the sign the engine applies to a connected input: "-u2" gets
                     // a minus, "u2" a plus. The block's own fold just adds.
                     face.input_marks.push_back(input.name.starts_with('-') ? "−" : "+");
                   }
                 }},
    .make = &Make<Tarn_math_add>,
};

// The inputs default to 1, the neutral factor; a default of 0 would force the product to 0.
const KindDescription kProductKind{
    .code = kTypeProduct,
    .id = "Product",
    .caption = "乘法器",
    .group = "数学运算",
    .block_name = "Product",
    .inputs = {1, 100, {{"u1", 1.0}, {"u2", 1.0}}},
    .outputs = {1, 1, {{"y"}}},
    .equation = "y = u1 × u2 × ...",
    .face = {.layout = FaceLayout::kText, .texts = {"×"}},
    .make = &Make<Tarn_math_multiply>,
};

const KindDescription kReciprocalKind{
    .code = kTypeReciprocal,
    .id = "Reciprocal",
    .caption = "倒数",
    .group = "数学运算",
    .block_name = "Reciprocal",
    .inputs = {1, 1, {{"u", 1.0}}},
    .outputs = {1, 1, {{"y"}}},
    .equation =
        "y = 1 / u (infinite for u = 0); an unconnected input reads its default value, "
        "and a default of 0 becomes 1 at the run's start.",
    .face = {.layout = FaceLayout::kFraction, .texts = {"1", "u"}},
    .make = &Make<Tarn_math_reciprocal>,
};

}  // namespace tarn
