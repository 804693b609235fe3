/*
 * Answers point and rectangle queries about a model's blocks and lines from a cached grid. The
 * queries get the grid through Current(), which rebuilds it when the model's revision or list
 * sizes differ from those it was built for. They then walk the cells near the point or rectangle,
 * plus the oversized items, and test the candidates against exact geometry copied into the grid.
 * Cells hold list positions, so results are put back in list order by sorting or by comparing
 * positions. Build and the stamped queries write to the mutable grid_ even though the methods are
 * const.
 */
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
// With 500 items the limit is 4096 cells, since 4 * 500 is below kMinCells; with 2000 items it is
// 8000.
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

// Boxes exclude their right and bottom edges, hence the + 1: with no margin the box is the single
// unit at p. For p = (10, 20) and margin 5 it is {5, 15, 16, 26}.
Box PointBox(Point p, std::int64_t margin = 0) {
  return {p.x - margin, p.y - margin, std::int64_t{p.x} + margin + 1,
          std::int64_t{p.y} + margin + 1};
}

// The pixels of each segment of the route, as boxes.
Box SegmentBox(Point a, Point b) {
  // The + 1 gives a horizontal, vertical or zero-length segment a thickness of one pixel; without
  // it the box would be empty and Meets would always be false. Widening to 64 bits first keeps the
  // addition from overflowing at the largest coordinate.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::int64_t{std::max(a.x, b.x)} + 1,
          std::int64_t{std::max(a.y, b.y)} + 1};
}

void SegmentBoxes(const RouteView& route, std::vector<Box>& boxes) {
  boxes.clear();
  VisitSegments(route, [&](Point a, Point b) { boxes.push_back(SegmentBox(a, b)); });
}

bool RouteMeets(const RouteView& route, const Box& area) {
  bool meets = false;
  // Once one segment has met the area, the short-circuit skips the box test for the rest of the
  // route.
  VisitSegments(route, [&](Point a, Point b) { meets = meets || SegmentBox(a, b).Meets(area); });
  return meets;
}

bool InOutputGrip(Point v, Point p, std::int64_t size) {
  // The grip lies to the right of the variable: for v = (100, 50) and size 5 it holds x from 100
  // to 104 and y from 45 to 54. The 64-bit size keeps the sums from overflowing.
  return v.x <= p.x && p.x < v.x + size && v.y - size <= p.y && p.y < v.y + size;
}

bool InInputDropArea(Point v, Point p, std::int64_t size) {
  // Mirrors the grip to the left: for v = (100, 50) and size 5 it holds x from 95 to 99. The
  // variable's own column is left out, so a grip and a drop area at the same position never
  // overlap.
  return v.x - size <= p.x && p.x < v.x && v.y - size <= p.y && p.y < v.y + size;
}

}  // namespace

Box DrawnBounds(const TarnComponent& block) {
  const Rect e = block.Extent();
  const Rect& r = block.rect();
  // Arrowheads reach 5 to either side of a variable; labels start 5 above one (clipped 2 above
  // that) and are a text high.
  Box box{std::int64_t{e.left} - 5, std::int64_t{e.top} - 7, std::int64_t{e.right} + 6,
          std::int64_t{e.bottom} + kTextHeight};
  // The caption is centred in a box 20 wider on each side than the rectangle, below it, and
  // may be wider than that box.
  const std::int64_t width = std::abs(std::int64_t{r.right} - r.left);
  const std::int64_t text_width =
      (static_cast<std::int64_t>(block.name().size()) + kCaptionExtraBytes) * kTextPixelsPerByte;
  // Takes the wider of the two. For a block 60 wide with a 4-byte name, the box gives 30 + 21 = 51
  // and the text gives 256 / 2 + 1 = 129, so the caption reaches 129 to either side of the centre.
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
  return RouteMeets(line.View(), ToBox(area));
}

int LineBands(const ConnLine& line, std::int32_t tolerance, Box (&bands)[5]) {
  SegmentBand raw[5];
  const int n = RouteBands(line.start_point, line.end_point, line.break1x, line.break2y,
                           line.break3x, tolerance, raw);
  for (int k = 0; k < n; ++k) bands[k] = {raw[k].left, raw[k].top, raw[k].right, raw[k].bottom};
  return n;
}

// The view points into grid_.waypoints rather than owning its bends, so it must not be kept past
// the next Build.
RouteView PanelIndex::ViewOf(std::size_t line) const {
  const Route& r = grid_.routes[line];
  return {r.start,         r.end,     r.break1x,
          r.break2y,       r.break3x, grid_.waypoints.data() + r.first_waypoint,
          r.waypoint_count};
}

