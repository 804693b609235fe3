/*
 * Builds three dialogs: one for a library block's definition, one for a single variable, and one
 * for a block's lists of inputs and outputs. The first two are filled from a value given to the
 * constructor and hand the edited value back through definition() or info(), without touching the
 * block. The third edits the live block: its buttons share one VariableEditing, whose callback
 * refills both lists and then tells the owner. The number dialog also uses a control's id to read
 * its value.
 */
#include "ui/editor/com_def_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/block_skeleton.h"
#include "editor/variable_editing.h"
#include "model/tarn_component.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/qt_text.h"

namespace tarn {

namespace {

// Push buttons in a QDialog are auto-default unless told otherwise: with the focus on one of them,
// Enter would press it instead of OK.
QPushButton* Button(const QString& text, const char* id, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(id);
  button->setAutoDefault(false);
  return button;
}

QLineEdit* Edit(const std::string& text, const char* id, QWidget* parent) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(id);
  return edit;
}

}  // namespace

// The block may be null and is used just for the skeleton source; the fields come from the
// definition. The frontend and a given block are not copied, so both must outlive the dialog.
CComDefDialog::CComDefDialog(Frontend& frontend, const ComponentDefinition& definition,
                             QWidget* parent, const TarnComponent* block)
    : QDialog(parent), frontend_(frontend), block_(block) {
  setWindowTitle("模块属性");
  auto* group = new QGroupBox("模块信息", this);
  auto* form = new QVBoxLayout(group);
  form->addWidget(new QLabel("模块名称", group));
  name_ = Edit(definition.name, "1004", group);
  form->addWidget(name_);
  form->addWidget(new QLabel("DLL位置", group));
  auto* dll_row = new QHBoxLayout;
  dll_path_ = Edit(definition.dll_path, "1006", group);
  auto* browse = Button("...", "1010", group);
  dll_row->addWidget(dll_path_, 1);
  dll_row->addWidget(browse);
  form->addLayout(dll_row);
  form->addWidget(new QLabel("函数名称", group));
  function_name_ = Edit(definition.function_name, "1013", group);
  form->addWidget(function_name_);
  form->addWidget(new QLabel("模块说明", group));
  comment_ = new QPlainTextEdit(Q(definition.comment), group);
  comment_->setObjectName("1012");
  // Tab moves on to the next control instead of going into the comment as a character.
  comment_->setTabChangesFocus(true);
  comment_->installEventFilter(this);
  form->addWidget(comment_);

  auto* parameter_group = new QGroupBox("模块参数", this);
  parameters_ = new QTableWidget(0, 2, parameter_group);
  parameters_->setObjectName("1014");
  parameters_->setHorizontalHeaderLabels({"名称", "值"});
  parameters_->horizontalHeader()->setStretchLastSection(true);
  parameters_->verticalHeader()->hide();
  parameters_->setSelectionBehavior(QAbstractItemView::SelectRows);
  parameters_->setMinimumHeight(150);
  parameters_->setToolTip(
      "动态链接库在仿真开始时读取这些参数；库未声明的参数和不是数值的数值参数会被拒绝，"
      "未给出的参数取库中的缺省值");
  // Rows are appended in the definition's order and Parameters() reads them from the top, so an
  // untouched table gives the parameters back in the same order.
  for (const BlockParameter& parameter : definition.parameters) {
    const int row = parameters_->rowCount();
    parameters_->insertRow(row);
    parameters_->setItem(row, 0, new QTableWidgetItem(Q(parameter.name)));
    parameters_->setItem(row, 1, new QTableWidgetItem(Q(parameter.value)));
  }
  auto* add_parameter = Button("添加", "1015", parameter_group);
  auto* delete_parameter = Button("删除", "1016", parameter_group);
  auto* parameter_buttons = new QVBoxLayout;
  parameter_buttons->addWidget(add_parameter);
  parameter_buttons->addWidget(delete_parameter);
  parameter_buttons->addStretch();
  auto* parameter_row = new QHBoxLayout(parameter_group);
  parameter_row->addWidget(parameters_, 1);
  parameter_row->addLayout(parameter_buttons);

  auto* skeleton = Button("DLL框架代码", "1011", this);
  skeleton->setToolTip("为本模块的函数生成 C 源代码框架");
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName("1");
  ok_->setDefault(true);
  auto* cancel = Button("Cancel", "2", this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(skeleton);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(parameter_group);
  layout->addLayout(buttons);
  setMinimumWidth(380);

  // Connected after both fields have their text, so a stored function name that differs from the
  // block's name survives opening the dialog. From then on each change of the name replaces the
  // function name, even one typed by hand; to keep a different one, it has to be entered last.
  connect(name_, &QLineEdit::textChanged, function_name_, &QLineEdit::setText);
  connect(browse, &QPushButton::clicked, this, &CComDefDialog::Browse);
  connect(skeleton, &QPushButton::clicked, this, &CComDefDialog::ShowSkeleton);
  connect(add_parameter, &QPushButton::clicked, this, &CComDefDialog::AddParameter);
  connect(delete_parameter, &QPushButton::clicked, this, &CComDefDialog::DeleteParameters);
  // OK does not go to accept() directly: AcceptIfValid may keep the dialog open. Cancel skips the
  // check.
  connect(ok_, &QPushButton::clicked, this, &CComDefDialog::AcceptIfValid);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FixDialogFrame(*this);
}

// Appends a blank row and opens its name cell for typing. A new row has no items of its own, and
// editItem needs one to work on.
void CComDefDialog::AddParameter() {
  const int row = parameters_->rowCount();
  parameters_->insertRow(row);
  parameters_->setItem(row, 0, new QTableWidgetItem);
  parameters_->setItem(row, 1, new QTableWidgetItem);
  parameters_->setCurrentCell(row, 0);
  parameters_->editItem(parameters_->item(row, 0));
}

// Removes the selected rows, or the current one when no whole row is selected; with neither,
// nothing happens.
void CComDefDialog::DeleteParameters() {
  std::vector<int> rows;
  for (const QModelIndex& index : parameters_->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  if (rows.empty() && parameters_->currentRow() >= 0) rows.push_back(parameters_->currentRow());
  // Sorting through reverse iterators puts the highest row first, because removing a row moves
  // those below it up. With rows 1 and 3 of five selected, 3 goes first and 1 still means the same
  // row; the other way round, the second removal would hit the row that was number 4.
  std::sort(rows.rbegin(), rows.rend());
  for (const int row : rows) parameters_->removeRow(row);
}

std::vector<BlockParameter> CComDefDialog::Parameters() const {
  std::vector<BlockParameter> parameters;
  // A cell that never got an item gives a null pointer, which is read as empty text.
  const auto text = [this](int row, int column) {
    const QTableWidgetItem* item = parameters_->item(row, column);
    return item != nullptr ? item->text() : QString();
  };
  for (int row = 0; row < parameters_->rowCount(); ++row) {
    // Spaces around a name are a slip of the keyboard; a value is kept as typed.
    parameters.push_back({text(row, 0).trimmed().toStdString(), text(row, 1).toStdString()});
  }
  return parameters;
}

void CComDefDialog::AcceptIfValid() {
  // A cell still being edited counts as typed: leaving it commits the edit.
  parameters_->setCurrentIndex(QModelIndex());
  // The check runs on the same list that definition() will return, so what was checked is what the
  // caller gets. On failure the entries stay in the table to be corrected.
  if (const Status valid = CheckBlockParameters(Parameters()); !valid) {
    frontend_.ShowMessage(valid.message());
    return;
  }
  accept();
}

// Takes Enter away from the comment's editor. Returning true stops the event there; otherwise the
// editor would add a line break of its own. Other keys and other objects go on to the base class.
bool CComDefDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == comment_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Key_Return is the main key and Key_Enter the one on the keypad; both act alike.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ControlModifier) {
        comment_->insertPlainText("\n");
      } else {
        // Going through the button gives Enter the same parameter check as a click on OK.
        ok_->click();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The values are given by position, and the first four are all strings, so two swapped ones would
// still compile. Keep them in the order of the members of ComponentDefinition.
ComponentDefinition CComDefDialog::definition() const {
  return {name_->text().toStdString(), dll_path_->text().toStdString(),
          function_name_->text().toStdString(), comment_->toPlainText().toStdString(),
          Parameters()};
}

// A cancelled file dialog gives no path and leaves the field as it was.
void CComDefDialog::Browse() {
  // The platform's libraries as well as Windows ones, which models may name.
  const auto chosen = frontend_.AskOpenPath({"动态链接库(*.so *.dll)|*.so;*.dll||", "", "", false});
  if (chosen) dll_path_->setText(Q(*chosen));
}

// The source is generated once, when the window opens, and both the display and the saved file use
// that text. It takes the function name as it now stands in the field, not the one the dialog was
// opened with.
void CComDefDialog::ShowSkeleton() {
  QDialog dialog(this);
  dialog.setWindowTitle("DLL框架代码");
  std::string source;
  if (block_ != nullptr) {
    source = BlockSkeletonSource(*block_, function_name_->text().toStdString());
  } else {
    // With no block to describe, the generator gets a temporary component on which just the typed
    // name is set.
    TarnComponent empty;
    empty.DefineName(name_->text().toStdString());
    source = BlockSkeletonSource(empty, function_name_->text().toStdString());
  }
  auto* text = new QPlainTextEdit(Q(source), &dialog);
  text->setObjectName("skeleton");
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFont("Monospace"));
  text->setMinimumSize(560, 360);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  auto* save = buttons->addButton("保存...", QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The handler holds the local variables by reference. That works because exec() does not return
  // until the window is closed; with show() they would be gone by the time of a click.
  connect(save, &QPushButton::clicked, &dialog, [&] {
    const std::string name = CIdentifier(function_name_->text().toStdString()) + ".c";
    const auto path = frontend_.AskSavePath({"C 源文件(*.c)|*.c||", "c", name, true});
    if (!path) return;
    QFile file(Q(*path));
    // Truncating drops the old content, so a short source leaves no tail of a longer one behind. A
    // failed open and an incomplete write give the same message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(source.data(), static_cast<qint64>(source.size())) !=
            static_cast<qint64>(source.size())) {
      frontend_.ShowMessage("无法写入文件：" + *path);
    }
  });
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(buttons);
  FixDialogFrame(dialog);
  dialog.exec();
}

// The title is both the window's caption and part of the result: it is kept so that info() can
// return it unchanged.
CVariableInfo::CVariableInfo(Frontend& frontend, const VariableInfo& info, QWidget* parent)
    : NumberDialog(frontend, Q(info.title), parent), title_(info.title) {
  auto* group = new QGroupBox("变量信息", this);
  auto* grid = new QGridLayout(group);
  name_ = Edit(info.name, "1004", group);
  type_ = new QComboBox(group);
  type_->setObjectName("1005");
  // This is the one type offered, so info() returns it whatever type was passed in.
  type_->addItem("double");
  type_->setCurrentIndex(0);
  QLineEdit* value = AddNumber("1006", info.default_value);
  // The caption also decides whether a default can be entered: an output being added has none to
  // set. Anyone who rewords that caption where it is passed in must change it here too.
  value->setEnabled(info.title != "添加输出变量");
  grid->addWidget(new QLabel("变量名称", group), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel("变量类型", group), 1, 0);
  grid->addWidget(type_, 1, 1);
  grid->addWidget(new QLabel("缺省值", group), 2, 0);
  grid->addWidget(value, 2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(Buttons("OK", "Cancel"));
  FixDialogFrame(*this);
}

VariableInfo CVariableInfo::info() const {
  return {title_, name_->text().toStdString(), type_->currentText().toStdString(), Number("1006")};
}

// The dialog keeps a reference to the block, and the edits made from it use the model and the
// history, so all of them must outlive it.
CComInfoDialog::CComInfoDialog(Frontend& frontend, CommandHistory& history, SimModel* model,
                               TarnComponent& block, QWidget* parent)
    : QDialog(parent), frontend_(frontend), block_(block) {
  setWindowTitle("属性");
  name_ = new QLineEdit(this);
  name_->setObjectName("1000");
  name_->setReadOnly(true);
  auto make_list = [this](const char* id) {
    auto* list = new QTreeWidget(this);
    list->setObjectName(id);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setStyleSheet(
        "QTreeView::item { border-right: 1px solid #d0d0d0; "
        "border-bottom: 1px solid #d0d0d0; }");
    list->setHeaderLabels({"名称", "类型", "缺省值"});
    list->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 60);
    list->setColumnWidth(2, 90);
    list->setMinimumHeight(120);
    return list;
  };
  inputs_ = make_list("1001");
  outputs_ = make_list("1002");

  // Each of the six button handlers holds a copy of this pointer, which keeps the object alive
  // after the constructor returns and as long as the buttons are connected.
  auto editing = std::make_shared<VariableEditing>(model, block_, history, frontend_);
  // The lists are refilled first, so the owner's callback finds the dialog up to date. The
  // callback is looked up at each change, so the owner can set it after construction.
  editing->on_changed = [this] {
    Refresh();
    if (on_changed) on_changed();
  };
  // Builds the buttons and the layout for one list. The inputs flag is copied into the handlers
  // and picks the input or the output operation, so both lists share this code.
  auto section = [&](const QString& label, QTreeWidget* list, const char* add_id,
                     const char* delete_id, const char* modify_id, bool inputs) {
    auto* buttons = new QVBoxLayout;
    auto* add = Button("添加", add_id, this);
    auto* remove = Button("删除", delete_id, this);
    auto* modify = Button("修改", modify_id, this);
    for (QPushButton* b : {add, remove, modify}) buttons->addWidget(b);
    buttons->addStretch();
    connect(add, &QPushButton::clicked, this,
            [editing, inputs] { inputs ? editing->AddInput() : editing->AddOutput(); });
    connect(remove, &QPushButton::clicked, this, [this, editing, list, inputs] {
      const auto rows = SelectedRows(list);
      if (rows.empty()) return;
      inputs ? editing->DeleteInputs(rows) : editing->DeleteOutputs(rows);
    });
    // Unlike delete, modify passes the selection on even when it is empty or has several rows;
    // VariableEditing deals with those cases.
    connect(modify, &QPushButton::clicked, this, [this, editing, list, inputs] {
      const auto rows = SelectedRows(list);
      inputs ? editing->ModifyInput(rows) : editing->ModifyOutput(rows);
    });
    auto* row = new QHBoxLayout;
    row->addLayout(buttons);
    row->addWidget(list, 1);
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(label, this));
    box->addLayout(row);
    return box;
  };
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("模块名称", this));
  top->addWidget(name_, 1);
  auto* help = Button("帮助", "1009", this);
  connect(help, &QPushButton::clicked, this, [this] {
    QMessageBox::information(
        this, "帮助",
        "输入参数：模块每一步收到的值，按列表顺序排列；未连线的输入取缺省值。\n"
        "输出参数：模块每一步算出的值，按列表顺序排列。\n\n"
        "添加、删除、修改会立即作用于模型；连到被删除变量的连线随之删除，"
        "改名后连线随之改名。");
  });
  auto* close = new QPushButton("关闭", this);
  close->setObjectName("1");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(help);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(section("输入参数", inputs_, "1003", "1004", "1005", true));
  layout->addLayout(section("输出参数", outputs_, "1006", "1007", "1008", false));
  layout->addLayout(bottom);
  setMinimumWidth(420);
  // Needs the name field and both lists, so it comes after they are created.
  Refresh();
  FixDialogFrame(*this);
}

// Rebuilds both lists from the block rather than patching them. Clearing deletes the items and
// with them the selection, so no item pointer may be kept across a call.
void CComInfoDialog::Refresh() {
  name_->setText(Q(block_.name()));
  auto fill = [](QTreeWidget* list, const std::vector<VariableRow>& rows) {
    list->clear();
    for (const auto& row : rows) {
      auto* item = new QTreeWidgetItem(list, {Q(row.name), Q(row.type), Q(row.default_text)});
      item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
      item->setTextAlignment(1, Qt::AlignCenter);
    }
  };
  fill(inputs_, InputRows(block_));
  fill(outputs_, OutputRows(block_));
}

// Walks the list from the top, so the indices come out in ascending order however the rows were
// clicked. An index is also the variable's position in InputRows or OutputRows, since Refresh adds
// the rows in that order.
std::vector<std::size_t> CComInfoDialog::SelectedRows(QTreeWidget* list) const {
  std::vector<std::size_t> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->isSelected()) rows.push_back(static_cast<std::size_t>(i));
  }
  return rows;
}

}  // namespace tarn
