/*
 * Draws the toolbar icons from vector shapes on a 16 by 16 grid and renders each twice, at 16 and
 * at 32 pixels, into one QIcon. MakeToolIcon scales the painter, so Draw uses the same grid
 * coordinates for both sizes, and Page supplies the sheet shape that several icons share. The
 * application's icon is instead loaded from the Qt resource system.
 */
#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tarn {

namespace {

const QColor kInk(40, 40, 60);
const QColor kTeal(0, 128, 128);

// A sheet with its top right corner folded by 4 units, outlined in the pen already set. The brush
// stays at `fill` afterwards, so a caller that goes on drawing sets its own.
void Page(QPainter& p, const QRectF& r, const QColor& fill) {
  QPainterPath path;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - 4, r.top());
  path.lineTo(r.right(), r.top() + 4);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
  p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// Edges at .5 centre the one-unit pen on a pixel: at scale 1 an edge at 1.5 covers just the pixel
// from 1 to 2, where one at 1 would be smeared over two by antialiasing.
void Draw(QPainter& p, ToolIcon icon) {
  p.setPen(QPen(kInk, 1));
  switch (icon) {
    case ToolIcon::New:
      Page(p, QRectF(3.5, 1.5, 9, 13), Qt::white);
      break;
    case ToolIcon::Open:
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(QRectF(1.5, 4.5, 12, 9));
      p.drawRect(QRectF(1.5, 3.5, 5, 1));
      p.setBrush(QColor(250, 225, 130));
      p.drawPolygon(QPolygonF(
          {QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
      break;
    case ToolIcon::Save:
      p.setBrush(QColor(60, 90, 170));
      p.drawRect(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 1.5, 7, 5));
      p.setBrush(QColor(200, 200, 210));
      p.drawRect(QRectF(4.5, 9.5, 7, 5));
      break;
    case ToolIcon::Cut:
      p.setBrush(Qt::NoBrush);
      p.drawLine(QPointF(5, 1), QPointF(10, 10));
      p.drawLine(QPointF(11, 1), QPointF(6, 10));
      p.drawEllipse(QRectF(2.5, 9.5, 4, 4));
      p.drawEllipse(QRectF(9.5, 9.5, 4, 4));
      break;
    case ToolIcon::Copy:
      Page(p, QRectF(1.5, 1.5, 8, 10), Qt::white);
      Page(p, QRectF(6.5, 4.5, 8, 10), Qt::white);
      break;
    case ToolIcon::Paste:
      p.setBrush(QColor(180, 130, 70));
      p.drawRect(QRectF(2.5, 2.5, 10, 12));
      p.setBrush(QColor(200, 200, 210));
      p.drawRect(QRectF(5.5, 1.5, 4, 3));
      Page(p, QRectF(7.5, 6.5, 7, 8), Qt::white);
      break;
    case ToolIcon::Print:
      Page(p, QRectF(4.5, 1.5, 7, 6), Qt::white);
      p.setBrush(QColor(170, 170, 180));
      p.drawRect(QRectF(1.5, 6.5, 13, 6));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 10.5, 7, 4));
      break;
    case ToolIcon::About: {
      p.setBrush(QColor(40, 100, 200));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(1, 1, 14, 14));
      QFont font = p.font();
      font.setBold(true);
      // In painter units, so the glyph is 22 pixels high in the 32 pixel icon.
      font.setPixelSize(11);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, "?");
      break;
    }
    case ToolIcon::Run:
      p.setBrush(QColor(40, 160, 70));
      p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
      break;
    case ToolIcon::Settings:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      p.setPen(QPen(kTeal, 1.5));
      p.drawLine(QPointF(3, 11), QPointF(6, 5));
      p.drawLine(QPointF(6, 5), QPointF(9, 9));
      p.drawLine(QPointF(9, 9), QPointF(13, 4));
      break;
  }
}

}  // namespace

QIcon MakeToolIcon(ToolIcon icon) {
  QIcon result;
  for (int scale : {1, 2}) {
    QPixmap pixmap(16 * scale, 16 * scale);
    // A new pixmap has undefined contents, and the shapes leave parts of it bare.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    Draw(painter, icon);
    // Painting has to end before the pixmap is handed on, as an active painter still holds it.
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

// Two blocks joined by a line, in the model panel's colours.
QIcon AppIcon() {
  return QIcon(QStringLiteral(":/tarn/tarn.svg"));
}

}  // namespace tarn
