/*
 * Starts the desktop program. The version and help options and the check for a display are handled
 * first with plain C output; only then are Qt and the application object created, the model named
 * on the command line opened, and the event loop entered.
 */
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_dir.h"
#include "config/tarn_config.h"
#include "sim/result_file.h"
#include "ui/app/ctarn_app.h"

namespace {

constexpr const char* kHelp =
    "用法：tarn [模型文件.msm]\n"
    "多学科模型仿真的桌面程序：打开模型（命令行给出时），拖放、连线、设定参数并运行。\n"
    "\n"
    "  --help             显示本说明\n"
    "  --version          显示版本\n"
    "\n"
    "无图形显示时，请用 tarn-run 在命令行运行模型（tarn-run --help 查看用法）。\n";

// Without a platform named and without a display to reach, Qt would abort.
bool DisplayExpected() {
#if defined(__linux__)
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  tarn::FailWritesPastFileSizeLimit();
  // Answered before Qt looks for a display, so that they work without one.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tarn %s\n", tarn::kVersion);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!DisplayExpected()) {
    std::fputs(
        "tarn：桌面程序需要图形显示（未设置 DISPLAY 或 WAYLAND_DISPLAY）；无显示时请用 tarn-run "
        "运行模型\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  tarn::SetUpQtApplication();
  // Qt has already removed the options it recognises itself, so the entry after the program name
  // is the model file.
  const QStringList args = QApplication::arguments();
  // Declared after the QApplication and therefore destroyed before it, while Qt still works.
  tarn::CtarnApp app(tarn::FindAppDir(QApplication::applicationDirPath().toStdString()));
  app.Start(args.size() > 1 ? args.at(1).toStdString() : std::string());
  return QApplication::exec();
}
