/*
 * Builds a form from setting descriptions and turns its widgets back into typed values. The
 * constructor makes a widget for each described setting and records it in fields_ with the
 * setting's index; everything later works from those records. On OK, accept passes each field to
 * Read, which parses and checks it, and replaces values_ only when all have passed. Browse and
 * ShowHelp serve the buttons and leave values_ alone.
 */
#include "ui/widgets/kind_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <variant>

#include "model_file/setting_text.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/field_prompt.h"
#include "ui/widgets/help_window.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

namespace {

QString Label(const SettingDescription& setting) {
  // A setting labelled "Delay" with unit "s" gives "Delay (s)"; without a unit the label stands
  // alone.
  return setting.unit.empty() ? Q(setting.label) : Q(setting.label + " (" + setting.unit + ")");
}

// Wide enough for a number of full precision.
constexpr int kFieldChars = 30;

}  // namespace

// Both frontend and kind are kept by reference and must outlive the dialog. values_ starts with
// the value of every setting given, so entries that get no field still hold their place in the
// result.
CKindDialog::CKindDialog(Frontend& frontend, const KindDescription& kind,
                         const std::vector<Setting>& settings, QWidget* parent)
    : QDialog(parent), frontend_(frontend), kind_(kind), values_(SettingValues(settings)) {
  setWindowTitle(Q(kind.caption) + "参数");
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, fontMetrics().averageCharWidth() * kFieldChars);
  int row = 0;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const SettingDescription* setting = settings[i].description;
    // The setting's own description takes precedence; the kind is searched by name only when it
    // has none.
    if (setting == nullptr) setting = FindSetting(kind, settings[i].name);
    // A value described nowhere is given back as it came.
    if (setting == nullptr) continue;
    QWidget* field = MakeField(*setting, settings[i].value);
    auto* label = new QLabel(Label(*setting), this);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    QPushButton* browse = nullptr;
    if (setting->type == SettingType::kPath) {
      browse = new QPushButton("浏览...", this);
      browse->setObjectName(Q(setting->name + "-browse"));
      browse->setAutoDefault(false);
      // The cast holds because MakeField returns a line edit for every type other than kFlag and
      // kChoice.
      auto* edit = static_cast<QLineEdit*>(field);
      connect(browse, &QPushButton::clicked, this,
              [this, edit, setting] { Browse(edit, *setting); });
      grid->addWidget(field, row, 1);
      grid->addWidget(browse, row, 2);
    } else {
      // Without a browse button the field spans columns 1 and 2, so its right edge meets that of
      // the path rows.
      grid->addWidget(field, row, 1, 1, 2,
                      setting->type == SettingType::kFlag ? Qt::AlignLeft : Qt::Alignment());
    }
    // The index counts settings and row counts only those shown. If the second of three settings
    // has no description, the fields get indices 0 and 2 but sit in rows 0 and 1.
    fields_.push_back({i, setting, field, browse});
    ++row;
  }

  prompt_ = new FieldPrompt(this);
  for (const Field& field : fields_) {
    prompt_->Add(field.widget, Q(field.setting->help));
    if (field.browse != nullptr) prompt_->Add(field.browse, Q(field.setting->help));
  }

  auto* ok = new QPushButton("确定", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("取消", this);
  cancel->setObjectName("2");
  auto* help = new QPushButton("帮助", this);
  help->setObjectName("help");
  help->setAutoDefault(false);
  help->setShortcut(QKeySequence::HelpContents);
  // The connection names QDialog's slot, but accept is virtual, so the override below runs and can
  // keep the dialog open.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, &CKindDialog::ShowHelp);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(prompt_);
  layout->addLayout(buttons);

  // The order matters: the layout is activated so that the size hint covers all rows, the prompt
  // then reserves its height at the width inside the margins, and the frame is fixed last. With a
  // hint of 460 and margins of 11 on each side, the helps are measured at 438.
  layout->activate();
  prompt_->Settle(sizeHint().width() - layout->contentsMargins().left() -
                  layout->contentsMargins().right());
  if (!fields_.empty()) fields_.front().widget->setFocus();
  FixDialogFrame(*this);
}

