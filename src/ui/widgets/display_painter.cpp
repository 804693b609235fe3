#include "ui/widgets/display_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QStaticText>
#include <algorithm>
#include <optional>
#include <unordered_map>

namespace tarn {

namespace {

QColor ToQt(Color c) {
  return QColor(c.r, c.g, c.b);
}

// Laid-out texts: block names and labels repeat from one paint to the next, and laying them out
// anew is most of a paint's cost.
const QStaticText& CachedText(const std::string& text, FontRole role, const QFont& font) {
  static std::unordered_map<std::string, QStaticText> cache[2];
  auto& map = cache[role == FontRole::Label ? 1 : 0];
  if (map.size() > 8192) map.clear();
  auto it = map.find(text);
  if (it == map.end()) {
    QStaticText laid_out(QString::fromStdString(text));
    laid_out.setTextFormat(Qt::PlainText);
    laid_out.setPerformanceHint(QStaticText::AggressiveCaching);
    laid_out.prepare(QTransform(), font);
    it = map.emplace(text, std::move(laid_out)).first;
  }
  return it->second;
}

}  // namespace

QFont LabelFont() {
  QFont font;
  font.setFamilies({"SimSun", "宋体", "Noto Serif CJK SC", "WenQuanYi Micro Hei"});
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

void PaintDisplayList(QPainter& painter, const DisplayList& list) {
  const QFont default_font = painter.font();
  const QFont label_font = LabelFont();
  painter.setBackgroundMode(Qt::TransparentMode);
  std::optional<FontRole> current_font;
  std::optional<Color> current_pen;
  auto set_pen = [&](Color c) {
    if (current_pen != c) painter.setPen(QPen(ToQt(c), 1));
    current_pen = c;
  };
  QPolygon polygon;
  for (const DrawItem& item : list.items) {
    switch (item.kind) {
      case DrawItem::Kind::Polyline: {
        set_pen(item.pen);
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
        const QStaticText& text = CachedText(item.text, item.font, font);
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
  }
  painter.setFont(default_font);
}

}  // namespace tarn
