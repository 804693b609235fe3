#include "monitor_export.h"

#include <filesystem>
#include <set>

#include "core/curve_drawing.h"
#include "core/svg_writer.h"
#include "core/tarn_output_monitor.h"
#include "core/text_format.h"
#include "model_file/xml_access.h"

namespace tarn {

namespace {

void AppendCsvField(std::string& out, const std::string& field) {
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

std::string MonitorCsv(const Tarn_output_monitor& monitor) {
  std::string out = "time";
  for (const auto& input : monitor.inputs) {
    out += ',';
    AppendCsvField(out, input.source);
  }
  out += "\r\n";
  for (std::size_t k = 0; k < monitor.times.size(); ++k) {
    out += FormatShortest(monitor.times[k]);
    for (const auto& curve : monitor.curves) {
      out += ',';
      if (k < curve.size()) out += FormatShortest(curve[k]);
    }
    out += "\r\n";
  }
  return out;
}

std::string MonitorSvg(const Tarn_output_monitor& monitor) {
  return DisplayListToSvg(DrawMonitorCurves(monitor, kCurveWindowWidth, kCurveWindowHeight),
                          kCurveWindowWidth, kCurveWindowHeight);
}

std::string SafeFileName(const std::string& block_name) {
  std::string name;
  for (char c : block_name) {
    const bool bad = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|' || (static_cast<unsigned char>(c) < 0x20);
    name += bad ? '_' : c;
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

bool ExportMonitors(const SimModel& model, const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "无法创建文件夹：" + dir;
    return false;
  }
  std::set<std::string> used;
  for (const auto& block : model.components) {
    const auto* monitor = dynamic_cast<const Tarn_output_monitor*>(block.get());
    if (monitor == nullptr) continue;
    std::string base = SafeFileName(monitor->name);
    // Two names may map to the same file name once separators are replaced.
    for (int n = 2; !used.insert(base).second; ++n)
      base = SafeFileName(monitor->name) + "-" + std::to_string(n);
    const auto path = [&](const char* extension) {
      return (std::filesystem::path(dir) / (base + extension)).string();
    };
    if (!WriteFileAtomically(path(".csv"), MonitorCsv(*monitor), error)) return false;
    if (!WriteFileAtomically(path(".svg"), MonitorSvg(*monitor), error)) return false;
  }
  return true;
}

}  // namespace tarn
