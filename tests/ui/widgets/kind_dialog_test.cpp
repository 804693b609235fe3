/*
 * Drives the settings dialog through its widgets, found by object name, and checks what it
 * displays, which input accept() refuses and what values() then returns. The fixture tests build
 * the dialog from a made-up kind and a recording frontend that keeps messages and file requests
 * and hands out prepared path answers. The built-in kind tests feed it a real description with the
 * settings of a freshly created block. The last test goes through QtFrontend::EditSettings
 * instead, where the dialog runs modally and a timer has to answer it.
 */
#include "ui/widgets/kind_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cmath>
#include <limits>

#include "kinds/block_factory.h"
#include "kinds/tarn_continuous.h"
#include "kinds/tarn_data_file.h"
#include "kinds/tarn_math_functions.h"
#include "model/component_type.h"
#include "support/recording_frontend.h"
#include "ui/app/qt_frontend.h"
#include "ui/widgets/help_window.h"

namespace tarn::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Shared by two refusals below: rows of unequal length, and a trailing separator with no row after
// it.
constexpr const char* kMatrixRefusal =
    "请为“增益矩阵”（gains）输入矩阵（同行的数以空格分隔，行与行以“; ”分隔，各行一样长）。";

// Builds a setting without limits, unit or choices; TestKind fills those in afterwards.
SettingDescription Described(const char* name, SettingType type, const char* label,
                             const char* help) {
  SettingDescription setting;
  setting.name = name;
  setting.type = type;
  setting.label = label;
  setting.help = help;
  // A default of the type's own kind, as every kind's description has.
  switch (type) {
    case SettingType::kFlag:
      setting.default_value = false;
      break;
    case SettingType::kNumberList:
      setting.default_value = std::vector<double>{};
      break;
    case SettingType::kMatrix:
      setting.default_value = Matrix{};
      break;
    case SettingType::kChoice:
      // Has to be one of the ids TestKind lists as choices for its choice setting.
      setting.default_value = std::string("fast");
      break;
    case SettingType::kText:
    case SettingType::kPath:
      setting.default_value = std::string();
      break;
    // Numbers and integers land here and keep the default that SettingDescription starts with.
    default:
      break;
  }
  return setting;
}

// A kind with one setting of each type a dialog field stands for.
KindDescription TestKind() {
  KindDescription kind;
  kind.code = 10001;
  kind.id = "Probe";
  kind.caption = "探针";
  // The order matters: SettingsOf pairs values with these entries by position, and the tests index
  // values() the same way.
  kind.settings = {
      Described("omega", SettingType::kNumber, "角频率", "每秒转过的弧度"),
      Described("count", SettingType::kInteger, "次数", "重复的次数"),
      Described("hold", SettingType::kFlag, "保持", "保持上一值"),
      Described("mode", SettingType::kChoice, "方式", "计算的方式"),
      Described("taps", SettingType::kNumberList, "系数", "以空格分隔的系数"),
      Described("table", SettingType::kPath, "数据文件", "读取的文件"),
      Described("gains", SettingType::kMatrix, "增益矩阵", "各行的增益"),
  };
  // These indices follow the list above, so reordering it means changing them too. The first
  // setting gets both limits and a unit, the second a lower limit, the fourth its pairs of stored
  // id and shown caption.
  kind.settings[0].minimum = 0;
  kind.settings[0].maximum = 10;
  kind.settings[0].unit = "rad/s";
  kind.settings[1].minimum = 1;
  kind.settings[3].choices = {{"fast", "快速"}, {"exact", "精确"}};
  return kind;
}

// Pairs values with the kind's settings by position, so there must be at least as many values as
// settings; the index is not checked. Each Setting points into kind.settings, so the kind must
// outlive the result and its settings must not be reallocated meanwhile.
std::vector<Setting> SettingsOf(const KindDescription& kind, std::vector<SettingValue> values) {
  std::vector<Setting> settings;
  for (std::size_t i = 0; i < kind.settings.size(); ++i) {
    settings.push_back({kind.settings[i].name, values[i], &kind.settings[i]});
  }
  return settings;
}

class KindDialogTest : public ::testing::Test {
 protected:
  // Gives null when no line edit has that name, and callers dereference the result at once, so a
  // renamed field crashes the test rather than failing an expectation.
  QLineEdit* Edit(const char* name) { return dialog.findChild<QLineEdit*>(name); }

