#include "monitor_export.h"

#include <filesystem>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "model_file/atomic_file_writer.h"
#include "core/curve_drawing.h"
#include "core/monitor_csv.h"
#include "core/sim_run.h"
#include "core/svg_writer.h"
#include "core/tarn_output_monitor.h"
#include "core/text_format.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

// Hands the CSV text to `write` a few rows at a time, so long runs need no copy of it in memory.
template <typename Write>
bool WriteMonitorCsv(const Tarn_output_monitor& monitor, Write write) {
  constexpr std::size_t kPieceSize = 1 << 16;
  std::string out = MonitorCsvHeader(monitor);
  const MonitorRecord& record = monitor.record;
  std::vector<double> row(record.curve_count());
  for (std::size_t k = 0; k < record.size(); ++k) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = record.Value(i, k);
    AppendMonitorCsvRow(out, record.Time(k), row.data(), row.size());
    if (out.size() >= kPieceSize) {
      if (!write(std::string_view(out))) return false;
      out.clear();
    }
  }
  return write(std::string_view(out));
}

// Every file is written in full before any replaces its old copy, so an export that fails
// (short of a failing rename) leaves the folder as it was.
bool WriteMonitorFiles(const SimModel& model, const std::string& dir, std::string& error) {
  std::vector<std::unique_ptr<AtomicFileWriter>> files;
  const auto open = [&](const std::string& path) -> AtomicFileWriter* {
    files.push_back(std::make_unique<AtomicFileWriter>(path));
    return files.back()->Open(error) ? files.back().get() : nullptr;
  };
  std::set<std::string> used;
  for (const auto& block : model.components) {
    const auto* monitor = dynamic_cast<const Tarn_output_monitor*>(block.get());
    if (monitor == nullptr) continue;
    std::string base = SafeFileName(monitor->name);
    // Two names may map to the same file name once separators are replaced.
    for (int n = 2; !used.insert(base).second; ++n)
      base = SafeFileName(monitor->name) + "-" + std::to_string(n);
    AtomicFileWriter* csv = open((fs::path(dir) / (base + ".csv")).string());
    if (csv == nullptr) return false;
    WriteMonitorCsv(*monitor, [csv](std::string_view piece) { return csv->Write(piece); });
    AtomicFileWriter* svg = open((fs::path(dir) / (base + ".svg")).string());
    if (svg == nullptr) return false;
    svg->Write(MonitorSvg(*monitor));
  }
  for (auto& file : files) {
    if (!file->Prepare(error)) return false;
  }
  for (auto& file : files) {
    if (!file->Commit(error)) return false;
  }
  return true;
}

}  // namespace

std::string MonitorCsv(const Tarn_output_monitor& monitor) {
  std::string out;
  WriteMonitorCsv(monitor, [&out](std::string_view piece) {
    out += piece;
    return true;
  });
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
  fs::path folder;
  std::error_code ec;
  bool existed = true;
  bool written = false;
  try {
    folder = dir;
    existed = fs::exists(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
      error = "无法创建文件夹：" + dir;
    } else {
      written = WriteMonitorFiles(model, dir, error);
    }
  } catch (const std::bad_alloc&) {
    error = kOutOfMemoryMessage;
  }
  if (!written && !existed) fs::remove(folder, ec);
  return written;
}

}  // namespace tarn
