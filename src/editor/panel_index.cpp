#include "editor/panel_index.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace tarn {

namespace {

// Texts: the painter lays them out, so the bounds allow for wide glyphs and tall fonts.
constexpr std::int64_t kTextPixelsPerByte = 16;
constexpr std::int64_t kTextHeight = 32;
// The caption "name(index)" has the name and at most 12 more characters.
constexpr std::int64_t kCaptionExtraBytes = 12;

// Cells start at 128 units, about a block; they grow when the model's extent would need more
// than this many cells per indexed item.
constexpr int kFirstShift = 7;
constexpr std::int64_t kCellsPerItem = 4;
constexpr std::int64_t kMinCells = 4096;
// An item spanning more cells than this is looked at by every query instead.
constexpr std::int64_t kMaxItemCells = 128;

Box ToBox(Rect r) {
  return {r.left, r.top, r.right, r.bottom};
}

Box Union(const Box& a, const Box& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The pixels of each segment of the route, as boxes; returns their number.
int SegmentBoxes(const ConnLine& line, Box (&boxes)[5]) {
  const Point s = line.start_point, e = line.end_point;
  Point points[6];
  int n = 0;
  if (line.IsThreeSegment()) {
    const Point route[] = {s, {line.break1x, s.y}, {line.break1x, e.y}, e};
    n = 4;
    std::copy(std::begin(route), std::end(route), points);
  } else {
    const Point route[] = {s,
                           {line.break1x, s.y},
                           {line.break1x, line.break2y},
                           {line.break3x, line.break2y},
                           {line.break3x, e.y},
                           e};
    n = 6;
    std::copy(std::begin(route), std::end(route), points);
  }
  for (int i = 0; i + 1 < n; ++i) {
    const Point a = points[i], b = points[i + 1];
    boxes[i] = {std::min(a.x, b.x), std::min(a.y, b.y), std::int64_t{std::max(a.x, b.x)} + 1,
                std::int64_t{std::max(a.y, b.y)} + 1};
  }
  return n - 1;
}

}  // namespace

Box DrawnBounds(const TarnComponent& block) {
  const Rect e = block.Extent();
  const Rect& r = block.rect;
  // Arrowheads reach 5 to either side of a variable; labels start 5 above one (clipped 2 above
  // that) and are a text high.
  Box box{std::int64_t{e.left} - 5, std::int64_t{e.top} - 7, std::int64_t{e.right} + 6,
          std::int64_t{e.bottom} + kTextHeight};
  // The caption is centred in a box 20 wider on each side than the rectangle, below it, and
  // may be wider than that box.
  const std::int64_t width = std::abs(std::int64_t{r.right} - r.left);
  const std::int64_t text_width =
      (static_cast<std::int64_t>(block.name.size()) + kCaptionExtraBytes) * kTextPixelsPerByte;
  const std::int64_t half = std::max(width / 2 + 21, text_width / 2 + 1);
  const std::int64_t centre = (std::int64_t{r.left} + r.right) / 2;
  const Box caption{centre - half, std::int64_t{r.bottom} - 1, centre + half + 1,
                    std::int64_t{r.bottom} + 1 + kTextHeight};
  return Union(box, caption);
}

bool BlockMeets(const TarnComponent& block, Rect area) {
  return DrawnBounds(block).Meets(ToBox(area));
}

bool LineMeets(const ConnLine& line, Rect area) {
  Box boxes[5];
  const int n = SegmentBoxes(line, boxes);
  const Box a = ToBox(area);
  return std::any_of(boxes, boxes + n, [&](const Box& b) { return b.Meets(a); });
}

int LineBands(const ConnLine& line, std::int32_t tolerance, Box (&bands)[5]) {
  const std::int64_t t = tolerance;
  const Point s = line.start_point, e = line.end_point;
  const auto horizontal = [t](std::int64_t x1, std::int64_t x2, std::int64_t y) {
    return Box{x1, y - t, x2, y + t};
  };
  const auto vertical = [t](std::int64_t x, std::int64_t y1, std::int64_t y2) {
    return Box{x - t, std::min(y1, y2), x + t, std::max(y1, y2)};
  };
  if (line.IsThreeSegment()) {
    bands[0] = horizontal(s.x, line.break1x, s.y);
    bands[1] = vertical(line.break1x, s.y, e.y);
    bands[2] = horizontal(line.break1x, e.x, e.y);
    return 3;
  }
  bands[0] = horizontal(s.x, line.break1x, s.y);
  bands[1] = vertical(line.break1x, s.y, line.break2y);
  bands[2] = horizontal(line.break3x, line.break1x, line.break2y);
  bands[3] = vertical(line.break3x, line.break2y, e.y);
  bands[4] = horizontal(line.break3x, e.x, e.y);
  return 5;
}

void PanelIndex::Refresh() const {
  Current();
}

PanelIndex::Grid& PanelIndex::Current() const {
  // The counts guard against an edit that changed the lists without telling the model.
  if (!grid_.built || grid_.revision != model_.revision() ||
      grid_.block_count != model_.components.size() ||
      grid_.line_count != model_.connections.size()) {
    Build();
  }
  return grid_;
}

void PanelIndex::Build() const {
  Grid& g = grid_;
  const auto& blocks = model_.components;
  const auto& lines = model_.connections;
  g.built = true;
  g.revision = model_.revision();
  g.block_count = blocks.size();
  g.line_count = lines.size();

  g.block_bounds.resize(blocks.size());
  std::optional<Box> bounds;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    g.block_bounds[i] = DrawnBounds(*blocks[i]);
    bounds = bounds ? Union(*bounds, g.block_bounds[i]) : g.block_bounds[i];
  }
  for (const ConnLine& line : lines) {
    Box boxes[5];
    const int n = SegmentBoxes(line, boxes);
    for (int k = 0; k < n; ++k) bounds = bounds ? Union(*bounds, boxes[k]) : boxes[k];
  }
  g.bounds = bounds.value_or(Box{});
  const std::int64_t cap = std::max(
      kMinCells, kCellsPerItem * static_cast<std::int64_t>(blocks.size() + lines.size()));
  const auto cells_over = [](const Box& b, int shift) {
    return (((b.right - 1 - b.left) >> shift) + 1) * (((b.bottom - 1 - b.top) >> shift) + 1);
  };
  g.core = g.bounds;
  if (bounds && cells_over(g.core, kFirstShift) > cap) {
    // A few items far out would make every cell coarse: the grid covers where most items are,
    // and the others are looked at by every query.
    std::vector<std::int64_t> xs, ys;
    xs.reserve(blocks.size() + lines.size());
    ys.reserve(blocks.size() + lines.size());
    const auto centre_of = [&](const Box& b) {
      xs.push_back(b.left / 2 + b.right / 2);
      ys.push_back(b.top / 2 + b.bottom / 2);
    };
    for (const Box& b : g.block_bounds) centre_of(b);
    for (const ConnLine& line : lines) {
      Box boxes[5];
      const int n = SegmentBoxes(line, boxes);
      Box all = boxes[0];
      for (int k = 1; k < n; ++k) all = Union(all, boxes[k]);
      centre_of(all);
    }
    const std::size_t low = xs.size() / 100, high = xs.size() - 1 - low;
    const auto at = [](std::vector<std::int64_t>& v, std::size_t k) {
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
      return v[k];
    };
    const std::int64_t margin = std::int64_t{1} << (kFirstShift + 2);
    const Box core{at(xs, low) - margin, at(ys, low) - margin, at(xs, high) + margin,
                   at(ys, high) + margin};
    g.core = {std::max(core.left, g.bounds.left), std::max(core.top, g.bounds.top),
              std::min(core.right, g.bounds.right), std::min(core.bottom, g.bounds.bottom)};
  }
  g.shift = kFirstShift;
  while (cells_over(g.core, g.shift) > cap) ++g.shift;
  g.origin_x = g.core.left;
  g.origin_y = g.core.top;
  g.cols = bounds ? ((g.core.right - 1 - g.origin_x) >> g.shift) + 1 : 0;
  g.rows = bounds ? ((g.core.bottom - 1 - g.origin_y) >> g.shift) + 1 : 0;
  const auto in_core = [&](const Box& b) {
    return g.core.left <= b.left && b.right <= g.core.right && g.core.top <= b.top &&
           b.bottom <= g.core.bottom;
  };

