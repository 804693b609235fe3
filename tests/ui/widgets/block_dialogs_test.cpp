/*
 * Drives the dialogs for simulation settings and block parameters as a user would: fill fields,
 * press OK through accept, then compare settings() and the messages that a recording frontend
 * collected. Widgets are found by object name, so these names are part of what the tests rely on.
 * The rule checked throughout is that a refused OK leaves the dialog open, with the focus on the
 * offending field and the old settings in force. Where a click opens a nested modal window, a
 * timer started beforehand inspects and closes it from within that window's event loop.
 */
#include "ui/widgets/block_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <limits>
#include <memory>

#include "model/sim_model.h"
#include "support/model_builder.h"
#include "support/recording_frontend.h"
#include "ui/app/qt_frontend.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/widgets/about_dlg.h"

namespace tarn::testing {
namespace {

// The id must name a line edit inside the dialog, as the result of findChild is used without a
// check.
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
  // Leading spaces are skipped and reading stops at the first character that cannot belong to the
  // number: -1.5e1 gives -15 and the word after it is ignored.
  SetText(dialog, "1004", "  -1.5e1 seconds");
  // Fifteen digits limit only what is shown; typed text is read to full double precision.
  SetText(dialog, "1006", "0.1234567890123456789");
  SetText(dialog, "1012", "-0");  // any number passes; the run checks it
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.settings(), (SimSettings{-15, 0.1234567890123456789, -0.0}));
  EXPECT_TRUE(frontend.messages.empty());

  CStepDefDialog step(frontend, {1.0 / 3, 2, 3});
  // One third comes out with fifteen threes, one fewer than it takes to get the same double back.
  EXPECT_EQ(Text(step, "1004"), "0.333333333333333");
}

QComboBox* SolverBox(QWidget& dialog) {
  return dialog.findChild<QComboBox*>("solver");
}
void Choose(QWidget& dialog, const char* solver) {
  QComboBox* box = SolverBox(dialog);
  // Each item carries the solver's plain name as its data, apart from the caption shown. An
  // unknown name gives index -1, which leaves nothing selected.
  box->setCurrentIndex(box->findData(QString(solver)));
}
// Which of rtol, atol and max_step are enabled, as "rtol atol max_step" with "-" for each off.
std::string Enabled(QWidget& dialog) {
  // Under euler, for example, this returns "- - max_step". The fixed order of the ids lets one
  // string comparison check all three fields.
  std::string on;
  for (const char* id : {"rtol", "atol", "max_step"}) {
    if (!on.empty()) on += ' ';
    on += dialog.findChild<QLineEdit*>(id)->isEnabled() ? id : "-";
  }
  return on;
}

TEST(BlockDialogs, SimSettingsOfferEverySolverWithTheFieldsItReads) {
  RecordingFrontend frontend;
  CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
  QComboBox* box = SolverBox(dialog);
  ASSERT_NE(box, nullptr);
  std::vector<std::string> captions;
  for (int i = 0; i < box->count(); ++i) captions.push_back(box->itemText(i).toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{
                          "list（按模型顺序，每步一遍）", "euler（前向欧拉，定步长）",
                          "rk4（四阶龙格-库塔，定步长）", "dopri45（Dormand–Prince 5(4)，变步长）",
                          "bdf（变阶BDF，刚性系统）"}));
  // The settings passed in name no solver, so this is the default.
  EXPECT_EQ(box->currentData().toString(), "list");
  EXPECT_EQ(Text(dialog, "rtol"), "1e-06");
  EXPECT_EQ(Text(dialog, "atol"), "1e-09");
  EXPECT_EQ(Text(dialog, "max_step"), "");  // no limit
  // A fixed-step solver has no error control, so only the step limit applies to it; the
  // variable-step ones use both tolerances as well.
  const std::pair<const char*, const char*> fields[] = {{"list", "- - -"},
                                                        {"euler", "- - max_step"},
                                                        {"rk4", "- - max_step"},
                                                        {"dopri45", "rtol atol max_step"},
                                                        {"bdf", "rtol atol max_step"}};
  for (const auto& [solver, enabled] : fields) {
    Choose(dialog, solver);
    EXPECT_EQ(Enabled(dialog), enabled) << solver;
  }
  // Every field tells what it is for, as its tooltip and in the prompt while it has the focus.
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* prompt = dialog.findChild<QLabel*>("prompt");
  ASSERT_NE(prompt, nullptr);
  for (const char* id : {"solver", "rtol", "atol", "max_step"}) {
    QWidget* field = dialog.findChild<QWidget*>(id);
    // A disabled widget does not take the focus. The loop above ends on bdf, which enables all the
    // fields visited here.
    field->setFocus();
    EXPECT_FALSE(field->toolTip().isEmpty()) << id;
    EXPECT_EQ(prompt->text(), field->toolTip()) << id;
  }
  // The largest step was focused last, so the prompt now holds its hint, that an empty field means
  // no limit.
  EXPECT_TRUE(prompt->text().contains("留空为不限"));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

