#include "ui/widgets/display_painter.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tarn {

namespace {

QColor ToQt(Color c) {
  return QColor(c.r, c.g, c.b);
}

// Laid-out texts: block names and labels repeat from one paint to the next, and laying them out
// anew is most of a paint's cost. The bound keeps the memory of a large model's texts in check.
constexpr std::size_t kCachedTexts = 8192;

LruCache<QStaticText>& TextCache(FontRole role) {
  static LruCache<QStaticText> caches[2] = {LruCache<QStaticText>(kCachedTexts),
                                            LruCache<QStaticText>(kCachedTexts)};
  return caches[role == FontRole::Label ? 1 : 0];
}

QStaticText LaidOut(const std::string& text, const QFont& font) {
  QStaticText laid_out(QString::fromStdString(text));
  laid_out.setTextFormat(Qt::PlainText);
  laid_out.setPerformanceHint(QStaticText::AggressiveCaching);
  laid_out.prepare(QTransform(), font);
  return laid_out;
}

// The cached layout, or one laid out into `scratch` when the cache is full with this paint's.
const QStaticText& CachedText(const std::string& text, FontRole role, const QFont& font,
                              std::optional<QStaticText>& scratch) {
  LruCache<QStaticText>& cache = TextCache(role);
  if (const QStaticText* kept = cache.Find(text)) return *kept;
  QStaticText laid_out = LaidOut(text, font);
  if (const QStaticText* kept = cache.Insert(text, laid_out)) return *kept;
  scratch = std::move(laid_out);
  return *scratch;
}

}  // namespace

QFont LabelFont() {
  QFont font;
  font.setFamilies({"SimSun", "宋体", "Noto Serif CJK SC", "WenQuanYi Micro Hei"});
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

namespace {

// At small scales a model's outlines and lines are many items of a few pixels each, and a
// painter call costs more than their pixels: long runs of axis-aligned items are rasterized in
// list order into an image of their own, which is then drawn at once.
constexpr double kRasterScale = 0.5;
constexpr std::size_t kRasterRun = 64;

bool AxisAligned(const DrawItem& item) {
  if (item.kind == DrawItem::Kind::Rectangle) return true;
  // The raster draws solid lines only.
  if (item.kind != DrawItem::Kind::Polyline || item.dashed) return false;
  for (std::size_t k = 1; k < item.points.size(); ++k) {
    const Point a = item.points[k - 1], b = item.points[k];
    if (a.x != b.x && a.y != b.y) return false;
  }
  return true;
}

bool RasterizesSmallItems(const QPainter& painter) {
  // Only where pixels are painted anyway: a printer, a PDF or an SVG keeps its vectors.
  const QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  const QTransform t = painter.deviceTransform();
  return t.type() <= QTransform::TxScale && std::abs(t.m11()) <= kRasterScale &&
         std::abs(t.m22()) <= kRasterScale && t.m11() != 0 && t.m22() != 0 &&
         !painter.testRenderHint(QPainter::Antialiasing);
}

// Pixels of the device, relative to the area drawn into.
class PixelRaster {
 public:
  // `image` must be at least as large as `area`; drawing into it is not shared with a copy.
  PixelRaster(const QTransform& t, QRect area, QImage& image)
      : t_(t), area_(area), bits_(image.bits()), stride_(image.bytesPerLine()) {}

  void Rectangle(const DrawItem& item) {
    // As the painter draws it: the outline on the first and the last pixel inside.
    const int x0 = X(item.rect.left), x1 = X(std::int64_t{item.rect.right} - 1);
    const int y0 = Y(item.rect.top), y1 = Y(std::int64_t{item.rect.bottom} - 1);
    const int left = std::min(x0, x1), right = std::max(x0, x1);
    const int top = std::min(y0, y1), bottom = std::max(y0, y1);
    if (item.filled) {
      const QRgb fill = Rgb(item.fill);
      for (int y = top + 1; y < bottom; ++y) Row(y, left + 1, right - 1, fill);
    }
    const QRgb pen = Rgb(item.pen);
    Row(top, left, right, pen);
    Row(bottom, left, right, pen);
    Column(left, top, bottom, pen);
    Column(right, top, bottom, pen);
  }

  void Polyline(const DrawItem& item) {
    const QRgb pen = Rgb(item.pen);
    for (std::size_t k = 1; k < item.points.size(); ++k) {
      const Point a = item.points[k - 1], b = item.points[k];
      if (a.y == b.y) {
        const int xa = X(a.x), xb = X(b.x);
        Row(Y(a.y), std::min(xa, xb), std::max(xa, xb), pen);
      } else {
        const int ya = Y(a.y), yb = Y(b.y);
        Column(X(a.x), std::min(ya, yb), std::max(ya, yb), pen);
      }
    }
  }

 private:
  static QRgb Rgb(Color c) { return qRgb(c.r, c.g, c.b); }
  // Device pixel of a coordinate, kept just outside the area when it lies beyond it.
  int Clamp(double device, int low, int size) const {
    return static_cast<int>(std::clamp(std::floor(device) - low, -1.0, static_cast<double>(size)));
  }
  int X(std::int64_t x) const {
    return Clamp(t_.m11() * static_cast<double>(x) + t_.dx(), area_.left(), area_.width());
  }
  int Y(std::int64_t y) const {
    return Clamp(t_.m22() * static_cast<double>(y) + t_.dy(), area_.top(), area_.height());
  }
  void Row(int y, int x0, int x1, QRgb colour) {
    if (y < 0 || y >= area_.height()) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, area_.width() - 1);
    if (x0 > x1) return;
    QRgb* row = Line(y);
    std::fill(row + x0, row + x1 + 1, colour);
  }
  void Column(int x, int y0, int y1, QRgb colour) {
    if (x < 0 || x >= area_.width()) return;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, area_.height() - 1);
    for (int y = y0; y <= y1; ++y) Line(y)[x] = colour;
  }
  QRgb* Line(int y) const {
    return reinterpret_cast<QRgb*>(bits_ + static_cast<std::ptrdiff_t>(y) * stride_);
  }

  QTransform t_;
  QRect area_;
  uchar* bits_;
  qsizetype stride_;
};

