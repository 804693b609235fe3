/*
 * Reads component libraries from XML into palette nodes plus one flat list of entries, and later
 * builds a block from a single entry. A load gets the text, parses it and passes the root to
 * ReadLibraries, which fills both lists together, since a node refers to its entry by index. The
 * user's file is read into a separate library and appended with shifted indices, so it must come
 * after the main load, which clears its target. Failures are shown through the frontend and return
 * 0. The variable lists stay raw text until CreateBlockFromEntry splits them.
 */
#include "palette/component_library.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>

#include <pugixml.hpp>

#include "base/text_format.h"
#include "kinds/block_factory.h"
#include "model/frontend.h"
#include "model_file/xml_access.h"

namespace tarn {

namespace {

constexpr const char* kReadFailed =
    "读取模型配置模型文件失败\n请确定在components目录下存在components.xml文件";

// Names an element by its position and, where it has one, by the text the user sees.
std::string Where(const std::string& outer, std::size_t number, const char* what,
                  const char* label) {
  // With an empty `outer`, number 2 and the label "abc", this gives "第 2 个组件库（abc）" for a library.
  std::string where = outer + "第 " + std::to_string(number) + " 个" + what;
  if (label[0] != '\0') where += std::string("（") + label + "）";
  return where;
}

// Reads one element's required parts; the first one missing is kept in `problem`.
class RequiredParts {
 public:
  RequiredParts(pugi::xml_node node, std::string where, std::string& problem)
      : node_(node), where_(std::move(where)), problem_(problem) {}

  // A missing attribute is recorded as a problem and read as empty text; one that is present but
  // empty is accepted.
  std::string Text(const char* name) const { return Attribute(name).value(); }
  std::int32_t Int(const char* name) const {
    const pugi::xml_attribute attribute = Attribute(name);
    if (!attribute) return 0;
    const auto value = ParseInt32(attribute.value());
    if (!value) Fail(std::string(" 的属性 ") + name + " 不是整数：“" + attribute.value() + "”");
    // The 0 for an unreadable integer only lets the remaining reads go on; callers must test ok()
    // before using the values.
    return value.value_or(0);
  }
  std::string ChildText(const char* name) const {
    const pugi::xml_node child = node_.child(name);
    if (!child) Fail(std::string(" 缺少元素 ") + name);
    return TextContent(child);
  }
  bool ok() const { return problem_.empty(); }

 private:
  pugi::xml_attribute Attribute(const char* name) const {
    const pugi::xml_attribute attribute = node_.attribute(name);
    if (!attribute) Fail(std::string(" 缺少属性 ") + name);
    return attribute;
  }
  void Fail(const std::string& what) const {
    // Later failures are ignored, so the order in which the caller reads the parts decides which
    // one is reported.
    if (problem_.empty()) problem_ = where_ + "：元素 " + node_.name() + what;
  }