void PanelIndex::Refresh() const {
  Current();
}

// An edit that leaves both counts unchanged, such as moving a block, is noticed only through
// revision(), so it has to advance the revision for the grid to follow.
PanelIndex::Grid& PanelIndex::Current() const {
  // The counts guard against an edit that changed the lists without telling the model.
  if (!grid_.built || grid_.revision != model_.revision() ||
      grid_.block_count != model_.components.size() ||
      grid_.line_count != model_.connections.size()) {
    Build();
  }
  return grid_;
}

// Works in an order that matters: copy the geometry and gather its bounds, choose the core and the
// cell size from them, then file the items into cells, because RangeOf reads the core, origin,
// shift and column count set before.
void PanelIndex::Build() const {
  Grid& g = grid_;
  const auto& blocks = model_.components;
  const auto& lines = model_.connections;
  g.built = true;
  g.revision = model_.revision();
  g.block_count = blocks.size();
  g.line_count = lines.size();

  g.drawn_bounds.resize(blocks.size());
  g.rects.resize(blocks.size());
  // Offsets into one flat list, with a closing entry: blocks with 2, 0 and 3 inputs give 0, 2, 2,
  // 5. Block i owns the places from entry i up to entry i + 1, so a block without inputs has an
  // empty range.
  g.first_input.assign(1, 0);
  g.first_output.assign(1, 0);
  g.inputs.clear();
  g.outputs.clear();
  std::vector<Box> hit_bounds(blocks.size());
  // Stays unset until the first item. Starting from a default Box would stretch the bounds to the
  // origin even when the model lies far from it.
  std::optional<Box> bounds;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const TarnComponent& block = *blocks[i];
    g.drawn_bounds[i] = DrawnBounds(block);
    g.rects[i] = block.rect();
    for (const auto& v : block.inputs()) g.inputs.push_back(v.position);
    for (const auto& v : block.outputs()) g.outputs.push_back(v.position);
    g.first_input.push_back(static_cast<std::uint32_t>(g.inputs.size()));
    g.first_output.push_back(static_cast<std::uint32_t>(g.outputs.size()));
    // The rectangle, the grips and the drop areas.
    const Rect e = block.Extent();
    // The margin is fixed at 5 whatever the zoom. OutputGripAt and InputsAt widen the point they
    // ask about by their own size instead, so a change of zoom needs no rebuild.
    hit_bounds[i] = {std::int64_t{e.left} - 5, std::int64_t{e.top} - 5, std::int64_t{e.right} + 5,
                     std::int64_t{e.bottom} + 5};
    // The drawn bounds are enough here, since they reach at least as far on each side as the hit
    // bounds do.
    bounds = bounds ? Union(*bounds, g.drawn_bounds[i]) : g.drawn_bounds[i];
  }
  g.routes.resize(lines.size());
  g.waypoints.clear();
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ConnLine& line = lines[i];
    g.routes[i] = {line.start_point,
                   line.end_point,
                   line.break1x,
                   line.break2y,
                   line.break3x,
                   static_cast<std::uint32_t>(g.waypoints.size()),
                   static_cast<std::uint32_t>(line.waypoints.size())};
    g.waypoints.insert(g.waypoints.end(), line.waypoints.begin(), line.waypoints.end());
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SegmentBoxes(ViewOf(i), boxes);
    for (const Box& box : boxes) bounds = bounds ? Union(*bounds, box) : box;
  }
  g.bounds = bounds.value_or(Box{});
  const std::int64_t cap =
      std::max(kMinCells, kCellsPerItem * static_cast<std::int64_t>(blocks.size() + lines.size()));
  // The - 1 is for the exclusive edges: a box 128 wide takes one column at shift 7, one 129 wide
  // can take two. A default Box gives 0 cells, so the loop that coarsens the grid stops at once
  // for an empty model.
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
    for (const Box& b : g.drawn_bounds) centre_of(b);
    for (std::size_t i = 0; i < g.routes.size(); ++i) {
      SegmentBoxes(ViewOf(i), boxes);
      // Needs each route to have at least one segment.
      Box all = boxes[0];
      for (const Box& box : boxes) all = Union(all, box);
      centre_of(all);
    }
    // Drops about one percent of the centres at each end of each axis: with 1000 items, places 10
    // and 989 are used. Below 100 items nothing is dropped, and the cells grow instead if the
    // extent still needs too many.
    const std::size_t low = xs.size() / 100, high = xs.size() - 1 - low;
    const auto at = [](std::vector<std::int64_t>& v, std::size_t k) {
      // Reordering the list between calls does no harm, since only the k-th smallest value is
      // asked for; this avoids a full sort.
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
      return v[k];
    };
    const std::int64_t margin = std::int64_t{1} << (kFirstShift + 2);
    const Box core{at(xs, low) - margin, at(ys, low) - margin, at(xs, high) + margin,
                   at(ys, high) + margin};
    g.core = {std::max(core.left, g.bounds.left), std::max(core.top, g.bounds.top),
              std::min(core.right, g.bounds.right), std::min(core.bottom, g.bounds.bottom)};
  }
  // Each step doubles the cell's side and so roughly quarters the count. A core of 100000 by
  // 100000 units with a limit of 4096 goes from 782 * 782 cells at shift 7 to 49 * 49 at shift 11,
  // where it stops.
  g.shift = kFirstShift;
  while (cells_over(g.core, g.shift) > cap) ++g.shift;
  g.origin_x = g.core.left;
  g.origin_y = g.core.top;
  g.cols = bounds ? ((g.core.right - 1 - g.origin_x) >> g.shift) + 1 : 0;
  g.rows = bounds ? ((g.core.bottom - 1 - g.origin_y) >> g.shift) + 1 : 0;
  // Asks for the whole box. RangeOf clips to the core, so an item reaching past it would be missed
  // by a query out there if it were filed in cells; fill makes it oversized instead.
  const auto in_core = [&](const Box& b) {
    return g.core.left <= b.left && b.right <= g.core.right && g.core.top <= b.top &&
           b.bottom <= g.core.bottom;
  };

  // (cell, item) pairs, then a counting sort by cell, which keeps items ascending in a cell.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  std::vector<std::uint32_t> item_cells;
  const auto fill = [&](Cells& cells, std::size_t item_count, auto&& boxes_of) {
    entries.clear();
    cells.oversized.clear();
    for (std::size_t item = 0; item < item_count; ++item) {
      boxes_of(item, boxes);
      const auto n = static_cast<int>(boxes.size());
      std::int64_t spanned = 0;
      // Stops counting as soon as the limit is passed, so a huge item costs little. Cells shared
      // by several segments are counted more than once, which can only push an item towards
      // oversized. A box of 3000 by 1000 from the origin at shift 7 spans 24 * 8 = 192 cells and
      // is oversized.
      for (int k = 0; k < n && spanned <= kMaxItemCells; ++k) {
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
      // Segments of a line may share cells: each cell once.
      item_cells.clear();
      for (int k = 0; k < n; ++k) {
        const CellRange c = RangeOf(boxes[k]);
        for (std::int64_t y = c.y0; y <= c.y1; ++y) {
          for (std::int64_t x = c.x0; x <= c.x1; ++x) {
            item_cells.push_back(static_cast<std::uint32_t>(y * g.cols + x));
          }
        }
      }
      if (n > 1) {
        std::sort(item_cells.begin(), item_cells.end());
        item_cells.erase(std::unique(item_cells.begin(), item_cells.end()), item_cells.end());
      }
      for (const std::uint32_t cell : item_cells) {
        entries.emplace_back(cell, static_cast<std::uint32_t>(item));
      }
    }
    const auto cell_count = static_cast<std::size_t>(g.cols * g.rows);
    cells.starts.assign(cell_count + 1, 0);
    // Counts go one place up so that the running sum turns them into starts: cells with 2, 0 and 1
    // items give 0, 2, 2, 3.
    for (const auto& entry : entries) ++cells.starts[entry.first + 1];
    std::partial_sum(cells.starts.begin(), cells.starts.end(), cells.starts.begin());
    cells.items.resize(entries.size());
    // A write position per cell. The entries were made in item order, so placing them in turn
    // leaves each cell's items ascending.
    std::vector<std::uint32_t> next(cells.starts.begin(), cells.starts.end() - 1);
    for (const auto& [cell, item] : entries) cells.items[next[cell]++] = item;
    cells.stamps.assign(item_count, 0);
  };
  fill(g.drawn, blocks.size(),
       [&](std::size_t i, std::vector<Box>& out) { out.assign(1, g.drawn_bounds[i]); });
  fill(g.hits, blocks.size(),
       [&](std::size_t i, std::vector<Box>& out) { out.assign(1, hit_bounds[i]); });
  fill(g.lines, lines.size(),
       [&](std::size_t i, std::vector<Box>& out) { SegmentBoxes(ViewOf(i), out); });
  // Matches the zeroed stamps: the first stamped query raises this to 1, so no item looks visited
  // yet.
  g.stamp = 0;
}

