/*
 * Draws a block's face into the space its port labels leave free. DrawFace works out that space,
 * reserves a strip for input marks if they fit, and hands the rest to the helper for the face's
 * layout. Each helper finishes its size and text checks before it adds its first item, so a face
 * that does not fit leaves the list as it was. DrawFace relies on this: it compares the item count
 * before and after, and adds the marks only when something was drawn. A new layout must keep that
 * order.
 */
#include "editor/block_face_drawing.h"

#include <algorithm>
#include <cmath>

#include "draw/svg_writer.h"

namespace tarn {

namespace {

// The height of a line of 12-pixel text.
constexpr std::int64_t kLine = 14;
constexpr std::int64_t kMargin = 3;
constexpr std::int64_t kMarkWidth = 12;
// The widest a picture grows, so that a large block does not show a poster.
constexpr std::int64_t kPictureWidth = 64;
constexpr std::int64_t kTriangleWidth = 72;
// The least width and height of a picture; on a screen this is what must remain within the insets.
constexpr std::int64_t kSmallestPicture = 10;
// A screen's trace lies this far inside its frame.
constexpr std::int64_t kScreenInset = 3;

// A rectangle in 64 bits, so that sums near the ends of the 32-bit range do not overflow. Right
// and bottom are exclusive. Its width can come out negative when labels take more than the block
// has, and the size checks then turn it down.
struct Room {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
};

Rect ToRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
}

// What the labels of one side's ports take of the block's width, as the panel draws them.
std::int64_t LabelRoom(const std::vector<ComVariable>& ports, std::int64_t half) {
  if (ports.empty()) return kMargin;
  double widest = 0;
  for (const ComVariable& port : ports) widest = std::max(widest, EstimatedTextWidth(port.name));
  // A widest name of 20.4 takes 2 + 21 + 3 = 26 pixels. The cap at half the block comes before the
  // margin, so two sides of long names leave no width and the face is dropped.
  return std::min<std::int64_t>(half, 2 + static_cast<std::int64_t>(std::ceil(widest))) + kMargin;
}

// Inputs far enough apart for a mark beside each.
bool MarksFit(const std::vector<ComVariable>& inputs) {
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    // Compares neighbours in the order of the ports: 12 pixels apart is enough, 11 is not.
    // Widening to 64 bits keeps the subtraction from overflowing.
    if (std::abs(std::int64_t{inputs[i].position.y} - inputs[i - 1].position.y) < kLine - 2) {
      return false;
    }
  }
  return true;
}

void Line(DisplayList& list, std::string text, const Room& room, std::int64_t top) {
  list.Text(std::move(text), ToRect(room.left, top, room.right, top + kLine),
            kTextCenter | kTextVCenter | kTextSingleLine, FontRole::Label);
}

// Every text fitted to `width`; false when one cannot be.
bool FitAll(std::vector<std::string>& texts, double width) {
  for (std::string& text : texts) {
    // The texts are shortened in place, so after a failure some are already cut and the caller
    // must not draw them. A line that was empty from the start fails as well.
    text = FitText(text, width);
    if (text.empty()) return false;
  }
  return true;
}

void DrawPicture(DisplayList& list, const std::vector<FacePath>& picture, const Room& area,
                 Color pen) {
  // Points are fractions of the area, with 1 meaning its last pixel rather than the one past it:
  // in an area 64 wide, x = 1 lands at left + 63.
  const double w = static_cast<double>(area.Width() - 1);
  const double h = static_cast<double>(area.Height() - 1);
  for (const FacePath& path : picture) {
    std::vector<Point> points;
    points.reserve(path.points.size());
    for (const FacePoint& p : path.points) {
      points.push_back({static_cast<std::int32_t>(area.left + std::lround(p.x * w)),
                        static_cast<std::int32_t>(area.top + std::lround(p.y * h))});
    }
    list.Polyline(std::move(points), path.axis ? kFaceAxis : pen);
  }
}

