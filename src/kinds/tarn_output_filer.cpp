/*
 * Writes a run's input values to a text file, one tab-separated row per step. Init takes the run's
 * ResultFiles, the first Step opens the file there and puts a dated header before its row, and
 * later steps add rows. The block only borrows the file pointers, so Init, Finish and EndRun clear
 * them rather than close anything. A Step returns 0 when the file cannot be opened or written.
 */
#include "tarn_output_filer.h"

#include <ctime>

#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "sim/result_file.h"

namespace tarn {

namespace {

constexpr const char* kNewline = "\r\n";

// Gives an empty string when the local time is unavailable. strftime returns 0 if the text does
// not fit, and building the string from that length keeps the undefined buffer contents out of it.
std::string LocalDateText() {
  const auto local = LocalTimeNow();
  if (!local) return {};
  char buffer[128];
  const std::size_t length =
      std::strftime(buffer, sizeof buffer, "%Y, %m, %d, %H : %M :%S", &*local);
  return std::string(buffer, length);
}

}  // namespace

Tarn_output_filer::Tarn_output_filer() : BuiltinComponent(1, 100, 0, 0) {}

int Tarn_output_filer::Init(const RunContext& context) {
  // Dropping the old pointer makes the first Step open the file again; a pointer from an earlier
  // run would refer to a file already closed.
  file_ = nullptr;
  files_ = context.result_files;
  if (file_name.empty()) {
    context.frontend.ShowMessage("请指定输出文件名");
    return 0;
  }
  if (files_ == nullptr) return 0;  // only an engine's run has somewhere to write
  // Set for each run, so every run that steps writes its own header.
  first_step = 1;
  return 1;
}

int Tarn_output_filer::Step(double time, double, double* inputs_array, double*) {
  if (file_ == nullptr) {
    file_ = files_->Open(file_name);
    if (file_ == nullptr) return 0;
  }
  // The whole row, with the header on the first step, is gathered here and handed over in one
  // Write. The string is a member, so its storage can be reused from step to step.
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
    // Every title ends in a tab, as every value does, so titles and data line up. With time on and
    // inputs from a and b, the row holds sim_time, a and b, and each data row has the same three
    // columns.
    if (with_title) {
      if (with_time) line_ += "sim_time\t";
      for (const auto& input : inputs()) {
        // A title stays one column of one row whatever the names carry.
        AppendWithoutControls(line_, input.source);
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
  for (std::size_t i = 0; i < inputs().size(); ++i) {
    AppendFixed(line_, inputs_array[i]);
    line_ += '\t';
  }
  line_ += kNewline;
  return file_->Write(line_) ? 1 : 0;
}

// Opens the result by its name, since the run's file object is no longer usable here.
int Tarn_output_filer::Finish(const RunContext& context) {
  // The engine has closed the run's files by now.
  file_ = nullptr;
  context.frontend.OpenInAssociatedApp(file_name);
  return 1;
}

// Clears both borrowed pointers, as neither may be used once the run is over.
void Tarn_output_filer::EndRun() {
  file_ = nullptr;
  files_ = nullptr;
  TarnComponent::EndRun();
}

// Saved as file_name, with_title, with_time; the dialog asks for them in its own order.
const KindDescription kFileOutputKind{
    .code = kTypeFileOutput,
    .id = "FileOutput",
    .caption = "文件输出",
    .group = "输出",
    .block_name = "Result",
    .inputs = {1, 100, {{"u", 0.0}}},
    .outputs = {0, 0, {}},
    .settings =
        {
            Bound<&Tarn_output_filer::file_name>(
                {.name = "file_name",
                 .type = SettingType::kPath,
                 .default_value = std::string(),
                 .label = "文件名",
                 .help = "结果文件的路径，（每次运行在文件末尾追加）"}),
            Bound<&Tarn_output_filer::with_title>({.name = "with_title",
                                                   .type = SettingType::kFlag,
                                                   .default_value = true,
                                                   .label = "输出标题",
                                                   .help = "在数据之前写一行各列的名称"}),
            Bound<&Tarn_output_filer::with_time>({.name = "with_time",
                                                  .type = SettingType::kFlag,
                                                  .default_value = true,
                                                  .label = "输出时间",
                                                  .help = "每行的第一列写仿真时间"}),
        },
    .equation =
        "Appends one line per step: the time (if asked) and each input, under a header "
        "with the date of the run's first step.",
    .face = {.layout = FaceLayout::kPicture,
             // A page with its corner folded, in one stroke.
             .picture = {{{{0.7f, 0},
                           {0.7f, 0.25f},
                           {1, 0.25f},
                           {0.7f, 0},
                           {0, 0},
                           {0, 1},
                           {1, 1},
                           {1, 0.25f}}}},
             .aspect = 1,
             .shows = {"file_name"}},
    .make = &Make<Tarn_output_filer>,
};

}  // namespace tarn
