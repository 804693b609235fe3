#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "model/sim_model.h"

namespace tarn {

class Tarn_output_monitor;

// A monitor's recorded data as CSV: a header "time" and each input's source, then one row per
// step; RFC 4180 quoting, CR LF line ends, numbers in their shortest exact form.
std::string MonitorCsv(const Tarn_output_monitor& monitor);

// The monitor's curve window (an XY plot's window) at its opening size, as an SVG picture; with
// `colour`, one colour per curve and a legend (an XY plot has one curve, always red).
std::string MonitorSvg(const Tarn_output_monitor& monitor, bool colour = false);

// A file name for a block: the block name with path separators and other characters that
// cannot stand in a file name replaced, so it stays inside its folder.
std::string SafeFileName(const std::string& block_name);

// Writes <dir>/<block name>.csv and <dir>/<block name>.svg for every monitor of a model while it
// runs: each CSV row by row, as its monitor records the step, into a temporary file in the
// folder, so no copy of the data stays in memory; the pictures at the end. Only Commit replaces
// old files, and all of them together; without it, or when it fails, the folder is left as it
// was and removed again if it was made here.
class MonitorExport {
 public:
  MonitorExport(SimModel& model, std::string dir, bool colour = false);
  ~MonitorExport();
  MonitorExport(const MonitorExport&) = delete;
  MonitorExport& operator=(const MonitorExport&) = delete;

  // Before the run: makes the folder if it is missing, opens a temporary file for each monitor
  // and starts watching the monitors. When that fails the run may go on, and Commit then fails
  // with the same message.
  Status Start();
  // After a run that made steps: writes what is left and replaces the old files. Fails when a
  // write did, during the run too, running out of memory included.
  Status Commit();

  // The folder, when Start made it and nothing has been committed into it yet.
  const std::string& made_folder() const { return made_folder_; }

 private:
  class CsvStream;

  void Abandon();

  SimModel& model_;
  std::string dir_;
  bool colour_;
  std::string made_folder_;
  Status started_;
  std::vector<std::unique_ptr<CsvStream>> streams_;
};

}  // namespace tarn
