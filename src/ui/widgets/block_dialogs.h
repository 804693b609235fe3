#pragma once

#include <QDialog>
#include <QLineEdit>
#include <cstdint>
#include <string>
#include <vector>

#include "model/frontend.h"

class QCheckBox;
class QComboBox;
class QGridLayout;

namespace tarn {

// The values the sine, step and filer dialogs edit.
struct SinCosSettings {
  std::int32_t type = 0;  // 101 sine, 102 cosine: picks the dialog's captions
  double A = 1.0;
  double B = 1.0;
  double C = 0.0;
};

struct StepSettings {
  double T = 0.0;
  double A = 0.0;
  double B = 1.0;
};

struct FilerSettings {
  std::string file_name;
  bool with_time = true;
  bool with_title = true;
};

// Base of the settings dialogs: numeric fields shown with 15 significant digits and read as
// the number their text begins with. OK keeps the dialog open on the first field that does not
// begin with a number, with that field focused.
class NumberDialog : public QDialog {
 public:
  void accept() override;

 protected:
  NumberDialog(Frontend& frontend, const QString& caption, QWidget* parent);
  // A numeric edit box with object name `id`, showing `value`.
  QLineEdit* AddNumber(const char* id, double value);
  double Number(const char* id) const;
  struct NumberRow {
    const char* label;
    const char* id;
    double value;
  };
  // A grid of labelled numeric fields, each followed by `unit` when one is given.
  QGridLayout* NumberGrid(std::initializer_list<NumberRow> rows, QWidget* owner,
                          const QString& unit = {});
  // The OK and Cancel buttons with object names "1" and "2".
  QWidget* Buttons(const QString& ok_text, const QString& cancel_text);
  // After the numeric fields are read, before OK closes the dialog: reads the dialog's other
  // fields, or says why one is refused (and focuses it) and returns false to keep it open.
  virtual bool ReadOtherFields() { return true; }

  Frontend& frontend_;

 private:
  std::vector<std::pair<QLineEdit*, double>> numbers_;
};

// The run's settings: the times, then the solver with its tolerances and largest step, each
// enabled where the solver reads it. The solver's values are read as the model file reads them;
// one changed is marked as set (its has_ flag), so the file saves it. An empty largest step
// means no limit and is not saved.
class CSimSettingDialog : public NumberDialog {
 public:
  CSimSettingDialog(Frontend& frontend, const SimSettings& settings, QWidget* parent = nullptr);
  SimSettings settings() const;

 protected:
  bool ReadOtherFields() override;

 private:
  Solver ChosenSolver() const;
  void EnableSolverFields();
  // A tolerance or largest step typed anew into `edit`, in `value` and `has`; false when refused.
  bool ReadSolverValue(QLineEdit* edit, const char* attribute, double& value, bool& has) const;

  SimSettings settings_;  // the solver's part as accepted
  QComboBox* solver_;
  QLineEdit* rtol_;
  QLineEdit* atol_;
  QLineEdit* max_step_;
};

class CConstDefDialog : public NumberDialog {
 public:
  CConstDefDialog(Frontend& frontend, double value, QWidget* parent = nullptr);
  double value() const;
};

class CStepDefDialog : public NumberDialog {
 public:
  CStepDefDialog(Frontend& frontend, const StepSettings& settings, QWidget* parent = nullptr);
  StepSettings settings() const;
};

// Shared by the sine and the cosine source; the kind's name and formula follow its type code.
class CSinCosDefDialog : public NumberDialog {
 public:
  CSinCosDefDialog(Frontend& frontend, const SinCosSettings& settings, QWidget* parent = nullptr);
  SinCosSettings settings() const;

 private:
  std::int32_t type_;
};

class CFilerDefDialog : public NumberDialog {
 public:
  CFilerDefDialog(Frontend& frontend, const FilerSettings& settings, QWidget* parent = nullptr);
  FilerSettings settings() const;

 private:
  void Browse();

  QLineEdit* file_name_;
  QCheckBox* with_time_;
  QCheckBox* with_title_;
};

}  // namespace tarn
