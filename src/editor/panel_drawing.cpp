#include "editor/panel_drawing.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "base/text_format.h"
#include "editor/block_face_drawing.h"
#include "kinds/block_faces.h"
#include "model/model_check.h"

namespace tarn {

namespace {

void DrawLine(DisplayList& list, const ConnLine& line) {
  list.Polyline(line.RoutePoints(), line.selected == 1 ? kRed : kBlue);
}

void DrawDelayedLine(DisplayList& list, const ConnLine& line) {
  list.Polyline(line.RoutePoints(), line.selected == 1 ? kRed : kBlue, true);
}

void DrawBlock(DisplayList& list, const TarnComponent& block, std::size_t index, bool details,
               bool port_names, bool faces) {
  const Rect& r = block.rect();
  list.Rectangle(r, block.selected == 1 ? kRed : kBlue, kWhite);
  if (!details) return;
  list.Text(StrPrintf("%s(%d)", block.name().c_str(), static_cast<int>(index)),
            {r.left - 20, r.bottom + 1, r.right + 20, r.bottom + 11}, kTextCenter | kTextNoClip,
            FontRole::Default);
  const std::int32_t mid = (r.left + r.right) / 2;
  const bool input_names = port_names && NamesFit(block, true);
  const bool output_names = port_names && NamesFit(block, false);
  for (const auto& input : block.inputs()) {
    const Point v = input.position;
    list.Polyline({{v.x - 5, v.y - 5}, v, {v.x - 5, v.y + 5}}, kBlack);
    if (!input_names) continue;
    list.Text(input.name, {v.x + 2, v.y - 5, mid - 1, v.y + 5}, kTextVCenter, FontRole::Label);
  }
  for (const auto& output : block.outputs()) {
    const Point v = output.position;
    list.Polyline({{v.x, v.y - 5}, {v.x + 5, v.y}, {v.x, v.y + 5}}, kBlack);
    if (!output_names) continue;
    list.Text(output.name, {mid + 1, v.y - 5, v.x - 2, v.y + 5}, kTextRight | kTextVCenter,
              FontRole::Label);
  }
  if (faces) DrawFace(list, block, FaceOf(block));
}

void DrawHandles(DisplayList& list, const TarnComponent& block, std::int32_t size) {
  for (const Rect& handle : HandleRects(block.rect(), size)) list.Rectangle(handle, kBlack, kBlack);
}

std::vector<std::size_t> All(std::size_t count) {
  std::vector<std::size_t> all(count);
  std::iota(all.begin(), all.end(), std::size_t{0});
  return all;
}

}  // namespace

bool NamesFit(const TarnComponent& block, bool inputs) {
  const Rect& r = block.rect();
  const auto& variables = inputs ? block.inputs() : block.outputs();
  if (variables.empty()) return true;
  const std::int64_t pitch =
      std::abs(std::int64_t{r.bottom} - r.top) / static_cast<std::int64_t>(variables.size());
  const std::int64_t half = std::abs(std::int64_t{r.right} - r.left) / 2;
  // The box runs from 2 units inside the edge to 1 short of the middle.
  return pitch >= TarnComponent::kPortPitch && half - 3 >= kMinNameWidth;
}

DisplayList DrawModel(const SimModel& model) {
  return DrawModel(model, PanelDrawOptions{});
}

DisplayList DrawWholeModel(const SimModel& model, const DiagramLook& look) {
  PanelDrawOptions options;
  options.dash_delayed = look.dash_delayed;
  options.port_names = look.port_names;
  return DrawModel(model, options);
}

DisplayList DrawModel(const SimModel& model, const PanelDrawOptions& options) {
  std::vector<std::size_t> lines, blocks;
  if (!options.visible) {
    lines = All(model.connections.size());
    blocks = All(model.components.size());
  } else {
    // One unit more on each side for a pen that a zoom widens.
    const Rect v = *options.visible;
    const auto widen = [](std::int32_t c, int by) {
      return static_cast<std::int32_t>(
          std::clamp<std::int64_t>(std::int64_t{c} + by, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
    };
    const Rect area{widen(v.left, -1), widen(v.top, -1), widen(v.right, 1), widen(v.bottom, 1)};
    if (options.index != nullptr && &options.index->model() == &model) {
      lines = options.index->LinesMeeting(area);
      blocks = options.index->BlocksMeeting(area);
    } else {
      for (std::size_t i = 0; i < model.connections.size(); ++i) {
        if (LineMeets(model.connections[i], area)) lines.push_back(i);
      }
      for (std::size_t i = 0; i < model.components.size(); ++i) {
        if (BlockMeets(*model.components[i], area)) blocks.push_back(i);
      }
    }
  }
  DisplayList list;
  list.items.reserve(lines.size() + blocks.size() * (options.details ? 8 : 1));
  if (options.dash_delayed) {
    // Lines from one output often share their first segments: the delayed ones go first, so
    // that a solid line running along one stays solid and only the delayed rest shows dashed.
    const std::vector<std::uint8_t> delayed = DelayedLines(model);
    for (const std::size_t i : lines) {
      if (delayed[i] != 0) DrawDelayedLine(list, model.connections[i]);
    }
    for (const std::size_t i : lines) {
      if (delayed[i] == 0) DrawLine(list, model.connections[i]);
    }
  } else {
    for (const std::size_t i : lines) DrawLine(list, model.connections[i]);
  }
  for (const std::size_t i : blocks) {
    DrawBlock(list, *model.components[i], i, options.details, options.port_names, options.faces);
  }
  if (options.handles && *options.handles < model.components.size() &&
      std::binary_search(blocks.begin(), blocks.end(), *options.handles)) {
    DrawHandles(list, *model.components[*options.handles], options.handle_size);
  }
  return list;
}

}  // namespace tarn
