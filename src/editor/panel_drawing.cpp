/*
 * Turns a model into a display list: the lines, then the blocks, then the resize handles, so that
 * later items lie over earlier ones. DrawModel with options picks the places of what to draw,
 * either everything or what meets the visible rectangle, and passes them to DrawLines and
 * DrawBlock. DrawLines works in two passes: it compares lines with the same start point to find
 * what each shares with earlier ones, then draws what is left and the dots. The list of blocks
 * must be in ascending order, for the stacking as well as for the handle lookup.
 */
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

Color LineColor(const ConnLine& line) {
  return line.selected == 1 ? kRed : kBlue;
}

// Where a route leaves another from the same start: the point, the place in the route of the
// point after it, and how long they run together.
struct Parting {
  Point at;
  std::size_t next = 0;
  std::int64_t length = 0;
};

// Follows both routes from their first point, which they must have in common, for as long as their
// directions agree, each time by the shorter of the two remaining segments. For a = (0,0) (10,0)
// (10,20) and b = (0,0) (10,0) (10,-5) the first step is 10; at (10,0) they turn opposite ways, so
// the result is at (10,0), next 2, length 10.
Parting SharedPart(const std::vector<Point>& a, const std::vector<Point>& b) {
  Parting part{b.front()};
  // j is the result's own field, so each return carries the place reached in b.
  std::size_t i = 1, &j = part.next;
  j = 1;
  const auto sign = [](std::int64_t v) { return (v > 0) - (v < 0); };
  for (;;) {
    // Segments of no length turn nowhere.
    while (i < a.size() && a[i] == part.at) ++i;
    while (j < b.size() && b[j] == part.at) ++j;
    // A route has ended. If it is b, next equals b's size, and DrawLines skips that line unless it
    // is selected.
    if (i == a.size() || j == b.size()) return part;
    const Point c = part.at;
    const int ax = sign(std::int64_t{a[i].x} - c.x), ay = sign(std::int64_t{a[i].y} - c.y);
    const int bx = sign(std::int64_t{b[j].x} - c.x), by = sign(std::int64_t{b[j].y} - c.y);
    if (ax != bx || ay != by) return part;
    // Differences are taken in 64 bits, since two 32-bit coordinates can lie further apart than 32
    // bits hold. The sum is the segment's length where one of them is zero, as on a horizontal or
    // vertical segment.
    const std::int64_t step =
        std::min(std::abs(std::int64_t{a[i].x} - c.x) + std::abs(std::int64_t{a[i].y} - c.y),
                 std::abs(std::int64_t{b[j].x} - c.x) + std::abs(std::int64_t{b[j].y} - c.y));
    part.at = {static_cast<std::int32_t>(c.x + bx * step),
               static_cast<std::int32_t>(c.y + by * step)};
    part.length += step;
  }
}

