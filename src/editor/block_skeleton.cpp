/*
 * Builds the text of a starter C source for a user block: a heading comment, an export macro and a
 * function that sets each output to the first input, or to 0.0 when there is none.
 * BlockSkeletonSource appends the parts from top to bottom. The function name goes through
 * CIdentifier, while block and port names go through CommentText and appear only in comments, so
 * the code refers to ports by index.
 */
#include "editor/block_skeleton.h"

#include <cctype>

#include "base/text_format.h"

namespace tarn {

std::string CIdentifier(const std::string& name) {
  std::string id;
  // Works byte by byte, so in the C locale a three-byte UTF-8 character becomes three '_';
  // unsigned char keeps such bytes in the range isalnum accepts.
  for (unsigned char c : name) id += std::isalnum(c) || c == '_' ? static_cast<char>(c) : '_';
  if (id.empty()) return "block_step";
  if (std::isdigit(static_cast<unsigned char>(id[0]))) id.insert(id.begin(), '_');
  return id;
}

namespace {

// Text inside a C comment, which must not close it.
std::string CommentText(std::string text) {
  for (std::size_t at = 0; (at = text.find("*/", at)) != std::string::npos; at += 3) {
    text.replace(at, 2, "* /");
  }
  return text;
}

}  // namespace

std::string BlockSkeletonSource(const TarnComponent& block, const std::string& function_name) {
  const std::string function = CIdentifier(function_name);
  std::string out;
  out += "/* Block \"" + CommentText(block.name()) + "\": a tarn user block.\n";
  out += " *\n * Build: cc -shared -fPIC -fvisibility=hidden -o " + function + ".so " + function +
         ".c\n";
  out += " * Called once per time step; time and step are in seconds.\n *\n";
  for (std::size_t i = 0; i < block.inputs().size(); ++i) {
    out += StrPrintf(" *   inputs[%zu]   %s\n", i, CommentText(block.inputs()[i].name).c_str());
  }
  for (std::size_t j = 0; j < block.outputs().size(); ++j) {
    out += StrPrintf(" *   outputs[%zu]  %s\n", j, CommentText(block.outputs()[j].name).c_str());
  }
  out += " */\n\n";
  out +=
      "#if defined(_WIN32)\n#define TARN_BLOCK __declspec(dllexport)\n#else\n"
      "#define TARN_BLOCK __attribute__((visibility(\"default\")))\n#endif\n\n";
  out += "TARN_BLOCK void " + function +
         "(double time, double step, double* inputs, double* outputs) {\n";
  out += "  (void)time;\n  (void)step;\n";
  for (std::size_t i = 0; i < block.inputs().size(); ++i) {
    out += StrPrintf("  const double in%zu = inputs[%zu]; /* %s */\n", i, i,
                     CommentText(block.inputs()[i].name).c_str());
  }
  if (block.inputs().empty()) out += "  (void)inputs;\n";
  for (std::size_t j = 0; j < block.outputs().size(); ++j) {
    out += StrPrintf("  outputs[%zu] = %s; /* %s */\n", j, block.inputs().empty() ? "0.0" : "in0",
                     CommentText(block.outputs()[j].name).c_str());
  }
  if (block.outputs().empty()) out += "  (void)outputs;\n";
  // With an output, in0 is already read, so the casts for unused variables start at in1; without
  // outputs they start at in0.
  for (std::size_t i = block.outputs().empty() ? 0 : 1; i < block.inputs().size(); ++i) {
    out += StrPrintf("  (void)in%zu;\n", i);
  }
  out += "}\n";
  return out;
}

}  // namespace tarn