PanelIndex::CellRange PanelIndex::RangeOf(const Box& box) const {
  const Grid& g = grid_;
  // The returned range has its ends reversed, so loops over it do nothing. A box outside the core
  // ends here too, and its query looks at the oversized items alone.
  if (g.cols == 0 || !box.Meets(g.core)) return {0, 0, -1, -1};
  const Box b{std::max(box.left, g.core.left), std::max(box.top, g.core.top),
              std::min(box.right, g.core.right), std::min(box.bottom, g.core.bottom)};
  return {(b.left - g.origin_x) >> g.shift, (b.top - g.origin_y) >> g.shift,
          (b.right - 1 - g.origin_x) >> g.shift, (b.bottom - 1 - g.origin_y) >> g.shift};
}

bool PanelIndex::CoversMuch(const Box& box) const {
  // Then a scan in list order costs about what the cells would, and needs no sorting.
  const CellRange c = RangeOf(box);
  // A quarter of the cells is the threshold: 10 * 5 cells of a 20 * 10 grid just reach it. The
  // first test rejects an empty range, which would otherwise pass on a grid without cells as 0 >=
  // 0.
  return c.x0 <= c.x1 && (c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) * 4 >= grid_.cols * grid_.rows;
}

template <class Visit>
void PanelIndex::ForEachListed(const Cells& cells, const Box& box, Visit&& visit) const {
  const Grid& g = grid_;
  const CellRange c = RangeOf(box);
  for (std::int64_t y = c.y0; y <= c.y1; ++y) {
    for (std::int64_t x = c.x0; x <= c.x1; ++x) {
      const auto cell = static_cast<std::size_t>(y * g.cols + x);
      for (std::uint32_t k = cells.starts[cell]; k < cells.starts[cell + 1]; ++k) {
        visit(static_cast<std::size_t>(cells.items[k]));
      }
    }
  }
  // These come whatever the box, even one outside the core, so visitors must do their own exact
  // test.
  for (const std::uint32_t item : cells.oversized) visit(static_cast<std::size_t>(item));
}

