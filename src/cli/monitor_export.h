#pragma once

#include <string>

#include "core/sim_model.h"

namespace tarn {

class Tarn_output_monitor;

// A monitor's recorded data as CSV: a header "time" and each input's source, then one row per
// step; RFC 4180 quoting, CR LF line ends, numbers in their shortest exact form.
std::string MonitorCsv(const Tarn_output_monitor& monitor);

// The monitor's curve window at its opening size, as an SVG picture.
std::string MonitorSvg(const Tarn_output_monitor& monitor);

// A file name for a block: the block name with path separators and other characters that
// cannot stand in a file name replaced, so it stays inside its folder.
std::string SafeFileName(const std::string& block_name);

// Writes <dir>/<block name>.csv and <dir>/<block name>.svg for every monitor of the model, all
// of them in full before any replaces its old copy; false with `error` on failure (running out
// of memory included), the folder then left as it was.
bool ExportMonitors(const SimModel& model, const std::string& dir, std::string& error);

}  // namespace tarn
