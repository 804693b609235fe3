/*
 * Builds a model's XML text as a pugixml tree in memory and saves it to disk. SaveModelFile gets
 * the text from ModelFileText, which gathers pointers to the model's blocks and lines for
 * ModelText; that lays out the document and has AppendComponent and AppendLine add one element per
 * item. Nodes are written in the order they are appended, so the order of calls is the order in
 * the file. No state is kept between calls, but the text depends on the clock as well as on the
 * model, through CreateTime.
 */
#include "model_writer.h"

#include <ctime>

#include <pugixml.hpp>

#include "base/text_format.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "setting_text.h"
#include "xml_access.h"

namespace tarn {

namespace {

// "%Y, %B %d, %H:%M:%S" in the C locale, whatever the process locale is.
std::string CreateTimeText() {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  // When no local time is available the result is empty, and the CreateTime attribute is still
  // written, with an empty value.
  const auto local = LocalTimeNow();
  if (!local) return {};
  const std::tm& t = *local;
  // The month indexes kMonths below, so a value outside 0 to 11 would read past the table.
  if (t.tm_mon < 0 || t.tm_mon > 11) return {};
  // tm_year counts from 1900, so 124 gives 2024, and the whole reads like "2024, March 05,
  // 09:07:03".
  return StrPrintf("%04d, %s %02d, %02d:%02d:%02d", t.tm_year + 1900, kMonths[t.tm_mon], t.tm_mday,
                   t.tm_hour, t.tm_min, t.tm_sec);
}

// Characters XML 1.0 cannot hold, not even as references: control characters other than tab,
// line feed and carriage return, U+FFFE and U+FFFF. A reader refuses a file with them, so they
// are left out to keep every saved file loadable. The length of the one at `i`, or 0.
std::size_t UnwritableAt(const std::string& text, std::size_t i) {
  // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would pass
  // the test for less than 0x20 and be dropped.
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return 1;
  // U+FFFE is EF BF BE in UTF-8 and U+FFFF is EF BF BF. The size test comes first so that a
  // sequence cut off at the end of the text is not read beyond it.
  if (c == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
      (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
    return 3;
  }
  return 0;
}

bool IsWritable(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UnwritableAt(text, i) != 0) return false;
  }
  return true;
}

// Copies byte by byte and jumps over each unwritable character whole: "a", 0x01, "b" becomes "ab",
// and EF BF BE moves `i` on by 3.
std::string WritableText(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t skip = UnwritableAt(text, i);
    if (skip == 0) kept += text[i];
    i += skip == 0 ? 1 : skip;
  }
  return kept;
}

void SetReal(pugi::xml_node node, const char* name, double value) {
  node.append_attribute(name).set_value(FormatShortest(value).c_str());
}
void SetInt(pugi::xml_node node, const char* name, std::int32_t value) {
  node.append_attribute(name).set_value(std::to_string(value).c_str());
}
void SetText(pugi::xml_node node, const char* name, const std::string& value) {
  // The filtered copy is a temporary that lives until the end of this statement; that is long
  // enough, as set_value copies the string into the document.
  node.append_attribute(name).set_value(IsWritable(value) ? value.c_str()
                                                          : WritableText(value).c_str());
}
// An xml_node is a handle, so passing `parent` by value still changes the caller's document.
void AppendPoint(pugi::xml_node parent, const char* name, Point p) {
  pugi::xml_node node = parent.append_child(name);
  SetInt(node, "x", p.x);
  SetInt(node, "y", p.y);
}

void AppendVariable(pugi::xml_node parent, const char* name, const ComVariable& variable,
                    bool is_input) {
  pugi::xml_node node = parent.append_child(name);
  SetText(node, "name", variable.name);
  // Only a double is marked; a variable of another type gets no "type" attribute.
  if (variable.type == kVariableDouble) SetText(node, "type", "double");
  if (is_input) SetReal(node, "default_value", variable.default_value);
  AppendPoint(node, "position", variable.position);
}

void AppendSettings(pugi::xml_node special, const TarnComponent& block) {
  if (const auto* user_block = dynamic_cast<const Tarn_user_block*>(&block)) {
    for (const auto& [name, value] : user_block->kept_special) {
      SetText(special, name.c_str(), value);
    }
    // These are child elements, not attributes of "special", so a parameter's name is an attribute
    // value and need not be a valid XML name.
    for (const BlockParameter& parameter : user_block->parameters) {
      pugi::xml_node node = special.append_child("param");
      SetText(node, "name", parameter.name);
      SetText(node, "value", parameter.value);
    }
    return;
  }
  // Each setting is written, whether or not it equals its default; its description must not be
  // null, since the type that decides the text form comes from there.
  for (const Setting& setting : block.Settings()) {
    SetText(special, setting.name.c_str(), FormatSetting(setting.description->type, setting.value));
  }
}