// Lines from one point (an output's, as a rule) are drawn as a tree: each in the order given
// draws only from where it leaves the ones drawn before it, and a dot marks that place. A
// selected line is drawn whole, so that all of it shows red. `dashed` marks the lines drawn
// dashed over a white line of their own; none when it is empty.
void DrawLines(DisplayList& list, const SimModel& model, const std::vector<std::size_t>& order,
               const std::vector<char>& dashed) {
  const auto& lines = model.connections;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> starts(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Point p = lines[order[k]].start_point;
    // x fills the high half of the key and y the low half, so equal keys mean equal points. The
    // cast to unsigned 32 bits keeps a negative y from spilling into x's half.
    starts[k] = {
        (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32) | static_cast<std::uint32_t>(p.y),
        static_cast<std::uint32_t>(k)};
  }
  // Ties on the point fall back on k, so each group keeps the drawing order.
  std::sort(starts.begin(), starts.end());
  std::vector<std::optional<Parting>> from(order.size());
  std::vector<std::pair<Point, Color>> dots;
  std::vector<std::vector<Point>> routes;
  for (std::size_t g = 0; g < starts.size();) {
    std::size_t end = g + 1;
    while (end < starts.size() && starts[end].first == starts[g].first) ++end;
    if (end - g == 1) {
      g = end;
      continue;
    }
    routes.clear();
    for (std::size_t m = g; m < end; ++m)
      routes.push_back(lines[order[starts[m].second]].RoutePoints());
    const std::size_t first_dot = dots.size();
    for (std::size_t m = 1; m < routes.size(); ++m) {
      Parting best;
      // Compares with every earlier line of the group, since a line may branch off any of them; on
      // equal lengths the earliest wins.
      for (std::size_t e = 0; e < m; ++e) {
        const Parting part = SharedPart(routes[e], routes[m]);
        if (part.length > best.length) best = part;
      }
      // The line parts at the start itself: from[k] stays empty, so it is drawn whole and gets no
      // dot.
      if (best.length == 0) continue;
      const std::uint32_t k = starts[g + m].second;
      from[k] = best;
      if (best.next == routes[m].size()) continue;  // it runs along another to its end
      // A second branch at the same place adds no dot, so the dot keeps the colour of the first
      // line that parts there.
      const bool dotted =
          std::any_of(dots.begin() + static_cast<std::ptrdiff_t>(first_dot), dots.end(),
                      [&](const auto& dot) { return dot.first == best.at; });
      if (!dotted) dots.emplace_back(best.at, LineColor(lines[order[k]]));
    }
    g = end;
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const ConnLine& line = lines[order[k]];
    std::vector<Point> points = line.RoutePoints();
    if (from[k] && line.selected != 1) {
      if (from[k]->next == points.size()) continue;
      // Replaces the shared points by the parting: with next 2 and at (10,0), the route (0,0)
      // (10,0) (10,-5) becomes (10,0) (10,-5).
      points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(from[k]->next));
      points.insert(points.begin(), from[k]->at);
    }
    if (!dashed.empty() && dashed[k] != 0) {
      // A delayed line shows its dashes where another line runs along it.
      list.Polyline(points, kWhite);
      list.Polyline(std::move(points), LineColor(line), true);
    } else {
      list.Polyline(std::move(points), LineColor(line));
    }
  }
  // Drawn after all the lines so that none runs over a dot.
  for (const auto& [at, color] : dots) {
    list.Rectangle(
        {at.x - kDotRadius, at.y - kDotRadius, at.x + kDotRadius + 1, at.y + kDotRadius + 1}, color,
        color);
  }
}

void DrawBlock(DisplayList& list, const TarnComponent& block, std::size_t index, bool details,
               bool port_names, bool faces) {
  const Rect& r = block.rect();
  list.Rectangle(r, block.selected == 1 ? kRed : kBlue, kWhite);
  if (!details) return;
  list.Text(StrPrintf("%s(%d)", block.name().c_str(), static_cast<int>(index)),
            {r.left - 20, r.bottom + 1, r.right + 20, r.bottom + 11}, kTextCenter | kTextNoClip,
            FontRole::Default);
  // Input names end 1 short of the middle and output names begin 1 past it, which keeps the two
  // columns apart.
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

// Ascending, as the binary_search in DrawModel needs.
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
  // An empty side has returned above, so the division is never by zero.
  const std::int64_t pitch =
      std::abs(std::int64_t{r.bottom} - r.top) / static_cast<std::int64_t>(variables.size());
  // Width 30 gives half 15 and a box 12 wide, which just fits; width 29 gives 14 and 11, which
  // does not.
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
    // Adds in 64 bits and clamps, so an edge at the limit of the coordinate range stays there
    // instead of overflowing.
    const auto widen = [](std::int32_t c, int by) {
      return static_cast<std::int32_t>(
          std::clamp<std::int64_t>(std::int64_t{c} + by, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()));
    };
    const Rect area{widen(v.left, -1), widen(v.top, -1), widen(v.right, 1), widen(v.bottom, 1)};
    // Compared by address: places from another model's index could name the wrong blocks here or
    // lie past the end.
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
    // The delayed lines after the others, so that they never draw a part they share.
    const std::vector<std::uint8_t> delayed = DelayedLines(model);
    std::vector<std::size_t> order;
    order.reserve(lines.size());
    for (const std::size_t i : lines) {
      if (delayed[i] == 0) order.push_back(i);
    }
    std::vector<char> dashed(order.size(), 0);
    for (const std::size_t i : lines) {
      if (delayed[i] != 0) order.push_back(i);
    }
    dashed.resize(order.size(), 1);
    DrawLines(list, model, order, dashed);
  } else {
    DrawLines(list, model, lines, {});
  }
  for (const std::size_t i : blocks) {
    DrawBlock(list, *model.components[i], i, options.details, options.port_names, options.faces);
  }
  // A place past the end, or a block outside the visible area, gets no handles.
  if (options.handles && *options.handles < model.components.size() &&
      std::binary_search(blocks.begin(), blocks.end(), *options.handles)) {
    DrawHandles(list, *model.components[*options.handles], options.handle_size);
  }
  return list;
}

}  // namespace tarn
