#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "model/frontend.h"
#include "model/kind_description.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tarn {

class CHelpWindow;
class FieldPrompt;

// The settings dialog of a kind that has none laid out by hand, made from its description: a
// row per setting with a field by its type, the focused field's help at the bottom, and 确定,
// 取消 and 帮助. OK reads every field as the model file reads the setting and checks its limits;
// the first field refused is named in a message and focused, and the dialog stays open.
class CKindDialog : public QDialog {
 public:
  CKindDialog(Frontend& frontend, const KindDescription& kind, const std::vector<Setting>& settings,
              QWidget* parent = nullptr);

  // The values, in the order of the settings given; those accepted after OK.
  const std::vector<SettingValue>& values() const { return values_; }
  void accept() override;

  // The kind's reference entry, in a window beside the dialog.
  void ShowHelp();
  CHelpWindow* help_window() const { return help_; }

 private:
  // The field of one setting: a line edit, a check box or a combo box.
  struct Field {
    std::size_t index;  // into values_
    const SettingDescription* setting;
    QWidget* widget;
    QWidget* browse;  // the path's "浏览..." button, or nullptr
  };
  QWidget* MakeField(const SettingDescription& setting, const SettingValue& value);
  // The value a field holds, or a message saying why it is refused.
  std::optional<SettingValue> Read(const Field& field, std::string& refusal) const;
  void Browse(QLineEdit* edit, const SettingDescription& setting);

  Frontend& frontend_;
  const KindDescription& kind_;
  std::vector<SettingValue> values_;
  std::vector<Field> fields_;
  FieldPrompt* prompt_ = nullptr;
  CHelpWindow* help_ = nullptr;
};

}  // namespace tarn
