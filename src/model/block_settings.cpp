/*
 * Copies the values out of a settings list and checks the names of a block's parameters.
 */
#include "block_settings.h"

namespace tarn {

std::vector<SettingValue> SettingValues(const std::vector<Setting>& settings) {
  std::vector<SettingValue> values;
  values.reserve(settings.size());
  for (const Setting& setting : settings) values.push_back(setting.value);
  return values;
}

Status CheckBlockParameters(const std::vector<BlockParameter>& parameters) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& name = parameters[i].name;
    if (name.empty()) return Status::Failure("参数名不能为空");
    // Looks only at earlier entries, so "gain", "bias", "gain" fails at the third.
    for (std::size_t j = 0; j < i; ++j) {
      if (parameters[j].name == name) return Status::Failure("参数名“" + name + "”重复");
    }
  }
  return {};
}

}  // namespace tarn
