/*
 * Turns a display list into an SVG document and works out which pixels the list covers.
 * DisplayListToSvg writes the header and a white background, then sends each item in list order to
 * the append function for its kind, which adds markup to one shared string. DisplayListBounds goes
 * through the same items without writing anything, and PictureArea widens its result into an area
 * that can be passed to DisplayListToSvg. Text is never measured: fixed line metrics and a width
 * estimate stand in for a font, so the drawing and bounds code must keep using the same ones.
 */
#include "svg_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "base/text_format.h"

namespace tarn {

namespace {

// Attribute writes values unescaped, so these family lists must stay free of double quotes,
// ampersands and less-than signs.
constexpr std::string_view kLabelFamily =
    "SimSun, 宋体, Noto Serif CJK SC, WenQuanYi Micro Hei, sans-serif";
constexpr std::string_view kDefaultFamily = "Noto Sans CJK SC, WenQuanYi Micro Hei, sans-serif";
constexpr double kFontSize = 12;
// Line metrics of a 12-pixel CJK face, for placing a baseline without measuring the text.
constexpr double kAscent = 11;
constexpr double kDescent = 3;
constexpr double kLineHeight = kAscent + kDescent;

// ` name="value"`; values are numbers, colours and fixed texts that need no escaping.
void Attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void Attribute(std::string& out, std::string_view name, double value) {
  Attribute(out, name, FormatShortest(value));
}

void Geometry(std::string& out, double x, double y, double width, double height) {
  Attribute(out, "x", x);
  Attribute(out, "y", y);
  Attribute(out, "width", width);
  Attribute(out, "height", height);
}

std::string Colour(Color c) {
  // Seven characters and the terminating null fill the buffer exactly: kRed becomes #ff0000.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.r, c.g, c.b);
  return buffer;
}

// A one-pixel stroke along integer coordinates covers the pixels to its right and below, as on
// screen: draw it through the pixel centres.
void Stroke(std::string& out, Color pen) {
  Attribute(out, "stroke", Colour(pen));
  Attribute(out, "stroke-width", "1");
}

void AppendPolyline(std::string& out, const DrawItem& item) {
  if (item.points.empty()) return;
  std::string points;
  for (const Point& p : item.points) {
    if (!points.empty()) points += ' ';
    // A point at (3, 4) is written as 3.5,4.5, the centre of its pixel.
    points += FormatShortest(p.x + 0.5) + ',' + FormatShortest(p.y + 0.5);
  }
  out += "<polyline";
  Attribute(out, "points", points);
  Attribute(out, "fill", "none");
  Stroke(out, item.pen);
  if (item.dashed) Attribute(out, "stroke-dasharray", "4 2");
  out += "/>\n";
}

void AppendRectangle(std::string& out, const DrawItem& item) {
  const Rect& r = item.rect;
  if (r.Width() <= 0 || r.Height() <= 0) return;
  // Right and bottom are exclusive: the outline runs on the last pixels inside.
  out += "<rect";
  // A box from 10 to 20 covers pixels 10 to 19: x is 10.5 and the width 9, so the one-pixel stroke
  // reaches exactly from 10 to 20.
  Geometry(out, r.left + 0.5, r.top + 0.5, r.Width() - 1, r.Height() - 1);
  Attribute(out, "fill", item.filled ? Colour(item.fill) : "none");
  Stroke(out, item.pen);
  out += "/>\n";
}

void AppendText(std::string& out, const DrawItem& item, int& clip_count) {
  const Rect& box = item.rect;
  const bool clipped = (item.flags & kTextNoClip) == 0;
  if (clipped && box.Width() <= 0) return;
  // As on screen: a box lower than a line grows downwards to one line; vertical placement
  // needs a single line, else the text starts at the top.
  const double height = std::max<double>(box.Height(), kLineHeight);
  // The baseline for text at the top of the box. In a box 30 high with top 0 it is 11; centring
  // adds (30 - 14) / 2 and gives 19, bottom alignment adds 16 and gives 27.
  double baseline = box.top + kAscent;
  if (item.flags & kTextSingleLine) {
    if (item.flags & kTextVCenter) baseline += (height - kLineHeight) / 2;
    if (item.flags & kTextBottom) baseline += height - kLineHeight;
  }
  double x = box.left;
  std::string_view anchor = "start";
  if (item.flags & kTextCenter) {
    // Dividing by 2.0 keeps the half pixel when the sum of the edges is odd.
    x = (box.left + box.right) / 2.0;
    anchor = "middle";
  }
  if (item.flags & kTextRight) {
    x = box.right;
    anchor = "end";
  }

  // The id is built before the counter moves on, so the clipPath and the text's reference to it
  // agree. The caller keeps the counter across items, which makes each id unique within the
  // document.
  const std::string clip_id = "clip" + std::to_string(clip_count);
  if (clipped) {
    // Horizontally to the box; vertically with room for the line, as on screen.
    ++clip_count;
    out += "<clipPath id=\"" + clip_id + "\"><rect";
    // The clip reaches one height above the box and one below: with top 100 and height 14 it runs
    // from 86 to 128.
    Geometry(out, box.left, box.top - height, box.Width(), height * 3);
    out += "/></clipPath>\n";
  }
  out += "<text";
  Attribute(out, "x", x);
  Attribute(out, "y", baseline);
  Attribute(out, "font-family", item.font == FontRole::Label ? kLabelFamily : kDefaultFamily);
  Attribute(out, "font-size", FormatShortest(kFontSize) + "px");
  Attribute(out, "text-anchor", anchor);
  Attribute(out, "fill", "#000000");
  // Without this, SVG collapses runs of spaces and trims the ends of the text.
  Attribute(out, "xml:space", "preserve");
  if (clipped) Attribute(out, "clip-path", "url(#" + clip_id + ")");
  out += '>';
  AppendXmlEscaped(out, item.text);
  out += "</text>\n";
}

}  // namespace

// Counts UTF-8 lead bytes and adds nothing for continuation bytes: ASCII counts 7, a two-byte
// character 8, a longer one the full font size. "A宋" gives 7 + 12 = 19.
double EstimatedTextWidth(std::string_view text) {
  double width = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      width += 7;
    } else if (byte >= 0xE0) {
      width += kFontSize;
    } else if (byte >= 0xC0) {
      width += 8;
    }
  }
  return width;
}

