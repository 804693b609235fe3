/*
 * Turns a monitor's inputs and samples into CSV text, the header as a new string and rows appended
 * to the caller's.
 */
#include "monitor_csv.h"

#include "tarn_output_monitor.h"
#include "text_format.h"

namespace tarn {

namespace {

void AppendCsvField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    // Doubles an inner quote: a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string MonitorCsvHeader(const Tarn_output_monitor& monitor) {
  std::string out = "time";
  for (const auto& input : monitor.inputs) {
    out += ',';
    AppendCsvField(out, input.source);
  }
  out += "\r\n";
  return out;
}

// `count` is not checked against the header, so values must match the inputs in number and order.
void AppendMonitorCsvRow(std::string& out, double time, const double* values, std::size_t count) {
  out += FormatShortest(time);
  for (std::size_t i = 0; i < count; ++i) {
    out += ',';
    out += FormatShortest(values[i]);
  }
  out += "\r\n";
}

}  // namespace tarn