  // Kept in this order because members are built top down and destroyed bottom up: the dialog is
  // made from the kind and the frontend and must go before them.
  KindDescription kind = TestKind();
  RecordingFrontend frontend;
  // An integer setting carries its value as a double, hence 3.0. The matrix is given as rows,
  // columns, then its numbers row by row, so 2 by 1 with 1 and -2 shows as "1; -2".
  CKindDialog dialog{
      frontend, kind,
      SettingsOf(kind, {0.1, 3.0, true, std::string("exact"), std::vector<double>{0.5, -0.25},
                        std::string("in.txt"), Matrix{2, 1, {1, -2}}})};
};

TEST_F(KindDialogTest, ShowsEachSettingInItsRowByType) {
  EXPECT_EQ(dialog.windowTitle(), "探针参数");
  QStringList labels;
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // The prompt is a QLabel as well; having a buddy is what sets a row's label apart from it.
    if (label->buddy() != nullptr) labels << label->text();
  }
  EXPECT_EQ(labels, (QStringList{"角频率 (rad/s)", "次数", "保持", "方式", "系数", "数据文件",
                                 "增益矩阵"}));
  EXPECT_EQ(Edit("omega")->text(), "0.1");
  EXPECT_EQ(Edit("count")->text(), "3");
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("hold")->isChecked());
  auto* mode = dialog.findChild<QComboBox*>("mode");
  EXPECT_EQ(mode->currentText(), "精确");
  // The item's data holds the id that is stored, while its text is the caption the user sees.
  EXPECT_EQ(mode->itemData(0).toString(), "fast");
  EXPECT_EQ(Edit("taps")->text(), "0.5 -0.25");
  EXPECT_EQ(Edit("table")->text(), "in.txt");
  EXPECT_EQ(Edit("gains")->text(), "1; -2");
  EXPECT_EQ(Edit("omega")->toolTip(), "每秒转过的弧度");
  QStringList buttons;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
  EXPECT_EQ(buttons, (QStringList{"浏览...", "确定", "取消", "帮助"}));
}

// Each refusal names the setting and what it breaks, focuses the field and keeps the dialog
// open; fixed, OK gives every value back in the settings' order.
TEST_F(KindDialogTest, OkRefusesAValueOutOfItsFormOrLimitsAndKeepsTheDialogOpen) {
  dialog.show();
  dialog.activateWindow();
  // Keyboard focus is given only in an active window, so the focus checks below would fail without
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // The cases tell format from limits. "-inf" reads as a number and fails against the minimum of
  // 0, and "nan" gets a message of its own because it compares false with both limits. "2 rad" is
  // no number at all, "1 2; 3" has rows of two and one, and "1 2;" ends in an empty row.
  const struct {
    const char* field;
    const char* text;
    const char* message;
  } refusals[] = {
      {"omega", "10.5", "“角频率”（omega）不能大于 10。"},
      {"omega", "-inf", "“角频率”（omega）不能小于 0。"},
      {"omega", "nan", "“角频率”（omega）不能是 NaN。"},
      {"omega", "2 rad", "请为“角频率”（omega）输入实数。"},
      {"count", "2.5", "请为“次数”（count）输入整数。"},
      {"count", "0", "“次数”（count）不能小于 1。"},
      {"taps", "1 x", "请为“系数”（taps）输入以空格分隔的实数。"},
      {"gains", "1 2; 3", kMatrixRefusal},
      {"gains", "1 2;", kMatrixRefusal},
  };
  for (const auto& refusal : refusals) {
    const QString kept = Edit(refusal.field)->text();
    Edit(refusal.field)->setText(refusal.text);
    frontend.messages.clear();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << refusal.text;
    EXPECT_EQ(frontend.messages, std::vector<std::string>{refusal.message});
    EXPECT_EQ(QApplication::focusWidget(), Edit(refusal.field)) << refusal.text;
    // Put the valid text back so that each pass has a single bad field; a leftover one could draw
    // the refusal meant for the next case.
    Edit(refusal.field)->setText(kept);
  }
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // Reads as 10, exactly the maximum, so this also shows that the limit itself is allowed and that
  // spaces around a number are ignored.
  Edit("omega")->setText(" 1e1 ");
  Edit("count")->setText("12");
  dialog.findChild<QCheckBox*>("hold")->setChecked(false);
  dialog.findChild<QComboBox*>("mode")->setCurrentIndex(0);
  Edit("taps")->setText(" 1  inf -inf  nan");  // no limits: anything a number reads
  Edit("table")->setText("out put.txt");
  Edit("gains")->setText(" 1  2 ;3\t4 ");  // the file's separators, whatever a person types
  frontend.messages.clear();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(frontend.messages.empty());
  const std::vector<SettingValue>& values = dialog.values();
  // Stops the test here on a wrong count, since the lines below index up to 6.
  ASSERT_EQ(values.size(), 7u);
  EXPECT_EQ(values[0], SettingValue(10.0));
  EXPECT_EQ(values[1], SettingValue(12.0));
  EXPECT_EQ(values[2], SettingValue(false));
  EXPECT_EQ(values[3], SettingValue(std::string("fast")));
  // Compared element by element because NaN is not equal to itself, so comparing whole lists would
  // fail even on the right result.
  const auto& taps = std::get<std::vector<double>>(values[4]);
  ASSERT_EQ(taps.size(), 4u);
  EXPECT_EQ(taps[0], 1);
  EXPECT_EQ(taps[1], kInf);
  EXPECT_EQ(taps[2], -kInf);
  EXPECT_TRUE(std::isnan(taps[3]));
  EXPECT_EQ(values[5], SettingValue(std::string("out put.txt")));
  EXPECT_EQ(values[6], SettingValue(Matrix{2, 2, {1, 2, 3, 4}}));
}

