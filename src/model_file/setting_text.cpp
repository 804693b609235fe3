/*
 * Turns the text of one setting into a typed value, and names the expected form for messages.
 * ParseSetting picks the parser by type, and a matrix is cut into rows that go through the same
 * number parser as a plain list. A text of the wrong form gives nothing, which callers must keep
 * apart from a valid empty list or matrix.
 */
#include "setting_text.h"

#include <cmath>
#include <variant>
#include <vector>

#include "xml_access.h"

namespace tarn {

namespace {

// Real numbers separated by single spaces, none at either end; nothing for another text.
std::optional<std::vector<double>> ParseNumbers(std::string_view text) {
  std::vector<double> list;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(begin, end - begin);
    // ParseReal would pass white space around an entry; the form has none.
    if (entry.find_first_of("\t\n\v\f\r") != std::string_view::npos) return std::nullopt;
    const auto number = ParseReal(entry);
    if (!number) return std::nullopt;
    list.push_back(*number);
    // After the last entry this is one past the size, which ends the loop; a begin equal to the
    // size means the text ended in a space.
    begin = end + 1;
    // One space between entries, none at either end.
    if (end < text.size() && begin == text.size()) return std::nullopt;
  }
  return list;
}

// Rows of numbers separated by "; ", every row as long as the first and none empty; an empty
// text is the empty matrix.
std::optional<Matrix> ParseMatrix(std::string_view text) {
  Matrix matrix;
  if (text.empty()) return matrix;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = text.find(';', begin);
    if (end == std::string_view::npos) end = text.size();
    const auto row = ParseNumbers(text.substr(begin, end - begin));
    // ParseNumbers takes an empty text as an empty list, so an empty row, as after a trailing ";
    // ", has to be refused here.
    if (!row || row->empty()) return std::nullopt;
    if (matrix.rows == 0) matrix.columns = row->size();
    if (row->size() != matrix.columns) return std::nullopt;
    // Values are stored row after row: "1 2; 3 4" gives 2 rows, 2 columns and the values 1, 2, 3,
    // 4.
    matrix.values.insert(matrix.values.end(), row->begin(), row->end());
    ++matrix.rows;
    if (end == text.size()) return matrix;
    if (text.substr(end, 2) != "; ") return std::nullopt;
    begin = end + 2;
  }
}

}  // namespace

std::optional<SettingValue> ParseSetting(SettingType type, std::string_view text) {
  switch (type) {
    case SettingType::kNumber:
      if (const auto number = ParseReal(text)) return SettingValue(*number);
      return std::nullopt;
    case SettingType::kInteger:
      // Infinity equals its own floor, so only the isfinite test keeps it out; 2.5 fails because
      // its floor is 2.
      if (const auto number = ParseReal(text);
          number && std::isfinite(*number) && *number == std::floor(*number)) {
        return SettingValue(*number);
      }
      return std::nullopt;
    case SettingType::kFlag:
      // Numbers count as flags too: "2" is true and "0" is false.
      if (const auto flag = ParseFlag(text)) return SettingValue(*flag);
      return std::nullopt;
    case SettingType::kNumberList:
      if (auto list = ParseNumbers(text)) return SettingValue(std::move(*list));
      return std::nullopt;
    case SettingType::kMatrix:
      if (auto matrix = ParseMatrix(text)) return SettingValue(std::move(*matrix));
      return std::nullopt;
    // Every text passes, even an empty one; whether a choice is among those offered is not checked
    // here.
    case SettingType::kChoice:
    case SettingType::kText:
    case SettingType::kPath:
      return SettingValue(std::string(text));
  }
  return std::nullopt;
}

const char* SettingForm(SettingType type) {
  switch (type) {
    case SettingType::kNumber:
      return "实数";
    case SettingType::kInteger:
      return "整数";
    case SettingType::kFlag:
      return "逻辑值";
    case SettingType::kNumberList:
      return "以空格分隔的实数";
    case SettingType::kMatrix:
      return "矩阵（同行的数以空格分隔，行与行以“; ”分隔，各行一样长）";
    case SettingType::kChoice:
      return "可选的值";
    case SettingType::kText:
    case SettingType::kPath:
      return "文本";
  }
  return "";
}

}  // namespace tarn