  // (cell, item) pairs, then a counting sort by cell, which keeps items ascending in a cell.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  const auto fill = [&](Cells& cells, std::size_t item_count, auto&& boxes_of) {
    entries.clear();
    cells.oversized.clear();
    Box boxes[5];
    for (std::size_t item = 0; item < item_count; ++item) {
      const int n = boxes_of(item, boxes);
      std::int64_t spanned = 0;
      for (int k = 0; k < n; ++k) {
        if (!in_core(boxes[k])) {
          spanned = kMaxItemCells + 1;
          break;
        }
        const CellRange c = RangeOf(boxes[k]);
        spanned += (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
      }
      if (spanned > kMaxItemCells) {
        cells.oversized.push_back(static_cast<std::uint32_t>(item));
        continue;
      }
      for (int k = 0; k < n; ++k) {
        const CellRange c = RangeOf(boxes[k]);
        for (std::int64_t y = c.y0; y <= c.y1; ++y) {
          for (std::int64_t x = c.x0; x <= c.x1; ++x) {
            entries.emplace_back(static_cast<std::uint32_t>(y * g.cols + x),
                                 static_cast<std::uint32_t>(item));
          }
        }
      }
    }
    const auto cell_count = static_cast<std::size_t>(g.cols * g.rows);
    cells.starts.assign(cell_count + 1, 0);
    for (const auto& entry : entries) ++cells.starts[entry.first + 1];
    std::partial_sum(cells.starts.begin(), cells.starts.end(), cells.starts.begin());
    cells.items.resize(entries.size());
    std::vector<std::uint32_t> next(cells.starts.begin(), cells.starts.end() - 1);
    for (const auto& [cell, item] : entries) cells.items[next[cell]++] = item;
    cells.stamps.assign(item_count, 0);
  };
  fill(g.blocks, blocks.size(), [&](std::size_t i, Box(&boxes)[5]) {
    boxes[0] = g.block_bounds[i];
    return 1;
  });
  fill(g.lines, lines.size(),
       [&](std::size_t i, Box(&boxes)[5]) { return SegmentBoxes(lines[i], boxes); });
  g.stamp = 0;
}

