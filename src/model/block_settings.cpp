#include "block_settings.h"

namespace tarn {

std::vector<SettingValue> SettingValues(const std::vector<Setting>& settings) {
  std::vector<SettingValue> values;
  values.reserve(settings.size());
  for (const Setting& setting : settings) values.push_back(setting.value);
  return values;
}

}  // namespace tarn
