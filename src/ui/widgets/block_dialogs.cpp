/*
 * Builds and reads the modal forms for the run's settings and for the constant, step, sine/cosine
 * and file-output blocks. A constructor fills the widgets from the settings passed in, and numeric
 * boxes register in a list held by the base class. OK runs the base's accept: it parses the
 * numeric boxes, lets the subclass check its remaining fields, then stores the numbers and closes.
 * Callers fetch the result through settings() or value() afterwards. Object names double as lookup
 * keys, so the name given when a box is added must match the one used to read it.
 */
#include "ui/widgets/block_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "base/text_format.h"
#include "model/block_settings.h"
#include "model/component_type.h"
#include "model_file/xml_access.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/field_prompt.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

NumberDialog::NumberDialog(Frontend& frontend, const QString& caption, QWidget* parent)
    : QDialog(parent), frontend_(frontend) {
  setWindowTitle(caption);
}

// Pairs the box with its value. accept() relies on the order of this list, and Number() on the
// names in it being distinct within one dialog, since the first match wins.
QLineEdit* NumberDialog::AddNumber(const char* id, double value) {
  auto* edit = new QLineEdit(Q(FormatG15(value)), this);
  edit->setObjectName(id);
  numbers_.emplace_back(edit, value);
  return edit;
}

// Returns the stored value, not the text now in the box: until OK succeeds this is still the
// number the dialog was opened with, so a cancelled dialog reports its original values. An id that
// was never added gives 0.
double NumberDialog::Number(const char* id) const {
  for (const auto& [edit, value] : numbers_) {
    if (edit->objectName() == id) return value;
  }
  return 0;
}

// The grid is returned without a parent, so the caller has to install it with setLayout or
// addLayout. The boxes start as children of the dialog, and Qt reparents them to whichever widget
// the layout ends up in.
QGridLayout* NumberDialog::NumberGrid(std::initializer_list<NumberRow> rows, QWidget* owner,
                                      const QString& unit) {
  auto* grid = new QGridLayout;
  int row = 0;
  for (const NumberRow& r : rows) {
    grid->addWidget(new QLabel(r.label, owner), row, 0);
    grid->addWidget(AddNumber(r.id, r.value), row, 1);
    if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, owner), row, 2);
    ++row;
  }
  return grid;
}

QWidget* NumberDialog::Buttons(const QString& ok_text, const QString& cancel_text) {
  auto* box = new QWidget(this);
  auto* ok = new QPushButton(ok_text, box);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton(cancel_text, box);
  cancel->setObjectName("2");
  // QDialog::accept is virtual, so the click lands in NumberDialog::accept and its checks run
  // before the dialog closes.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  // Equal stretches before and after the two buttons keep them centred.
  layout->addStretch();
  layout->addWidget(ok);
  layout->addWidget(cancel);
  layout->addStretch();
  return box;
}

// Works in two stages so that a refusal changes nothing: the numbers gather in `read` and reach
// numbers_ after every box has parsed and ReadOtherFields() has agreed. With boxes holding "0",
// "abc" and "0.1", the second stops the loop, and the 0 already read is dropped.
void NumberDialog::accept() {
  std::vector<double> read;
  for (const auto& [edit, value] : numbers_) {
    // Text after the number is ignored, so "2.5s" reads as 2.5.
    const auto number = ParseNumberPrefix(edit->text().toStdString());
    if (!number) {
      frontend_.ShowMessage("请输入一个数字。");
      edit->setFocus();
      edit->selectAll();
      return;
    }
    read.push_back(*number);
  }
  if (!ReadOtherFields()) return;
  // `read` got one entry per box in list order, so the same index names the same box.
  for (std::size_t i = 0; i < read.size(); ++i) numbers_[i].second = read[i];
  QDialog::accept();
}