TEST(BlockDialogs, SimSettingsMarkWhatWasSetBeforeOrChanged) {
  // Infinity is how the settings express that the largest step has no limit.
  const double none = std::numeric_limits<double>::infinity();
  RecordingFrontend frontend;
  {
    // OK alone changes nothing and marks nothing.
    CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
    dialog.accept();
    EXPECT_EQ(dialog.settings(), (SimSettings{0, 3.0, 0.01}));
  }
  {
    CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
    Choose(dialog, "rk4");
    // Spaces around a number are accepted here, but unlike the time fields this one refuses other
    // trailing text.
    SetText(dialog, "max_step", " 0.5 ");
    SetText(dialog, "rtol", "1e-3");  // disabled under rk4: not read
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The comparison covers the has_ flags too: they mark the solver and the step limit as set,
    // while rtol keeps both its default and its cleared flag.
    SimSettings expected{0, 3.0, 0.01};
    expected.solver = Solver::kRk4;
    expected.has_solver = true;
    expected.max_step = 0.5;
    expected.has_max_step = true;
    EXPECT_EQ(dialog.settings(), expected);
  }
  SimSettings before{0, 3.0, 0.01};
  before.solver = Solver::kBdf;
  before.has_solver = true;
  before.rtol = 1.0 / 3;  // more digits than fifteen: shown as the file writes it
  before.has_rtol = true;
  before.max_step = 0.25;
  before.has_max_step = true;
  {
    CSimSettingDialog dialog(frontend, before);
    EXPECT_EQ(SolverBox(dialog)->currentData().toString(), "bdf");
    // Sixteen digits bring back exactly the same double, so OK without an edit returns the
    // settings unchanged. With fifteen, merely opening and accepting the dialog would alter the
    // tolerance.
    EXPECT_EQ(Text(dialog, "rtol"), "0.3333333333333333");
    EXPECT_EQ(Text(dialog, "max_step"), "0.25");
    dialog.accept();
    EXPECT_EQ(dialog.settings(), before);
  }
  {
    // The same value typed otherwise is no change; an emptied largest step is no limit, unsaved.
    CSimSettingDialog dialog(frontend, before);
    Choose(dialog, "dopri45");
    SetText(dialog, "atol", "1E-9");
    SetText(dialog, "rtol", "0.001");
    SetText(dialog, "max_step", "");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    SimSettings expected = before;
    // has_solver is already true in the copy, so only the value has to change.
    expected.solver = Solver::kDopri45;
    expected.rtol = 1e-3;
    expected.max_step = none;
    expected.has_max_step = false;
    EXPECT_EQ(dialog.settings(), expected);
    EXPECT_FALSE(dialog.settings().has_atol);
  }
  {
    // Back to list, with the others left as they were.
    CSimSettingDialog dialog(frontend, before);
    Choose(dialog, "list");
    dialog.accept();
    SimSettings expected = before;
    // Under list the other fields are disabled and not read, so the earlier tolerance and step
    // limit survive with their flags. The solver stays marked as set although list is also the
    // default.
    expected.solver = Solver::kList;
    EXPECT_EQ(dialog.settings(), expected);
  }
  EXPECT_TRUE(frontend.messages.empty());
}

