#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/status.h"

namespace tarn {

// Equal as stored: a value saved as -0 or with a NaN payload of its own is a change too.
constexpr bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A matrix of real numbers, row by row. An empty one has no rows and no columns.
struct Matrix {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;  // rows × columns of them
  double operator()(std::size_t row, std::size_t column) const {
    return values[row * columns + column];
  }
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// A value of a block kind's own setting: a real number (also a whole number), a text (also a
// choice or a path), a flag, a list of numbers or a matrix.
using SettingValue = std::variant<double, std::string, bool, std::vector<double>, Matrix>;

// One setting of a block kind, named as its model file saves it (an attribute of the block's
// "special" element). The reader, the writer, the property dialogs and the property command
// all go by this description, so a kind describes its settings once.
struct SettingDescription;
struct Setting {
  std::string name;
  SettingValue value;
  // What the kind says of it (type, limits, unit, help); nullptr for a setting described
  // nowhere.
  const SettingDescription* description = nullptr;
};

// A parameter of a block backed by a user library, by name. Its value stays text until a run's
// start, when the library says which parameters it takes and which of them are numbers.
struct BlockParameter {
  std::string name;
  std::string value;
  friend bool operator==(const BlockParameter&, const BlockParameter&) = default;
};

// Whether each parameter has a name and no name is repeated; a failure names the first that
// is not so.
Status CheckBlockParameters(const std::vector<BlockParameter>& parameters);

// What the property command sets on a block: its definition (for blocks backed by a user
// library, the name, library, function, comment and parameters) and its kind's settings.
struct BlockProperties {
  std::string name;
  std::string dll_path;
  std::string function_name;
  std::string comment;
  std::vector<SettingValue> settings;
  std::vector<BlockParameter> parameters{};
  friend bool operator==(const BlockProperties&, const BlockProperties&) = default;
};

// The values of a list of settings, in its order.
std::vector<SettingValue> SettingValues(const std::vector<Setting>& settings);

}  // namespace tarn
