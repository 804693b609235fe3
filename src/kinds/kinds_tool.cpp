// Writes what the build makes from the kinds' descriptions:
//   tarn_kinds_tool reference OUT          the block reference (docs/blocks.md)
//   tarn_kinds_tool palette TEMPLATE OUT   the bundled Components.xml: TEMPLATE with its line
//                                          "@BUILTIN_KINDS@" replaced by the built-in kinds'
//                                          libraries
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kind_palette.h"
#include "kind_reference.h"

namespace {

constexpr const char* kMarker = "@BUILTIN_KINDS@\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarn_kinds_tool: %s\n", message.c_str());
  return 1;
}

bool Read(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.good() || in.eof();
}

// Through a file beside it, so that an interrupted build never leaves half a file that looks
// up to date.
bool Write(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string text;
  if (command == "reference" && argc == 3) {
    text = tarn::BlocksReference();
  } else if (command == "palette" && argc == 4) {
    if (!Read(argv[2], text)) return Fail(std::string("cannot read ") + argv[2]);
    const std::size_t at = text.find(kMarker);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n') ||
        text.find(kMarker, at + 1) != std::string::npos) {
      return Fail(std::string(argv[2]) + " must hold the line @BUILTIN_KINDS@ once");
    }
    text.replace(at, std::string(kMarker).size(), tarn::BuiltinPaletteLibraries());
  } else {
    return Fail("usage: tarn_kinds_tool reference OUT | palette TEMPLATE OUT");
  }
  const std::string out = argv[argc - 1];
  if (!Write(out, text)) return Fail("cannot write " + out);
  return 0;
}
