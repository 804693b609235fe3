#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "draw/display_list.h"

namespace tarn::testing {

// The items a plot's picture is expected to hold, at the curve window's opening size.
inline constexpr std::uint32_t kUnderCornerFlags = kTextCenter | kTextBottom;
inline constexpr std::uint32_t kScaleFlags = kTextRight | kTextVCenter;

inline DrawItem Label(std::string text, Rect box, std::uint32_t flags) {
  DrawItem item;
  item.kind = DrawItem::Kind::Text;
  item.text = std::move(text);
  item.rect = box;
  item.flags = flags;
  item.font = FontRole::Label;
  return item;
}

inline DrawItem Line(std::vector<Point> points, Color pen) {
  DrawItem item;
  item.kind = DrawItem::Kind::Polyline;
  item.points = std::move(points);
  item.pen = pen;
  return item;
}

// The frame and the four labels of the default window size: under the frame's lower corners,
// and the value axis's bottom and top.
inline std::vector<DrawItem> Axes(const char* first, const char* last, const char* bottom,
                                  const char* top) {
  DrawItem frame;
  frame.kind = DrawItem::Kind::Rectangle;
  frame.rect = {60, 50, 348, 243};
  frame.pen = kBlack;
  frame.filled = true;
  frame.fill = kWhite;
  return {frame, Label(first, {30, 247, 90, 261}, kUnderCornerFlags),
          Label(last, {318, 247, 378, 261}, kUnderCornerFlags),
          Label(bottom, {0, 238, 58, 248}, kScaleFlags), Label(top, {0, 45, 58, 55}, kScaleFlags)};
}

inline std::vector<DrawItem> Concat(std::vector<DrawItem> a, const std::vector<DrawItem>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tarn::testing