void Frame(DisplayList& list, const Room& r) {
  // The first corner is repeated to close the outline, and the 1 taken off keeps the strokes
  // within the exclusive right and bottom.
  list.Polyline({{static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top)},
                 {static_cast<std::int32_t>(r.right - 1), static_cast<std::int32_t>(r.top)},
                 {static_cast<std::int32_t>(r.right - 1), static_cast<std::int32_t>(r.bottom - 1)},
                 {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.bottom - 1)},
                 {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top)}},
                kBlack);
}

void DrawLines(DisplayList& list, std::vector<std::string>& texts, const Room& room) {
  if (!FitAll(texts, static_cast<double>(room.Width()))) return;
  const auto n = static_cast<std::int64_t>(texts.size());
  if (n * kLine > room.Height()) return;
  // Centres the lines as one group: two of them in a height of 50 start (50 - 28) / 2 = 11 below
  // the top.
  std::int64_t top = room.top + (room.Height() - n * kLine) / 2;
  for (std::string& text : texts) {
    Line(list, std::move(text), room, top);
    top += kLine;
  }
}

void DrawFraction(DisplayList& list, std::vector<std::string>& texts, const Room& room) {
  // Two lines of 14 and the bar's single row need 29 pixels. At exactly 29 the bar lies at row 14,
  // with the texts in rows 0 to 13 and 15 to 28.
  if (texts.size() < 2 || room.Height() < 2 * kLine + 1) return;
  if (!FitAll(texts, static_cast<double>(room.Width()))) return;
  // Measured after fitting, since the bar follows the shortened texts, and before Line takes them
  // away by move.
  const double widest = std::max(EstimatedTextWidth(texts[0]), EstimatedTextWidth(texts[1]));
  const std::int64_t bar = std::min(room.Width(), static_cast<std::int64_t>(std::ceil(widest)) + 6);
  const std::int64_t middle = room.top + room.Height() / 2;
  const std::int64_t left = room.left + (room.Width() - bar) / 2;
  Line(list, std::move(texts[0]), room, middle - kLine);
  list.Polyline({{static_cast<std::int32_t>(left), static_cast<std::int32_t>(middle)},
                 {static_cast<std::int32_t>(left + bar - 1), static_cast<std::int32_t>(middle)}},
                kBlack);
  Line(list, std::move(texts[1]), room, middle + 1);
}

void DrawTriangle(DisplayList& list, std::vector<std::string>& texts, const Room& room) {
  const std::int64_t w = std::min(room.Width(), kTriangleWidth);
  // The height follows the width at four fifths, so the full 72 gives at most 57.
  const std::int64_t h = std::min(room.Height(), w * 4 / 5);
  if (w < 24 || h < 20) return;
  const std::int64_t left = room.left + (room.Width() - w) / 2;
  const std::int64_t top = room.top + (room.Height() - h) / 2;
  const std::int64_t middle = top + h / 2;
  // The text sits where the triangle is tall enough for it.
  const Room inside{left + 2, middle - kLine / 2, left + w * 3 / 4, middle - kLine / 2 + kLine};
  if (!texts.empty() && !FitAll(texts, static_cast<double>(inside.Width()))) return;
  const auto x = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
  list.Polyline({{x(left), x(top)},
                 {x(left + w - 1), x(middle)},
                 {x(left), x(top + h - 1)},
                 {x(left), x(top)}},
                kBlack);
  if (!texts.empty()) Line(list, std::move(texts[0]), inside, inside.top);
}

