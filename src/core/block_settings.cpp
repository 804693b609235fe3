/*
 * Passes a block's settings by position to the dialog for its kind and returns the edited values
 * in the order of `settings`. No result means that the dialog gave none or that the kind has no
 * case here.
 */
#include "block_settings.h"

#include "component_type.h"
#include "frontend.h"

namespace tarn {

std::vector<SettingValue> SettingValues(const std::vector<Setting>& settings) {
  std::vector<SettingValue> values;
  values.reserve(settings.size());
  for (const Setting& setting : settings) values.push_back(setting.value);
  return values;
}

// Until each frontend edits settings in one place: the per-kind dialogs.
std::optional<std::vector<SettingValue>> Frontend::EditSettings(
    std::int32_t kind, const std::vector<Setting>& settings) {
  // Throws when the setting is missing or holds another type, so `settings` must match `kind`.
  const auto real = [&](std::size_t i) { return std::get<double>(settings.at(i).value); };
  switch (kind) {
    case kTypeSine:
    case kTypeCosine:
      if (const auto r = EditSinCos({kind, real(0), real(1), real(2)})) {
        return std::vector<SettingValue>{r->A, r->B, r->C};
      }
      return std::nullopt;
    case kTypeConstant:
      if (const auto r = EditConst(real(0))) return std::vector<SettingValue>{*r};
      return std::nullopt;
    case kTypeStep:
      // The dialog takes setting 2 first: settings 1, 5, 3 go in as 3, 1, 5, while the result is
      // in A, B, T order.
      if (const auto r = EditStep({real(2), real(0), real(1)})) {
        return std::vector<SettingValue>{r->A, r->B, r->T};
      }
      return std::nullopt;
    case kTypeFileOutput:
      if (const auto r = EditFiler({std::get<std::string>(settings.at(0).value),
                                    std::get<bool>(settings.at(2).value),
                                    std::get<bool>(settings.at(1).value)})) {
        return std::vector<SettingValue>{r->file_name, r->with_title, r->with_time};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace tarn
