#pragma once

#include <string>

#include "base/status.h"
#include "model/sim_model.h"

namespace tarn {

// Whether `path` names an SVG file, by its extension in any case.
bool IsSvgPath(const std::string& path);

// Writes the model panel's picture of the whole model to `path` as SVG, atomically: an existing
// file is replaced whole or left as it was. Delayed lines are dashed when `dash_delayed`, as the
// panel draws them with its toggle on. A failure's message is the system's reason.
Status WriteDiagramSvg(const SimModel& model, const std::string& path, bool dash_delayed);

// The message of a failed export: what failed, the path and the reason, one to a line.
std::string DiagramFailureMessage(const std::string& path, const std::string& reason);

}  // namespace tarn