  pugi::xml_node node_;
  std::string where_;
  // Refers to the caller's string, which must outlive this object. ReadLibraries shares one string
  // among all its readers, so ok() covers everything read so far.
  std::string& problem_;
};

// Fills `library` in document order up to the first library or component that lacks a part;
// returns the description of that part, or nothing when everything was read.
std::optional<std::string> ReadLibraries(const pugi::xml_node& root, ComponentLibrary& library) {
  std::string problem;
  std::size_t lib_number = 0;
  for (pugi::xml_node lib_node : root.children("componentLib")) {
    const std::string lib_where =
        Where("", ++lib_number, "组件库", lib_node.attribute("caption").value());
    const RequiredParts lib_parts(lib_node, lib_where, problem);
    ComponentLib lib{lib_parts.Text("caption"), {}};
    if (!lib_parts.ok()) return problem;
    // Stored before its components are read, so that a faulty component leaves this library and
    // its earlier components in place.
    library.libraries.push_back(std::move(lib));

    std::size_t number = 0;
    for (pugi::xml_node node : lib_node.children("component")) {
      const char* label = node.attribute("caption").value();
      // A component without a caption is named in messages by its "name" attribute instead.
      if (label[0] == '\0') label = node.attribute("name").value();
      const RequiredParts parts(node, Where(lib_where + "的", ++number, "组件", label), problem);
      // The index this entry will get, taken before the entry is appended. Both are stored only
      // after the check below, so no node can point at an entry that was not kept.
      LibraryComponent component{parts.Text("caption"), library.entries.size()};
      LibraryEntry entry;
      entry.name = parts.Text("name");
      entry.type = parts.Int("type");
      entry.dllPath = parts.Text("dllPath");
      entry.funcName = parts.Text("funcName");
      entry.inputs = parts.ChildText("inputs");
      entry.outputs = parts.ChildText("outputs");
      if (!parts.ok()) return problem;
      library.entries.push_back(std::move(entry));
      library.libraries.back().components.push_back(std::move(component));
    }
  }
  return std::nullopt;
}

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Trims only the ends of the whole text, then cuts at each "#". Blank text gives no items, but
// empty items between or after separators are kept: "a##b#" gives "a", "", "b" and "". The views
// point into `text`, which must outlive them.
std::vector<std::string_view> SplitItems(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  std::vector<std::string_view> items;
  for (std::size_t start = 0;;) {
    const std::size_t hash = text.find('#', start);
    if (hash == std::string_view::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    items.push_back(text.substr(start, hash - start));
    start = hash + 1;
  }
}

// The integer a text begins with, as "%d" reads it; out-of-range values stop at the limits.
std::int32_t ReadIntPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && kWhiteSpace.find(text[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // One more than the largest 32-bit value, which is the magnitude of the smallest one. Capping at
  // every digit keeps the 64-bit product from overflowing however long the number is.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  // "12abc" gives 12, "abc" gives 0, "99999999999" gives 2147483647 and "-99999999999" gives
  // -2147483648.
  return static_cast<std::int32_t>(std::min(value, kLimit - 1));
}

double ReadRealPrefix(std::string_view text) {
  return ParseNumberPrefix(text).value_or(0.0);
}

// The text before the first ":", or the empty text when there is none.
std::string NameOf(std::string_view item) {
  const std::size_t colon = item.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(item.substr(0, colon));
}

}  // namespace

std::string ComponentLibraryPath(const std::string& app_dir) {
  return app_dir + "/components/Components.xml";
}

int LoadComponentLibraryText(Frontend& frontend, std::string_view text, ComponentLibrary& library) {
  // Cleared before parsing, so a failed parse leaves an empty library and not the previous
  // contents.
  library = {};
  pugi::xml_document document;
  if (const Status parsed = ParseXml(document, text); !parsed) {
    frontend.ShowMessage(kReadFailed + parsed.message());
    return 0;
  }
  if (const auto problem = ReadLibraries(document.document_element(), library)) {
    frontend.ShowMessage(std::string(kReadFailed) + "\n" + *problem);
    return 0;
  }
  return 1;
}

int LoadComponentLibrary(Frontend& frontend, const std::string& app_dir,
                         ComponentLibrary& library) {
  // Needed here as well, because a failed file read returns before LoadComponentLibraryText can
  // clear the library.
  library = {};
  std::string contents;
  if (const Status read = ReadWholeFile(ComponentLibraryPath(app_dir), contents); !read) {
    frontend.ShowMessage(kReadFailed + read.message());
    return 0;
  }
  return LoadComponentLibraryText(frontend, contents, library);
}

int AddUserComponentLibrary(Frontend& frontend, const std::string& user_dir,
                            ComponentLibrary& library) {
  if (user_dir.empty()) return 1;
  const std::string path = ComponentLibraryPath(user_dir);
  std::error_code ec;
  // The error_code form reports a failure as false instead of throwing.
  if (!std::filesystem::exists(path, ec)) return 1;
  const std::string failed = "读取用户组件库文件失败：" + path + "\n";
  std::string contents;
  pugi::xml_document document;
  Status loaded = ReadWholeFile(path, contents);
  if (loaded) loaded = ParseXml(document, contents);
  if (!loaded) {
    frontend.ShowMessage(failed + loaded.message());
    return 0;
  }
  ComponentLibrary own;
  // The problem is only remembered here and reported after the merge, so what was read before it
  // still reaches `library`.
  const auto problem = ReadLibraries(document.document_element(), own);
  // Entries are numbered over both files.
  const std::size_t first_entry = library.entries.size();
  for (ComponentLib& lib : own.libraries) {
    // With 12 entries already held, the user's entry 0 becomes 12. This relies on the offset being
    // taken before the new entries are appended.
    for (LibraryComponent& component : lib.components) component.entry += first_entry;
    library.libraries.push_back(std::move(lib));
  }
  std::move(own.entries.begin(), own.entries.end(), std::back_inserter(library.entries));
  if (problem) {
    frontend.ShowMessage(failed + *problem);
    return 0;
  }
  return 1;
}

std::vector<VariableItem> SplitInputList(std::string_view text) {
  std::vector<VariableItem> variables;
  for (const std::string_view item : SplitItems(text)) {
    const std::size_t first = item.find(':');
    const std::size_t last = item.rfind(':');
    VariableItem variable;
    variable.name = NameOf(item);
    // The type lies between the first and last colon, the default after the last. "u:1:0.5" gives
    // type 1 and default 0.5. With a single colon, as in "u:2", the type stays 0 and 2 is the
    // default; without a colon the name is empty and the whole item is read as the default.
    if (first != last) variable.type = ReadIntPrefix(item.substr(first + 1, last - first - 1));
    variable.default_value =
        ReadRealPrefix(last == std::string_view::npos ? item : item.substr(last + 1));
    variables.push_back(std::move(variable));
  }
  return variables;
}

std::vector<VariableItem> SplitOutputList(std::string_view text) {
  std::vector<VariableItem> variables;
  for (const std::string_view item : SplitItems(text)) {
    const std::size_t first = item.find(':');
    VariableItem variable;
    variable.name = NameOf(item);
    // "y:1" gives the name "y" and type 1; an item without a colon, such as "3", gives an empty
    // name and type 3.
    variable.type = ReadIntPrefix(first == std::string_view::npos ? item : item.substr(first + 1));
    variables.push_back(std::move(variable));
  }
  return variables;
}

std::unique_ptr<TarnComponent> CreateBlockFromEntry(const LibraryEntry& entry, Point upper_left,
                                                    Frontend& frontend) {
  auto block = CreateBlock(entry.type, entry.dllPath);
  block->DefineName(entry.name);
  // The whole block inside the coordinate range, whatever point a caller passes.
  const std::int32_t x =
      std::clamp(upper_left.x, -kMaxCoordinate, kMaxCoordinate - TarnComponent::kDefaultWidth);
  const std::int32_t y =
      std::clamp(upper_left.y, -kMaxCoordinate, kMaxCoordinate - TarnComponent::kDefaultHeight);
  // The clamped corner leaves room for the default size, so a caller's x of kMaxCoordinate puts
  // the right edge exactly at kMaxCoordinate.
  block->DefineRect({x, y, x + TarnComponent::kDefaultWidth, y + TarnComponent::kDefaultHeight});
  block->type = entry.type;
  block->dll_path = entry.dllPath;
  block->function_name = entry.funcName;
  // Variables are added in list order, inputs before outputs, and a refused one does not stop
  // those after it.
  for (const VariableItem& input : SplitInputList(entry.inputs)) {
    block->AddInput(nullptr, frontend, input.name, input.type, input.default_value);
  }
  for (const VariableItem& output : SplitOutputList(entry.outputs)) {
    block->AddOutput(nullptr, frontend, output.name, output.type);
  }
  return block;
}

}  // namespace tarn
