#include "editor/panel_drawing.h"

#include "core/text_format.h"

namespace tarn {

DisplayList DrawModel(const SimModel& model) {
  DisplayList list;
  list.items.reserve(model.connections.size() + model.components.size() * 8);
  for (const auto& line : model.connections) {
    list.Polyline(line.RoutePoints(), line.selected == 1 ? kRed : kBlue);
  }
  int index = 0;
  for (const auto& block : model.components) {
    const Rect& r = block->rect;
    list.Rectangle(r, block->selected == 1 ? kRed : kBlue, kWhite);
    list.Text(StrPrintf("%s(%d)", block->name.c_str(), index++),
              {r.left - 20, r.bottom + 1, r.right + 20, r.bottom + 11}, kTextCenter | kTextNoClip,
              FontRole::Default);
    const std::int32_t mid = (r.left + r.right) / 2;
    for (const auto& input : block->inputs) {
      const Point v = input.position;
      list.Polyline({{v.x - 5, v.y - 5}, v, {v.x - 5, v.y + 5}}, kBlack);
      list.Text(input.name, {v.x + 2, v.y - 5, mid - 1, v.y + 5}, kTextVCenter, FontRole::Label);
    }
    for (const auto& output : block->outputs) {
      const Point v = output.position;
      list.Polyline({{v.x, v.y - 5}, {v.x + 5, v.y}, {v.x, v.y + 5}}, kBlack);
      list.Text(output.name, {mid + 1, v.y - 5, v.x - 2, v.y + 5}, kTextRight | kTextVCenter,
                FontRole::Label);
    }
  }
  return list;
}

}  // namespace tarn