TEST(BlockDialogs, SimSettingsRefuseAValueTheFileWouldRefuse) {
  // Two kinds of refusal: text that is not wholly a number asks for a real number, while a number
  // that is not positive and finite is quoted back as the program formats it, -1e-9 as -1e-09. The
  // text inf counts as a number and fails only the second check.
  const struct {
    const char* field;
    const char* text;
    std::string message;
  } cases[] = {
      {"rtol", "0", "相对误差限必须是正的有限数，0不可用。"},
      {"rtol", "tight", "请为“相对误差限”（rtol）输入实数。"},
      {"atol", "1e-9 extra", "请为“绝对误差限”（atol）输入实数。"},
      {"atol", "-1e-9", "绝对误差限必须是正的有限数，-1e-09不可用。"},
      {"max_step", "inf", "最大步长必须是正的有限数，inf不可用。"},
      {"max_step", "0", "最大步长必须是正的有限数，0不可用。"},
  };
  for (const auto& c : cases) {
    RecordingFrontend frontend;
    CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
    dialog.show();
    // This solver enables all three fields; under list the bad value would not be read and OK
    // would succeed.
    Choose(dialog, "dopri45");
    // A valid change made together with the bad one, to show that a refusal takes neither: the end
    // time must still be 3 afterwards.
    SetText(dialog, "1006", "7");
    SetText(dialog, c.field, c.text);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.text;
    EXPECT_TRUE(dialog.isVisible()) << c.text;
    EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(c.field)) << c.text;
    // Nothing of the refused OK is taken.
    EXPECT_EQ(dialog.settings(), (SimSettings{0, 3.0, 0.01})) << c.text;
    // Valid for each of the fields in the table, so the same dialog can now be accepted.
    SetText(dialog, c.field, "0.5");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.text;
    // The 7 typed before the refusal is still in its field and is taken with the repaired value.
    EXPECT_EQ(dialog.settings().end_time, 7);
  }
  // A time that is not a number is told first, as before.
  RecordingFrontend frontend;
  CSimSettingDialog dialog(frontend, {0, 3.0, 0.01});
  Choose(dialog, "bdf");
  SetText(dialog, "1012", "x");
  SetText(dialog, "rtol", "0");
  dialog.accept();
  // Both fields are wrong, yet there is one message: checking stops at the first failure, and the
  // times come before the tolerances.
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"请输入一个数字。"});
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
  // Of the two bad fields the first gets the focus, matching the single message.
  EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>("1006"));
  SetText(dialog, "1006", "7");
  // The leading-number rule again: 8x is read as 8, whereas text with no number at the front is
  // refused.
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
  // Only the first value differs from the sine case; it selects both the title and the function
  // named in the formula.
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
  // The answers are used in order, one per click: first a cancel, then a chosen path.
  frontend.path_answers = {std::nullopt, std::string("/data/chosen.txt")};
  auto* browse = dialog.findChild<QPushButton*>("1010");
  browse->click();
  // A cancel must keep what was typed, not bring back the old.txt the dialog opened with.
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
  // The click below does not return until the file dialog closes, so the answer has to be queued
  // first. No event loop runs before that click, so the timer fires once the dialog is the active
  // modal widget.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    // This is the object name inside Qt's own file dialog; a native dialog would have no such
    // child.
    proposed = files->findChild<QLineEdit*>("fileNameEdit")->text();
    files->reject();
  });
  answer.start(0);
  dialog.findChild<QPushButton*>("1010")->click();
  EXPECT_EQ(proposed, "*.txt");
  // Rejecting the dialog counts as a cancel, so the path stays as it was.
  EXPECT_EQ(Text(dialog, "1004"), "old.txt");
}

TEST(BlockDialogs, DialogsKeepAFixedFrameThatHoldsTheirContents) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  TarnComponent& block = AddBlock(model, frontend, 7, "U", {{"a"}}, {"y"});
  // The table holds functions rather than dialogs, so each dialog is built, shown and destroyed
  // before the next. They capture by reference, so the model, history and block must outlive the
  // loop.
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
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << name;
    EXPECT_EQ(dialog->size(), dialog->minimumSize()) << name;
    // expandedTo takes the larger width and the larger height, so equality means the contents fit
    // both ways. A 300x200 dialog that needs 280x220 would expand to 300x220 and fail.
    EXPECT_EQ(dialog->size(), dialog->size().expandedTo(dialog->minimumSizeHint())) << name;
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint) << name;
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint) << name;
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint) << name;
  }

  // The skeleton code, shown from the definition dialog.
  CComDefDialog definition(frontend, {"U", "", "u", ""});
  // Stays false if the timer's function never gets to look at the window, so the final check fails
  // in that case too.
  bool fixed = false;
  QTimer look;
  look.setSingleShot(true);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* skeleton = QApplication::activeModalWidget();
    ASSERT_NE(skeleton, nullptr);
    fixed = skeleton->minimumSize() == skeleton->maximumSize() &&
            !(skeleton->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Without this the click that opened the window would never return.
    skeleton->close();
  });
  look.start(0);
  definition.findChild<QPushButton*>("1011")->click();
  EXPECT_TRUE(fixed);
}

}  // namespace
}  // namespace tarn::testing
