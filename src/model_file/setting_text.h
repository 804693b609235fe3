#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/kind_description.h"

namespace tarn {

// The text form of each type of setting in a block's "special" element, fixed once: numbers in
// the shortest form that reads back exactly, lists as such numbers separated by single spaces,
// choices by their id, flags as "true"/"false", texts and paths as given.
std::string FormatSetting(SettingType type, const SettingValue& value);
// The value a text stands for, or nothing when it is not of the type's form. Limits are
// CheckLimits' business.
std::optional<SettingValue> ParseSetting(SettingType type, std::string_view text);
// What a text of the type should be, for a message: "实数", "逻辑值", ...
const char* SettingForm(SettingType type);

}  // namespace tarn