void AppendComponent(pugi::xml_node components, const TarnComponent& block) {
  pugi::xml_node node = components.append_child("component");
  SetText(node, "name", block.name());
  SetInt(node, "type", block.type);
  SetText(node, "dll_path", block.dll_path);
  SetText(node, "function_name", block.function_name);
  pugi::xml_node comment = node.append_child("comment");
  const std::string comment_text =
      IsWritable(block.comment) ? block.comment : WritableText(block.comment);
  // Tested after filtering, so a comment made up only of unwritable characters also leaves an
  // empty element.
  if (!comment_text.empty()) comment.text().set(comment_text.c_str());
  pugi::xml_node rect = node.append_child("rect");
  SetInt(rect, "left", block.rect().left);
  SetInt(rect, "right", block.rect().right);
  SetInt(rect, "top", block.rect().top);
  SetInt(rect, "bottom", block.rect().bottom);
  pugi::xml_node inputs = node.append_child("inputs");
  for (const auto& input : block.inputs()) AppendVariable(inputs, "input", input, true);
  pugi::xml_node outputs = node.append_child("outputs");
  for (const auto& output : block.outputs()) AppendVariable(outputs, "output", output, false);
  AppendSettings(node.append_child("special"), block);
}

void AppendLine(pugi::xml_node lines, const ConnLine& line) {
  pugi::xml_node node = lines.append_child("connLine");
  SetInt(node, "break1x", line.break1x);
  SetInt(node, "break2y", line.break2y);
  SetInt(node, "break3x", line.break3x);
  SetText(node, "inport", line.inport);
  SetText(node, "outport", line.outport);
  // Only a route of more bends than the breaks describe; a reader that knows none of them
  // draws the default route the breaks then hold.
  if (!line.waypoints.empty()) SetText(node, "waypoints", PointsText(line.waypoints));
  AppendPoint(node, "start_point", line.start_point);
  AppendPoint(node, "end_point", line.end_point);
}

}  // namespace

// The pointers are only read and must not be null. Lines are not checked against `blocks`: one
// whose ends are not among them is written all the same.
std::string ModelText(const std::vector<const TarnComponent*>& blocks,
                      const std::vector<const ConnLine*>& lines, const SimSettings& settings) {
  pugi::xml_document document;
  // Must be appended first, as XML allows the declaration only at the very start.
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  pugi::xml_node stylesheet = document.append_child(pugi::node_pi);
  stylesheet.set_name("xml-stylesheet");
  stylesheet.set_value("type='text/xml' href='dom.xsl'");
  document.append_child(pugi::node_comment)
      .set_value("Multidisciplinary simulation model, version='1.0'");

  pugi::xml_node root = document.append_child("root");
  SetText(root, "CreateTime", CreateTimeText());
  pugi::xml_node parameters = root.append_child("sim_parameters");
  SetReal(parameters, "start_time", settings.start_time);
  SetReal(parameters, "end_time", settings.end_time);
  SetReal(parameters, "step_time", settings.step_time);
  // The optional values are written only when their flag is set, so a setting that was not given
  // stays absent from the file instead of appearing as a number.
  if (settings.has_solver) SetText(parameters, "solver", SolverName(settings.solver));
  if (settings.has_rtol) SetReal(parameters, "rtol", settings.rtol);
  if (settings.has_atol) SetReal(parameters, "atol", settings.atol);
  if (settings.has_max_step) SetReal(parameters, "max_step", settings.max_step);
  pugi::xml_node components = root.append_child("components");
  for (const TarnComponent* block : blocks) AppendComponent(components, *block);
  pugi::xml_node line_nodes = root.append_child("connLines");
  for (const ConnLine* line : lines) AppendLine(line_nodes, *line);
  return SaveXmlToString(document);
}

std::string ModelFileText(const SimModel& model, const SimSettings& settings) {
  std::vector<const TarnComponent*> blocks;
  blocks.reserve(model.components.size());
  for (const auto& block : model.components) blocks.push_back(block.get());
  std::vector<const ConnLine*> lines;
  lines.reserve(model.connections.size());
  // The reference matters: with a copy, the stored address would dangle after each pass. The
  // pointers borrow from `model`, which outlives the call below.
  for (const auto& line : model.connections) lines.push_back(&line);
  return ModelText(blocks, lines, settings);
}

std::string SaveFailureMessage(const std::string& path, const std::string& reason) {
  std::string text = "保存模型文件失败\n" + path;
  // Without a reason the message ends at the path, with no empty last line.
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

int SaveModelFile(const SimModel& model, const SimSettings& settings, const std::string& path,
                  std::string* error) {
  // The full text is built before the write begins, and only a failed write leads to 0. On success
  // `error` is not touched, so it keeps whatever the caller had in it.
  if (const Status written = WriteFileAtomically(path, ModelFileText(model, settings)); !written) {
    if (error != nullptr) *error = written.message();
    return 0;
  }
  return 1;
}

}  // namespace tarn
