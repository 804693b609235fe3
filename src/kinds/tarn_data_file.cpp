/*
 * Plays a CSV table back as block outputs, in two phases that each read the file. When settings
 * are applied, ReadSettingFiles keeps the value columns' names, from which PortsForSettings
 * derives the outputs. At the start of a run, Init loads the whole table and refuses it unless its
 * columns still match those outputs; Step then looks up or interpolates rows, and NextBreakpoint
 * reports the jumps under hold. The names outlive a run, while the table is released by EndRun.
 */
#include "tarn_data_file.h"

#include <algorithm>
#include <limits>

#include "base/file_path.h"
#include "base/text_format.h"
#include "block_faces.h"
#include "model/component_type.h"
#include "model/frontend.h"

namespace tarn {

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += "、";
    text += name;
  }
  return text;
}

}  // namespace

// Init chooses its folder by the same rule, so a change here must be made there too.
std::string DataFilePath(const std::string& path, const std::string& model_dir,
                         const std::string& base_dir) {
  return PathInFolder(model_dir.empty() ? base_dir : model_dir, path);
}

// Reading and parsing failures both come back as text that starts with the block's name, ready to
// show to the user.
Status Tarn_source_data_file::Read(const std::string& named, const std::string& folder,
                                   DataTable& table) const {
  const std::string block = "模块" + name() + "的";
  std::string text;
  if (const Status read = ReadWholeFile(PathInFolder(folder, named), text); !read) {
    return Status::Failure(block + "数据文件“" + named + "”无法读取：" + read.message());
  }
  // The column limit is the one the constructor and the description set for outputs, so an
  // accepted file cannot need more ports than the block may have.
  if (const Status parsed = ParseDataTable(text, named, kMaxColumns, table); !parsed) {
    return Status::Failure(block + parsed.message());
  }
  return {};
}

// Takes the path from the values being applied, not from the member path. Values pair with the
// description's settings by index, and the loop stops at the shorter list.
Status Tarn_source_data_file::ReadSettingFiles(const std::vector<SettingValue>& values,
                                               const std::string& model_dir) {
  const KindDescription* kind = Description();
  std::string named;
  for (std::size_t i = 0; kind != nullptr && i < kind->settings.size() && i < values.size(); ++i) {
    if (kind->settings[i].name == "path") named = std::get<std::string>(values[i]);
  }
  // Cleared before the read, so that a failed read or an empty path leaves no columns of an
  // earlier file behind.
  columns_.clear();
  if (named.empty()) return {};
  DataTable table;
  if (Status read = Read(named, model_dir, table); !read) return read;
  columns_ = std::move(table.columns);
  return {};
}

// Without columns it returns nothing rather than an empty list of outputs.
std::optional<SettingPorts> Tarn_source_data_file::PortsForSettings() const {
  if (columns_.empty()) return std::nullopt;
  return SettingPorts{{}, columns_, true};
}

int Tarn_source_data_file::Init(const RunContext& context) {
  // Drops any earlier table first, so a refused start holds no data.
  table_ = {};
  if (path.empty()) {
    context.frontend.ShowMessage(StrPrintf("模块%s未指定数据文件", name().c_str()));
    return 0;
  }
  const std::string& folder = context.model_dir.empty() ? context.base_dir : context.model_dir;
  if (const Status read = Read(path, folder, table_); !read) {
    context.frontend.ShowMessage(read.message());
    return 0;
  }
  std::vector<std::string> ports;
  for (const ComVariable& output : outputs()) ports.push_back(output.name);
  // Compares number, order and names. Step writes one value per table column by position, so a
  // mismatch could send values to the wrong output or write past the array.
  if (ports != table_.columns) {
    context.frontend.ShowMessage(StrPrintf(
        "模块%s的数据文件“%s”的数值列（%s）与模块的输出接口（%"
        "s）不相符，请在参数对话框中重新选择该文件",
        name().c_str(), path.c_str(), Joined(table_.columns).c_str(), Joined(ports).c_str()));
    // Cleared after the message, which still needs the table's column names.
    table_ = {};
    return 0;
  }
  hold_ = interpolation == "hold";
  // A position left from an earlier run could lie beyond the end of a shorter table.
  cursor_ = 0;
  return 1;
}

