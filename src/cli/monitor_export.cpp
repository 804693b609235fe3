#include "monitor_export.h"

#include <filesystem>
#include <new>
#include <set>
#include <string_view>
#include <utility>

#include "draw/curve_drawing.h"
#include "draw/monitor_csv.h"
#include "draw/svg_writer.h"
#include "draw/xy_drawing.h"
#include "kinds/tarn_output_monitor.h"
#include "kinds/tarn_output_xyplot.h"
#include "model_file/atomic_file_writer.h"
#include "sim/sim_run.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

// Rows are handed to the file in pieces of about this size.
constexpr std::size_t kPieceSize = 1 << 16;

}  // namespace

// One monitor's files: the CSV fed at every step the monitor records, the picture at the end.
class MonitorExport::CsvStream : public MonitorObserver {
 public:
  CsvStream(Tarn_output_monitor& monitor, const std::string& base_path)
      : monitor_(monitor), csv_(base_path + ".csv"), svg_(base_path + ".svg") {}
  ~CsvStream() override {
    if (monitor_.observer == this) monitor_.observer = nullptr;
  }

  Status Open() {
    if (Status opened = csv_.Open(); !opened) return opened;
    buffer_.reserve(2 * kPieceSize);
    monitor_.observer = this;
    return {};
  }

  void OnSample(double time, const double* values, std::size_t count) override {
    if (broken_) return;
    try {
      // The header names the inputs' sources, which the run sets before its first step.
      if (!header_written_) {
        buffer_ += MonitorCsvHeader(monitor_);
        header_written_ = true;
      }
      AppendMonitorCsvRow(buffer_, time, values, count);
      if (buffer_.size() >= kPieceSize) Flush();
    } catch (const std::bad_alloc&) {
      // The run goes on without this file; Commit reports it.
      out_of_memory_ = true;
      broken_ = true;
    }
  }

  // Completes both files in their temporary places.
  Status Write(bool colour) {
    if (out_of_memory_) return Status::Failure(kOutOfMemoryMessage);
    if (!header_written_) {
      buffer_ = MonitorCsvHeader(monitor_);
      header_written_ = true;
    }
    Flush();
    if (Status opened = svg_.Open(); !opened) return opened;
    svg_.Write(MonitorSvg(monitor_, colour));
    return {};
  }
  Status Prepare() {
    if (Status prepared = csv_.Prepare(); !prepared) return prepared;
    return svg_.Prepare();
  }
  Status Commit() {
    if (Status committed = csv_.Commit(); !committed) return committed;
    return svg_.Commit();
  }

 private:
  void Flush() {
    // A failed write is remembered by the file and reported when it is prepared.
    if (!csv_.Write(buffer_)) broken_ = true;
    buffer_.clear();
  }

  Tarn_output_monitor& monitor_;
  AtomicFileWriter csv_;
  AtomicFileWriter svg_;
  std::string buffer_;
  bool header_written_ = false;
  bool broken_ = false;
  bool out_of_memory_ = false;
};

std::string MonitorCsv(const Tarn_output_monitor& monitor) {
  std::string out = MonitorCsvHeader(monitor);
  const MonitorRecord& record = monitor.record;
  std::vector<double> row(record.curve_count());
  for (std::size_t k = 0; k < record.size(); ++k) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = record.Value(i, k);
    AppendMonitorCsvRow(out, record.Time(k), row.data(), row.size());
  }
  return out;
}

std::string MonitorSvg(const Tarn_output_monitor& monitor, bool colour) {
  const int w = kCurveWindowWidth;
  const int h = kCurveWindowHeight;
  if (const auto* xy = dynamic_cast<const Tarn_output_xyplot*>(&monitor)) {
    return DisplayListToSvg(DrawXYPlot(*xy, w, h), w, h);
  }
  CurveView view;
  view.colour = colour;
  return DisplayListToSvg(DrawMonitorCurves(monitor, w, h, view), w, h);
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

MonitorExport::MonitorExport(SimModel& model, std::string dir, bool colour)
    : model_(model), dir_(std::move(dir)), colour_(colour) {}

MonitorExport::~MonitorExport() {
  Abandon();
}

Status MonitorExport::Start() {
  try {
    std::error_code ec;
    const fs::path folder(dir_);
    // Noted before it is made, so that it goes again whatever fails from here on.
    if (!fs::exists(folder, ec)) made_folder_ = dir_;
    fs::create_directories(folder, ec);
    if (ec) {
      started_ = Status::Failure("无法创建文件夹：" + dir_);
    } else {
      std::set<std::string> used;
      for (const auto& block : model_.components) {
        auto* monitor = dynamic_cast<Tarn_output_monitor*>(block.get());
        if (monitor == nullptr) continue;
        std::string base = SafeFileName(monitor->name());
        // Two names may map to the same file name once separators are replaced.
        for (int n = 2; !used.insert(base).second; ++n)
          base = SafeFileName(monitor->name()) + "-" + std::to_string(n);
        streams_.push_back(std::make_unique<CsvStream>(*monitor, (folder / base).string()));
        started_ = streams_.back()->Open();
        if (!started_) break;
      }
      if (started_) return started_;
    }
  } catch (const std::bad_alloc&) {
    started_ = Status::Failure(kOutOfMemoryMessage);
  }
  Abandon();
  return started_;
}

Status MonitorExport::Commit() {
  Status written;
  try {
    written = started_;
    // Every file is written in full before any replaces its old copy, so an export that fails
    // (short of a failing rename) leaves the folder as it was.
    for (auto& stream : streams_) {
      if (written) written = stream->Write(colour_);
    }
    for (auto& stream : streams_) {
      if (written) written = stream->Prepare();
    }
    for (auto& stream : streams_) {
      if (written) written = stream->Commit();
    }
  } catch (const std::bad_alloc&) {
    written = Status::Failure(kOutOfMemoryMessage);
  }
  if (written) made_folder_.clear();
  Abandon();
  return written;
}

void MonitorExport::Abandon() {
  // Unnamed temporary files vanish as they are closed; named ones are removed first, so that
  // the folder is empty again when this made it.
  streams_.clear();
  if (!made_folder_.empty()) {
    std::error_code ec;
    fs::remove(made_folder_, ec);
    made_folder_.clear();
  }
}

}  // namespace tarn
