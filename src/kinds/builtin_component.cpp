#include "builtin_component.h"

#include "base/text_format.h"
#include "model/frontend.h"

namespace tarn {

std::optional<BlockProperties> BuiltinComponent::AskProperties(Frontend& frontend) {
  const KindDescription* kind = Description();
  if (kind == nullptr || kind->settings.empty()) return std::nullopt;
  auto values = frontend.EditSettings(*kind, Settings());
  if (!values) return std::nullopt;
  BlockProperties properties = Properties();
  properties.settings = std::move(*values);
  return properties;
}

std::vector<Setting> BuiltinComponent::Settings() const {
  std::vector<Setting> settings;
  const KindDescription* kind = Description();
  if (kind == nullptr) return settings;
  settings.reserve(kind->settings.size());
  for (const SettingDescription& setting : kind->settings) {
    settings.push_back({setting.name, setting.get(*this), &setting});
  }
  return settings;
}

void BuiltinComponent::SetSettings(const std::vector<SettingValue>& values) {
  const KindDescription* kind = Description();
  if (kind == nullptr) return;
  for (std::size_t i = 0; i < kind->settings.size() && i < values.size(); ++i) {
    kind->settings[i].set(*this, values[i]);
  }
}

bool BuiltinComponent::HasOneInputAndOutput(const RunContext& context) const {
  if (inputs().size() == 1 && outputs().size() == 1) return true;
  context.frontend.ShowMessage(StrPrintf("模块%s只能有一个输入和一个输出", name().c_str()));
  return false;
}

}  // namespace tarn