// A picture (on a screen when `screen`) with the text lines under it.
void DrawPictureAndLines(DisplayList& list, const BlockFace& face, std::vector<std::string>& texts,
                         const Room& room, bool screen) {
  const auto n = static_cast<std::int64_t>(texts.size());
  const std::int64_t below = n == 0 ? 0 : 2 + n * kLine;
  const std::int64_t room_left = room.Height() - below;
  // The aspect is height over width. Zero, a negative value or NaN falls back to 0.6.
  const double aspect = face.aspect > 0 ? face.aspect : 0.6;
  auto w = std::min(room.Width(), kPictureWidth);
  auto h = static_cast<std::int64_t>(std::lround(static_cast<double>(w) * aspect));
  // When the height is short, the width shrinks with it to keep the shape: at an aspect of 0.5, 64
  // by 32 with only 20 left becomes 40 by 20. Texts taller than the room make h negative, which
  // the check against the least size rejects.
  if (h > room_left) {
    h = room_left;
    w = std::min(w, static_cast<std::int64_t>(static_cast<double>(h) / aspect));
  }
  const std::int64_t least = screen ? kSmallestPicture + 2 * kScreenInset : kSmallestPicture;
  if (w < least || h < least) return;
  if (!FitAll(texts, static_cast<double>(room.Width()))) return;
  // The picture, the gap of 2 and the lines are centred together as one group.
  const std::int64_t top = room.top + (room.Height() - h - below) / 2;
  const std::int64_t left = room.left + (room.Width() - w) / 2;
  const Room area{left, top, left + w, top + h};
  if (screen) {
    Frame(list, area);
    DrawPicture(
        list, face.Picture(),
        {left + kScreenInset, top + kScreenInset, left + w - kScreenInset, top + h - kScreenInset},
        kFaceTrace);
  } else {
    DrawPicture(list, face.Picture(), area, kBlack);
  }
  std::int64_t line_top = top + h + 2;
  for (std::string& text : texts) {
    Line(list, std::move(text), room, line_top);
    line_top += kLine;
  }
}

}  // namespace

std::string FitText(const std::string& text, double width) {
  if (EstimatedTextWidth(text) <= width) return text;
  static constexpr std::string_view kEllipsis = "…";
  const double room = width - EstimatedTextWidth(kEllipsis);
  // Whole characters only: a cut never falls inside a UTF-8 sequence.
  std::size_t end = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are no place to cut: in "a中b" the cuts
    // tried are 0, 1, 4 and 5.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The room already excludes the ellipsis, so the last prefix that passes still fits once it is
    // appended.
    if (EstimatedTextWidth(std::string_view(text).substr(0, i)) > room) break;
    end = i;
  }
  if (end == 0) return {};
  return text.substr(0, end) + std::string(kEllipsis);
}

void DrawFace(DisplayList& list, const TarnComponent& block, BlockFace face) {
  if (face.layout == FaceLayout::kNone) return;
  const Rect& r = block.rect();
  const std::int64_t half = r.Width() / 2;
  Room room{r.left + LabelRoom(block.inputs(), half), std::int64_t{r.top} + kMargin,
            r.right - LabelRoom(block.outputs(), half), std::int64_t{r.bottom} - kMargin};
  const bool marks = !face.input_marks.empty() && MarksFit(block.inputs());
  // The strip is taken before the layout runs, so the body is centred in what remains beside the
  // marks.
  if (marks) room.left += kMarkWidth;
  if (room.Width() < kLine || room.Height() < kLine) return;
  const std::size_t before = list.items.size();
  std::vector<std::string>& texts = face.texts;
  switch (face.layout) {
    case FaceLayout::kNone:
      return;
    case FaceLayout::kText:
      DrawLines(list, texts, room);
      break;
    case FaceLayout::kFraction:
      DrawFraction(list, texts, room);
      break;
    case FaceLayout::kTriangle:
      DrawTriangle(list, texts, room);
      break;
    case FaceLayout::kPicture:
    case FaceLayout::kScreen:
      DrawPictureAndLines(list, face, texts, room, face.layout == FaceLayout::kScreen);
      break;
  }
  if (list.items.size() == before || !marks) return;
  // The marks' boxes end one pixel short of the body's room.
  const std::int64_t x = room.left - kMarkWidth - 1;
  // Ports and marks may differ in number; the shorter list decides.
  for (std::size_t i = 0; i < block.inputs().size() && i < face.input_marks.size(); ++i) {
    const std::int64_t y = block.inputs()[i].position.y;
    list.Text(face.input_marks[i], ToRect(x, y - kLine / 2, x + kMarkWidth, y + kLine / 2),
              kTextCenter | kTextVCenter | kTextSingleLine, FontRole::Label);
  }
}

}  // namespace tarn
