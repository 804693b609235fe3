/*
 * Lets blocks be edited and checked through their kind's description. Settings reads a block's
 * values in the description's order, AskProperties offers them in a dialog until they pass
 * RefuseSettings or the dialog returns none, and SetSettings writes values back in the same order.
 * The dialog loop works on copies and returns its result instead of storing it in the block. The
 * checks further down share one contract: true and silent when the value passes, otherwise one
 * message naming the block, and false.
 */
#include "builtin_component.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text_format.h"
#include "model/frontend.h"

namespace tarn {

std::optional<BlockProperties> BuiltinComponent::AskProperties(Frontend& frontend) {
  const KindDescription* kind = Description();
  if (kind == nullptr || kind->settings.empty()) return std::nullopt;
  std::vector<Setting> settings = Settings();
  for (;;) {
    auto values = frontend.EditSettings(*kind, settings);
    if (!values) return std::nullopt;
    const std::string refusal = RefuseSettings(*values);
    if (refusal.empty()) {
      // Starts from the block's present properties, so that what the dialog does not edit is
      // carried over.
      BlockProperties properties = Properties();
      properties.settings = std::move(*values);
      return properties;
    }
    frontend.ShowMessage(refusal);
    // Asked again with what was given, so that nothing typed is lost.
    for (std::size_t i = 0; i < settings.size() && i < values->size(); ++i) {
      settings[i].value = std::move((*values)[i]);
    }
  }
}

std::vector<Setting> BuiltinComponent::Settings() const {
  std::vector<Setting> settings;
  const KindDescription* kind = Description();
  if (kind == nullptr) return settings;
  settings.reserve(kind->settings.size());
  // Each entry keeps a pointer to its description, which is not copied and so must outlive the
  // list.
  for (const SettingDescription& setting : kind->settings) {
    settings.push_back({setting.name, setting.get(*this), &setting});
  }
  return settings;
}

void BuiltinComponent::SetSettings(const std::vector<SettingValue>& values) {
  const KindDescription* kind = Description();
  if (kind == nullptr) return;
  // Values match settings by position: with three settings and two values the third setting is
  // left as it is, and surplus values are ignored. Each value must hold the setting's own type, as
  // a setter made by Bound throws std::bad_variant_access otherwise.
  for (std::size_t i = 0; i < kind->settings.size() && i < values.size(); ++i) {
    kind->settings[i].set(*this, values[i]);
  }
}

bool BuiltinComponent::HasOneInputAndOutput(Frontend& frontend) const {
  if (inputs().size() == 1 && outputs().size() == 1) return true;
  frontend.ShowMessage(StrPrintf("模块%s只能有一个输入和一个输出", name().c_str()));
  return false;
}

bool BuiltinComponent::IsFinite(Frontend& frontend, const char* what, double value) const {
  if (std::isfinite(value)) return true;
  frontend.ShowMessage(StrPrintf("模块%s的%s必须是有限数，%s不可用", name().c_str(), what,
                                 FormatShortest(value).c_str()));
  return false;
}

bool BuiltinComponent::IsPositiveFinite(Frontend& frontend, const char* what, double value) const {
  // Infinity is greater than 0, so the comparison alone would let it pass.
  if (std::isfinite(value) && value > 0) return true;
  frontend.ShowMessage(StrPrintf("模块%s的%s必须是正的有限数，%s不可用", name().c_str(), what,
                                 FormatShortest(value).c_str()));
  return false;
}

bool BuiltinComponent::IsNonNegativeFinite(Frontend& frontend, const char* what,
                                           double value) const {
  if (std::isfinite(value) && value >= 0) return true;
  frontend.ShowMessage(StrPrintf("模块%s的%s必须是非负的有限数，%s不可用", name().c_str(), what,
                                 FormatShortest(value).c_str()));
  return false;
}

bool BuiltinComponent::AreFinite(Frontend& frontend, const char* what,
                                 std::span<const double> values) const {
  const auto bad =
      std::find_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); });
  if (bad == values.end()) return true;
  frontend.ShowMessage(StrPrintf("模块%s的%s含有非有限值（%s）", name().c_str(), what,
                                 FormatShortest(*bad).c_str()));
  return false;
}

bool BuiltinComponent::IsFiniteList(Frontend& frontend, const char* what,
                                    const std::vector<double>& list) const {
  // AreFinite accepts an empty list, so emptiness has to be refused here.
  if (!list.empty()) return AreFinite(frontend, what, list);
  frontend.ShowMessage(StrPrintf("模块%s的%s为空", name().c_str(), what));
  return false;
}

bool BuiltinComponent::AreCoefficientLists(Frontend& frontend, const std::vector<double>& num,
                                           const std::vector<double>& den) const {
  // Runs first because den[0] below needs a list that is not empty; when both lists are bad, only
  // num's message is shown.
  if (!IsFiniteList(frontend, "分子系数（num）", num) ||
      !IsFiniteList(frontend, "分母系数（den）", den)) {
    return false;
  }
  if (den[0] != 0.0) return true;
  frontend.ShowMessage(StrPrintf("模块%s的分母系数（den）首项为0", name().c_str()));
  return false;
}

bool BuiltinComponent::AreScaledCoefficientsFinite(
    Frontend& frontend, std::initializer_list<std::span<const double>> lists) const {
  // Finite coefficients can still overflow in the division: 1e10 over a leading 1e-300 gives
  // infinity. The first bad list ends the check, so a single message appears.
  for (const std::span<const double> list : lists) {
    if (std::all_of(list.begin(), list.end(), [](double v) { return std::isfinite(v); })) continue;
    frontend.ShowMessage(
        StrPrintf("模块%s的系数除以分母系数（den）的首项后超出了数值范围", name().c_str()));
    return false;
  }
  return true;
}

bool BuiltinComponent::AreOrderedLimits(Frontend& frontend, const char* lower_what, double lower,
                                        const char* upper_what, double upper) const {
  // NaN is sorted out first, since lower <= upper is false for it and the message would then claim
  // crossed limits. Infinite limits pass, as do equal ones.
  for (const auto& [limit, what] : {std::pair{lower, lower_what}, std::pair{upper, upper_what}}) {
    if (std::isnan(limit)) {
      frontend.ShowMessage(StrPrintf("模块%s的%s不是数值（nan）", name().c_str(), what));
      return false;
    }
  }
  if (lower <= upper) return true;
  frontend.ShowMessage(StrPrintf("模块%s的%s（%s）大于%s（%s）", name().c_str(), lower_what,
                                 FormatShortest(lower).c_str(), upper_what,
                                 FormatShortest(upper).c_str()));
  return false;
}

}  // namespace tarn