TEST_F(KindDialogTest, ThePromptShowsTheFocusedFieldsHelp) {
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* prompt = dialog.findChild<QLabel*>("prompt");
  // Nothing has been focused by hand yet: the first field takes the focus when the dialog opens.
  EXPECT_EQ(prompt->text(), "每秒转过的弧度");
  // Neighbouring steps have different help texts, so each step must really change the prompt. The
  // browse button counts as part of its row and shows the same help as the path field would.
  const std::pair<const char*, const char*> steps[] = {{"mode", "计算的方式"},
                                                       {"hold", "保持上一值"},
                                                       {"table-browse", "读取的文件"},
                                                       {"count", "重复的次数"}};
  for (const auto& [field, help] : steps) {
    // Looked up as a plain QWidget because the steps mix a combo box, a check box, a button and a
    // line edit.
    dialog.findChild<QWidget*>(field)->setFocus();
    EXPECT_EQ(prompt->text(), help) << field;
  }
  // The prompt keeps its height whatever it shows, inside the dialog's fixed frame.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

TEST_F(KindDialogTest, HelpShowsTheKindsEntryAndBrowseTheFrontendsFileDialog) {
  dialog.show();
  dialog.findChild<QPushButton*>("help")->click();
  CHelpWindow* help = dialog.help_window();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "探针 帮助");
  const QString entry = help->text()->toPlainText();
  EXPECT_TRUE(entry.contains("Probe") && entry.contains("omega") &&
              entry.contains("每秒转过的弧度"))
      << entry.toStdString();

  // Answers are used in order: the first click gets no path, as when the user cancels, and must
  // leave the field alone; the second gets one that replaces the text.
  frontend.path_answers = {std::nullopt, std::string("/data/table.csv")};
  auto* browse = dialog.findChild<QPushButton*>("table-browse");
  browse->click();
  EXPECT_EQ(Edit("table")->text(), "in.txt");
  browse->click();
  EXPECT_EQ(Edit("table")->text(), "/data/table.csv");
  ASSERT_EQ(frontend.file_requests.size(), 2u);
  // The file dialog starts from what the field holds at the time of the click.
  EXPECT_EQ(frontend.file_requests[0].initial_name, "in.txt");
  EXPECT_FALSE(frontend.file_requests[0].overwrite_prompt);
}

// A file a block reads is chosen among existing ones, by the kind's filter.
TEST(KindDialogOfABuiltInKind, BrowsesForADataFileToRead) {
  RecordingFrontend frontend;
  const auto block = CreateBlock(kTypeDataFile);
  CKindDialog dialog{frontend, kDataFileKind, block->Settings()};
  frontend.path_answers = {std::string("/data/in.csv")};
  // A path field's browse button is named after its setting with "-browse" added.
  dialog.findChild<QPushButton*>("path-browse")->click();
  EXPECT_EQ(dialog.findChild<QLineEdit*>("path")->text(), "/data/in.csv");
  ASSERT_EQ(frontend.file_requests.size(), 1u);
  EXPECT_EQ(frontend.file_requests[0].filter, "CSV 文件(*.csv)|*.csv|所有文件(*)|*||");
}

// The integrator's limits are infinite until set: their fields show them as the file writes
// them, and read back what they show.
TEST(KindDialogOfABuiltInKind, ShowsAndReadsBackInfiniteLimits) {
  RecordingFrontend frontend;
  const auto block = CreateBlock(kTypeIntegrator);
  CKindDialog dialog{frontend, kIntegratorKind, block->Settings()};
  const auto text = [&](const char* name) {
    return dialog.findChild<QLineEdit*>(name)->text().toStdString();
  };
  EXPECT_EQ(text("x0"), "0");
  EXPECT_EQ(text("lower"), "-inf");
  EXPECT_EQ(text("upper"), "inf");
  // Accepted with nothing edited, so "-inf" and "inf" must parse back to the very values they were
  // written from.
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.values(), (std::vector<SettingValue>{0.0, -kInf, kInf}));
  dialog.findChild<QLineEdit*>("lower")->setText("-2");
  // Accepting a second time reads the fields again, so values() follows the latest accepted input.
  dialog.accept();
  EXPECT_EQ(dialog.values(), (std::vector<SettingValue>{0.0, -2.0, kInf}));
  EXPECT_TRUE(frontend.messages.empty());
}