void PaintRasterized(QPainter& painter, const DrawItem* first, const DrawItem* last) {
  const QTransform t = painter.deviceTransform();
  // The device transform also holds where a widget lies in its window (and the pixel ratio),
  // which the world transform does not: the remainder maps the device's own coordinates.
  const QTransform remainder = painter.worldTransform().inverted() * t;
  const QPaintDevice* device = painter.device();
  QRect area = remainder.mapRect(QRectF(0, 0, device->width(), device->height())).toAlignedRect();
  if (painter.hasClipping()) area &= t.mapRect(painter.clipBoundingRect()).toAlignedRect();
  if (area.isEmpty()) return;
  // One image for every paint: it only grows, and only the area drawn is cleared.
  static QImage scratch;
  if (scratch.width() < area.width() || scratch.height() < area.height()) {
    scratch =
        QImage(std::max(scratch.width(), area.width()), std::max(scratch.height(), area.height()),
               QImage::Format_ARGB32_Premultiplied);
  }
  uchar* const bits = scratch.bits();
  for (int y = 0; y < area.height(); ++y) {
    auto* row =
        reinterpret_cast<QRgb*>(bits + static_cast<std::ptrdiff_t>(y) * scratch.bytesPerLine());
    std::fill(row, row + area.width(), QRgb{0});
  }
  PixelRaster raster(t, area, scratch);
  for (const DrawItem* item = first; item != last; ++item) {
    if (item->kind == DrawItem::Kind::Rectangle) {
      raster.Rectangle(*item);
    } else {
      raster.Polyline(*item);
    }
  }
  painter.save();
  // Through the inverse of the remainder the image lands at `area` on the device.
  painter.setWorldTransform(remainder.inverted());
  painter.drawImage(QRectF(area), scratch, QRectF(0, 0, area.width(), area.height()));
  painter.restore();
}

// Scaled down, a line stays one device pixel wide and solid (Qt would fade a thinner one).
// Scaled up it widens with the drawing: on pixels by a whole number of them, the same for every
// line (a pen of 1.25 pixels would give some lines one and others two); elsewhere (a printer, a
// PDF) by the scale itself.
QPen LinePen(const QPainter& painter) {
  const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
  QPen pen(Qt::black, 1);
  const QPaintEngine* engine = painter.paintEngine();
  if (scale < 1) {
    pen.setCosmetic(true);
  } else if (scale > 1 && engine != nullptr && engine->type() == QPaintEngine::Raster) {
    pen.setCosmetic(true);
    pen.setWidth(static_cast<int>(std::lround(scale)));
  }
  return pen;
}

}  // namespace

