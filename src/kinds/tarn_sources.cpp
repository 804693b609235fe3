#include "tarn_sources.h"

#include "model/frontend.h"

namespace tarn {

std::optional<BlockProperties> BuiltinComponent::AskProperties(Frontend& frontend) {
  const std::vector<Setting> settings = Settings();
  if (settings.empty()) return std::nullopt;
  auto values = frontend.EditSettings(type, settings);
  if (!values) return std::nullopt;
  BlockProperties properties = Properties();
  properties.settings = std::move(*values);
  return properties;
}

}  // namespace tarn

namespace tarn {

int Tarn_source_clock::Step(double time, double, double*, double* outputs_array) {
  outputs_array[0] = time;
  return 1;
}

int Tarn_source_const::Step(double, double, double*, double* outputs_array) {
  outputs_array[0] = value;
  return 1;
}

int Tarn_source_step::Step(double time, double, double*, double* outputs_array) {
  outputs_array[0] = time < T ? A : B;
  return 1;
}

}  // namespace tarn