PanelIndex::CellRange PanelIndex::RangeOf(const Box& box) const {
  const Grid& g = grid_;
  if (g.cols == 0 || !box.Meets(g.core)) return {0, 0, -1, -1};
  const Box b{std::max(box.left, g.core.left), std::max(box.top, g.core.top),
              std::min(box.right, g.core.right), std::min(box.bottom, g.core.bottom)};
  return {(b.left - g.origin_x) >> g.shift, (b.top - g.origin_y) >> g.shift,
          (b.right - 1 - g.origin_x) >> g.shift, (b.bottom - 1 - g.origin_y) >> g.shift};
}

bool PanelIndex::CoversMuch(const Box& box) const {
  // Then a scan in list order costs about what the cells would, and needs no sorting.
  const CellRange c = RangeOf(box);
  return c.x0 <= c.x1 && (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) * 4 >= grid_.cols * grid_.rows;
}

template <class Visit>
void PanelIndex::ForEachNear(Cells& cells, const Box& box, Visit&& visit) const {
  Grid& g = grid_;
  if (++g.stamp == 0) {
    // After 2^32 queries: start the stamps afresh.
    std::fill(g.blocks.stamps.begin(), g.blocks.stamps.end(), 0);
    std::fill(g.lines.stamps.begin(), g.lines.stamps.end(), 0);
    g.stamp = 1;
  }
  const std::uint32_t stamp = g.stamp;
  const auto once = [&](std::uint32_t item) {
    if (cells.stamps[item] == stamp) return;
    cells.stamps[item] = stamp;
    visit(static_cast<std::size_t>(item));
  };
  const CellRange c = RangeOf(box);
  for (std::int64_t y = c.y0; y <= c.y1; ++y) {
    for (std::int64_t x = c.x0; x <= c.x1; ++x) {
      const auto cell = static_cast<std::size_t>(y * g.cols + x);
      for (std::uint32_t k = cells.starts[cell]; k < cells.starts[cell + 1]; ++k) {
        once(cells.items[k]);
      }
    }
  }
  for (const std::uint32_t item : cells.oversized) once(item);
}

namespace {

Box PointBox(Point p, std::int64_t margin = 0) {
  return {p.x - margin, p.y - margin, std::int64_t{p.x} + margin + 1,
          std::int64_t{p.y} + margin + 1};
}

Rect OutputGrip(Point v) {
  return {v.x, v.y - 5, v.x + 5, v.y + 5};
}

Rect InputDropArea(Point v) {
  return {v.x - 5, v.y - 5, v.x, v.y + 5};
}

// The first of the line's bands that holds p, 1-based; 0 for none.
int BandHit(const ConnLine& line, Point p, std::int32_t tolerance) {
  Box bands[5];
  const int n = LineBands(line, tolerance, bands);
  for (int k = 0; k < n; ++k) {
    if (bands[k].Contains(p)) return k + 1;
  }
  return 0;
}

}  // namespace

std::optional<PanelIndex::Grip> PanelIndex::OutputGripAt(Point p) const {
  Grid& g = Current();
  std::optional<Grip> found;
  ForEachNear(g.blocks, PointBox(p), [&](std::size_t i) {
    if (found && found->block < i) return;
    const auto& outputs = model_.components[i]->outputs;
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      if (OutputGrip(outputs[j].position).Contains(p)) {
        found = Grip{i, j};
        return;
      }
    }
  });
  return found;
}