template <class Visit>
void PanelIndex::ForEachNear(Cells& cells, const Box& box, Visit&& visit) const {
  Grid& g = grid_;
  // The stamp is shared by the three lists, and 0 is what unvisited items hold, so it cannot serve
  // as a query's number. A visitor must not start another stamped query on the same list: that
  // would overwrite the marks and let items through twice.
  if (++g.stamp == 0) {
    // After 2^32 queries: start the stamps afresh.
    for (Cells* c : {&g.drawn, &g.hits, &g.lines}) std::fill(c->stamps.begin(), c->stamps.end(), 0);
    g.stamp = 1;
  }
  const std::uint32_t stamp = g.stamp;
  ForEachListed(cells, box, [&](std::size_t item) {
    if (cells.stamps[item] == stamp) return;
    cells.stamps[item] = stamp;
    visit(item);
  });
}

// Queries for a winner need no stamps: an item that comes twice (from two cells) wins or loses
// twice alike.

std::optional<PanelIndex::Grip> PanelIndex::OutputGripAt(Point p, std::int32_t size) const {
  const Grid& g = Current();
  size = std::max(size, 0);
  std::optional<Grip> found;
  // A grip holding p has its variable within `size` of p, where the block's hit bounds reach.
  ForEachListed(g.hits, PointBox(p, size), [&](std::size_t i) {
    // Cells come in no list order, so a block is skipped when an earlier one has already won; this
    // also drops repeats.
    if (found && found->block <= i) return;
    for (std::uint32_t k = g.first_output[i]; k < g.first_output[i + 1]; ++k) {
      if (InOutputGrip(g.outputs[k], p, size)) {
        found = Grip{i, k - g.first_output[i]};
        return;
      }
    }
  });
  return found;
}

