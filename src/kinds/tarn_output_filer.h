#pragma once

#include <cstdint>
#include <string>

#include "builtin_component.h"

namespace tarn {

class ResultFile;
class ResultFiles;

// Appends the values of its inputs to a text file, one line per step, under a header with the
// date of the run's first step. Lines end in CR LF on every platform.
class Tarn_output_filer : public BuiltinComponent {
 public:
  Tarn_output_filer();

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  bool Records() const override { return true; }
  // Opens the file in its associated application.
  int Finish(const RunContext& context) override;
  void EndRun() override;

  std::string file_name;
  std::uint8_t with_title = 1;
  std::uint8_t first_step = 1;
  std::uint8_t with_time = 1;

 private:
  // The run's files; this block's file is opened there at its first step, so a run that
  // never steps leaves the file alone.
  ResultFiles* files_ = nullptr;
  ResultFile* file_ = nullptr;
  std::string line_;
};

extern const KindDescription kFileOutputKind;

}  // namespace tarn