namespace {

// The union of half-open boxes, kept in 64 bits so that adding a pixel or a text width to a 32-bit
// coordinate cannot wrap. The empty flag makes the first box replace the initial zeros; otherwise
// the origin would always be part of the result. Boxes without area are ignored.
struct Extent {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;

  void Add(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    if (r <= l || b <= t) return;
    if (empty) {
      *this = {l, t, r, b, false};
      return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
};

void AddText(Extent& extent, const DrawItem& item) {
  const Rect& box = item.rect;
  std::int64_t left = box.left;
  std::int64_t right = box.right;
  if (item.flags & kTextNoClip) {
    // Unclipped text may spill out of its box, so the wider of box and estimate counts, and the
    // alignment decides where the excess goes. For a box from 100 to 110 and a width of 28, left
    // gives 100 to 128, centred 91 to 119, right 82 to 110.
    const auto width = std::max<std::int64_t>(
        right - left, static_cast<std::int64_t>(std::ceil(EstimatedTextWidth(item.text))));
    if (item.flags & kTextCenter) {
      left = (std::int64_t{box.left} + box.right - width) / 2;
    } else if (item.flags & kTextRight) {
      left = right - width;
    }
    right = left + width;
  }
  // A box lower than a line grows downwards to one, as in AppendText.
  const std::int64_t height =
      std::max<std::int64_t>(box.Height(), static_cast<std::int64_t>(std::ceil(kLineHeight)));
  extent.Add(left, box.top, right, std::int64_t{box.top} + height);
}

}  // namespace

Rect DisplayListBounds(const DisplayList& list) {
  Extent extent;
  for (const DrawItem& item : list.items) {
    switch (item.kind) {
      case DrawItem::Kind::Polyline:
        // A one-pixel pen covers the pixel to the right of and below each point.
        for (const Point& p : item.points) extent.Add(p.x, p.y, std::int64_t{p.x} + 1, p.y + 1LL);
        break;
      case DrawItem::Kind::Rectangle:
        extent.Add(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom);
        break;
      case DrawItem::Kind::Text:
        // The same condition under which AppendText draws, so text that is skipped there does not
        // enlarge the bounds.
        if ((item.flags & kTextNoClip) || item.rect.Width() > 0) AddText(extent, item);
        break;
    }
  }
  if (extent.empty) return {};
  const auto clamp = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  };
  return {clamp(extent.left), clamp(extent.top), clamp(extent.right), clamp(extent.bottom)};
}

Rect PictureArea(const DisplayList& list) {
  constexpr std::int32_t kMargin = 10;
  const Rect bounds = DisplayListBounds(list);
  // Drawn coordinates stay far inside 32 bits, so the margin cannot overflow.
  return {bounds.left - kMargin, bounds.top - kMargin, bounds.right + kMargin,
          bounds.bottom + kMargin};
}

std::string DisplayListToSvg(const DisplayList& list, int width, int height) {
  return DisplayListToSvg(list, Rect{0, 0, std::max(width, 0), std::max(height, 0)});
}

std::string DisplayListToSvg(const DisplayList& list, const Rect& area) {
  // Widened before subtracting, since the distance between two 32-bit edges may not fit in 32
  // bits; a reversed area counts as empty.
  const std::int64_t width = std::max<std::int64_t>(std::int64_t{area.right} - area.left, 0);
  const std::int64_t height = std::max<std::int64_t>(std::int64_t{area.bottom} - area.top, 0);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
  out += "<svg";
  Attribute(out, "xmlns", "http://www.w3.org/2000/svg");
  Attribute(out, "version", "1.1");
  Attribute(out, "width", static_cast<double>(width));
  Attribute(out, "height", static_cast<double>(height));
  // Starting the view box at the area's corner shows items at negative coordinates without moving
  // them, at one unit per pixel.
  Attribute(out, "viewBox",
            std::to_string(area.left) + ' ' + std::to_string(area.top) + ' ' +
                std::to_string(width) + ' ' + std::to_string(height));
  // Lines on screen are not smoothed.
  Attribute(out, "shape-rendering", "crispEdges");
  out += ">\n<rect";
  // SVG paints in document order, so the background has to come before the items, and later items
  // cover earlier ones.
  Geometry(out, area.left, area.top, static_cast<double>(width), static_cast<double>(height));
  Attribute(out, "fill", "#ffffff");
  out += "/>\n";
  int clip_count = 0;
  for (const DrawItem& item : list.items) {
    switch (item.kind) {
      case DrawItem::Kind::Polyline:
        AppendPolyline(out, item);
        break;
      case DrawItem::Kind::Rectangle:
        AppendRectangle(out, item);
        break;
      case DrawItem::Kind::Text:
        AppendText(out, item, clip_count);
        break;
    }
  }
  out += "</svg>\n";
  return out;
}

}  // namespace tarn
