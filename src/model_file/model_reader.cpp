/*
 * Reads model-file text into a model and its run settings, replacing the caller's only when the
 * whole text was accepted. LoadModelFile fetches the contents and passes them to LoadModelText,
 * which parses the XML and lets ReadDocument fill a local model: settings first, then blocks, then
 * lines, which may need the blocks' port positions. ElementReader does the checked access to
 * attributes and child elements and throws a Refusal naming the place at fault. LoadModelText
 * catches it, shows the reason and returns 0 with the caller's objects untouched.
 */
#include "model_reader.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "base/file_path.h"
#include "base/geometry.h"
#include "base/text_format.h"
#include "kinds/block_factory.h"
#include "kinds/tarn_user_block.h"
#include "model/component_type.h"
#include "model/frontend.h"
#include "setting_text.h"
#include "xml_access.h"

namespace tarn {

namespace {

constexpr const char* kLoadFailed = "加载模型文件失败\n";

// Thrown inside the reader only, to abandon a file that lacks what it needs.
struct Refusal {
  // Text for the user, shown after kLoadFailed.
  std::string description;
};

// Digits with an optional sign and surrounding white space: an integer, though maybe a large one.
bool IsIntegerText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  // A character other than white space is known to exist here, so the search from the end finds
  // one too and the trimmed text is not empty.
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads required parts of one element, naming `where` (the block or line) when one is missing.
class ElementReader {
 public:
  ElementReader(pugi::xml_node node, std::string where) : node_(node), where_(std::move(where)) {}

  // The child keeps the parent's where_, so a fault deep inside a block still names that block.
  ElementReader Child(const char* name) const {
    pugi::xml_node child = node_.child(name);
    if (!child) throw Refusal{Prefix() + "缺少元素 " + name};
    return ElementReader(child, where_);
  }
  // A present but empty attribute is accepted as empty text; only a missing one is refused.
  std::string Text(const char* name) const { return Attribute(name).value(); }
  std::int32_t Int(const char* name) const { return Convert(name, ParseInt32, "整数"); }
  double Real(const char* name) const { return Convert(name, ParseReal, "实数"); }
  bool Flag(const char* name) const { return Convert(name, ParseFlag, "逻辑值"); }
  // An integer within the coordinate range, so that no sum or difference of two overflows.
  std::int32_t Coordinate(const char* name) const {
    const char* text = Attribute(name).value();
    const auto value = ParseInt32(text);
    // Both limits themselves are allowed.
    if (value && *value >= -kMaxCoordinate && *value <= kMaxCoordinate) return *value;
    // ParseInt32 has already failed on this text, so Convert fails in the same way and throws the
    // "not an integer" message. Digits too large for 32 bits skip this and get the range message
    // below.
    if (!value && !IsIntegerText(text)) return Convert(name, ParseInt32, "整数");
    const std::string limit = std::to_string(kMaxCoordinate);
    throw Refusal{Prefix() + ElementName() + " 的属性 " + name + " 超出坐标范围（-" + limit +
                  " 至 " + limit + "）：“" + text + "”"};
  }
  // A setting of the block's kind, in its type's text form and within its limits.
  SettingValue Described(const SettingDescription& setting) const {
    const char* text = Attribute(setting.name.c_str()).value();
    std::optional<SettingValue> value = ParseSetting(setting.type, text);
    // Two separate refusals: here the text does not have the form of the setting's type; below it
    // has the form but the value breaks the setting's limits.
    if (!value) {
      throw Refusal{Prefix() + ElementName() + " 的属性 " + setting.name + " 不是" +
                    SettingForm(setting.type) + "：“" + text + "”"};
    }
    if (const Status fits = CheckLimits(setting, *value); !fits) {
      throw Refusal{Prefix() + ElementName() + " 的属性 " + setting.name + "：" + fits.message()};
    }
    return std::move(*value);
  }
  // A run setting's optional solver, by one of SolverName's names.
  std::optional<Solver> OptionalSolver(const char* name) const {
    // Absence is reported as no value, leaving the default to the caller, but a name that is
    // present and unknown refuses the file instead of falling back.
    const pugi::xml_attribute attribute = node_.attribute(name);
    if (!attribute) return std::nullopt;
    if (const std::optional<Solver> solver = FindSolver(attribute.value())) return solver;
    throw Refusal{Prefix() + ElementName() + " 的属性 " + name + " 不是已知的求解器（" +
                  SolverNameList() + "）：“" + attribute.value() + "”"};
  }
  // A run setting's optional tolerance or maximum step: a positive finite real.
  std::optional<double> OptionalSolverValue(const char* name) const {
    // Checked first because Real refuses a missing attribute. Once present, the value must both
    // parse and pass CheckSolverValue.
    if (!node_.attribute(name)) return std::nullopt;
    const double value = Real(name);
    if (const Status fits = CheckSolverValue(name, value); !fits) {
      throw Refusal{Prefix() + ElementName() + " 的属性 " + name + "：" + fits.message()};
    }
    return value;
  }
  Point ReadPoint() const { return {Coordinate("x"), Coordinate("y")}; }
  // A line's bends, which must make a route with its ends.
  void Waypoints(ConnLine& line) const {
    const char* text = Attribute("waypoints").value();
    std::optional<std::vector<Point>> points = ParsePoints(text);
    // SetWaypoints judges the bends together with the line's ends, so start_point and end_point
    // must be set before this is called.
    if (!points || !line.SetWaypoints(std::move(*points))) {
      throw Refusal{Prefix() + ElementName() +
                    " 的属性 waypoints 不是由起点到终点横竖相间的折点列表（“x,y x,y …”）：“" +
                    text + "”"};
    }
  }
  pugi::xml_node node() const { return node_; }

