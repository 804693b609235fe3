#pragma once

#include <memory>
#include <string>
#include <vector>

#include "builtin_component.h"

namespace mu {
class Parser;
}

namespace tarn {

class Frontend;

// y = K u.
class Tarn_math_gain : public BuiltinComponent {
 public:
  Tarn_math_gain() : BuiltinComponent(1, 1, 1, 1) {}
  // Refuses a gain that is not finite.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;

  double K = 1.0;
};

// y = u1 / u2, IEEE's quotient for a zero divisor (±inf, or NaN for 0 / 0).
class Tarn_math_divide : public BuiltinComponent {
 public:
  Tarn_math_divide() : BuiltinComponent(2, 2, 1, 1) {}
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
};

// y = f(u) for one of a fixed set of functions, chosen by its id.
class Tarn_math_function : public BuiltinComponent {
 public:
  Tarn_math_function() : BuiltinComponent(1, 1, 1, 1) {}
  // Looks the function up once, so that a step is one call.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;

  std::string function = "sqrt";

 private:
  double (*apply_)(double) = nullptr;
};

// y = the value of an expression in the inputs' names and t, parsed once at Init. Each block has
// its own parser, bound to the block's own copies of the inputs, so runs in several threads
// share nothing.
class Tarn_math_expression : public BuiltinComponent {
 public:
  Tarn_math_expression();
  ~Tarn_math_expression() override;
  // Refuses an input name that is no identifier (or is t), an empty expression, and one the
  // parser refuses (its message and position), each naming the block.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  void EndRun() override;

  std::string expression = "u1";

 protected:
  // An expression the parser cannot read, whatever the names in it.
  std::string RefuseSettings(const std::vector<SettingValue>& values) const override;

 private:
  std::unique_ptr<mu::Parser> parser_;
  // The inputs, then t: where the parser reads its variables.
  std::vector<double> values_;
  Frontend* frontend_ = nullptr;
};

// y = the least or the greatest of the inputs; a NaN input gives NaN.
class Tarn_math_min_max : public BuiltinComponent {
 public:
  Tarn_math_min_max() : BuiltinComponent(1, 100, 1, 1) {}
  // Refuses a block without inputs.
  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;

  std::string function = "min";

 private:
  bool max_ = false;
  std::size_t count_ = 0;
};

extern const KindDescription kGainKind;
extern const KindDescription kDivideKind;
extern const KindDescription kMathFunctionKind;
extern const KindDescription kExpressionKind;
extern const KindDescription kMinMaxKind;

}  // namespace tarn