namespace {

const char* SolverCaption(Solver solver) {
  switch (solver) {
    case Solver::kList:
      return "list（按模型顺序，每步一遍）";
    case Solver::kEuler:
      return "euler（前向欧拉，定步长）";
    case Solver::kRk4:
      return "rk4（四阶龙格-库塔，定步长）";
    case Solver::kDopri45:
      return "dopri45（Dormand–Prince 5(4)，变步长）";
    case Solver::kBdf:
      return "bdf（变阶BDF，刚性系统）";
  }
  // Reached for a value outside the enumerators. With no default case, a compiler that checks
  // switches can point out a solver added without a caption.
  return "";
}

// As the model file writes it, so that a value shown and left alone reads back unchanged.
QString SolverValueText(double value) {
  // An infinite largest step shows as an empty box, which ReadSolverValue turns back into
  // infinity.
  return std::isfinite(value) ? Q(FormatShortest(value)) : QString();
}

}  // namespace

CSimSettingDialog::CSimSettingDialog(Frontend& frontend, const SimSettings& settings,
                                     QWidget* parent)
    : NumberDialog(frontend, "仿真设定", parent), settings_(settings) {
  auto* group = new QGroupBox("参数设定", this);
  group->setLayout(NumberGrid({{"开始时间", "1004", settings.start_time},
                               {"结束时间", "1006", settings.end_time},
                               {"仿真步长", "1012", settings.step_time}},
                              group, "（秒）"));

  auto* solver_group = new QGroupBox("求解器设定", this);
  solver_ = new QComboBox(solver_group);
  solver_->setObjectName("solver");
  // The solver's name travels as item data and is what ChosenSolver() reads, so captions can be
  // reworded without affecting the choice.
  for (const Solver solver : kSolvers) solver_->addItem(SolverCaption(solver), SolverName(solver));
  solver_->setCurrentIndex(solver_->findData(QString(SolverName(settings.solver))));
  const auto edit = [&](const char* name, double value) {
    auto* field = new QLineEdit(SolverValueText(value), solver_group);
    field->setObjectName(name);
    return field;
  };
  rtol_ = edit("rtol", settings.rtol);
  atol_ = edit("atol", settings.atol);
  max_step_ = edit("max_step", settings.max_step);
  auto* grid = new QGridLayout(solver_group);
  const std::pair<const char*, QWidget*> rows[] = {{"求解器", solver_},
                                                   {SolverValueCaption("rtol"), rtol_},
                                                   {SolverValueCaption("atol"), atol_},
                                                   {SolverValueCaption("max_step"), max_step_}};
  int row = 0;
  for (const auto& [label, field] : rows) {
    auto* text = new QLabel(label, solver_group);
    text->setBuddy(field);
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row++, 1);
  }
  // `row` was advanced past the last field, so row - 1 is the largest step's row: 3 after four
  // fields. The tolerances get no unit.
  grid->addWidget(new QLabel("（秒）", solver_group), row - 1, 2);

  auto* prompt = new FieldPrompt(this);
  prompt->Add(solver_,
              "list 按模型顺序每步计算一遍（默认）；euler、rk4 以仿真步长积分；dopri45、bdf "
              "自选步长，按误差限控制每步的误差，bdf 适合刚性系统。");
  prompt->Add(rtol_,
              "变步长求解器（dopri45、bdf）每步允许的误差与状态大小之比，正数，默认 1e-06。");
  prompt->Add(atol_, "变步长求解器每步允许的误差的下限，在状态接近零时起作用，正数，默认 1e-09。");
  prompt->Add(max_step_,
              "求解器内部一步最长多少秒，正数；留空为不限（一步不超过仿真步长）。list 不用它。");
  connect(solver_, &QComboBox::currentIndexChanged, this, [this] { EnableSolverFields(); });
  // The signal is connected after the initial selection, so the fields' first enabled state has to
  // be set by hand.
  EnableSolverFields();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(solver_group);
  layout->addWidget(prompt);
  layout->addWidget(Buttons("确定", "取消"));
  // Activating the layout first lets sizeHint() take in the widgets just added. The prompt is then
  // given the width left between the margins.
  layout->activate();
  prompt->Settle(sizeHint().width() - layout->contentsMargins().left() -
                 layout->contentsMargins().right());
  FixDialogFrame(*this);
}

