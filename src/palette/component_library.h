#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "model/tarn_component.h"

namespace tarn {

class Frontend;

// One component of the library file, as the palette keeps it. The variable lists stay as read
// and are split only when a block is made from the entry.
struct LibraryEntry {
  std::string name;
  std::int32_t type = 0;
  std::string dllPath;
  std::string funcName;
  std::string inputs;
  std::string outputs;
};

// A component node of the palette: its caption and the index of its entry.
struct LibraryComponent {
  std::string caption;
  std::size_t entry = 0;
};

// A library node of the palette with its components, in document order.
struct ComponentLib {
  std::string caption;
  std::vector<LibraryComponent> components;
};

// What the library file offers. Entries are numbered over the whole file, across libraries.
// A caption has one node: a component whose caption an earlier one has (the first file's
// first) keeps its entry but gets no node.
struct ComponentLibrary {
  std::vector<ComponentLib> libraries;
  std::vector<LibraryEntry> entries;
};

// "components/Components.xml" below the application folder.
std::string ComponentLibraryPath(const std::string& app_dir);

// Reads the library file into `library` (replacing what it held). 1 when the file was read to
// its end; 0 after a message when it cannot be read or parsed (nothing is kept) or when a
// library or component lacks what it needs (what was read before it is kept).
int LoadComponentLibrary(Frontend& frontend, const std::string& app_dir, ComponentLibrary& library);
// The same for a document held in memory.
int LoadComponentLibraryText(Frontend& frontend, std::string_view text, ComponentLibrary& library);
// Adds the libraries of the user's own library file, "components/Components.xml" below
// `user_dir` (UserDataDir()), after those `library` holds. 1 when there is no such file or it
// was read to its end; 0 after a message naming the file otherwise (what was read before the
// part in error is kept).
int AddUserComponentLibrary(Frontend& frontend, const std::string& user_dir,
                            ComponentLibrary& library);

// One variable of a variable list. Outputs have no default value.
struct VariableItem {
  std::string name;
  std::int32_t type = 0;
  double default_value = 0.0;
  friend bool operator==(const VariableItem&, const VariableItem&) = default;
};

// Splits an "inputs" text (items "name:type:default" joined by "#") and an "outputs" text
// (items "name:type"). Missing or unreadable numbers are 0.
std::vector<VariableItem> SplitInputList(std::string_view text);
std::vector<VariableItem> SplitOutputList(std::string_view text);

// A new block of the entry's kind with its upper-left corner at `upper_left`, the entry's
// library, function and variables. Variables the block refuses are reported through `frontend`
// and left out. The block belongs to no model yet.
std::unique_ptr<TarnComponent> CreateBlockFromEntry(const LibraryEntry& entry, Point upper_left,
                                                    Frontend& frontend);

}  // namespace tarn
