/*
 * Turns a model into a picture on paper or in an SVG, PNG or PDF file. The model is first drawn
 * into a display list whose bounding area sets the size; SVG is written straight from that list,
 * while printer, PNG and PDF share one routine that maps the area onto the open device. PNG and
 * PDF are encoded completely in memory before the target file is touched, so a failed encoding
 * leaves an existing file alone. Export chooses the format by the extension of the name the user
 * gives and reports a failure through the frontend.
 */
#include "ui/app/diagram_print.h"

#include <QBuffer>
#include <QCursor>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "draw/display_list.h"
#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "sim/sim_run.h"
#include "ui/app/file_output.h"
#include "ui/widgets/display_painter.h"

namespace tarn {

namespace {

// The model panel's unit is a pixel of a 96-dpi screen.
constexpr double kPanelDpi = 96.0;
// Readers refuse pages beyond 200 inches a side.
constexpr double kMaxPdfPoints = 14400.0;

// Label and pattern pairs separated by bars, with a double bar at the end. The patterns offered
// must agree with the extensions DiagramFormatOf accepts.
constexpr const char* kFilter =
    "SVG 图片(*.svg)|*.svg|PNG 图片(*.png)|*.png|PDF 文档(*.pdf)|*.pdf||";

// `font` at its size on screen in pixels, so that it scales with the drawing on any device.
QFont PixelFont(const QFont& font) {
  QFont pixels(font);
  // QFontInfo gives the pixel size actually resolved, also for a font set in points. Qt refuses a
  // pixel size of zero or less, hence the floor of 1.
  pixels.setPixelSize(std::max(QFontInfo(font).pixelSize(), 1));
  return pixels;
}

// Paints `area` of the diagram with its top left corner at `origin`, `scale` device units to a
// model unit.
void PaintArea(QPainter& painter, const DisplayList& list, const Rect& area, QPointF origin,
               double scale, const QFont& font) {
  painter.save();
  // The calls apply to a point in reverse order: subtract the area's corner, scale, then move to
  // `origin`. With left 100, scale 2 and origin 10, x = 130 becomes 30, then 60, then 70.
  painter.translate(origin);
  painter.scale(scale, scale);
  painter.translate(-area.left, -area.top);
  painter.setFont(PixelFont(font));
  PaintDisplayList(painter, list);
  painter.restore();
}

// Borrows the bytes without copying, so the array must outlive the view and stay unchanged
// meanwhile.
std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

bool EncodePng(const DisplayList& list, const Rect& area, const QFont& font, QByteArray& bytes,
               QString& reason) {
  // One factor for both sides keeps the proportions, and 1.0 forbids enlarging. An area of 32768
  // by 1000 gives min(1, 0.5, 16.384) = 0.5, hence an image of 16384 by 500.
  const double scale = std::min({1.0, kMaxPngSide / static_cast<double>(area.Width()),
                                 kMaxPngSide / static_cast<double>(area.Height())});
  const auto side = [&](std::int32_t units) {
    // Rounding up keeps a partly covered last pixel; the clamp keeps an empty side at one pixel
    // and rounding from passing the limit.
    return std::clamp(static_cast<int>(std::ceil(units * scale)), 1, kMaxPngSide);
  };
  QImage image(side(area.Width()), side(area.Height()), QImage::Format_RGB32);
  // QImage reports a failed allocation by being null, not by throwing.
  if (image.isNull()) {
    reason = kOutOfMemoryMessage;
    return false;
  }
  // A new QImage holds undefined pixels, so the background must be filled before painting.
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintArea(painter, list, area, {0, 0}, scale, font);
  painter.end();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    reason = "无法编码 PNG 图片";
    return false;
  }
  return true;
}

bool EncodePdf(const DisplayList& list, const Rect& area, const QFont& font, const QString& title,
               QByteArray& bytes, QString& reason) {
  // Points at the panel's scale, as much smaller as the largest page needs.
  const double points =
      std::min({72.0 / kPanelDpi, kMaxPdfPoints / area.Width(), kMaxPdfPoints / area.Height()});
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setCreator("tarn");
  pdf.setTitle(title);
  // Pages come in whole points, and readers want three at least.
  const auto side = [&](std::int32_t units) {
    // The small subtraction keeps floating-point noise from adding a point: 14400.0000001 would
    // otherwise round up to 14401, past the limit.
    return std::max(3.0, std::ceil(units * points - 1e-6));
  };
  const QSizeF size(side(area.Width()), side(area.Height()));
  // The page size must be set before the painter begins, because the first page is opened then.
  pdf.setPageLayout(QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&pdf)) {
    reason = "无法生成 PDF 文档";
    return false;
  }
  // Dots per point times points per unit: at a resolution of 1200 and 0.75 points this is 12.5
  // dots to a unit.
  PaintArea(painter, list, area, {0, 0}, pdf.resolution() / 72.0 * points, font);
  painter.end();
  return true;
}

}  // namespace

QString DiagramTitle(const std::string& model_path) {
  return model_path.empty() ? QString("无标题")
                            : QFileInfo(QString::fromStdString(model_path)).fileName();
}

