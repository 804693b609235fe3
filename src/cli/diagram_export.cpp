/*
 * Checks the export path, draws the model into a display list, and hands its SVG text, sized by
 * that same list's picture area, to the atomic file writer.
 */
#include "cli/diagram_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "model_file/xml_access.h"

namespace tarn {

bool IsSvgPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".svg";
}

Status WriteDiagramSvg(const SimModel& model, const std::string& path, bool dash_delayed) {
  const DisplayList list = DrawWholeModel(model, {.dash_delayed = dash_delayed});
  return WriteFileAtomically(path, DisplayListToSvg(list, PictureArea(list)));
}

std::string DiagramFailureMessage(const std::string& path, const std::string& reason) {
  return "导出图片失败\n" + path + "\n" + reason;
}

}  // namespace tarn
