#pragma once

#include <cstddef>
#include <string>

namespace tarn {

class Tarn_output_monitor;

// A monitor's samples as CSV: a header "time" and each input's ColumnName (quoted where it holds a
// comma, a quote or a line break, and after a leading ' where it begins with = + - or @ and is
// no number in the rows' form), then one row per step, numbers in the shortest form that reads
// back exactly, lines ending in CR LF.
std::string MonitorCsvHeader(const Tarn_output_monitor& monitor);
void AppendMonitorCsvRow(std::string& out, double time, const double* values, std::size_t count);

}  // namespace tarn
