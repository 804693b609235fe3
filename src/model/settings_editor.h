#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "block_settings.h"
#include "sim_settings.h"

namespace tarn {

class TarnComponent;
struct KindDescription;

struct ComponentDefinition {
  std::string name;
  std::string dll_path;
  std::string function_name;
  std::string comment;
  std::vector<BlockParameter> parameters{};
};

// One variable as its dialog edits it; the dialog offers the type "double" only.
struct VariableInfo {
  std::string title;
  std::string name;
  std::string type_text;
  double default_value = 0.0;
};

// The dialogs that edit values: each gives the new values on OK and nothing on Cancel.
class SettingsEditor {
 public:
  virtual ~SettingsEditor() = default;

  // The settings dialog of a block kind for the kind's settings: the new values, in the same
  // order.
  virtual std::optional<std::vector<SettingValue>> EditSettings(
      const KindDescription& kind, const std::vector<Setting>& settings) = 0;
  virtual std::optional<SimSettings> EditSimSettings(const SimSettings& settings) = 0;
  // `block` is the block being defined, for what the dialog shows of its variables.
  virtual std::optional<ComponentDefinition> EditComponentDefinition(
      const ComponentDefinition& definition, const TarnComponent& block) = 0;
  virtual std::optional<VariableInfo> EditVariable(const VariableInfo& info) = 0;
};

}  // namespace tarn