// The math kinds' dialogs: a number, a choice of the functions by caption, and an expression
// that comes back as typed, spaces and all.
TEST(KindDialogOfABuiltInKind, AsksForTheGainTheFunctionAndTheExpression) {
  RecordingFrontend frontend;
  const auto gain = CreateBlock(kTypeGain);
  CKindDialog gain_dialog{frontend, kGainKind, gain->Settings()};
  auto* k = gain_dialog.findChild<QLineEdit*>("K");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->text(), "1");
  k->setText("-2.5");
  gain_dialog.accept();
  EXPECT_EQ(gain_dialog.values(), (std::vector<SettingValue>{-2.5}));
  k->setText("2 K");
  gain_dialog.accept();
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"请为“增益”（K）输入实数。"});
  // A refused accept leaves the values from the last successful one in place.
  EXPECT_EQ(gain_dialog.values(), (std::vector<SettingValue>{-2.5}));

  // The frontend is shared by all three dialogs, and the check for no messages at the end must not
  // see the refusal above.
  frontend.messages.clear();
  const auto function = CreateBlock(kTypeMathFunction);
  CKindDialog function_dialog{frontend, kMathFunctionKind, function->Settings()};
  auto* choice = function_dialog.findChild<QComboBox*>("function");
  ASSERT_NE(choice, nullptr);
  QStringList ids;
  for (int i = 0; i < choice->count(); ++i) ids << choice->itemData(i).toString();
  EXPECT_EQ(ids, (QStringList{"sqrt", "exp", "log", "log10", "sin", "cos", "tan", "asin", "acos",
                              "atan", "sinh", "cosh", "tanh", "abs", "sign", "floor", "ceil",
                              "round", "square"}));
  EXPECT_EQ(choice->currentText(), "sqrt 平方根");
  // Found by stored id, so the selection does not depend on the position in the list.
  choice->setCurrentIndex(choice->findData("abs"));
  EXPECT_EQ(choice->currentText(), "abs 绝对值");
  function_dialog.accept();
  EXPECT_EQ(function_dialog.values(), (std::vector<SettingValue>{std::string("abs")}));

  const auto expression = CreateBlock(kTypeExpression);
  CKindDialog expression_dialog{frontend, kExpressionKind, expression->Settings()};
  auto* text = expression_dialog.findChild<QLineEdit*>("expression");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "u1");
  text->setText(" sin(u1)*u2 + t ");
  expression_dialog.accept();
  EXPECT_EQ(expression_dialog.result(), QDialog::Accepted);
  EXPECT_EQ(expression_dialog.values(),
            (std::vector<SettingValue>{std::string(" sin(u1)*u2 + t ")}));
  EXPECT_TRUE(frontend.messages.empty());
}

// A kind without a dialog of its own gets the one made from its description.
TEST(KindDialogFrontend, AKindWithoutADialogOfItsOwnGetsTheMadeOne) {
  const KindDescription kind = TestKind();
  // These must pass the dialog's own checks, because only omega is changed before it is accepted:
  // count sits exactly on its minimum of 1, and the empty list, path and matrix are accepted as
  // they are.
  const std::vector<Setting> settings = SettingsOf(
      kind, {1.0, 1.0, false, std::string("fast"), std::vector<double>{}, std::string(), Matrix{}});
  QtFrontend frontend;
  QString title;
  QTimer answer;
  answer.setSingleShot(true);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    // In a lambda this returns from the lambda alone; the test itself carries on after a failure.
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    dialog->findChild<QLineEdit*>("omega")->setText("2.5");
    dialog->findChild<QPushButton*>("1")->click();
  });
  // Started before EditSettings because that call blocks in its own event loop until the dialog
  // closes. The zero timeout fires once that loop runs, when the dialog is already the active
  // modal widget.
  answer.start(0);
  const auto values = frontend.EditSettings(kind, settings);
  EXPECT_EQ(title, "探针参数");
  // EditSettings returns an optional, so it must hold values before the lines below dereference
  // it.
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ((*values)[0], SettingValue(2.5));
  EXPECT_EQ((*values)[3], SettingValue(std::string("fast")));
}

}  // namespace
}  // namespace tarn::testing