 private:
  std::string Prefix() const { return where_.empty() ? std::string() : where_ + "："; }
  std::string ElementName() const { return std::string("元素 ") + node_.name(); }
  pugi::xml_attribute Attribute(const char* name) const {
    // pugixml answers a missing attribute with an empty handle whose value is "", which would look
    // like an empty attribute; the test keeps the two apart.
    pugi::xml_attribute attribute = node_.attribute(name);
    if (!attribute) throw Refusal{Prefix() + ElementName() + " 缺少属性 " + name};
    return attribute;
  }
  // T follows from the parser passed in, such as ParseReal for double; kind is the word the
  // message uses for the expected form.
  template <typename T>
  T Convert(const char* name, std::optional<T> (*parse)(std::string_view), const char* kind) const {
    const char* text = Attribute(name).value();
    const auto value = parse(text);
    if (!value) {
      throw Refusal{Prefix() + ElementName() + " 的属性 " + name + " 不是" + kind + "：“" + text +
                    "”"};
    }
    return *value;
  }

  // A light handle into the parsed document, which must outlive the reader.
  pugi::xml_node node_;
  std::string where_;
};

// A user library's block: what its "special" element holds is the library's to judge at a
// run's start, so its attributes are kept as written and its parameters as named texts.
void ReadLibrarySettings(Tarn_user_block& block, const ElementReader& element,
                         const std::string& where) {
  // The element may be missing: pugixml then gives a null node whose attributes and children are
  // empty, and the block simply gets none.
  const pugi::xml_node special = element.node().child("special");
  for (const pugi::xml_attribute attribute : special.attributes()) {
    block.kept_special.emplace_back(attribute.name(), attribute.value());
  }
  std::size_t index = 0;
  for (const pugi::xml_node node : special.children("param")) {
    // The index is raised before use, so messages count parameters from 1.
    const ElementReader param(node, where + "的第 " + std::to_string(++index) + " 个参数");
    block.parameters.push_back({param.Text("name"), param.Text("value")});
  }
  // Checked once the list is complete, so the check sees the parameters together; a failure
  // refuses the whole file.
  if (const Status valid = CheckBlockParameters(block.parameters); !valid) {
    throw Refusal{where + "：" + valid.message()};
  }
}

void ReadSettings(TarnComponent& block, const ElementReader& element, const std::string& where) {
  // Must come first: a library's block takes the lenient path, where unknown attributes are kept,
  // rather than the described settings below.
  if (auto* user_block = dynamic_cast<Tarn_user_block*>(&block)) {
    ReadLibrarySettings(*user_block, element, where);
    return;
  }
  const std::vector<Setting> settings = block.Settings();
  // A kind without settings needs no "special" element; for other kinds a missing one is refused.
  if (settings.empty()) return;
  const ElementReader special = element.Child("special");
  std::vector<SettingValue> values;
  values.reserve(settings.size());
  // Values are gathered in the order of Settings(), and SetSettings receives them without names,
  // so the order is what ties each value to its setting.
  for (const Setting& setting : settings) values.push_back(special.Described(*setting.description));
  block.SetSettings(values);
}

std::unique_ptr<TarnComponent> ReadComponent(Frontend& frontend, pugi::xml_node node,
                                             std::size_t number) {
  // The number alone identifies a block whose name is missing; the name is added when there is
  // one. A missing name is refused only further down, at DefineName.
  std::string where = "第 " + std::to_string(number) + " 个组件";
  if (const pugi::xml_attribute name = node.attribute("name")) {
    where += std::string("（") + name.value() + "）";
  }
  const ElementReader element(node, where);
  const std::int32_t type = element.Int("type");
  // Read ahead of the other texts because CreateBlock takes it together with the type to choose
  // the block; it is moved into the block only afterwards.
  std::string dll_path = element.Text("dll_path");
  auto block = CreateBlock(type, dll_path);
  ReadSettings(*block, element, where);
  block->DefineName(element.Text("name"));
  block->type = type;
  block->dll_path = std::move(dll_path);
  block->function_name = element.Text("function_name");
  block->comment = TextContent(element.Child("comment").node());
  const ElementReader rect = element.Child("rect");
  Rect bounds;
  bounds.left = rect.Coordinate("left");
  bounds.right = rect.Coordinate("right");
  bounds.top = rect.Coordinate("top");
  bounds.bottom = rect.Coordinate("bottom");
  // The rectangle has to be defined before the variables are added, since their places follow from
  // it.
  block->DefineRect(bounds);

  // Only the exact text "double" gives kVariableDouble. A missing type or another spelling, such
  // as "Double", gives kVariableOther and does not refuse the file.
  auto type_code = [](pugi::xml_node variable) {
    const pugi::xml_attribute type_text = variable.attribute("type");
    return type_text && std::string_view(type_text.value()) == "double" ? kVariableDouble
                                                                        : kVariableOther;
  };
  std::size_t index = 0;
  for (pugi::xml_node input : element.Child("inputs").node().children("input")) {
    const ElementReader variable(input, where + "的第 " + std::to_string(++index) + " 个输入");
    const std::string name = variable.Text("name");
    const double default_value = variable.Real("default_value");
    variable.Child("position").ReadPoint();  // required, though placing follows the rectangle
    // A variable the block turns down does not end the reading: the block shows its own message
    // through frontend and the loop goes on to the next.
    block->AddInput(nullptr, frontend, name, type_code(input), default_value);
  }
  index = 0;
  for (pugi::xml_node output : element.Child("outputs").node().children("output")) {
    const ElementReader variable(output, where + "的第 " + std::to_string(++index) + " 个输出");
    const std::string name = variable.Text("name");
    variable.Child("position").ReadPoint();
    block->AddOutput(nullptr, frontend, name, type_code(output));
  }
  return block;
}

// Where a line without stored end points attaches: at its variables, if they exist.
class PortPositions {
 public:
  // Takes the positions as they are at this moment, so the blocks must already be in the model.
  // try_emplace keeps the first port when two have the same reference.
  explicit PortPositions(const SimModel& model) {
    for (const auto& block : model.components) {
      for (std::size_t i = 0; i < block->inputs().size(); ++i) {
        inputs_.try_emplace(block->InputReference(i), block->inputs()[i].position);
      }
      for (std::size_t j = 0; j < block->outputs().size(); ++j) {
        const Point p = block->outputs()[j].position;
        // A line does not start at the output's own position but at the point StartAtOutput
        // derives from it, so that point is stored.
        outputs_.try_emplace(block->OutputReference(j), ConnLine::StartAtOutput(p));
      }
    }
  }
  Point Start(const std::string& outport) const { return Find(outputs_, outport); }
  Point End(const std::string& inport) const { return Find(inputs_, inport); }