void PaintDisplayList(QPainter& painter, const DisplayList& list) {
  const QFont default_font = painter.font();
  const QFont label_font = LabelFont();
  painter.setBackgroundMode(Qt::TransparentMode);
  std::optional<FontRole> current_font;
  std::optional<Color> current_pen;
  bool current_dashed = false;
  const QPen line_pen = LinePen(painter);
  auto set_pen = [&](Color c, bool dashed = false) {
    if (current_pen != c || current_dashed != dashed) {
      QPen pen = line_pen;
      pen.setColor(ToQt(c));
      pen.setStyle(dashed ? Qt::DashLine : Qt::SolidLine);
      painter.setPen(pen);
    }
    current_pen = c;
    current_dashed = dashed;
  };
  QPolygon polygon;
  std::optional<QStaticText> scratch;
  TextCache(FontRole::Default).NewRound();
  TextCache(FontRole::Label).NewRound();
  const auto paint = [&](const DrawItem& item) {
    switch (item.kind) {
      case DrawItem::Kind::Polyline: {
        set_pen(item.pen, item.dashed);
        polygon.resize(0);
        for (const Point& p : item.points) polygon << QPoint(p.x, p.y);
        painter.drawPolyline(polygon);
        break;
      }
      case DrawItem::Kind::Rectangle: {
        // Right and bottom are exclusive: the outline runs on the last pixel inside.
        const QRect r(item.rect.left, item.rect.top, item.rect.Width() - 1, item.rect.Height() - 1);
        set_pen(item.pen);
        painter.setBrush(item.filled ? QBrush(ToQt(item.fill)) : QBrush(Qt::NoBrush));
        painter.drawRect(r);
        painter.setBrush(Qt::NoBrush);
        break;
      }
      case DrawItem::Kind::Text: {
        set_pen(kBlack);
        if (current_font != item.font) {
          painter.setFont(item.font == FontRole::Label ? label_font : default_font);
          current_font = item.font;
        }
        const QRect box(item.rect.left, item.rect.top, item.rect.Width(), item.rect.Height());
        const QFont& font = item.font == FontRole::Label ? label_font : default_font;
        const QStaticText& text = CachedText(item.text, item.font, font, scratch);
        const QSizeF size = text.size();
        double x = box.left();
        if (item.flags & kTextCenter) x = box.left() + (box.width() - size.width()) / 2;
        if (item.flags & kTextRight) x = box.left() + box.width() - size.width();
        double y = box.top();
        if (item.flags & kTextSingleLine) {
          if (item.flags & kTextVCenter) y = box.top() + (box.height() - size.height()) / 2;
          if (item.flags & kTextBottom) y = box.top() + box.height() - size.height();
        }
        const bool clip = !(item.flags & kTextNoClip) && size.width() > box.width();
        if (!(item.flags & kTextNoClip) && box.width() <= 0) break;
        if (clip) {
          // Clipped to the box's width; tall enough for the font.
          painter.save();
          painter.setClipRect(QRect(box.left(), box.top() - 2, box.width(),
                                    std::max(box.height(), static_cast<int>(size.height())) + 4),
                              Qt::IntersectClip);
        }
        painter.drawStaticText(QPointF(x, y), text);
        if (clip) painter.restore();
        break;
      }
    }
  };
  const bool rasterize = RasterizesSmallItems(painter);
  const std::vector<DrawItem>& items = list.items;
  for (std::size_t i = 0; i < items.size();) {
    std::size_t end = i;
    if (rasterize) {
      while (end < items.size() && AxisAligned(items[end])) ++end;
    }
    if (end - i >= kRasterRun) {
      PaintRasterized(painter, items.data() + i, items.data() + end);
    } else {
      end = std::max(end, i + 1);
      for (std::size_t k = i; k < end; ++k) paint(items[k]);
    }
    i = end;
  }
  painter.setFont(default_font);
}

}  // namespace tarn
