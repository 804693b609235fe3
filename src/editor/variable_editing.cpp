/*
 * Turns a block's inputs and outputs into rows of text and carries out requests to add, modify or
 * delete them. A request is first settled with the frontend; the change itself is then wrapped in
 * a callable and given to Edit, which applies it through EditBlock when there is a model and
 * directly when there is none. The outcome decides whether on_changed runs. Types travel as text
 * in rows and dialogs and become codes just before the block is called.
 */
#include "editor/variable_editing.h"

#include "model/model_commands.h"

#include "base/text_format.h"
#include "model/component_type.h"

namespace tarn {

namespace {

std::string Trim(const std::string& text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  // For a text of nothing but whitespace begin reaches end, the second loop has nothing to do and
  // the result is empty, which AskVariable refuses.
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string TypeText(std::int32_t type) {
  return type == kVariableDouble ? "double" : "unknown";
}

// The match is exact: any text but "double", the empty one included, gives kVariableOther.
std::int32_t TypeCode(const std::string& text) {
  return text == "double" ? kVariableDouble : kVariableOther;
}

}  // namespace

std::vector<VariableRow> InputRows(const TarnComponent& block) {
  std::vector<VariableRow> rows;
  for (const auto& v : block.inputs()) {
    rows.push_back({v.name, TypeText(v.type), FormatFixed(v.default_value)});
  }
  return rows;
}

std::vector<VariableRow> OutputRows(const TarnComponent& block) {
  std::vector<VariableRow> rows;
  for (const auto& v : block.outputs()) rows.push_back({v.name, TypeText(v.type), "N/A"});
  return rows;
}

template <class Change>
void VariableEditing::Edit(Change&& change) {
  bool changed = false;
  if (model_ != nullptr) {
    changed = EditBlock(*model_, history_, block_, change);
  } else {
    changed = change();
  }
  if (changed && on_changed) on_changed();
}

// A cancelled dialog ends silently, a blank name with a message. answer is filled before the name
// is checked and keeps the untrimmed name, so callers read it only once a name came back and take
// the name from the result.
std::optional<std::string> VariableEditing::AskVariable(const VariableInfo& request,
                                                        VariableInfo& answer) {
  const auto result = frontend_.EditVariable(request);
  if (!result) return std::nullopt;
  answer = *result;
  const std::string name = Trim(result->name);
  if (name.empty()) {
    frontend_.ShowMessage("请输入变量名称");
    return std::nullopt;
  }
  return name;
}

void VariableEditing::AddInput() {
  VariableInfo answer;
  if (const auto name = AskVariable({"添加输入变量", "", "", 0.0}, answer)) {
    Edit([&] {
      return block_.AddInput(model_, frontend_, *name, TypeCode(answer.type_text),
                             answer.default_value);
    });
  }
}

void VariableEditing::AddOutput() {
  VariableInfo answer;
  if (const auto name = AskVariable({"添加输出变量", "", "", 0.0}, answer)) {
    Edit([&] { return block_.AddOutput(model_, frontend_, *name, TypeCode(answer.type_text)); });
  }
}

void VariableEditing::ModifyInput(const std::vector<std::size_t>& selected_rows) {
  Modify(selected_rows, true);
}

void VariableEditing::ModifyOutput(const std::vector<std::size_t>& selected_rows) {
  Modify(selected_rows, false);
}

void VariableEditing::Modify(const std::vector<std::size_t>& selected_rows, bool inputs) {
  const auto rows = inputs ? InputRows(block_) : OutputRows(block_);
  // The count is tested first, so selected_rows[0] is read only when it exists.
  if (selected_rows.size() != 1 || selected_rows[0] >= rows.size()) {
    frontend_.ShowMessage("错误，请首先选中一个待修改的变量");
    return;
  }
  const std::size_t row = selected_rows[0];
  // The default value comes back from its six-decimal text, as the list shows it.
  const double shown_default =
      inputs ? ParseNumberPrefix(rows[row].default_text).value_or(0.0) : 0.0;
  VariableInfo answer;
  const auto name =
      AskVariable({"修改输入变量", rows[row].name, rows[row].type, shown_default}, answer);
  if (!name) return;
  Edit([&] {
    return inputs ? block_.ModifyInput(model_, frontend_, row, *name, TypeCode(answer.type_text),
                                       answer.default_value)
                  : block_.ModifyOutput(model_, frontend_, row, *name, TypeCode(answer.type_text));
  });
}

void VariableEditing::DeleteInputs(const std::vector<std::size_t>& selected_rows) {
  Delete(selected_rows, true);
}

void VariableEditing::DeleteOutputs(const std::vector<std::size_t>& selected_rows) {
  Delete(selected_rows, false);
}

void VariableEditing::Delete(const std::vector<std::size_t>& selected_rows, bool inputs) {
  auto& list = inputs ? block_.inputs() : block_.outputs();
  // Deleting moves the rows after it up, so the selection is held by name.
  std::vector<std::string> names;
  // Walking the list rather than the selection collects the names in list order and ignores
  // selected rows beyond its end. With rows 0 and 2 of a, b, c chosen, names is a, c; once a is
  // gone, c sits at row 1 and is still found.
  for (std::size_t row = 0; row < list.size(); ++row) {
    for (std::size_t selected : selected_rows) {
      if (selected == row) names.push_back(list[row].name);
    }
  }
  for (const std::string& name : names) {
    const std::string question =
        (inputs ? "确实要删除输入变量：" : "确实要删除输出变量：") + name + "？";
    // A refusal keeps this variable only; the next name is still asked about.
    if (!frontend_.AskOkCancel(question)) continue;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].name != name) continue;
      Edit([&] {
        return inputs ? block_.DeleteInput(model_, frontend_, i)
                      : block_.DeleteOutput(model_, frontend_, i);
      });
      // One consent covers one variable, so the search ends at the first match.
      break;
    }
  }
}

}  // namespace tarn
