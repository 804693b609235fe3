#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "kinds/block_factory.h"
#include "kinds/kinds.h"
#include "model/component_type.h"
#include "model/kind_description.h"
#include "model/sim_model.h"

namespace tarn::testing {

// A number of the setting other than `from` and within its limits; `from` when none is.
inline double OtherNumber(const SettingDescription& setting, double from) {
  // 0.1 has no exact binary form, so its text must be the shortest that reads back exactly.
  const double step = setting.type == SettingType::kInteger ? 1.0 : 0.1;
  // Zero within the limits for an infinite `from`, which no step leaves.
  const double zero = std::clamp(0.0, setting.minimum, setting.maximum);
  for (const double candidate :
       {from + step, from - step, setting.minimum, setting.maximum, zero}) {
    if (std::isfinite(candidate) && candidate >= setting.minimum && candidate <= setting.maximum &&
        candidate != from) {
      return candidate;
    }
  }
  return from;
}

// A value of the setting other than its default that its type and limits allow: what a script
// would set. Texts hold what a file must escape or keep: spaces, non-ASCII, markup.
inline SettingValue OtherValue(const SettingDescription& setting) {
  const SettingValue& value = setting.default_value;
  switch (setting.type) {
    case SettingType::kNumber:
    case SettingType::kInteger:
      return OtherNumber(setting, std::get<double>(value));
    case SettingType::kFlag:
      return !std::get<bool>(value);
    case SettingType::kChoice:
      for (const SettingChoice& choice : setting.choices) {
        if (choice.id != std::get<std::string>(value)) return choice.id;
      }
      return value;
    case SettingType::kNumberList: {
      std::vector<double> list = std::get<std::vector<double>>(value);
      const double base = std::clamp(0.0, setting.minimum, setting.maximum);
      list.push_back(OtherNumber(setting, base));
      return list;
    }
    case SettingType::kMatrix: {
      // Of the same size, so that the ports a matrix decides stay as they are.
      Matrix matrix = std::get<Matrix>(value);
      const double base = std::clamp(0.0, setting.minimum, setting.maximum);
      if (matrix.values.empty()) return Matrix{1, 1, {OtherNumber(setting, base)}};
      matrix.values[0] = OtherNumber(setting, matrix.values[0]);
      return matrix;
    }
    case SettingType::kText:
    case SettingType::kPath:
      return std::get<std::string>(value) + "结果 a&b <c> \"d\" 'e'.txt";
  }
  return value;
}

// The file that the other value of a data block's path names, in `folder`: a column named as a
// new block's output, so that setting the path leaves the ports as they are.
inline void WriteOtherDataFile(const std::string& folder) {
  const SettingDescription& path = *FindSetting(*FindKind(kTypeDataFile), "path");
  std::ofstream(folder + "/" + std::get<std::string>(OtherValue(path))) << "time,y\n0,1\n";
}

// A block of the kind as a new one is, with the ports its description gives a new block.
inline TarnComponent& AddBlockOfKind(SimModel& model, Frontend& frontend,
                                     const KindDescription& kind, const std::string& name) {
  auto block = CreateBlock(kind.code);
  block->DefineName(name);
  for (const PortDescription& port : kind.inputs.ports) {
    block->AddInput(nullptr, frontend, port.name, kVariableDouble, port.default_value);
  }
  for (const PortDescription& port : kind.outputs.ports) {
    block->AddOutput(nullptr, frontend, port.name, kVariableDouble);
  }
  TarnComponent* raw = block.get();
  model.AddComponent(std::move(block));
  return *raw;
}

// That `kind` is the one of `code`, with these names and in this palette group.
inline void ExpectKindNamed(const KindDescription& kind, std::int32_t code, const std::string& id,
                            const std::string& caption, const std::string& group,
                            const std::string& block_name) {
  EXPECT_EQ(FindKind(code), &kind);
  EXPECT_EQ(std::tie(kind.id, kind.caption, kind.group, kind.block_name),
            std::tie(id, caption, group, block_name));
}

// Where the palette group `name` stands among `groups`; groups.size() when it is missing.
inline std::size_t GroupIndex(const std::vector<KindGroup>& groups, const std::string& name) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].name == name) return g;
  }
  return groups.size();
}

}  // namespace tarn::testing