std::vector<PanelIndex::Grip> PanelIndex::InputsAt(Point p) const {
  Grid& g = Current();
  std::vector<Grip> found;
  ForEachNear(g.blocks, PointBox(p), [&](std::size_t i) {
    const auto& inputs = model_.components[i]->inputs;
    for (std::size_t j = 0; j < inputs.size(); ++j) {
      if (InputDropArea(inputs[j].position).Contains(p)) found.push_back({i, j});
    }
  });
  std::sort(found.begin(), found.end(), [](const Grip& a, const Grip& b) {
    return a.block != b.block ? a.block < b.block : a.output < b.output;
  });
  return found;
}

std::optional<std::size_t> PanelIndex::TopmostBlockAt(Point p) const {
  Grid& g = Current();
  std::optional<std::size_t> found;
  ForEachNear(g.blocks, PointBox(p), [&](std::size_t i) {
    if ((!found || *found < i) && model_.components[i]->rect.Contains(p)) found = i;
  });
  return found;
}

std::vector<std::size_t> PanelIndex::BlocksAt(Point p) const {
  Grid& g = Current();
  std::vector<std::size_t> found;
  ForEachNear(g.blocks, PointBox(p), [&](std::size_t i) {
    if (model_.components[i]->rect.Contains(p)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<PanelIndex::LineHit> PanelIndex::LineAt(Point p, std::int32_t tolerance) const {
  Grid& g = Current();
  tolerance = std::max(tolerance, 0);
  std::optional<LineHit> found;
  ForEachNear(g.lines, PointBox(p, tolerance), [&](std::size_t i) {
    if (found && found->line > i) return;
    if (const int segment = BandHit(model_.connections[i], p, tolerance)) {
      found = LineHit{i, segment};
    }
  });
  return found;
}

std::vector<PanelIndex::LineHit> PanelIndex::LinesAt(Point p, std::int32_t tolerance) const {
  Grid& g = Current();
  tolerance = std::max(tolerance, 0);
  std::vector<LineHit> found;
  ForEachNear(g.lines, PointBox(p, tolerance), [&](std::size_t i) {
    if (const int segment = BandHit(model_.connections[i], p, tolerance)) {
      found.push_back({i, segment});
    }
  });
  std::sort(found.begin(), found.end(),
            [](const LineHit& a, const LineHit& b) { return a.line < b.line; });
  return found;
}

std::vector<std::size_t> PanelIndex::BlocksInside(Rect area) const {
  Grid& g = Current();
  std::vector<std::size_t> found;
  // One wider: a block of no size on the edge of an area of none is inside it.
  const Box near{std::int64_t{area.left} - 1, std::int64_t{area.top} - 1,
                 std::int64_t{area.right} + 1, std::int64_t{area.bottom} + 1};
  ForEachNear(g.blocks, near, [&](std::size_t i) {
    const Rect& r = model_.components[i]->rect;
    if (std::min(r.left, r.right) >= area.left && std::max(r.left, r.right) <= area.right &&
        std::min(r.top, r.bottom) >= area.top && std::max(r.top, r.bottom) <= area.bottom) {
      found.push_back(i);
    }
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::size_t> PanelIndex::BlocksMeeting(Rect area) const {
  Grid& g = Current();
  const Box a = ToBox(area);
  std::vector<std::size_t> found;
  if (a.left <= g.bounds.left && a.top <= g.bounds.top && a.right >= g.bounds.right &&
      a.bottom >= g.bounds.bottom) {
    // Everything lies inside: the whole model is in view.
    found.resize(g.block_count);
    std::iota(found.begin(), found.end(), std::size_t{0});
    return found;
  }
  if (CoversMuch(a)) {
    for (std::size_t i = 0; i < g.block_count; ++i) {
      if (g.block_bounds[i].Meets(a)) found.push_back(i);
    }
    return found;
  }
  ForEachNear(g.blocks, a, [&](std::size_t i) {
    if (g.block_bounds[i].Meets(a)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::size_t> PanelIndex::LinesMeeting(Rect area) const {
  Grid& g = Current();
  const Box a = ToBox(area);
  std::vector<std::size_t> found;
  if (a.left <= g.bounds.left && a.top <= g.bounds.top && a.right >= g.bounds.right &&
      a.bottom >= g.bounds.bottom) {
    found.resize(g.line_count);
    std::iota(found.begin(), found.end(), std::size_t{0});
    return found;
  }
  if (CoversMuch(a)) {
    for (std::size_t i = 0; i < g.line_count; ++i) {
      if (LineMeets(model_.connections[i], area)) found.push_back(i);
    }
    return found;
  }
  ForEachNear(g.lines, a, [&](std::size_t i) {
    if (LineMeets(model_.connections[i], area)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tarn