// Needs a time strictly between the first and last rows, which Step ensures; the result then
// always has a row after it. With times 0, 1, 2, 5 and the cursor at 0, time 1.2 moves on to row
// 1, while time 4 searches and finds row 2.
std::size_t Tarn_source_data_file::RowAt(double time) {
  const std::vector<double>& t = table_.times;
  // Times mostly advance within a row or to the next one; a jump searches.
  if (t[cursor_] <= time && time < t[cursor_ + 1]) return cursor_;
  if (cursor_ + 2 < t.size() && t[cursor_ + 1] <= time && time < t[cursor_ + 2]) return ++cursor_;
  // upper_bound finds the first row later than the time, so the row before it is the one at or
  // before; a time equal to a row's gives that row.
  cursor_ = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), time) - t.begin()) - 1;
  return cursor_;
}

int Tarn_source_data_file::Step(double time, double, double*, double* outputs_array) {
  const std::size_t n = table_.columns.size();
  const std::vector<double>& t = table_.times;
  const double* row = nullptr;
  // The negated comparisons also settle a table of one row, which never reaches RowAt, and send a
  // NaN time to the first row.
  if (!(time > t.front())) {
    row = table_.Row(0);
  } else if (!(time < t.back())) {
    row = table_.Row(t.size() - 1);
  } else {
    const std::size_t i = RowAt(time);
    row = table_.Row(i);
    if (!hold_) {
      // Rows at times 2 and 4 with values 10 and 20 give w = 0.25 and an output of 12.5 at time
      // 2.5.
      const double w = (time - t[i]) / (t[i + 1] - t[i]);
      const double* next = table_.Row(i + 1);
      for (std::size_t c = 0; c < n; ++c) outputs_array[c] = row[c] + w * (next[c] - row[c]);
      return 1;
    }
  }
  std::copy(row, row + n, outputs_array);
  return 1;
}

// Linear playback has no jumps, so it reports infinity. Under hold, the result is strictly later
// than the time asked: with rows at 0, 1 and 3, time 1 gives 3, and time 3 gives infinity.
double Tarn_source_data_file::NextBreakpoint(double time) const {
  const std::vector<double>& t = table_.times;
  if (!hold_ || t.size() < 2) return std::numeric_limits<double>::infinity();
  // The first row holds from before its time on, so its time is no edge.
  const auto next = std::upper_bound(t.begin() + 1, t.end(), time);
  return next == t.end() ? std::numeric_limits<double>::infinity() : *next;
}

// Leaves columns_ alone, so the outputs derived from the settings stay available between runs.
void Tarn_source_data_file::EndRun() {
  table_ = {};
  TarnComponent::EndRun();
}

// The setting name "path" and the choice "hold" are compared as strings in ReadSettingFiles and
// Init, so renaming either here means changing it there.
const KindDescription kDataFileKind{
    .code = kTypeDataFile,
    .id = "DataFile",
    .caption = "数据文件",
    .group = "信号源",
    .block_name = "Data",
    .inputs = {0, 0, {}},
    .outputs = {1, Tarn_source_data_file::kMaxColumns, {{"y"}}},
    .settings =
        {
            Bound<&Tarn_source_data_file::path>(
                {.name = "path",
                 .type = SettingType::kPath,
                 .default_value = std::string(),
                 .label = "数据文件",
                 .help = "CSV 文件：标题行之后每行为时间和各列的数值，以“,”分隔，时间严格递增；"
                         "每个数值列为一个输出，以列名命名；相对路径相对于模型文件所在的文件夹",
                 .open_filter = "CSV 文件(*.csv)|*.csv|所有文件(*)|*||"}),
            Bound<&Tarn_source_data_file::interpolation>(
                {.name = "interpolation",
                 .type = SettingType::kChoice,
                 .default_value = std::string("linear"),
                 .label = "插值方式",
                 .help =
                     "两行之间：线性插值，或保持前一行的值；第一行之前和最后一行之后保持端点的值",
                 .choices = {{"linear", "线性插值"}, {"hold", "保持"}}}),
        },
    .equation =
        "y_k(t) = value column k of the CSV file at time t: linear interpolation between "
        "the rows around t, or with hold the row at or before t; before the first time and "
        "after the last, the first and the last row. One output per value column, named by "
        "its header.",
    .face = {.layout = FaceLayout::kPicture,
             // A table's frame, rows and first column in one stroke.
             .picture = {{{{0.4f, 0},
                           {0.4f, 1},
                           {0, 1},
                           {0, 0},
                           {1, 0},
                           {1, 0.33f},
                           {0, 0.33f},
                           {0, 0.67f},
                           {1, 0.67f},
                           {1, 1},
                           {0.4f, 1}}}},
             .shows = {"path"}},
    .make = &Make<Tarn_source_data_file>,
};

}  // namespace tarn