 private:
  static Point Find(const std::unordered_map<std::string, Point>& map, const std::string& key) {
    const auto it = map.find(key);
    // A reference that matches no port gives the point (0, 0) instead of refusing the file, for
    // instance when the variable was left out while its block was read.
    return it == map.end() ? Point{} : it->second;
  }
  std::unordered_map<std::string, Point> inputs_;
  std::unordered_map<std::string, Point> outputs_;
};

void ReadDocument(Frontend& frontend, const pugi::xml_document& document, SimModel& model,
                  SimSettings& settings) {
  // The only top-level element that must exist. Without "components" the model has no blocks, and
  // without "connLines" it has no lines.
  const pugi::xml_node parameters_node = FindFirstElement(document, "sim_parameters");
  if (!parameters_node) throw Refusal{"缺少元素 sim_parameters"};
  const ElementReader parameters(parameters_node, "");
  settings.start_time = parameters.Real("start_time");
  settings.end_time = parameters.Real("end_time");
  settings.step_time = parameters.Real("step_time");
  if (const auto solver = parameters.OptionalSolver("solver")) {
    settings.solver = *solver;
    settings.has_solver = true;
  }
  // Sets the value and its flag together, and only when the attribute is present; otherwise the
  // default stays and the flag tells that the file gave none.
  const auto read_value = [&](const char* name, double& value, bool& has) {
    if (const auto read = parameters.OptionalSolverValue(name)) {
      value = *read;
      has = true;
    }
  };
  read_value("rtol", settings.rtol, settings.has_rtol);
  read_value("atol", settings.atol, settings.has_atol);
  read_value("max_step", settings.max_step, settings.has_max_step);

  std::vector<std::unique_ptr<TarnComponent>> blocks;
  if (const pugi::xml_node components = FindFirstElement(document, "components")) {
    for (pugi::xml_node node : components.children("component")) {
      // The count so far plus one is the block's number in messages: the first is 1.
      blocks.push_back(ReadComponent(frontend, node, blocks.size() + 1));
    }
  }
  // Has to come before the lines, because PortPositions looks up the ports in the model's blocks.
  model.AddComponents(std::move(blocks));

  const pugi::xml_node lines = FindFirstElement(document, "connLines");
  if (!lines) return;
  std::unique_ptr<PortPositions> positions;
  std::size_t number = 0;
  for (pugi::xml_node node : lines.children("connLine")) {
    const std::string where = "第 " + std::to_string(++number) + " 条连接线";
    const ElementReader element(node, where);
    ConnLine line;
    // The three breaks are required even for a line that also has waypoints.
    line.break1x = element.Coordinate("break1x");
    line.break2y = element.Coordinate("break2y");
    line.break3x = element.Coordinate("break3x");
    line.inport = element.Text("inport");
    line.outport = element.Text("outport");
    const pugi::xml_node start = node.child("start_point");
    const pugi::xml_node end = node.child("end_point");
    // Built at the first line that lacks an end point and reused for the rest, so a file that
    // stores all its end points never pays for it.
    if ((!start || !end) && !positions) positions = std::make_unique<PortPositions>(model);
    line.start_point =
        start ? ElementReader(start, where).ReadPoint() : positions->Start(line.outport);
    line.end_point = end ? ElementReader(end, where).ReadPoint() : positions->End(line.inport);
    // Comes after both ends are set, since the bends are checked against them.
    if (node.attribute("waypoints")) element.Waypoints(line);
    model.AddConnection(line);
  }
}

}  // namespace

int LoadModelText(Frontend& frontend, std::string_view text, SimModel& model,
                  SimSettings& settings) {
  // Must stay alive until ReadDocument is done, because the element readers hold handles and text
  // pointers into it.
  pugi::xml_document document;
  if (const Status parsed = ParseXml(document, text); !parsed) {
    frontend.ShowMessage(kLoadFailed + parsed.message());
    return 0;
  }
  // Everything is read into locals, so a Refusal, or a std::bad_alloc passing through from the
  // reading, leaves the caller's model and settings as they were.
  SimModel loaded;
  SimSettings loaded_settings;
  try {
    ReadDocument(frontend, document, loaded, loaded_settings);
  } catch (const Refusal& refusal) {
    frontend.ShowMessage(kLoadFailed + refusal.description);
    return 0;
  }
  // Replaces the whole model, its folder included; the new one has no folder until the caller sets
  // it.
  model = std::move(loaded);
  settings = loaded_settings;
  return 1;
}

int LoadModelFile(Frontend& frontend, const std::string& path, SimModel& model,
                  SimSettings& settings) {
  std::string contents;
  if (const Status read = ReadWholeFile(path, contents); !read) {
    frontend.ShowMessage(kLoadFailed + read.message());
    return 0;
  }
  if (LoadModelText(frontend, contents, model, settings) == 0) return 0;
  // Set only after success and after the move in LoadModelText, which would otherwise overwrite
  // it.
  model.folder = FolderOfFile(path);
  return 1;
}

}  // namespace tarn
