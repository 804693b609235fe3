/*
 * Prints a two-block diagram and exports it as SVG, PNG and PDF, then reads the results back from
 * disk to check them. The first group calls PrintDiagram and ExportDiagram directly, with a
 * recording frontend that hands out the paths queued in `path_answers` and collects requests and
 * messages. PDFs are read through poppler's tools, which give text, word boxes and page size; SVG
 * and PNG go through Qt's own readers. The second group triggers the menu actions of a started
 * application and works the modal dialogs from a timer, because the triggering call does not
 * return while a dialog is open.
 */
#include "ui/app/diagram_print.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <functional>

#include "draw/svg_writer.h"
#include "editor/panel_drawing.h"
#include "model/component_type.h"
#include "support/message_box_closer.h"
#include "support/model_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "ui/app/command_table.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Label and pattern alternate between single bars, and a double bar ends the list. The order
// matters: the dialog test below picks index 1 and expects a PNG.
constexpr const char* kFilter =
    "SVG 图片(*.svg)|*.svg|PNG 图片(*.png)|*.png|PDF 文档(*.pdf)|*.pdf||";

// AddBlock gets empty port lists here; the ports follow once the rectangle is set, in the order of
// `inputs` and `outputs`.
TarnComponent& Block(SimModel& model, Frontend& frontend, std::int32_t type,
                     const std::string& name, Rect rect, const Strings& inputs,
                     const Strings& outputs) {
  auto& block = AddBlock(model, frontend, type, name, {}, {});
  block.DefineRect(rect);
  for (const auto& input : inputs) block.AddInput(&model, frontend, input, 1001, 0);
  for (const auto& output : outputs) block.AddOutput(&model, frontend, output, 1001);
  return block;
}

// A source and a sum joined by a line, placed at `x` and `far_x`.
void SmallModel(SimModel& model, Frontend& frontend, std::int32_t x = 40,
                std::int32_t far_x = 300) {
  // The order of these two calls fixes the numbers the tests look for: the source is block 0 and
  // the sum block 1, shown as 信号源(0) and Gain(1).
  Block(model, frontend, kTypeSine, "信号源", {x, 30, x + 100, 150}, {}, {"y"});
  Block(model, frontend, kTypeSum, "Gain", {far_x, 30, far_x + 100, 150}, {"u"}, {"out"});
  Connect(model, "信号源.y", "Gain.u");
}

// Standard output of poppler's `program` (where CMake found it on PATH) run with `args`.
std::string Poppler(const std::string& program, const std::vector<std::string>& args,
                    const TempDir& dir) {
  // The ASSERT macros need a function returning void, so a missing program or a failed run is
  // recorded with EXPECT and the output, possibly empty, is still returned to the caller.
  EXPECT_TRUE(std::filesystem::exists(program))
      << program << ": poppler's tool was not on PATH when the build was configured: run "
      << "tools/install-deps and configure again";
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  const ProcessResult result = RunProcess(command, dir.path().string());
  EXPECT_EQ(result.exit_code, 0) << program << ": " << result.err;
  return result.out;
}

std::string PdfText(const std::string& pdf, const TempDir& dir) {
  // The "-" sends the text to standard output; without it pdftotext would write a file next to the
  // PDF.
  return Poppler(TARN_PDFTOTEXT, {pdf, "-"}, dir);
}

std::string PdfInfo(const std::string& pdf, const TempDir& dir) {
  return Poppler(TARN_PDFINFO, {pdf}, dir);
}

