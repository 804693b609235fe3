#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kinds.h"
#include "model/tarn_component.h"

namespace tarn {

// Base of the built-in kinds: their variable limits, their settings as their description lists
// them, and no dialog unless the kind has settings.
class BuiltinComponent : public TarnComponent {
 public:
  // The kind's settings dialog; nothing for a kind without settings. Values RefuseSettings
  // refuses are named in a message and asked for again, so a refused edit changes nothing.
  std::optional<BlockProperties> AskProperties(Frontend& frontend) override;
  std::vector<Setting> Settings() const override;
  void SetSettings(const std::vector<SettingValue>& values) override;
  // The description of the block's kind (by its type code).
  const KindDescription* Description() const { return FindKind(type); }

 protected:
  BuiltinComponent(std::int32_t min_in, std::int32_t max_in, std::int32_t min_out,
                   std::int32_t max_out) {
    min_inputs = min_in;
    max_inputs = max_in;
    min_outputs = min_out;
    max_outputs = max_out;
  }

  // What is wrong with settings the dialog gave, beyond their limits (a text's syntax); empty
  // when nothing is.
  virtual std::string RefuseSettings(const std::vector<SettingValue>& /*values*/) const {
    return {};
  }

  // Init's refusals, each naming the block in its message: false once it is shown. `what` is
  // the setting as the message names it ("采样时间Ts").
  bool HasOneInputAndOutput(Frontend& frontend) const;
  bool IsFinite(Frontend& frontend, const char* what, double value) const;
  bool IsPositiveFinite(Frontend& frontend, const char* what, double value) const;
  bool IsNonNegativeFinite(Frontend& frontend, const char* what, double value) const;
  // Every entry finite; `what` names the list or matrix ("矩阵A").
  bool AreFinite(Frontend& frontend, const char* what, std::span<const double> values) const;
  // The coefficients of a ratio of polynomials: neither list empty, every coefficient finite,
  // and den's first not 0, since the others are divided by it.
  bool AreCoefficientLists(Frontend& frontend, const std::vector<double>& num,
                           const std::vector<double>& den) const;
  // What the division by den's first coefficient made, still finite.
  bool AreScaledCoefficientsFinite(Frontend& frontend,
                                   std::initializer_list<std::span<const double>> lists) const;
  // A list of at least one entry, each finite (`what`: "分子系数（num）").
  bool IsFiniteList(Frontend& frontend, const char* what, const std::vector<double>& list) const;
  // Limits that are numbers and do not cross.
  bool AreOrderedLimits(Frontend& frontend, const char* lower_what, double lower,
                        const char* upper_what, double upper) const;
};

namespace kind_fields {

template <class>
struct MemberOf;
template <class Kind, class Type>
struct MemberOf<Type Kind::*> {
  using KindType = Kind;
  using FieldType = Type;
};

// A flag is kept in a byte by kinds whose layout is fixed.
template <auto Field>
SettingValue Read(const TarnComponent& block) {
  using M = MemberOf<decltype(Field)>;
  const auto& kind = static_cast<const typename M::KindType&>(block);
  if constexpr (std::is_same_v<typename M::FieldType, std::uint8_t>) {
    return kind.*Field != 0;
  } else {
    return kind.*Field;
  }
}

template <auto Field>
void Write(TarnComponent& block, const SettingValue& value) {
  using M = MemberOf<decltype(Field)>;
  auto& kind = static_cast<typename M::KindType&>(block);
  if constexpr (std::is_same_v<typename M::FieldType, std::uint8_t>) {
    kind.*Field = std::get<bool>(value) ? 1 : 0;
  } else {
    kind.*Field = std::get<typename M::FieldType>(value);
  }
}

}  // namespace kind_fields

// A setting kept in the kind's field `Field`: `Bound<&Kind::A>({...})`.
template <auto Field>
SettingDescription Bound(SettingDescription setting) {
  setting.get = &kind_fields::Read<Field>;
  setting.set = &kind_fields::Write<Field>;
  return setting;
}

// make() of a description.
template <class Kind>
std::unique_ptr<TarnComponent> Make() {
  return std::make_unique<Kind>();
}

}  // namespace tarn