// Joins two sources: the times come from the base's stored numbers, the solver's part from
// settings_, which ReadOtherFields() replaces on OK.
SimSettings CSimSettingDialog::settings() const {
  SimSettings settings = settings_;
  settings.start_time = Number("1004");
  settings.end_time = Number("1006");
  settings.step_time = Number("1012");
  return settings;
}

// Falls back to the list solver when the current item's data names no known solver.
Solver CSimSettingDialog::ChosenSolver() const {
  return FindSolver(solver_->currentData().toString().toStdString()).value_or(Solver::kList);
}

// A disabled field keeps its text, but ReadSolverValue skips it. A tolerance typed under bdf and
// followed by a switch to rk4 is therefore discarded on OK, and the earlier one stays.
void CSimSettingDialog::EnableSolverFields() {
  const Solver solver = ChosenSolver();
  rtol_->setEnabled(IsVariableStep(solver));
  atol_->setEnabled(IsVariableStep(solver));
  max_step_->setEnabled(solver != Solver::kList);
}

// Writes `value` and `has` at the very end, so a refused field leaves both as they were. `value`
// must come in holding the number the field was filled from, because the test for an untouched
// field compares their texts.
bool CSimSettingDialog::ReadSolverValue(QLineEdit* edit, const char* attribute, double& value,
                                        bool& has) const {
  // A field left as it was shown keeps its value, and whether the file had it.
  if (!edit->isEnabled() || edit->text() == SolverValueText(value)) return true;
  const std::string text = edit->text().toStdString();
  std::optional<double> read;
  if (std::string_view(attribute) == "max_step" && edit->text().trimmed().isEmpty()) {
    read = std::numeric_limits<double>::infinity();
  } else {
    std::string refusal;
    read = ParseReal(text);
    if (!read) {
      refusal =
          std::string("请为“") + SolverValueCaption(attribute) + "”（" + attribute + "）输入实数。";
    } else if (const Status fits = CheckSolverValue(attribute, *read); !fits) {
      refusal = fits.message() + "。";
    }
    if (!refusal.empty()) {
      frontend_.ShowMessage(refusal);
      edit->setFocus();
      edit->selectAll();
      return false;
    }
  }
  // The same number written another way, such as 0.000001 for 1e-06, is no change and must not
  // mark the value as set.
  if (SameBits(*read, value)) return true;
  value = *read;
  // Clearing the largest step makes it infinite, which also takes its mark away.
  has = std::isfinite(value);
  return true;
}

// Edits a copy, so settings_ is replaced as a whole or not at all. The || chain stops at the first
// refused field, so one message appears and the focus stays on that field.
bool CSimSettingDialog::ReadOtherFields() {
  SimSettings read = settings_;
  if (const Solver solver = ChosenSolver(); solver != read.solver) {
    read.solver = solver;
    read.has_solver = true;
  }
  if (!ReadSolverValue(rtol_, "rtol", read.rtol, read.has_rtol) ||
      !ReadSolverValue(atol_, "atol", read.atol, read.has_atol) ||
      !ReadSolverValue(max_step_, "max_step", read.max_step, read.has_max_step)) {
    return false;
  }
  settings_ = read;
  return true;
}

CConstDefDialog::CConstDefDialog(Frontend& frontend, double value, QWidget* parent)
    : NumberDialog(frontend, "Dialog", parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("常数输出源。输出在任何时刻为固定常数。", this));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("输出值", this));
  row->addWidget(AddNumber("1004", value));
  layout->addLayout(row);
  layout->addWidget(Buttons("OK", "Cancel"));
  FixDialogFrame(*this);
}

double CConstDefDialog::value() const {
  return Number("1004");
}

