#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "block_face.h"
#include "block_settings.h"

namespace tarn {

class TarnComponent;

// What a setting holds, and so how its dialog asks for it and how the file writes it.
enum class SettingType {
  kNumber,      // a real number; the shortest text that reads back exactly; NaN, inf allowed
  kInteger,     // a whole number (held as a double), written as a number is
  kFlag,        // "true" or "false"
  kChoice,      // one of the setting's choices, by its English id
  kNumberList,  // real numbers separated by single spaces
  kMatrix,      // rows of such numbers separated by "; ", each row as long as the others
  kText,        // any text, as given
  kPath,        // a file path, as given
};

// The type as a short English word, for scripts: "number", "integer", "flag", "choice",
// "number list", "matrix", "text", "path".
const char* SettingTypeName(SettingType type);

// One choice of a kChoice setting: the id the file writes, and what the dialog shows.
struct SettingChoice {
  std::string id;
  std::string caption;
};

// One setting of a block kind, described once: the name of its attribute in the block's
// "special" element, its type and default, the limits of a number (of each entry of a list),
// its unit and a line of help. The reader, the writer, the dialogs, tarn-run --set, the Python
// module and the block reference all go by it.
struct SettingDescription {
  std::string name;
  SettingType type = SettingType::kNumber;
  SettingValue default_value = 0.0;
  // What the dialog puts before the field.
  std::string label;
  double minimum = -std::numeric_limits<double>::infinity();
  double maximum = std::numeric_limits<double>::infinity();
  std::string unit;
  std::string help;
  std::vector<SettingChoice> choices;
  // For a path the block reads: the filter of the file chooser ("CSV 文件(*.csv)|*.csv||"),
  // which then asks for an existing file. Empty for a path the block writes.
  std::string open_filter{};
  // Reads the block's value and sets it; the kind's own fields stay where its Step reads them.
  SettingValue (*get)(const TarnComponent&) = nullptr;
  void (*set)(TarnComponent&, const SettingValue&) = nullptr;
};

// A port of a new block: its name and, for an input, the value it reads while no line feeds it.
struct PortDescription {
  std::string name;
  double default_value = 0.0;
};

// How many ports of one side a block of the kind may have, and those a new block gets.
struct PortsDescription {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::vector<PortDescription> ports;
};

// A block kind, described once: everything that is not its computation is made from this.
struct KindDescription {
  std::int32_t code = 0;
  // English, stable: tarn.kinds(), the reference, scripts.
  std::string id;
  // The palette's caption and group, and the base of a new block's name.
  std::string caption;
  std::string group;
  std::string block_name;
  PortsDescription inputs;
  PortsDescription outputs;
  std::vector<SettingDescription> settings;
  // What the block computes, in one sentence.
  std::string equation;
  // The states a new block of the kind has (for the reference; its own functions give a run's,
  // which may follow its settings) and whether its inputs feed its outputs within the same step.
  std::int32_t continuous_states = 0;
  std::int32_t discrete_states = 0;
  bool direct_feedthrough = true;
  // Whether a block's states and feedthrough follow its settings (those above being a new
  // block's).
  bool follows_settings = false;
  // What a block of the kind shows inside its rectangle.
  FaceDescription face{};
  std::unique_ptr<TarnComponent> (*make)() = nullptr;
};

// The text form of each type of setting in a block's "special" element, fixed once: numbers in
// the shortest form that reads back exactly, lists as such numbers separated by single spaces,
// matrices as such lists separated by "; ", choices by their id, flags as "true"/"false", texts
// and paths as given.
std::string FormatSetting(SettingType type, const SettingValue& value);
// Whether a value lies within the setting's limits (each entry of a list or matrix); a failure
// names the setting and the limit. NaN passes only a number (list, matrix) whose limits are both
// infinite; an integer is finite and whole; a choice is one of the setting's ids.
Status CheckLimits(const SettingDescription& setting, const SettingValue& value);
// The description of `name` in `kind`, or nullptr.
const SettingDescription* FindSetting(const KindDescription& kind, std::string_view name);
// The values a new block of the kind starts with, in the order of its settings.
std::vector<SettingValue> DefaultSettings(const KindDescription& kind);

}  // namespace tarn
