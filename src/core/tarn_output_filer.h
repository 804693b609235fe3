#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "builtin_component.h"

namespace tarn {

// Appends the values of its inputs to a text file, one line per step, under a header with the
// date of the run's first step. Lines end in CR LF on every platform.
class Tarn_output_filer : public BuiltinComponent {
 public:
  Tarn_output_filer();
  ~Tarn_output_filer() override;

  int Init(const RunContext& context) override;
  int Step(double time, double step, double* inputs, double* outputs) override;
  // Opens the file in its associated application.
  int Finish(const RunContext& context) override;
  int EditProperties(Frontend& frontend) override;
  void EndRun() override;

  std::string file_name;
  std::uint8_t with_title = 1;
  std::uint8_t first_step = 1;
  std::uint8_t with_time = 1;

 private:
  void CloseFile();
  int Fail();

  // Kept open for the run; every step's line is flushed before the next step.
  std::FILE* file_ = nullptr;
  Frontend* frontend_ = nullptr;
  std::string line_;
};

}  // namespace tarn