CStepDefDialog::CStepDefDialog(Frontend& frontend, const StepSettings& settings, QWidget* parent)
    : NumberDialog(frontend, "Dialog", parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("阶跃函数。在T时刻输出由A变为B。", this));
  layout->addLayout(NumberGrid(
      {{"T", "1004", settings.T}, {"A", "1006", settings.A}, {"B", "1012", settings.B}}, this));
  layout->addWidget(Buttons("OK", "Cancel"));
  FixDialogFrame(*this);
}

StepSettings CStepDefDialog::settings() const {
  // Filled by position: the ids must follow the order T, A, B in which StepSettings declares its
  // members.
  return {Number("1004"), Number("1006"), Number("1012")};
}

CSinCosDefDialog::CSinCosDefDialog(Frontend& frontend, const SinCosSettings& settings,
                                   QWidget* parent)
    : NumberDialog(frontend, "Dialog", parent), type_(settings.type) {
  // For any other type code the name and formula stay blank and the coefficients start at 0
  // whatever was passed in. The code itself is kept in type_ and handed back unchanged.
  const bool known = settings.type == kTypeSine || settings.type == kTypeCosine;
  const double a = known ? settings.A : 0, b = known ? settings.B : 0, c = known ? settings.C : 0;
  auto* kind = new QLineEdit(this);
  kind->setObjectName("1013");
  kind->setReadOnly(true);
  auto* formula = new QLineEdit(this);
  formula->setObjectName("1020");
  formula->setReadOnly(true);
  if (settings.type == kTypeSine) {
    kind->setText("正弦信号源");
    formula->setText("用法：output = A * sin( B * time + C )");
  } else if (settings.type == kTypeCosine) {
    kind->setText("余弦信号源");
    formula->setText("用法：output = A * cos( B * time + C )");
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(kind);
  layout->addWidget(formula);
  layout->addLayout(NumberGrid({{"A", "1004", a}, {"B", "1006", b}, {"C", "1012", c}}, this));
  layout->addWidget(Buttons("OK", "Cancel"));
  setMinimumWidth(320);
  FixDialogFrame(*this);
}

SinCosSettings CSinCosDefDialog::settings() const {
  return {type_, Number("1004"), Number("1006"), Number("1012")};
}

CFilerDefDialog::CFilerDefDialog(Frontend& frontend, const FilerSettings& settings, QWidget* parent)
    : NumberDialog(frontend, "Filer", parent) {
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel("说明：本模块用于把仿真结果数据输出到某个磁盘文件中。", this);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addWidget(new QLabel("输出文件路径", this));
  auto* row = new QHBoxLayout;
  file_name_ = new QLineEdit(Q(settings.file_name), this);
  file_name_->setObjectName("1004");
  auto* browse = new QPushButton("...", this);
  browse->setObjectName("1010");
  // Push buttons in a QDialog are auto-default, so with the focus here Enter would open the file
  // chooser; turned off, Enter goes to OK.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &CFilerDefDialog::Browse);
  row->addWidget(file_name_, 1);
  row->addWidget(browse);
  layout->addLayout(row);
  with_time_ = new QCheckBox("包括仿真时间", this);
  with_time_->setObjectName("1015");
  with_time_->setChecked(settings.with_time);
  with_title_ = new QCheckBox("包括数据标题", this);
  with_title_->setObjectName("1017");
  with_title_->setChecked(settings.with_title);
  layout->addWidget(with_time_);
  layout->addWidget(with_title_);
  layout->addWidget(Buttons("OK", "Cancel"));
  setMinimumWidth(360);
  FixDialogFrame(*this);
}

void CFilerDefDialog::Browse() {
  const auto chosen = frontend_.AskSavePath({"文本文件(*.txt)|*.txt||", "txt", "*.txt", true});
  // When no path is chosen, the one already typed stays.
  if (chosen) file_name_->setText(Q(*chosen));
}

// Reads the widgets directly, unlike the numeric dialogs, so edits show up here even after Cancel
// and the caller has to go by the dialog's result.
FilerSettings CFilerDefDialog::settings() const {
  return {file_name_->text().toStdString(), with_time_->isChecked(), with_title_->isChecked()};
}

}  // namespace tarn
