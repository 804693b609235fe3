#pragma once

#include <QDate>
#include <QFont>
#include <QRectF>
#include <QString>
#include <optional>
#include <string>

#include "editor/panel_drawing.h"
#include "model/frontend.h"
#include "model/sim_model.h"

class QPainter;
class QPrinter;

namespace tarn {

// The diagram's name on paper: the model file's name, or "无标题" for a model never saved.
QString DiagramTitle(const std::string& model_path);

// One printed page in `page` (the painter's coordinates): a header with `title` on the left and
// `date` on the right above a rule, and below it the whole diagram as the model panel draws it
// with `font` as its font, centred, scaled down to fit and never up, in `look` (as the panel
// draws it with the View menu's toggles so).
void PaintDiagramPage(QPainter& painter, const QRectF& page, const SimModel& model,
                      const QFont& font, const QString& title, const QDate& date,
                      const DiagramLook& look = {});

// Prints the diagram on one page of `printer`; false when the printer cannot be opened.
bool PrintDiagram(QPrinter& printer, const SimModel& model, const QFont& font, const QString& title,
                  const QDate& date = QDate::currentDate(), const DiagramLook& look = {});

enum class DiagramFormat { Svg, Png, Pdf };

// By the file name's extension, in any case; nothing for another one.
std::optional<DiagramFormat> DiagramFormatOf(const QString& path);

// PNG pictures larger than this on a side are scaled down to it.
inline constexpr int kMaxPngSide = 16384;

// Writes the whole diagram to `path`, atomically: SVG as tarn-run writes it, PNG at one pixel
// per model unit (scaled down beyond kMaxPngSide), PDF as one page of the diagram's size. On
// failure false with the reason, and any existing file is left as it was.
bool WriteDiagramFile(const SimModel& model, const QString& path, DiagramFormat format,
                      const QFont& font, const QString& title, QString& reason,
                      const DiagramLook& look = {});

// The File menu's export: asks for the file through `frontend`, the extension of the name
// chosen deciding the format, writes it, and tells a failure. The model does not change.
void ExportDiagram(Frontend& frontend, const SimModel& model, const std::string& model_path,
                   const QFont& font, const DiagramLook& look = {});

}  // namespace tarn
