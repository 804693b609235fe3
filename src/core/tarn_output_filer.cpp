/*
 * Appends input values to a text file as tab-separated lines. Init checks the name and arms the
 * header; the first Step opens the file and writes the header together with its own values, and
 * later steps reuse the open handle. Finish closes the file before handing it to the frontend, and
 * EndRun closes it if it is still open.
 */
#include "tarn_output_filer.h"

#include <ctime>

#include "frontend.h"
#include "text_format.h"

namespace tarn {

namespace {

constexpr const char* kNewline = "\r\n";

std::string LocalDateText() {
  const auto local = LocalTimeNow();
  // Without a local time the header is still written, with its date left blank.
  if (!local) return {};
  char buffer[128];
  const std::size_t length =
      std::strftime(buffer, sizeof buffer, "%Y, %m, %d, %H : %M :%S", &*local);
  return std::string(buffer, length);
}

}  // namespace

Tarn_output_filer::Tarn_output_filer() : BuiltinComponent(1, 100, 0, 0) {}

Tarn_output_filer::~Tarn_output_filer() {
  CloseFile();
}

void Tarn_output_filer::CloseFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
    // The null marks the file as closed, so Finish, EndRun and the destructor can each call this
    // in turn.
    file_ = nullptr;
  }
}

int Tarn_output_filer::Init(const RunContext& context) {
  CloseFile();
  frontend_ = &context.frontend;
  if (file_name.empty()) {
    context.frontend.ShowMessage("请指定输出文件名");
    return 0;
  }
  first_step = 1;
  return 1;
}

int Tarn_output_filer::Fail() {
  CloseFile();
  if (frontend_ != nullptr) frontend_->ShowMessage("创建文件失败");
  return 0;
}

int Tarn_output_filer::Step(double time, double, double* inputs_array, double*) {
  // Opened at the first step, so a run that never steps leaves the file alone.
  if (file_ == nullptr) {
    // Append mode keeps what earlier runs wrote; binary mode keeps the C library from translating
    // the CR LF endings.
    file_ = std::fopen(file_name.c_str(), "ab");
    if (file_ == nullptr) return Fail();
  }
  line_.clear();
  if (first_step) {
    line_ += kNewline;
    line_ += "/*-----------------------------------*";
    line_ += kNewline;
    line_ += " * ";
    line_ += LocalDateText();
    line_ += kNewline;
    line_ += " *-----------------------------------*/";
    line_ += kNewline;
    if (with_title) {
      if (with_time) line_ += "sim_time\t";
      for (const auto& input : inputs) {
        line_ += input.source;
        line_ += '\t';
      }
      line_ += kNewline;
    }
    first_step = 0;
  }
  if (with_time) {
    AppendFixed(line_, time);
    line_ += '\t';
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    AppendFixed(line_, inputs_array[i]);
    line_ += '\t';
  }
  line_ += kNewline;
  // A short write or a failed flush closes the file and makes the step return 0.
  if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size() ||
      std::fflush(file_) != 0) {
    return Fail();
  }
  return 1;
}

int Tarn_output_filer::Finish(const RunContext& context) {
  CloseFile();
  context.frontend.OpenInAssociatedApp(file_name);
  return 1;
}

void Tarn_output_filer::EndRun() {
  CloseFile();
  TarnComponent::EndRun();
}

int Tarn_output_filer::EditProperties(Frontend& frontend) {
  // Without a result the settings stay as they were, and the method still returns 1.
  if (const auto result = frontend.EditFiler({file_name, with_time != 0, with_title != 0})) {
    file_name = result->file_name;
    with_time = result->with_time ? 1 : 0;
    with_title = result->with_title ? 1 : 0;
  }
  return 1;
}

}  // namespace tarn