std::vector<PanelIndex::Grip> PanelIndex::InputsAt(Point p, std::int32_t size) const {
  Grid& g = Current();
  size = std::max(size, 0);
  std::vector<Grip> found;
  // Results are collected here, so a block listed in several cells must be visited once or its
  // inputs would appear twice.
  ForEachNear(g.hits, PointBox(p, size), [&](std::size_t i) {
    for (std::uint32_t k = g.first_input[i]; k < g.first_input[i + 1]; ++k) {
      if (InInputDropArea(g.inputs[k], p, size)) found.push_back({i, k - g.first_input[i]});
    }
  });
  std::sort(found.begin(), found.end(), [](const Grip& a, const Grip& b) {
    return a.block != b.block ? a.block < b.block : a.variable < b.variable;
  });
  return found;
}

std::optional<std::size_t> PanelIndex::TopmostBlockAt(Point p) const {
  const Grid& g = Current();
  std::optional<std::size_t> found;
  ForEachListed(g.hits, PointBox(p), [&](std::size_t i) {
    if ((!found || *found < i) && g.rects[i].Contains(p)) found = i;
  });
  return found;
}

std::vector<std::size_t> PanelIndex::BlocksAt(Point p) const {
  const Grid& g = Current();
  std::vector<std::size_t> found;
  // Collecting without stamps gives no duplicates here: a box of one unit falls in a single cell,
  // which lists an item once, and an item is either in cells or oversized, not both.
  ForEachListed(g.hits, PointBox(p), [&](std::size_t i) {
    if (g.rects[i].Contains(p)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<PanelIndex::LineHit> PanelIndex::LineAt(Point p, std::int32_t tolerance) const {
  const Grid& g = Current();
  tolerance = std::max(tolerance, 0);
  std::optional<LineHit> found;
  // The cells around p within the tolerance: a line may come from more than one.
  ForEachListed(g.lines, PointBox(p, tolerance), [&](std::size_t i) {
    if (found && found->line >= i) return;
    // SegmentAt gives 0 for no hit, as segments count from 1. The grid files bare segments without
    // their bands, which is why the query box is widened by the tolerance.
    if (const int segment = SegmentAt(ViewOf(i), p.x, p.y, tolerance)) found = LineHit{i, segment};
  });
  return found;
}

std::vector<PanelIndex::LineHit> PanelIndex::LinesAt(Point p, std::int32_t tolerance) const {
  Grid& g = Current();
  tolerance = std::max(tolerance, 0);
  std::vector<LineHit> found;
  ForEachNear(g.lines, PointBox(p, tolerance), [&](std::size_t i) {
    if (const int segment = SegmentAt(ViewOf(i), p.x, p.y, tolerance)) {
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
  ForEachNear(g.hits, near, [&](std::size_t i) {
    const Rect& r = g.rects[i];
    // A block's rectangle may have its sides swapped, hence min and max. Edges may touch the
    // area's edges. The area itself must have its sides in order, or nothing is inside it.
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
  // Three ways with the same answer: all places when the area holds the bounds, a scan in list
  // order when it covers much of the grid, and otherwise the cells, whose results need sorting.
  if (a.left <= g.bounds.left && a.top <= g.bounds.top && a.right >= g.bounds.right &&
      a.bottom >= g.bounds.bottom) {
    // Everything lies inside: the whole model is in view.
    found.resize(g.block_count);
    std::iota(found.begin(), found.end(), std::size_t{0});
    return found;
  }
  if (CoversMuch(a)) {
    for (std::size_t i = 0; i < g.block_count; ++i) {
      if (g.drawn_bounds[i].Meets(a)) found.push_back(i);
    }
    return found;
  }
  ForEachNear(g.drawn, a, [&](std::size_t i) {
    if (g.drawn_bounds[i].Meets(a)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::size_t> PanelIndex::LinesMeeting(Rect area) const {
  Grid& g = Current();
  const Box a = ToBox(area);
  // Sharing a cell with the area does not mean touching it, so the route itself is tested, also
  // for the oversized lines.
  const auto meets = [&](std::size_t i) { return RouteMeets(ViewOf(i), a); };
  std::vector<std::size_t> found;
  if (a.left <= g.bounds.left && a.top <= g.bounds.top && a.right >= g.bounds.right &&
      a.bottom >= g.bounds.bottom) {
    found.resize(g.line_count);
    std::iota(found.begin(), found.end(), std::size_t{0});
    return found;
  }
  if (CoversMuch(a)) {
    for (std::size_t i = 0; i < g.line_count; ++i) {
      if (meets(i)) found.push_back(i);
    }
    return found;
  }
  ForEachNear(g.lines, a, [&](std::size_t i) {
    if (meets(i)) found.push_back(i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tarn
