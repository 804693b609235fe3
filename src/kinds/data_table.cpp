/*
 * Parses CSV text in a single forward pass and stops at the first fault, reported by line and
 * column counted from 1. Lines cuts the text into lines, SplitFields cuts a line into fields, and
 * ParseDataTable checks them against the header, whose field count fixes the width of each later
 * row. The pieces are views into the caller's text; only names and numbers are copied out.
 */
#include "data_table.h"

#include <cmath>
#include <optional>

#include "base/text_format.h"

namespace tarn {

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The fields of one line, as they stand between the separators.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // An empty line gives one empty field, and "1,,2" gives three fields, the second empty.
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(
        line.substr(start, comma == std::string_view::npos ? line.npos : comma - start));
    if (comma == std::string_view::npos) return;
    start = comma + 1;
  }
}

// Reads lines one by one, without their LF or CR LF, counting them from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  std::optional<std::string_view> Next() {
    if (position_ > text_.size()) return std::nullopt;
    std::size_t end = text_.find('\n', position_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(position_, end - position_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Lands one past the end of the text after a last line without LF, which is what makes the
    // following Next return nothing.
    position_ = end + 1;
    ++number_;
    return line;
  }
  // Whether nothing but empty lines follows.
  bool OnlyEmptyLinesLeft() const {
    return position_ >= text_.size() ||
           text_.find_first_not_of("\r\n", position_) == std::string_view::npos;
  }
  std::size_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
};

}  // namespace

Status ParseDataTable(std::string_view text, const std::string& shown, std::size_t max_columns,
                      DataTable& table) {
  const std::string file = "数据文件“" + shown + "”";
  const auto fail = [&](std::size_t line, std::size_t column, const std::string& problem) {
    return Status::Failure(file + StrPrintf("第%zu行第%zu列：", line, column) + problem);
  };
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Status::Failure(file + "为空");
  }
  DataTable read;
  Lines lines(text);
  std::vector<std::string_view> fields;
  SplitFields(*lines.Next(), fields);
  if (fields.size() < 2) {
    return fail(1, 2, "缺少数值列（第1列为时间，其后每列为一个输出）");
  }
  if (fields.size() - 1 > max_columns) {
    // Reports the first column too many: with a limit of 3, columns 2 to 4 hold values and column
    // 5 is named.
    return fail(1, max_columns + 2,
                StrPrintf("数值列多于%zu列，超出了模块输出接口的上限", max_columns));
  }
  // Starts at 1, so the time column's name is neither checked nor kept.
  for (std::size_t c = 1; c < fields.size(); ++c) {
    const std::string name(Trimmed(fields[c]));
    if (name.empty()) return fail(1, c + 1, "列名为空");
    for (std::size_t before = 0; before < read.columns.size(); ++before) {
      if (read.columns[before] == name) {
        // columns[0] is the file's column 2, hence the offset: in "t,a,b,a" column 4 repeats
        // column 2.
        return fail(1, c + 1, StrPrintf("列名“%s”与第%zu列重复", name.c_str(), before + 2));
      }
    }
    read.columns.push_back(name);
  }
  const std::size_t width = fields.size();
  while (!lines.OnlyEmptyLinesLeft()) {
    const std::string_view line = *lines.Next();
    const std::size_t number = lines.number();
    // Reached for a blank line with data after it, and for a line of spaces even at the end, which
    // OnlyEmptyLinesLeft does not count as empty.
    if (Trimmed(line).empty()) return fail(number, 1, "空行");
    SplitFields(line, fields);
    if (fields.size() < width) {
      return fail(number, fields.size() + 1,
                  StrPrintf("缺少数值（标题行有%zu列，此行只有%zu列）", width, fields.size()));
    }
    if (fields.size() > width) {
      return fail(number, width + 1, StrPrintf("多出数值（标题行只有%zu列）", width));
    }
    for (std::size_t c = 0; c < width; ++c) {
      const std::optional<double> value = ParseReal(fields[c]);
      const std::string cell(Trimmed(fields[c]));
      if (!value) return fail(number, c + 1, "“" + cell + "”不是数值");
      if (!std::isfinite(*value)) return fail(number, c + 1, "“" + cell + "”不是有限数值");
      if (c > 0) {
        read.values.push_back(*value);
      } else if (!read.times.empty() && !(*value > read.times.back())) {
        return fail(number, 1,
                    "时间" + FormatShortest(*value) + "不大于上一行的时间" +
                        FormatShortest(read.times.back()) + "，时间应严格递增");
      } else {
        read.times.push_back(*value);
      }
    }
  }
  if (read.times.empty()) return fail(2, 1, "缺少数据行");
  // Stored only once everything has passed, so a failure leaves the caller's table as it was.
  table = std::move(read);
  return {};
}

}  // namespace tarn
