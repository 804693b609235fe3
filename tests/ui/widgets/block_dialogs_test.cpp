#include "ui/widgets/block_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "model/sim_model.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"
#include "ui/app/qt_frontend.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/widgets/about_dlg.h"

namespace tarn::testing {
namespace {

QString Text(QWidget& dialog, const char* id) {
  return dialog.findChild<QLineEdit*>(id)->text();
}
void SetText(QWidget& dialog, const char* id, const QString& text) {
  dialog.findChild<QLineEdit*>(id)->setText(text);
}

TEST(BlockDialogs, ShowFifteenDigitsAndReadTheLeadingNumber) {
  RecordingFrontend frontend;
  CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
  EXPECT_EQ(dialog.windowTitle(), "仿真设定");
  EXPECT_EQ(Text(dialog, "1004"), "0");
  EXPECT_EQ(Text(dialog, "1006"), "3");
  EXPECT_EQ(Text(dialog, "1012"), "0.01");
  SetText(dialog, "1004", "  -1.5e1 seconds");
  SetText(dialog, "1006", "0.1234567890123456789");
  SetText(dialog, "1012", "-0");  // any number passes; the run checks it
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.settings(), (SimSettings{-15, 0.1234567890123456789, -0.0}));
  EXPECT_TRUE(frontend.messages.empty());

  CStepDefDialog step(frontend, {1.0 / 3, 2, 3});
  EXPECT_EQ(Text(step, "1004"), "0.333333333333333");
}

TEST(BlockDialogs, TextThatIsNotANumberKeepsTheDialogOpen) {
  RecordingFrontend frontend;
  CStepDefDialog dialog(frontend, {1, 2, 3});
  dialog.show();
  SetText(dialog, "1006", "abc");
  SetText(dialog, "1012", "also bad");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"请输入一个数字。"});
  EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>("1006"));
  SetText(dialog, "1006", "7");
  SetText(dialog, "1012", "8x");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.settings().A, 7);
  EXPECT_EQ(dialog.settings().B, 8);
}

TEST(BlockDialogs, SineAndCosineShowTheirFormula) {
  RecordingFrontend frontend;
  CSinCosDefDialog sine(frontend, {101, 1, 2, 3});
  EXPECT_EQ(Text(sine, "1013"), "正弦信号源");
  EXPECT_EQ(Text(sine, "1020"), "用法：output = A * sin( B * time + C )");
  EXPECT_EQ(Text(sine, "1012"), "3");
  CSinCosDefDialog cosine(frontend, {102, 1, 2, 3});
  EXPECT_EQ(Text(cosine, "1013"), "余弦信号源");
  EXPECT_EQ(Text(cosine, "1020"), "用法：output = A * cos( B * time + C )");
  CConstDefDialog constant(frontend, 2.5);
  EXPECT_EQ(Text(constant, "1004"), "2.5");
}

TEST(BlockDialogs, FilerBrowseKeepsTheTypedPathOnCancel) {
  RecordingFrontend frontend;
  CFilerDefDialog dialog(frontend, {"old.txt", true, false});
  EXPECT_EQ(dialog.windowTitle(), "Filer");
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("1015")->isChecked());
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("1017")->isChecked());
  SetText(dialog, "1004", "typed.txt");
  frontend.path_answers = {std::nullopt, std::string("/data/chosen.txt")};
  auto* browse = dialog.findChild<QPushButton*>("1010");
  browse->click();
  EXPECT_EQ(Text(dialog, "1004"), "typed.txt");
  browse->click();
  EXPECT_EQ(Text(dialog, "1004"), "/data/chosen.txt");
  ASSERT_EQ(frontend.file_requests.size(), 2u);
  EXPECT_EQ(frontend.file_requests[0].filter, "文本文件(*.txt)|*.txt||");
  EXPECT_EQ(frontend.file_requests[0].default_ext, "txt");
  EXPECT_TRUE(frontend.file_requests[0].overwrite_prompt);
  dialog.findChild<QCheckBox*>("1017")->setChecked(true);
  dialog.accept();
  const FilerSettings result = dialog.settings();
  EXPECT_EQ(result.file_name, "/data/chosen.txt");
  EXPECT_TRUE(result.with_time && result.with_title);
}

// The file dialog is the frontend's own, as the application shows it.
TEST(BlockDialogs, FilerBrowseProposesTextFiles) {
  QtFrontend frontend;
  CFilerDefDialog dialog(frontend, {"old.txt", true, false});
  QString proposed;
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->reject();
  });
  answer.start(0);
  dialog.findChild<QPushButton*>("1010")->click();
  EXPECT_EQ(proposed, "*.txt");
  EXPECT_EQ(Text(dialog, "1004"), "old.txt");
}

TEST(BlockDialogs, DialogsKeepAFixedFrameThatHoldsTheirContents) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  TarnComponent& block = AddBlock(model, frontend, 7, "U", {{"a"}}, {"y"});
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
      {"settings", [&] { return std::make_unique<CSimSettingDialog>(frontend, SimSettings{}); }},
      {"const", [&] { return std::make_unique<CConstDefDialog>(frontend, 1.0); }},
      {"step", [&] { return std::make_unique<CStepDefDialog>(frontend, StepSettings{}); }},
      {"sine", [&] { return std::make_unique<CSinCosDefDialog>(frontend, SinCosSettings{101}); }},
      {"filer", [&] { return std::make_unique<CFilerDefDialog>(frontend, FilerSettings{}); }},
      {"about", [&] { return std::make_unique<CAboutDlg>(); }},
      {"definition",
       [&] {
         return std::make_unique<CComDefDialog>(frontend, ComponentDefinition{"U", "", "u", ""});
       }},
      {"variable",
       [&] {
         return std::make_unique<CVariableInfo>(frontend,
                                                VariableInfo{"添加输入变量", "b", "double", 0});
       }},
      {"variables",
       [&] { return std::make_unique<CComInfoDialog>(frontend, history, &model, block); }},
  };
  for (const auto& [name, make] : dialogs) {
    const std::unique_ptr<QDialog> dialog = make();
    dialog->show();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << name;
    EXPECT_EQ(dialog->size(), dialog->minimumSize()) << name;
    EXPECT_EQ(dialog->size(), dialog->size().expandedTo(dialog->minimumSizeHint())) << name;
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint) << name;
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint) << name;
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << name;
  }

  // The skeleton code, shown from the definition dialog.
  CComDefDialog definition(frontend, {"U", "", "u", ""});
  bool fixed = false;
  QTimer look;
  look.setSingleShot(true);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* skeleton = QApplication::activeModalWidget();
    ASSERT_NE(skeleton, nullptr);
    fixed = skeleton->minimumSize() == skeleton->maximumSize() &&
            !(skeleton->windowFlags() & Qt::WindowMaximizeButtonHint);
    skeleton->close();
  });
  look.start(0);
  definition.findChild<QPushButton*>("1011")->click();
  EXPECT_TRUE(fixed);
}

}  // namespace
}  // namespace tarn::testing
