#include "cli/diagram_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "model_file/atomic_file_writer.h"

namespace tarn {

bool IsSvgPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".svg";
}

Status WriteDiagramSvg(const SimModel& model, const std::string& path, bool dash_delayed) {
  const DisplayList list = DrawWholeModel(model, dash_delayed);
  const std::string svg = DisplayListToSvg(list, PictureArea(list));
  AtomicFileWriter writer(path);
  // A failed write is reported by Commit.
  if (writer.Open()) {
    writer.Write(svg);
    if (writer.Commit()) return {};
  }
  return Status::Failure(writer.reason());
}

std::string DiagramFailureMessage(const std::string& path, const std::string& reason) {
  return "导出图片失败\n" + path + "\n" + reason;
}

}  // namespace tarn
