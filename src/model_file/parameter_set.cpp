#include "parameter_set.h"

#include <algorithm>
#include <utility>

#include "base/text_format.h"
#include "kinds/tarn_user_block.h"
#include "model/model_commands.h"
#include "model/port_reference.h"
#include "setting_text.h"
#include "xml_access.h"

namespace tarn {

namespace {

std::string Quoted(std::string_view text) {
  return "“" + std::string(text) + "”";
}

// A value as a message shows it: text as given, a list as a script writes one.
std::string Shown(const ParameterValue& value) {
  if (const std::string* text = std::get_if<std::string>(&value)) return *text;
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
  if (const double* number = std::get_if<double>(&value)) return FormatShortest(*number);
  const auto list = [](const double* begin, const double* end) {
    std::string text = "[";
    for (const double* entry = begin; entry != end; ++entry) {
      if (entry != begin) text += ", ";
      text += FormatShortest(*entry);
    }
    return text + "]";
  };
  if (const Matrix* matrix = std::get_if<Matrix>(&value)) {
    std::string rows = "[";
    for (std::size_t r = 0; r < matrix->rows; ++r) {
      if (r > 0) rows += ", ";
      const double* row = matrix->values.data() + r * matrix->columns;
      rows += list(row, row + matrix->columns);
    }
    return rows + "]";
  }
  const auto& numbers = std::get<std::vector<double>>(value);
  return list(numbers.data(), numbers.data() + numbers.size());
}

Status NotA(std::string_view name, const char* form, const ParameterValue& value) {
  return Status::Failure("参数" + Quoted(name) + "的值不是" + form + "：" + Shown(value));
}

// The value as the target's type holds it, in `converted`; a failure when it does not fit. Text
// is read as the model file reads the same value; a number stands for a flag (non-zero: true),
// but a flag for no number.
Status Convert(const SettingValue& target, std::string_view name, const ParameterValue& value,
               SettingValue& converted) {
  const std::string* text = std::get_if<std::string>(&value);
  if (std::holds_alternative<double>(target)) {
    std::optional<double> number;
    if (const double* given = std::get_if<double>(&value)) number = *given;
    if (text != nullptr) number = ParseReal(*text);
    if (!number) return NotA(name, "数值", value);
    converted = *number;
    return {};
  }
  if (std::holds_alternative<bool>(target)) {
    std::optional<bool> flag;
    if (const bool* given = std::get_if<bool>(&value)) flag = *given;
    // As the model file reads a number for a flag, and as scripts have set flags all along.
    if (const double* number = std::get_if<double>(&value)) flag = *number != 0;
    if (text != nullptr) flag = ParseFlag(*text);
    if (!flag) return NotA(name, "开关值（true 或 false）", value);
    converted = *flag;
    return {};
  }
  if (std::holds_alternative<std::vector<double>>(target)) {
    if (const auto* list = std::get_if<std::vector<double>>(&value)) {
      converted = *list;
    } else if (const double* number = std::get_if<double>(&value)) {
      converted = std::vector<double>{*number};
    } else if (auto parsed =
                   text != nullptr ? ParseSetting(SettingType::kNumberList, *text) : std::nullopt) {
      converted = std::move(*parsed);
    } else {
      return NotA(name, "以空格分隔的实数", value);
    }
    return {};
  }
  if (std::holds_alternative<Matrix>(target)) {
    // A number is a matrix of one entry and an empty list the empty matrix; a list of several
    // numbers could be a row or a column, so it is none.
    const auto* list = std::get_if<std::vector<double>>(&value);
    if (const auto* matrix = std::get_if<Matrix>(&value)) {
      converted = *matrix;
    } else if (const double* number = std::get_if<double>(&value)) {
      converted = Matrix{1, 1, {*number}};
    } else if (list != nullptr && list->empty()) {
      converted = Matrix{};
    } else if (auto parsed =
                   text != nullptr ? ParseSetting(SettingType::kMatrix, *text) : std::nullopt) {
      converted = std::move(*parsed);
    } else {
      return NotA(name, SettingForm(SettingType::kMatrix), value);
    }
    return {};
  }
  if (text == nullptr) return NotA(name, "文本", value);
  converted = *text;
  return {};
}

// A value for a setting of the kind's description: of its type's form and within its limits.
Status ConvertSetting(const SettingDescription& setting, std::string_view name,
                      const ParameterValue& value, SettingValue& converted) {
  if (Status fits = Convert(setting.default_value, name, value, converted); !fits) return fits;
  if (Status fits = CheckLimits(setting, converted); !fits) {
    return Status::Failure("参数" + Quoted(name) + "的值不合适：" + fits.message());
  }
  return {};
}

}  // namespace

Status FindParameter(const SimModel& model, std::string_view name, Parameter& parameter) {
  const TarnComponent* first_block = nullptr;
  std::optional<PortSplit> last_split;
  std::optional<Parameter> new_parameter;
  for (const PortSplit split : PortSplits(name)) {
    last_split = split;
    TarnComponent* block = model.FindComponent(std::string(split.block));
    if (block == nullptr) continue;
    if (first_block == nullptr) first_block = block;
    for (std::size_t i = 0; i < block->inputs().size(); ++i) {
      if (block->inputs()[i].name == split.variable) {
        parameter = Parameter{block, true, false, i};
        return {};
      }
    }
    if (const auto* user_block = dynamic_cast<const Tarn_user_block*>(block);
        user_block != nullptr && user_block->TakesParameters() && !split.variable.empty()) {
      const auto& given = block->parameters;
      const auto found = std::find_if(given.begin(), given.end(), [&](const BlockParameter& p) {
        return p.name == split.variable;
      });
      const Parameter candidate{block, false, true, static_cast<std::size_t>(found - given.begin()),
                                std::string(split.variable)};
      if (found != given.end()) {
        parameter = candidate;
        return {};
      }
      // A new one, unless another split names what a block has.
      if (!new_parameter) new_parameter = candidate;
      continue;
    }
    const std::vector<Setting> settings = block->Settings();
    for (std::size_t i = 0; i < settings.size(); ++i) {
      if (settings[i].name == split.variable) {
        parameter = Parameter{block, false, false, i};
        return {};
      }
    }
  }
  if (new_parameter) {
    parameter = *new_parameter;
    return {};
  }
  if (!last_split || last_split->block.empty() || last_split->variable.empty()) {
    return Status::Failure("参数名应为“组件名.输入名”或“组件名.设定名”：" + std::string(name));
  }
  if (first_block == nullptr) {
    return Status::Failure("未知的参数" + Quoted(name) + "：模型中没有组件" +
                           Quoted(last_split->block));
  }
  return Status::Failure("未知的参数" + Quoted(name) + "：组件" + Quoted(first_block->name()) +
                         "没有这个输入或设定");
}

Status SetParameter(SimModel& model, CommandHistory& history, Frontend& frontend,
                    std::string_view name, const ParameterValue& value) {
  Parameter parameter;
  if (Status found = FindParameter(model, name, parameter); !found) return found;
  TarnComponent& block = *parameter.block;
  if (parameter.is_input) {
    const ComVariable input = block.inputs()[parameter.index];
    SettingValue number;
    if (Status fits = Convert(input.default_value, name, value, number); !fits) return fits;
    EditBlock(model, history, block, [&] {
      return block.ModifyInput(&model, frontend, parameter.index, input.name, input.type,
                               std::get<double>(number));
    });
    return {};
  }
  BlockProperties properties = block.Properties();
  if (parameter.is_library_parameter) {
    // Stored as text; whether it must be a number is the library's to say.
    std::string text;
    if (const std::string* given = std::get_if<std::string>(&value)) {
      text = *given;
    } else if (const double* number = std::get_if<double>(&value)) {
      text = FormatShortest(*number);
    } else {
      return NotA(name, "数值或文本", value);
    }
    if (parameter.index < properties.parameters.size()) {
      properties.parameters[parameter.index].value = std::move(text);
    } else {
      properties.parameters.push_back({parameter.variable, std::move(text)});
    }
    EditBlock(model, history, block, [&] { block.ApplyProperties(&model, frontend, properties); });
    return {};
  }
  SettingValue setting;
  const SettingDescription& described = *block.Settings().at(parameter.index).description;
  if (Status fits = ConvertSetting(described, name, value, setting); !fits) return fits;
  properties.settings[parameter.index] = std::move(setting);
  // A file the settings name that cannot be used is the caller's error, not only a message.
  if (block.ReadsSettingFiles()) {
    if (Status read = block.ReadSettingFiles(properties.settings, model.folder); !read) return read;
  }
  EditBlock(model, history, block, [&] { block.ApplyProperties(&model, frontend, properties); });
  return {};
}

std::optional<std::pair<std::string, std::string>> SplitAssignment(std::string_view text) {
  // Splits at the first equals sign, so "a.x=b=c" gives "a.x" and "b=c". "a.x=" gives an empty
  // value, and "=5" gives nothing. Spaces are kept.
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  return std::pair{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

}  // namespace tarn
