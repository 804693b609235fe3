#include "monitor_csv.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "base/text_format.h"
#include "kinds/tarn_output_monitor.h"

namespace tarn {

namespace {

// Spreadsheets run a field that begins with one of "=+-@" as a formula; a number in the form
// the rows write numbers is read as that number.
bool RunsAsFormula(std::string_view field) {
  if (field.empty() || std::string_view("=+-@").find(field.front()) == std::string_view::npos) {
    return false;
  }
  double value = 0;
  const char* end = field.data() + field.size();
  const auto result = std::from_chars(field.data(), end, value);
  return result.ec != std::errc() || result.ptr != end || FormatShortest(value) != field;
}

void AppendCsvField(std::string& out, const std::string& source) {
  const std::string field = RunsAsFormula(source) ? "'" + source : source;
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string MonitorCsvHeader(const Tarn_output_monitor& monitor) {
  std::string out = "time";
  for (std::size_t i = 0; i < monitor.inputs().size(); ++i) {
    out += ',';
    AppendCsvField(out, monitor.ColumnName(i));
  }
  out += "\r\n";
  return out;
}

void AppendMonitorCsvRow(std::string& out, double time, const double* values, std::size_t count) {
  out += FormatShortest(time);
  for (std::size_t i = 0; i < count; ++i) {
    out += ',';
    out += FormatShortest(values[i]);
  }
  out += "\r\n";
}

}  // namespace tarn