void PaintDiagramPage(QPainter& painter, const QRectF& page, const SimModel& model,
                      const QFont& font, const QString& title, const QDate& date,
                      const DiagramLook& look) {
  const double device_dpi = painter.device()->logicalDpiY();
  QFont header_font = LabelFont();
  header_font.setPointSizeF(10);
  painter.save();
  painter.setFont(header_font);
  // As thick as one pixel of a 96-dpi screen: 6.25 dots at 600 dpi.
  painter.setPen(QPen(Qt::black, device_dpi / kPanelDpi));
  // Measured for the painter's device; screen metrics would give wrong widths at a printer's
  // resolution.
  const QFontMetricsF metrics(header_font, painter.device());
  const double line = metrics.height();
  const QString date_text = date.toString("yyyy-MM-dd");
  const double date_width = metrics.horizontalAdvance(date_text);
  const QRectF header(page.left(), page.top(), page.width(), line);
  // The title gets what the date and a gap of one line height leave. Cutting in the middle keeps
  // the start of a long name and its extension.
  const QString shown_title =
      metrics.elidedText(title, Qt::ElideMiddle, std::max(0.0, page.width() - date_width - line));
  painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown_title);
  painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, date_text);
  const double rule = header.bottom() + line / 4;
  painter.drawLine(QPointF(page.left(), rule), QPointF(page.right(), rule));
  painter.restore();

  // With a line height of 20 the rule lies 25 below the top of the page and the body starts at 45.
  const QRectF body(page.left(), rule + line, page.width(), page.bottom() - rule - line);
  // A page too small for a body keeps just its header.
  if (body.width() <= 0 || body.height() <= 0) return;
  const DisplayList list = DrawWholeModel(model, look);
  const Rect area = PictureArea(list);
  // The first term is life size and so the upper bound. At 600 dpi it is 6.25; a body 3000 dots
  // wide and an area of 960 units give 3.125, which wins.
  const double scale = std::min({painter.device()->logicalDpiX() / kPanelDpi,
                                 body.width() / area.Width(), body.height() / area.Height()});
  // Centred across the page, but placed at the top of the body.
  const QPointF origin(body.left() + (body.width() - area.Width() * scale) / 2, body.top());
  PaintArea(painter, list, area, origin, scale, font);
}

bool PrintDiagram(QPrinter& printer, const SimModel& model, const QFont& font, const QString& title,
                  const QDate& date, const DiagramLook& look) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The painter's origin is the printable area's top left corner.
  const QRectF page(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
  PaintDiagramPage(painter, page, model, font, title, date, look);
  return painter.end();
}

std::optional<DiagramFormat> DiagramFormatOf(const QString& path) {
  // Only the part after the last dot counts, so "a.b.SVG" gives "svg". A name without an extension
  // gives an empty suffix and no format.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "svg") return DiagramFormat::Svg;
  if (suffix == "png") return DiagramFormat::Png;
  if (suffix == "pdf") return DiagramFormat::Pdf;
  return std::nullopt;
}

bool WriteDiagramFile(const SimModel& model, const QString& path, DiagramFormat format,
                      const QFont& font, const QString& title, QString& reason,
                      const DiagramLook& look) {
  const DisplayList list = DrawWholeModel(model, look);
  const Rect area = PictureArea(list);
  switch (format) {
    case DiagramFormat::Svg:
      return WriteWhole(path, DisplayListToSvg(list, area), reason);
    case DiagramFormat::Png: {
      QByteArray bytes;
      return EncodePng(list, area, font, bytes, reason) && WriteWhole(path, View(bytes), reason);
    }
    case DiagramFormat::Pdf: {
      QByteArray bytes;
      return EncodePdf(list, area, font, title, bytes, reason) &&
             WriteWhole(path, View(bytes), reason);
    }
  }
  return false;
}

void ExportDiagram(Frontend& frontend, const SimModel& model, const std::string& model_path,
                   const QFont& font, const DiagramLook& look) {
  // Only the last extension is replaced: "/work/a.b.msm" proposes "/work/a.b.svg". An unsaved
  // model has no name to derive one from and offers just the pattern.
  const std::string proposed =
      model_path.empty()
          ? std::string("*.svg")
          : (QFileInfo(QString::fromStdString(model_path)).path() + "/" +
             QFileInfo(QString::fromStdString(model_path)).completeBaseName() + ".svg")
                .toStdString();
  const auto chosen = frontend.AskSavePath({kFilter, "svg", proposed, true, "导出图片"});
  // Cancelling ends the export quietly, without a failure message.
  if (!chosen || chosen->empty()) return;
  const QString path = QString::fromStdString(*chosen);
  QString reason;
  bool written = false;
  // Override cursors stack in Qt, so the one set here must be taken off again whether or not the
  // writing succeeds.
  if (const auto format = DiagramFormatOf(path)) {
    // A large diagram takes a while to draw and encode.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    written = WriteDiagramFile(model, path, *format, font, DiagramTitle(model_path), reason, look);
    QGuiApplication::restoreOverrideCursor();
  } else {
    reason = "只能导出 SVG、PNG 或 PDF 文件（扩展名 .svg、.png 或 .pdf）";
  }
  if (!written) frontend.ShowMessage(("导出图片失败\n" + path + "\n" + reason).toStdString());
}

}  // namespace tarn
