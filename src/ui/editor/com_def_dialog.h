#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "model/command_history.h"
#include "model/frontend.h"
#include "ui/widgets/block_dialogs.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace tarn {

class SimModel;

class TarnComponent;

// "模块属性": name, library, function, comment and parameters (a table of names and values,
// with add and delete) of a block backed by a user library. The function name follows the name
// as it is typed. In the comment Enter presses OK and Ctrl+Enter starts a new line. OK refuses
// a parameter without a name or a name given twice, saying so, and stays open.
class CComDefDialog : public QDialog {
 public:
  CComDefDialog(Frontend& frontend, const ComponentDefinition& definition,
                QWidget* parent = nullptr, const TarnComponent* block = nullptr);
  ComponentDefinition definition() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Browse();
  void ShowSkeleton();
  void AddParameter();
  void DeleteParameters();
  void AcceptIfValid();
  std::vector<BlockParameter> Parameters() const;

  Frontend& frontend_;
  const TarnComponent* block_;
  QLineEdit* name_;
  QLineEdit* dll_path_;
  QLineEdit* function_name_;
  QPlainTextEdit* comment_;
  QTableWidget* parameters_;
  QPushButton* ok_;
};

// "变量信息": name, type and default value of one variable.
class CVariableInfo : public NumberDialog {
 public:
  CVariableInfo(Frontend& frontend, const VariableInfo& info, QWidget* parent = nullptr);
  VariableInfo info() const;

 private:
  std::string title_;
  QLineEdit* name_;
  QComboBox* type_;
};

// "属性": the block's variables in two lists, with add, delete and modify; every change goes
// to the live block at once.
class CComInfoDialog : public QDialog {
 public:
  // Every change to a block of `model` is recorded in `history`.
  CComInfoDialog(Frontend& frontend, CommandHistory& history, SimModel* model, TarnComponent& block,
                 QWidget* parent = nullptr);
  void Refresh();
  // Called after every change, to repaint the model and mark it changed.
  std::function<void()> on_changed;

 private:
  std::vector<std::size_t> SelectedRows(QTreeWidget* list) const;

  Frontend& frontend_;
  TarnComponent& block_;
  QLineEdit* name_;
  QTreeWidget* inputs_;
  QTreeWidget* outputs_;
};

}  // namespace tarn
