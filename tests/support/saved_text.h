#pragma once

#include <regex>
#include <string>

#include "model_file/model_writer.h"

namespace tarn::testing {

// A model file's text without its time of writing.
inline std::string WithoutCreateTime(const std::string& text) {
  static const std::regex kCreateTime("CreateTime=\"[^\"]*\"");
  return std::regex_replace(text, kCreateTime, "CreateTime=\"\"");
}

// The model file as it would be saved, without its time of writing.
inline std::string SavedText(const SimModel& model, const SimSettings& settings) {
  return WithoutCreateTime(ModelFileText(model, settings));
}

}  // namespace tarn::testing
