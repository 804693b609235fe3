#pragma once

#include <string>
#include <string_view>

#include "model/sim_model.h"
#include "model/sim_settings.h"

namespace tarn {

class Frontend;

// Reads a model file. All or nothing: on success the model and the time settings are replaced
// by the file's and 1 is returned; otherwise "加载模型文件失败\n" with the reason has been shown,
// 0 is returned and both are as they were. Variables a block refuses are left out with the
// block's own message, and reading goes on. The model's folder becomes the file's; a model read
// from a text has none.
int LoadModelFile(Frontend& frontend, const std::string& path, SimModel& model,
                  SimSettings& settings);
int LoadModelText(Frontend& frontend, std::string_view text, SimModel& model,
                  SimSettings& settings);

}  // namespace tarn
