/*
 * Checks setting values against their descriptions and turns them into text. CheckLimits works
 * mainly from what the value holds and sends each number, alone or in a list or matrix, through
 * CheckNumber, while FormatSetting goes by the setting's type and expects the value to match it.
 * Checking stops at the first failure, whose message carries both the label and the attribute
 * name. Nothing here keeps state between calls.
 */
#include "kind_description.h"

#include <cmath>
#include <variant>

#include "base/text_format.h"

namespace tarn {

namespace {

std::string Named(const SettingDescription& setting) {
  return "“" + setting.label + "”（" + setting.name + "）";
}

Status CheckNumber(const SettingDescription& setting, double value) {
  const bool integer = setting.type == SettingType::kInteger;
  // NaN has to be handled first: every ordered comparison with it is false, so it would slip past
  // both limit tests below.
  if (std::isnan(value)) {
    // One finite limit is enough to refuse NaN.
    if (!integer && std::isinf(setting.minimum) && std::isinf(setting.maximum)) return {};
    return Status::Failure(Named(setting) + "不能是 NaN");
  }
  // The limits are written by people: a short form reads best, in the C locale whatever the
  // process's locale is.
  if (value < setting.minimum) {
    return Status::Failure(Named(setting) + "不能小于 " + FormatG15(setting.minimum));
  }
  if (value > setting.maximum) {
    return Status::Failure(Named(setting) + "不能大于 " + FormatG15(setting.maximum));
  }
  // An infinity is no whole number: its text would not read back as one.
  if (integer && (std::isinf(value) || value != std::floor(value))) {
    // The limits were tested first, so an infinity beyond a finite limit is reported as out of
    // range and not as a fraction. 2.5 ends here, while 3.0 passes.
    return Status::Failure(Named(setting) + "应为整数");
  }
  return {};
}

}  // namespace

const char* SettingTypeName(SettingType type) {
  switch (type) {
    case SettingType::kNumber:
      return "number";
    case SettingType::kInteger:
      return "integer";
    case SettingType::kFlag:
      return "flag";
    case SettingType::kChoice:
      return "choice";
    case SettingType::kNumberList:
      return "number list";
    case SettingType::kMatrix:
      return "matrix";
    case SettingType::kText:
      return "text";
    case SettingType::kPath:
      return "path";
  }
  // Reached only by a value that is none of the enumerators. Without a default label, compilers
  // can warn when a new type is not handled above.
  return "";
}

namespace {

// Formats the half-open range [begin, end); an empty one gives an empty text.
std::string FormatNumbers(const double* begin, const double* end) {
  std::string text;
  for (const double* entry = begin; entry != end; ++entry) {
    if (entry != begin) text += ' ';
    text += FormatShortest(*entry);
  }
  return text;
}

}  // namespace

// The value must hold the alternative that belongs to `type`, otherwise std::get throws
// std::bad_variant_access. Integers are held as doubles and share the number case.
std::string FormatSetting(SettingType type, const SettingValue& value) {
  switch (type) {
    case SettingType::kNumber:
    case SettingType::kInteger:
      return FormatShortest(std::get<double>(value));
    case SettingType::kFlag:
      return std::get<bool>(value) ? "true" : "false";
    case SettingType::kNumberList: {
      const auto& list = std::get<std::vector<double>>(value);
      return FormatNumbers(list.data(), list.data() + list.size());
    }
    case SettingType::kMatrix: {
      const Matrix& matrix = std::get<Matrix>(value);
      std::string text;
      for (std::size_t r = 0; r < matrix.rows; ++r) {
        if (r > 0) text += "; ";
        // Values are stored row by row, so row r starts at r * columns. A 2 by 2 matrix holding 1,
        // 2, 3, 4 is written as "1 2; 3 4".
        const double* row = matrix.values.data() + r * matrix.columns;
        text += FormatNumbers(row, row + matrix.columns);
      }
      return text;
    }
    case SettingType::kChoice:
    case SettingType::kText:
    case SettingType::kPath:
      return std::get<std::string>(value);
  }
  return {};
}

Status CheckLimits(const SettingDescription& setting, const SettingValue& value) {
  // Whatever the value holds: a number is no choice.
  if (setting.type == SettingType::kChoice) {
    const std::string* id = std::get_if<std::string>(&value);
    std::string ids;
    for (const SettingChoice& choice : setting.choices) {
      if (id != nullptr && choice.id == *id) return {};
      // The ids are gathered during the search so that a failure can list them all; a match
      // returns before they are used.
      ids += (ids.empty() ? "" : "、") + choice.id;
    }
    return Status::Failure(Named(setting) + "应为其中之一：" + ids);
  }
  // From here on the held value decides, not the setting's type: a flag or a string matches none
  // of these tests and passes.
  if (const double* number = std::get_if<double>(&value)) return CheckNumber(setting, *number);
  const auto* list = std::get_if<std::vector<double>>(&value);
  // A matrix is checked through its flat list of entries, so its shape plays no part. An empty
  // list or matrix passes.
  if (const auto* matrix = std::get_if<Matrix>(&value)) list = &matrix->values;
  if (list != nullptr) {
    for (const double entry : *list) {
      if (Status fits = CheckNumber(setting, entry); !fits) return fits;
    }
  }
  return {};
}

// Compares names exactly, case included. The pointer leads into `kind.settings` and holds only
// while that vector lives and is not reallocated.
const SettingDescription* FindSetting(const KindDescription& kind, std::string_view name) {
  for (const SettingDescription& setting : kind.settings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

std::vector<SettingValue> DefaultSettings(const KindDescription& kind) {
  std::vector<SettingValue> values;
  values.reserve(kind.settings.size());
  // Each default is copied, so changing the result leaves the description as it was.
  for (const SettingDescription& setting : kind.settings) values.push_back(setting.default_value);
  return values;
}

}  // namespace tarn
