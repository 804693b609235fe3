#pragma once

#include <regex>
#include <string>

#include "model_file/model_writer.h"

namespace tarn::testing {

// The model file as it would be saved, without its time of writing.
inline std::string SavedText(const SimModel& model, const SimSettings& settings) {
  static const std::regex kCreateTime("CreateTime=\"[^\"]*\"");
  return std::regex_replace(ModelFileText(model, settings), kCreateTime, "CreateTime=\"\"");
}

}  // namespace tarn::testing
