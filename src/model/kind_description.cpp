#include "kind_description.h"

#include <cmath>
#include <cstdio>
#include <variant>

namespace tarn {

namespace {

std::string Limit(double value) {
  // The limits are written by people: a short form reads best.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

Status CheckNumber(const SettingDescription& setting, double value) {
  if (std::isnan(value)) {
    if (std::isinf(setting.minimum) && std::isinf(setting.maximum)) return {};
    return Status::Failure("“" + setting.label + "”（" + setting.name + "）不能是 NaN");
  }
  if (value < setting.minimum) {
    return Status::Failure("“" + setting.label + "”（" + setting.name + "）不能小于 " +
                           Limit(setting.minimum));
  }
  if (value > setting.maximum) {
    return Status::Failure("“" + setting.label + "”（" + setting.name + "）不能大于 " +
                           Limit(setting.maximum));
  }
  if (setting.type == SettingType::kInteger && value != std::floor(value)) {
    return Status::Failure("“" + setting.label + "”（" + setting.name + "）应为整数");
  }
  return {};
}

}  // namespace

Status CheckLimits(const SettingDescription& setting, const SettingValue& value) {
  if (const double* number = std::get_if<double>(&value)) return CheckNumber(setting, *number);
  if (const auto* list = std::get_if<std::vector<double>>(&value)) {
    for (const double entry : *list) {
      if (Status fits = CheckNumber(setting, entry); !fits) return fits;
    }
  }
  if (setting.type == SettingType::kChoice) {
    const std::string* id = std::get_if<std::string>(&value);
    for (const SettingChoice& choice : setting.choices) {
      if (id != nullptr && choice.id == *id) return {};
    }
    return Status::Failure("“" + setting.label + "”（" + setting.name + "）不是可选的值");
  }
  return {};
}

const SettingDescription* FindSetting(const KindDescription& kind, std::string_view name) {
  for (const SettingDescription& setting : kind.settings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

std::vector<SettingValue> DefaultSettings(const KindDescription& kind) {
  std::vector<SettingValue> values;
  values.reserve(kind.settings.size());
  for (const SettingDescription& setting : kind.settings) values.push_back(setting.default_value);
  return values;
}

}  // namespace tarn
