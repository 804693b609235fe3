#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/kind_description.h"

namespace tarn {

// The value a text of the type's form in the "special" element (FormatSetting) stands for, or
// nothing when it is not of that form. Limits are CheckLimits' business.
std::optional<SettingValue> ParseSetting(SettingType type, std::string_view text);
// What a text of the type should be, for a message: "实数", "逻辑值", ...
const char* SettingForm(SettingType type);

}  // namespace tarn
