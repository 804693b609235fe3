#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace tarn {

// A table of measured data as a CSV file holds it: a header row naming the columns, then rows
// of numbers, the first column the time, strictly increasing, and one or more value columns.
struct DataTable {
  std::vector<std::string> columns;  // the value columns' names, without the time column's
  std::vector<double> times;
  std::vector<double> values;  // row by row, columns.size() to a row

  std::size_t rows() const { return times.size(); }
  const double* Row(std::size_t row) const { return values.data() + row * columns.size(); }
};

// Reads the text of a CSV file: fields separated by ",", spaces around them allowed, lines
// ending in LF or CR LF (the last one may end without), a UTF-8 byte order mark allowed. The
// header's names are trimmed and must be neither empty nor repeated, and there may be at most
// `max_columns` value columns. A failure names `shown` (the file as the user named it), the
// line and the column: "数据文件“in.csv”第3行第2列：“abc”不是数值".
Status ParseDataTable(std::string_view text, const std::string& shown, std::size_t max_columns,
                      DataTable& table);

}  // namespace tarn
