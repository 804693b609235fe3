#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "builtin_component.h"

namespace tarn {

// y = 1 when "u1 operator u2" holds, else 0; NaN makes every relation but != false.
class Tarn_logic_compare : public BuiltinComponent {
 public:
  // The choices of the setting "operator", in the description's order.
  enum class Operator : std::uint8_t {
    kLess,
    kLessEqual,
    kEqual,
    kNotEqual,
    kGreaterEqual,
    kGreater
  };

  Tarn_logic_compare() : BuiltinComponent(2, 2, 1, 1) {}
  // Refuses ports other than two inputs and one output, and an operator not offered.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    const double a = inputs[0], b = inputs[1];
    bool holds = false;
    switch (operator_) {
      case Operator::kLess:
        holds = a < b;
        break;
      case Operator::kLessEqual:
        holds = a <= b;
        break;
      case Operator::kEqual:
        holds = a == b;
        break;
      case Operator::kNotEqual:
        holds = a != b;
        break;
      case Operator::kGreaterEqual:
        holds = a >= b;
        break;
      case Operator::kGreater:
        holds = a > b;
        break;
    }
    outputs[0] = holds ? 1.0 : 0.0;
    return 1;
  }

  std::string op = "<";

 private:
  Operator operator_ = Operator::kLess;
};

// and, or and xor of any number of inputs (xor: an odd number of them true), or not of one;
// an input other than 0 (NaN too) is true; y is 1 or 0.
class Tarn_logic_operation : public BuiltinComponent {
 public:
  // The choices of the setting "operator", in the description's order.
  enum class Operator : std::uint8_t { kAnd, kOr, kNot, kXor };

  Tarn_logic_operation() : BuiltinComponent(1, 100, 1, 1) {}
  // Refuses an operator not offered, a block without inputs or with other than one output, and
  // not with more than one input.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    std::size_t trues = 0;
    for (std::size_t i = 0; i < input_count_; ++i) trues += inputs[i] != 0.0 ? 1 : 0;
    bool result = false;
    switch (operator_) {
      case Operator::kAnd:
        result = trues == input_count_;
        break;
      case Operator::kOr:
        result = trues > 0;
        break;
      case Operator::kNot:
        result = trues == 0;
        break;
      case Operator::kXor:
        result = trues % 2 == 1;
        break;
    }
    outputs[0] = result ? 1.0 : 0.0;
    return 1;
  }

  std::string op = "and";

 private:
  Operator operator_ = Operator::kAnd;
  std::size_t input_count_ = 0;
};

// y = u1 while the control input u2 meets the criterion, else u3. The position is a mode moved
// at accepted points only, so a solver's trial steps never flip it; before the first one it
// passes u3.
class Tarn_logic_switch : public BuiltinComponent {
 public:
  // The choices of the setting "criterion", in the description's order.
  enum class Criterion : std::uint8_t { kAtLeast, kAbove, kNonzero };

  Tarn_logic_switch() : BuiltinComponent(3, 3, 1, 1) {}
  // Refuses ports other than three inputs and one output, a criterion not offered and a
  // threshold that is not finite.
  int Init(const RunContext& context) override;
  int Step(double, double, double* inputs, double* outputs) override {
    outputs[0] = passes_first_ ? inputs[0] : inputs[2];
    return 1;
  }
  bool KeepsMode() const override { return true; }
  int Accept(double, bool, const double* inputs) override {
    const double u2 = inputs[1];
    passes_first_ = criterion_ == Criterion::kAtLeast ? u2 >= threshold
                    : criterion_ == Criterion::kAbove ? u2 > threshold
                                                      : u2 != 0.0;
    return 1;
  }
  // The control input reaches the output only through the position.
  bool DirectFeedthrough(std::size_t index) const override { return index != 1; }

  std::string criterion = "u2>=threshold";
  double threshold = 0.0;

 private:
  Criterion criterion_ = Criterion::kAtLeast;
  bool passes_first_ = false;
};

extern const KindDescription kCompareKind;
extern const KindDescription kLogicKind;
extern const KindDescription kSwitchKind;

}  // namespace tarn