// The value must hold the alternative that the type calls for: std::get throws on a flag without a
// bool or a choice without a string. The widget's kind chosen here is also what Read tests for.
QWidget* CKindDialog::MakeField(const SettingDescription& setting, const SettingValue& value) {
  QWidget* field = nullptr;
  if (setting.type == SettingType::kFlag) {
    auto* check = new QCheckBox(this);
    check->setChecked(std::get<bool>(value));
    field = check;
  } else if (setting.type == SettingType::kChoice) {
    auto* combo = new QComboBox(this);
    for (const SettingChoice& choice : setting.choices) {
      combo->addItem(Q(choice.caption), Q(choice.id));
    }
    // A value that is no choice leaves none chosen, which OK refuses.
    combo->setCurrentIndex(combo->findData(Q(std::get<std::string>(value))));
    field = combo;
  } else {
    field = new QLineEdit(Q(FormatSetting(setting.type, value)), this);
  }
  field->setObjectName(Q(setting.name));
  return field;
}

std::optional<SettingValue> CKindDialog::Read(const Field& field, std::string& refusal) const {
  const SettingDescription& setting = *field.setting;
  std::optional<SettingValue> value;
  if (auto* check = qobject_cast<QCheckBox*>(field.widget)) {
    value = check->isChecked();
  } else if (auto* combo = qobject_cast<QComboBox*>(field.widget)) {
    // The item's data is the choice's id, not the caption displayed. With nothing chosen the data
    // is an invalid QVariant, which becomes an empty string and goes on to CheckLimits.
    value = combo->currentData().toString().toStdString();
  } else {
    QString text = static_cast<QLineEdit*>(field.widget)->text();
    // The file separates a list's numbers by single spaces and a matrix's rows by "; "; a
    // person need not.
    if (setting.type == SettingType::kNumberList) text = text.simplified();
    // Rows are cleaned one by one, so " 1  2 ;3 4" becomes "1 2; 3 4" before parsing.
    if (setting.type == SettingType::kMatrix) {
      QStringList rows = text.split(';');
      for (QString& row : rows) row = row.simplified();
      text = rows.join("; ");
    }
    value = ParseSetting(setting.type, text.toStdString());
    if (!value) {
      refusal = "请为“" + setting.label + "”（" + setting.name + "）输入" +
                SettingForm(setting.type) + "。";
      return std::nullopt;
    }
  }
  // Every kind of field passes through here, so the limits are checked on typed values, after
  // parsing has succeeded.
  if (const Status fits = CheckLimits(setting, *value); !fits) {
    refusal = fits.message() + "。";
    return std::nullopt;
  }
  return value;
}

void CKindDialog::accept() {
  // Results are collected in a copy: a refusal at the third field returns with values_ untouched,
  // even though two fields were already read.
  std::vector<SettingValue> read = values_;
  for (const Field& field : fields_) {
    std::string refusal;
    std::optional<SettingValue> value = Read(field, refusal);
    if (!value) {
      frontend_.ShowMessage(refusal);
      field.widget->setFocus();
      if (auto* edit = qobject_cast<QLineEdit*>(field.widget)) edit->selectAll();
      return;
    }
    read[field.index] = std::move(*value);
  }
  values_ = std::move(read);
  QDialog::accept();
}

void CKindDialog::Browse(QLineEdit* edit, const SettingDescription& setting) {
  // A file the block reads must exist; one it writes may be any file, existing or not, and is
  // chosen without a question.
  const std::string current = edit->text().toStdString();
  const auto chosen = setting.open_filter.empty()
                          ? frontend_.AskSavePath({"所有文件(*)|*||", "", current})
                          : frontend_.AskOpenPath({setting.open_filter, "", current});
  // When no path comes back, the text already in the field stays.
  if (chosen) edit->setText(Q(*chosen));
}

void CKindDialog::ShowHelp() {
  // The window is created on the first request and reused afterwards; as a child of the dialog it
  // is deleted with it.
  if (help_ == nullptr) help_ = new CHelpWindow(this);
  help_->ShowKind(kind_);
}

}  // namespace tarn
