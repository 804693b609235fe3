/*
 * Draws a display list of polylines, rectangles and texts with a QPainter, in list order, so later
 * items cover earlier ones. The painter's own font serves texts without the label role and is set
 * again at the end; pen and background mode are not restored.
 */
#include "app/display_painter.h"

#include <QPainter>
#include <QPolygon>

namespace tarn {

namespace {

QColor ToQt(Color c) {
  return QColor(c.r, c.g, c.b);
}

// Right wins over centre when both flags are set, and bottom over vertical centre. The vertical
// flags count only together with kTextSingleLine; other text starts at the top.
Qt::Alignment Alignment(std::uint32_t flags) {
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (flags & kTextCenter) horizontal = Qt::AlignHCenter;
  if (flags & kTextRight) horizontal = Qt::AlignRight;
  Qt::Alignment vertical = Qt::AlignTop;
  if (flags & kTextSingleLine) {
    if (flags & kTextVCenter) vertical = Qt::AlignVCenter;
    if (flags & kTextBottom) vertical = Qt::AlignBottom;
  }
  return horizontal | vertical;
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
  for (const DrawItem& item : list.items) {
    switch (item.kind) {
      case DrawItem::Kind::Polyline: {
        painter.setPen(QPen(ToQt(item.pen), 1));
        QPolygon polygon;
        for (const Point& p : item.points) polygon << QPoint(p.x, p.y);
        painter.drawPolyline(polygon);
        break;
      }
      case DrawItem::Kind::Rectangle: {
        // Right and bottom are exclusive: the outline runs on the last pixel inside.
        const QRect r(item.rect.left, item.rect.top, item.rect.Width() - 1, item.rect.Height() - 1);
        painter.setPen(QPen(ToQt(item.pen), 1));
        painter.setBrush(item.filled ? QBrush(ToQt(item.fill)) : QBrush(Qt::NoBrush));
        painter.drawRect(r);
        painter.setBrush(Qt::NoBrush);
        break;
      }
      case DrawItem::Kind::Text: {
        painter.setPen(Qt::black);
        painter.setFont(item.font == FontRole::Label ? label_font : default_font);
        const QRect box(item.rect.left, item.rect.top, item.rect.Width(), item.rect.Height());
        const Qt::Alignment alignment = Alignment(item.flags);
        if (item.flags & kTextNoClip) {
          painter.drawText(box, alignment | Qt::TextDontClip, QString::fromStdString(item.text));
        } else {
          // Leaves the switch, not the loop: a text without width is skipped and the next item
          // follows.
          if (box.width() <= 0) break;
          const int height = std::max(box.height(), painter.fontMetrics().height());
          const QRect text_box(box.left(), box.top(), box.width(), height);
          painter.save();
          // Cuts the text at the box's sides but leaves one text height free above and below: with
          // top 100 and height 16 the clip runs from 84 to 132.
          painter.setClipRect(QRect(box.left(), box.top() - height, box.width(), height * 3),
                              Qt::IntersectClip);
          painter.drawText(text_box, alignment, QString::fromStdString(item.text));
          painter.restore();
        }
        break;
      }
    }
  }
  painter.setFont(default_font);
}

}  // namespace tarn
