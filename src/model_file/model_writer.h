#pragma once

#include <string>
#include <vector>

#include "model/sim_model.h"
#include "model/sim_settings.h"

namespace tarn {

// The model file for the model and its time settings, as UTF-8 text.
std::string ModelFileText(const SimModel& model, const SimSettings& settings);
// The same for some of a model's blocks and lines, in the order given.
std::string ModelText(const std::vector<const TarnComponent*>& blocks,
                      const std::vector<const ConnLine*>& lines, const SimSettings& settings);

// Writes the model file; 1 on success, 0 otherwise with the reason in `error` when given. An
// existing file is replaced whole or not at all.
int SaveModelFile(const SimModel& model, const SimSettings& settings, const std::string& path,
                  std::string* error = nullptr);
// "保存模型文件失败\n" + the path, and a line with the system's reason when there is one.
std::string SaveFailureMessage(const std::string& path, const std::string& reason);

}  // namespace tarn
