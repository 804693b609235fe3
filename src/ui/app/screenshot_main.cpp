// tarn_screenshot: the picture of the main window that the package ships and the README shows.
// It starts the application as tarn does, opens and runs a model on the offscreen platform,
// and writes the main window with the curve window placed over it as a PNG of a fixed size.
// The build runs it; it is not installed.

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <string_view>

#include "base/app_dir.h"
#include "model_file/xml_access.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/app/sim_monitor_dialog.h"
#include "ui/editor/mdl_panel.h"
#include "ui/palette/com_tree.h"

namespace {

constexpr QSize kPictureSize(1024, 700);
// Below and beside the example's blocks at the panel's zoom of 100%.
constexpr QSize kCurveWindowSize(470, 250);
// Between the curve window and the main window's right and bottom edges.
constexpr int kCurveWindowMargin = 30;

constexpr const char* kUsage =
    "usage: tarn_screenshot MODEL.msm OUTPUT.png SCRATCH_FOLDER\n"
    "Opens and runs MODEL as tarn does, on the offscreen platform, and writes a picture of the\n"
    "main window and its curve window to OUTPUT. Settings, caches and recovery copies are kept\n"
    "in SCRATCH_FOLDER, which is made when missing; result files are written there too.\n";

int Fail(const QString& message) {
  std::fprintf(stderr, "tarn_screenshot: %s\n", message.toLocal8Bit().constData());
  return 1;
}

// Everything Qt, fontconfig and the application keep per user goes below `scratch`, so that a
// build neither reads nor changes the settings, recent files or recovery copies of whoever runs
// it. Before the QApplication, which reads these once.
bool UseScratchFolder(const QString& scratch) {
  const QString runtime = scratch + "/runtime";
  for (const QString& folder :
       {scratch + "/home", scratch + "/config", scratch + "/data", scratch + "/cache", runtime}) {
    if (!QDir().mkpath(folder)) return false;
  }
  // Qt refuses a runtime folder that others can enter.
  if (!QFile::setPermissions(
          runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    return false;
  }
  qputenv("HOME", (scratch + "/home").toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (scratch + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (scratch + "/data").toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (scratch + "/cache").toLocal8Bit());
  qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
  // A result file of the model lands here rather than in the caller's folder.
  return QDir::setCurrent(scratch);
}

// A message box is a failure to open or to run: it is answered with its escape so that the
// program goes on, and its text is what the failure reports.
class MessageBoxWatch {
 public:
  MessageBoxWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
  }
  QStringList texts;

 private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      texts << box->text();
      box->done(QMessageBox::Cancel);
    }
  }

  QTimer timer_;
};

// The offscreen platform warns of every window feature it lacks.
void DropPlatformNotices(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

// Lets the windows take their size and paint before they are grabbed.
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
}

// The main window with the first curve window drawn over its lower right part, framed, since
// the offscreen platform draws no window borders.
QPixmap Compose(tarn::CMainFrame& frame) {
  QPixmap picture = frame.grab();
  for (tarn::CSimMonitorDialog* curves : frame.findChildren<tarn::CSimMonitorDialog*>()) {
    if (!curves->isVisible()) continue;
    // One colour per curve and their legend, as the window's menu turns them on; the choice
    // stays in the scratch settings, so a second run finds it on.
    QAction* colour = curves->findChild<QAction*>("colour_curves");
    if (colour != nullptr && !colour->isChecked()) colour->trigger();
    curves->resize(kCurveWindowSize);
    Settle();
    const QPixmap window = curves->grab();
    const QPoint at(picture.width() - window.width() - kCurveWindowMargin,
                    picture.height() - window.height() - kCurveWindowMargin);
    QPainter painter(&picture);
    painter.drawPixmap(at, window);
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(QRect(at, window.size()).adjusted(-1, -1, 0, 0));
    break;
  }
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const QString model = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QString output = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
  const QString scratch = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
  if (!UseScratchFolder(scratch)) return Fail("cannot use the scratch folder " + scratch);
  // The picture is the same whatever display the caller has.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(DropPlatformNotices);
  QApplication application(argc, argv);
  tarn::SetUpQtApplication();

  MessageBoxWatch boxes;
  tarn::CtarnApp app(tarn::FindAppDir(QApplication::applicationDirPath().toStdString()));
  app.Start(model.toStdString());
  if (!boxes.texts.isEmpty() || app.doc().model_path.empty()) {
    return Fail("cannot open " + model + (boxes.texts.isEmpty() ? "" : ": ") +
                boxes.texts.join("; "));
  }
  tarn::CMainFrame& frame = *app.frame();
  frame.resize(kPictureSize);
  Settle();
  if (frame.size() != kPictureSize) {
    return Fail(QString("the main window is %1x%2, not %3x%4")
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(kPictureSize.width())
                    .arg(kPictureSize.height()));
  }
  // The palette's blocks show, as after a user's look at them.
  frame.palette()->expandAll();
  frame.model_panel()->ShowWholeModel();
  app.OnSimRun();
  Settle();
  if (!boxes.texts.isEmpty())
    return Fail("the run of " + model + " failed: " + boxes.texts.join("; "));

  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!Compose(frame).toImage().save(&buffer, "PNG")) return Fail("cannot encode the PNG picture");
  const tarn::Status written = tarn::WriteFileAtomically(
      output.toStdString(),
      std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  if (!written)
    return Fail("cannot write " + output + ": " + QString::fromStdString(written.message()));
  return 0;
}
