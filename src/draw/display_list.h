#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace tarn {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kRed{255, 0, 0};

// Text placement flags, with the values of the classic text-drawing flags. Vertical centring
// and bottom alignment take effect only together with kTextSingleLine; without it a text starts
// at the top of its box.
enum TextFlags : std::uint32_t {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextVCenter = 0x4,
  kTextBottom = 0x8,
  kTextSingleLine = 0x20,
  kTextNoClip = 0x100,
};

// Which font a text uses: the surface's default font, or the 12-pixel "宋体" of labels and axes.
enum class FontRole { Default, Label };

// One drawing operation in a surface's pixels (origin top left, y downwards).
struct DrawItem {
  enum class Kind { Polyline, Rectangle, Text };

  Kind kind = Kind::Polyline;
  std::vector<Point> points;  // Polyline: the points joined in order
  Rect rect;                  // Rectangle: right and bottom exclusive; Text: its box
  Color pen = kBlack;         // outline or line colour, 1 pixel wide
  bool dashed = false;        // Polyline: drawn in dashes of 4 pixels with gaps of 2
  bool filled = false;        // Rectangle: interior filled with `fill`
  Color fill = kWhite;
  std::string text;         // Text, drawn in black on a transparent background
  std::uint32_t flags = 0;  // Text: TextFlags
  FontRole font = FontRole::Default;

  friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

// A drawing computed by the model layer, painted by the GUI and written as SVG by the batch
// runner; tests check its geometry.
struct DisplayList {
  std::vector<DrawItem> items;

  void Polyline(std::vector<Point> points, Color pen, bool dashed = false) {
    DrawItem item;
    item.kind = DrawItem::Kind::Polyline;
    item.points = std::move(points);
    item.pen = pen;
    item.dashed = dashed;
    items.push_back(std::move(item));
  }
  void Rectangle(Rect rect, Color pen, Color fill) {
    DrawItem item;
    item.kind = DrawItem::Kind::Rectangle;
    item.rect = rect;
    item.pen = pen;
    item.filled = true;
    item.fill = fill;
    items.push_back(std::move(item));
  }
  void Text(std::string text, Rect box, std::uint32_t flags, FontRole font) {
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.text = std::move(text);
    item.rect = box;
    item.flags = flags;
    item.font = font;
    items.push_back(std::move(item));
  }
};

}  // namespace tarn
