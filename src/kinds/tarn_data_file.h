#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builtin_component.h"
#include "data_table.h"

namespace tarn {

// Plays back a CSV file of measured data: one output per value column, named by its header,
// linearly interpolated in time or held from row to row, the end rows' values before the first
// time and after the last. Its outputs follow the file when the settings are applied; a run
// reads the file once and refuses a header that no longer matches them.
class Tarn_source_data_file : public BuiltinComponent {
 public:
  Tarn_source_data_file() : BuiltinComponent(0, 0, 1, kMaxColumns) {}

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  void EndRun() override;
  // Under hold, the rows' times, where the outputs jump.
  double NextBreakpoint(double time) const override;
  std::optional<SettingPorts> PortsForSettings() const override;
  bool ReadsSettingFiles() const override { return true; }
  Status ReadSettingFiles(const std::vector<SettingValue>& values,
                          const std::string& model_dir) override;

  static constexpr std::int32_t kMaxColumns = 100;

  std::string path;
  std::string interpolation = "linear";

 private:
  // The table of the file `named` (relative to `folder`), or why it cannot be used, naming
  // the block and the file.
  Status Read(const std::string& named, const std::string& folder, DataTable& table) const;
  // The row at or before `time`, for a time within the table's span.
  std::size_t RowAt(double time);

  // The value columns of the file the settings named when they were last applied; none when
  // they named no file.
  std::vector<std::string> columns_;
  DataTable table_;
  bool hold_ = false;
  std::size_t cursor_ = 0;
};

// A data file's path as a run reads it: relative to the model's folder, or for a model without
// one, to the run's folder (`base_dir`, empty: the current folder).
std::string DataFilePath(const std::string& path, const std::string& model_dir,
                         const std::string& base_dir = {});

extern const KindDescription kDataFileKind;

}  // namespace tarn