// The words of a PDF with their boxes, in points from the page's top left corner.
struct Word {
  QString text;
  QRectF box;
};
// With -bbox, pdftotext gives each word its own element with the corners as attributes. Captures 1
// and 2 are the top left corner, 3 and 4 the bottom right, and 5 the text just as it stands in the
// markup, entities not decoded. Output that does not match gives an empty list, so callers must
// check that they found something.
std::vector<Word> PdfWords(const std::string& pdf, const TempDir& dir) {
  const QString html = QString::fromStdString(Poppler(TARN_PDFTOTEXT, {"-bbox", pdf, "-"}, dir));
  static const QRegularExpression word(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)"
      "</word>");
  std::vector<Word> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    words.push_back(
        {m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return words;
}

// A line with "595 x 842 pts" gives 595 by 842. Without a match the result is a default QSizeF,
// whose sides are -1, so the size checks fail.
QSizeF PdfPageSize(const std::string& info) {
  static const QRegularExpression size("Page size:\\s+([\\d.]+) x ([\\d.]+) pts");
  const auto m = size.match(QString::fromStdString(info));
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Every text of an SVG document; fails the test when the document does not parse.
QStringList SvgTexts(const std::string& svg) {
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  QStringList texts;
  // atEnd() is also true after a parse error, so a malformed document ends the loop and is
  // reported by the check below it. readElementText() raises such an error too if a text element
  // holds child elements.
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"text") {
      texts << reader.readElementText();
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return texts;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DiagramExport : public ::testing::Test {
 protected:
  TempDir dir;
  RecordingFrontend frontend;
  SimModel model;
};

// The printed page: the header names the model and the day, and the whole diagram lies on the
// page below it, also when it spans the whole coordinate range.
TEST_F(DiagramExport, APrintedPageHasTheHeaderAndTheWholeDiagramBelowIt) {
  for (const bool huge : {false, true}) {
    SCOPED_TRACE(huge ? "huge" : "small");
    // Each pass needs its own model: SmallModel only adds, so in a shared one the second pair of
    // blocks would be numbered 2 and 3.
    SimModel m;
    if (huge) {
      SmallModel(m, frontend, -9'999'000, 9'999'000);
    } else {
      SmallModel(m, frontend);
    }
    const std::string pdf = dir.File(huge ? "huge.pdf" : "small.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The day is passed in rather than read from the clock, so the header text is the same
    // whenever the test runs.
    ASSERT_TRUE(
        PrintDiagram(printer, m, QApplication::font(), "step_response.msm", QDate(2025, 1, 2)));

    const std::string text = PdfText(pdf, dir);
    for (const char* part : {"step_response.msm", "2025-01-02", "信号源(0)", "Gain(1)", "out"}) {
      EXPECT_TRUE(Contains(text, part)) << part << " in\n" << text;
    }
    const std::string info = PdfInfo(pdf, dir);
    EXPECT_TRUE(Contains(info, "Pages:           1")) << info;
    const QSizeF page = PdfPageSize(info);
    // Zero means the date was not found; the assertion after the loop stops the test then, as
    // every box would pass a comparison with zero.
    double header_bottom = 0;
    for (const Word& w : PdfWords(pdf, dir)) {
      if (w.text == "2025-01-02") header_bottom = w.box.bottom();
    }
    ASSERT_GT(header_bottom, 0);
    int names = 0;
    for (const Word& w : PdfWords(pdf, dir)) {
      // Block names end in their number in parentheses, which tells them from port names and the
      // header. The count of 2 afterwards keeps the loop from passing without having compared a
      // box.
      if (!w.text.endsWith(")")) continue;
      ++names;
      EXPECT_GT(w.box.top(), header_bottom) << w.text.toStdString();
      EXPECT_TRUE(QRectF(QPointF(0, 0), page).contains(w.box)) << w.text.toStdString();
    }
    EXPECT_EQ(names, 2);
  }
}

TEST_F(DiagramExport, NamesOnPaper) {
  EXPECT_EQ(DiagramTitle(""), "无标题");
  EXPECT_EQ(DiagramTitle("/home/u/models/lag.msm"), "lag.msm");
}

// Each format by the extension chosen, in any case; the file holds the names of the blocks.
TEST_F(DiagramExport, WritesTheWholeDiagramInTheFormatOfTheExtension) {
  SmallModel(model, frontend);
  const DisplayList list = DrawModel(model);
  const Rect area = PictureArea(list);
  for (const char* name : {"d.svg", "d.png", "d.pdf", "e.PNG"}) {
    SCOPED_TRACE(name);
    // Requests pile up in the frontend, so they are cleared for each name to make the count of one
    // below hold.
    frontend.file_requests.clear();
    frontend.path_answers = {dir.File(name)};
    ExportDiagram(frontend, model, "/models/lag.msm", QApplication::font());
    EXPECT_EQ(frontend.messages, Strings{});
    ASSERT_EQ(frontend.file_requests.size(), 1u);
    EXPECT_EQ(frontend.file_requests[0].filter, kFilter);
    EXPECT_EQ(frontend.file_requests[0].default_ext, "svg");
    // The proposal is the model's own path with its extension replaced: /models/lag.msm becomes
    // /models/lag.svg, whichever format is chosen afterwards.
    EXPECT_EQ(frontend.file_requests[0].initial_name, "/models/lag.svg");
    EXPECT_TRUE(frontend.file_requests[0].overwrite_prompt);
    EXPECT_EQ(frontend.file_requests[0].title, "导出图片");

    const std::string written = ReadFile(dir.File(name));
    const auto format = DiagramFormatOf(QString(name));
    ASSERT_TRUE(format.has_value());
    if (*format == DiagramFormat::Svg) {
      EXPECT_EQ(written, DisplayListToSvg(list, area));
      EXPECT_TRUE(SvgTexts(written).contains("信号源(0)"));
      EXPECT_TRUE(SvgTexts(written).contains("Gain(1)"));
    } else if (*format == DiagramFormat::Png) {
      QImage image;
      ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(written), "PNG"));
      // One pixel per unit: the block's outline where the panel draws it.
      EXPECT_EQ(image.size(), QSize(area.Width(), area.Height()));
      EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
      // The source spans x 40 to 140 and y 30 to 150, so (40, 90) is halfway down its left edge.
      // Subtracting the area's origin turns model units into pixels of the image.
      EXPECT_EQ(image.pixelColor(40 - area.left, 90 - area.top), QColor(Qt::blue));
    } else {
      EXPECT_TRUE(Contains(PdfText(dir.File(name), dir), "信号源(0)"));
      EXPECT_TRUE(Contains(PdfText(dir.File(name), dir), "Gain(1)"));
      const std::string info = PdfInfo(dir.File(name), dir);
      EXPECT_TRUE(Contains(info, "Pages:           1")) << info;
      const QSizeF page = PdfPageSize(info);
      // A unit is three quarters of a point: an area 400 units wide gives a page 300 points wide.
      EXPECT_NEAR(page.width(), area.Width() * 0.75, 1);
      EXPECT_NEAR(page.height(), area.Height() * 0.75, 1);
    }
  }
  // A model never saved proposes a pattern.
  frontend.file_requests.clear();
  ExportDiagram(frontend, model, "", QApplication::font());
  ASSERT_EQ(frontend.file_requests.size(), 1u);
  EXPECT_EQ(frontend.file_requests[0].initial_name, "*.svg");
}

// A diagram across the coordinate range: a PNG of at most 16,384 pixels a side, a PDF page
// within what readers take, an SVG at full size.
TEST_F(DiagramExport, AHugeDiagramIsScaledDownToTheLimits) {
  SmallModel(model, frontend, -9'999'000, 9'999'000);
  const Rect area = PictureArea(DrawModel(model));
  // Makes sure the diagram really is far over the limits, or the checks below would say nothing
  // about scaling.
  ASSERT_GT(area.Width(), 19'000'000);
  frontend.path_answers = {dir.File("h.png"), dir.File("h.pdf"), dir.File("h.svg")};
  // Each call takes the next queued path, so the same call writes the PNG, the PDF and the SVG in
  // turn.
  for (int i = 0; i < 3; ++i) ExportDiagram(frontend, model, "", QApplication::font());
  EXPECT_EQ(frontend.messages, Strings{});

  QImage image(QString::fromStdString(dir.File("h.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), kMaxPngSide);
  // At 16,384 pixels for some 20 million units, even 1,000 units of height come to less than one
  // pixel, so the height has to be kept from reaching zero.
  EXPECT_GE(image.height(), 1);
  EXPECT_LT(image.height(), 10);

  const QSizeF page = PdfPageSize(PdfInfo(dir.File("h.pdf"), dir));
  // At the usual 0.75 points per unit the page would be over 14 million points wide.
  EXPECT_NEAR(page.width(), 14400, 1);
  EXPECT_TRUE(Contains(PdfText(dir.File("h.pdf"), dir), "Gain(1)"));

  EXPECT_TRUE(Contains(ReadFile(dir.File("h.svg")), "viewBox=\"" + std::to_string(area.left) + " " +
                                                        std::to_string(area.top) + " " +
                                                        std::to_string(area.Width())));
}

TEST_F(DiagramExport, AFailedOrCancelledExportSaysWhyAndWritesNothing) {
  SmallModel(model, frontend);
  const std::string missing = dir.File("no/such/folder/d.svg");
  const std::string other = dir.File("d.jpg");
  const std::string kept = dir.File("kept.png");
  { std::ofstream(kept) << "old"; }
  // In order: a folder that does not exist, an extension without a format, and a cancelled dialog.
  // Cancelling is no failure, so only the first two leave a message.
  frontend.path_answers = {missing, other, std::nullopt};
  for (int i = 0; i < 3; ++i) ExportDiagram(frontend, model, "", QApplication::font());
  EXPECT_EQ(frontend.messages,
            (Strings{"导出图片失败\n" + missing + "\nNo such file or directory",
                     "导出图片失败\n" + other +
                         "\n只能导出 SVG、PNG 或 PDF 文件（扩展名 .svg、.png 或 .pdf）"}));
  EXPECT_FALSE(std::filesystem::exists(other));
  // Only the file kept from before is in the folder: no temporary file is left.
  std::vector<std::string> files;
  // Folders are listed as well, so this also shows that the missing "no" folder was not created.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, Strings{"kept.png"});
  EXPECT_EQ(ReadFile(kept), "old");
}

class PrintCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    // The blocks go straight into the model, not through a recorded command, so the window stays
    // unmodified; the export test relies on that at its end.
    SmallModel(app.model(), quiet);
  }
  CMainFrame& frame() { return *app.frame(); }

  // Runs `trigger`, and `act` on the modal dialog it opens, once that is shown.
  void WithDialog(const std::function<void()>& trigger, const std::function<void(QWidget*)>& act) {
    // `trigger` blocks in the dialog's own event loop, where the timer still fires, so the timer
    // has to be started first. `act` must close the dialog or `trigger` never returns. `seen` is
    // set before `act` runs, because `act` may process events and let another tick in. If no
    // dialog opens, `seen` stays false and the test fails.
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (seen || modal == nullptr || !modal->isVisible()) return;
      seen = true;
      act(modal);
    });
    timer.start(20);
    trigger();
    EXPECT_TRUE(seen);
  }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
  TempDir dir;
};

TEST_F(PrintCommands, PrintAndPreviewShowQtsDialogsForTheDiagram) {
  QAction* print = frame().action(cmd::kFilePrint);
  QAction* preview = frame().action(cmd::kFilePrintPreview);
  ASSERT_TRUE(print != nullptr && preview != nullptr);
  EXPECT_TRUE(print->isEnabled());
  EXPECT_TRUE(preview->isEnabled());

  // The count is read while the dialog is open; -1 remains if the dialog was not the expected one.
  int pages = -1;
  WithDialog([&] { preview->trigger(); },
             [&](QWidget* modal) {
               auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               pages = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
               dialog->reject();
             });
  EXPECT_EQ(pages, 1);

  MessageBoxCloser closer;
  WithDialog([&] { print->trigger(); },
             [&](QWidget* modal) {
               EXPECT_NE(qobject_cast<QPrintDialog*>(modal), nullptr);
               // Closing a QDialog rejects it, so this acts as Cancel, after which no message box
               // may appear.
               modal->close();
             });
  EXPECT_TRUE(closer.texts.empty());
}

// The menu's export asks with Qt's dialog, whose type decides the suffix of a bare name.
TEST_F(PrintCommands, TheMenusExportWritesTheTypeChosenInTheDialog) {
  QAction* export_picture = frame().action(cmd::kExportPicture);
  ASSERT_NE(export_picture, nullptr);
  const QString bare = QString::fromStdString(dir.File("diagram"));
  WithDialog([&] { export_picture->trigger(); },
             [&](QWidget* modal) {
               auto* dialog = qobject_cast<QFileDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               EXPECT_EQ(dialog->windowTitle(), "导出图片");
               // These are the object names inside Qt's own file dialog; a native dialog would not
               // have these children.
               auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
               ASSERT_NE(types, nullptr);
               ASSERT_EQ(types->count(), 3);
               // setCurrentIndex() does not emit the activated signals, which Qt keeps for a
               // choice by the user, so they are emitted by hand for the dialog to take up the new
               // type.
               types->setCurrentIndex(1);
               emit types->activated(1);
               emit types->textActivated(types->itemText(1));
               dialog->findChild<QLineEdit*>("fileNameEdit")->setText(bare);
               // accept() is protected in QFileDialog but public in QDialog; being virtual, the
               // call through the base still runs the file dialog's version.
               static_cast<QDialog*>(dialog)->accept();
             });
  QImage image(bare + ".png");
  EXPECT_FALSE(image.isNull());
  // The default extension is svg, so a file of that name would mean the chosen type had been
  // ignored.
  EXPECT_FALSE(std::filesystem::exists(dir.File("diagram.svg")));
  EXPECT_FALSE(frame().isWindowModified());
}

}  // namespace
}  // namespace tarn::testing
