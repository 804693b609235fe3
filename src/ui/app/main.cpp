#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#include "base/app_dir.h"
#include "config/tarn_config.h"
#include "sim/result_file.h"
#include "ui/app/ctarn_app.h"
#include "ui/widgets/icons.h"

int main(int argc, char** argv) {
  tarn::FailWritesPastFileSizeLimit();
  // Answered before Qt looks for a display, so that it works without one.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarn %s\n", tarn::kVersion);
    return 0;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("tarn");
  QApplication::setOrganizationName("应用程序向导生成的本地应用程序");
  QApplication::setWindowIcon(tarn::AppIcon());
  // Qt's own dialogs and buttons in Chinese: 确定, 取消, 是, 否.
  QTranslator translator;
  if (translator.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }
  const QStringList args = QApplication::arguments();
  tarn::CtarnApp app(tarn::FindAppDir(QApplication::applicationDirPath().toStdString()));
  app.Start(args.size() > 1 ? args.at(1).toStdString() : std::string());
  return QApplication::exec();
}
