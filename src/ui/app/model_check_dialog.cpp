/*
 * Lists what the model check finds and turns a chosen row into a selection on the panel. Refresh
 * runs the check into findings_ and rebuilds the tree from it, so rows and findings are replaced
 * together; each finding's row carries only its index in findings_. ShowRow takes that index back
 * from the row, marks the named blocks and lines in the model itself, and then has the panel
 * scroll, repaint and report the new selection.
 */
#include "ui/app/model_check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ui/editor/mdl_panel.h"

namespace tarn {

namespace {

// Rows keep their finding's place here; headings and the "none" row have none.
constexpr int kFindingRole = Qt::UserRole;

// The first rectangle replaces the box, so the caller's starting {0, 0, 0, 0} never takes part in
// a union.
void Include(Rect& box, bool& any, const Rect& r) {
  if (!any) {
    box = r;
    any = true;
    return;
  }
  box = Union(box, r);
}

}  // namespace

CModelCheckDialog::CModelCheckDialog(SimModel& model, const SimSettings& settings, CMdlPanel& panel,
                                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      model_(model),
      settings_(settings),
      panel_(panel) {
  setObjectName("model-check");
  setWindowTitle("模型检查");
  // This window alone, left open, does not keep the application running.
  setAttribute(Qt::WA_QuitOnClose, false);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("findings");
  tree_->setColumnCount(1);
  tree_->header()->hide();
  tree_->setRootIsDecorated(true);
  tree_->setWordWrap(true);
  tree_->setUniformRowHeights(true);
  sort_button_ = new QPushButton("按信号流排序", this);
  sort_button_->setObjectName("sort");
  // Keeps Enter in the dialog from pressing this button and reordering the model.
  sort_button_->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->addButton(sort_button_, QDialogButtonBox::ActionRole);
  buttons->button(QDialogButtonBox::Close)->setText("关闭");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  connect(sort_button_, &QPushButton::clicked, this, [this] {
    if (on_sort) on_sort();
  });
  // A click on the row that is already current changes no current item, so clicks are connected as
  // well. A click on another row may run ShowRow twice, with the same result.
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowRow(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ShowRow(item); });
  resize(560, 320);
}

void CModelCheckDialog::Refresh() {
  findings_ = CheckModel(model_, settings_.solver);
  // Clearing the tree can change its current item. Without the blocker ShowRow would then read an
  // old row's index against the new findings and alter the selection.
  const QSignalBlocker blocker(tree_);
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  auto* problems = new QTreeWidgetItem(tree_, QStringList("问题"));
  auto* loops = new QTreeWidgetItem(tree_, QStringList("环路和状态"));
  QList<QTreeWidgetItem*> problem_rows, loop_rows;
  for (std::size_t k = 0; k < findings_.size(); ++k) {
    auto* row = new QTreeWidgetItem(QStringList(QString::fromStdString(findings_[k].text)));
    // A row's position is not its index: with a problem, a loop and a problem, the first heading's
    // rows carry 0 and 2, the second's 1.
    row->setData(0, kFindingRole, static_cast<qulonglong>(k));
    row->setToolTip(0, row->text(0));
    (IsProblem(findings_[k].kind) ? problem_rows : loop_rows).append(row);
  }
  if (problem_rows.isEmpty())
    problem_rows.append(new QTreeWidgetItem(QStringList("没有发现问题。")));
  problems->addChildren(problem_rows);
  loops->addChildren(loop_rows);
  tree_->expandAll();
  tree_->setUpdatesEnabled(true);
}

bool CModelCheckDialog::ShowRow(QTreeWidgetItem* item) {
  if (item == nullptr) return false;
  const QVariant place = item->data(0, kFindingRole);
  if (!place.isValid()) return false;
  const std::size_t k = place.toULongLong();
  if (k >= findings_.size()) return false;
  const Finding& finding = findings_[k];
  SimModel& model = model_;
  for (auto& block : model.components) block->selected = 0;
  for (auto& line : model.connections) line.selected = 0;
  Rect box{0, 0, 0, 0};
  bool any = false;
  for (const std::size_t b : finding.blocks) {
    // An index past the end is skipped and the rest of the finding still gets selected.
    if (b >= model.components.size()) continue;
    model.components[b]->selected = 1;
    Include(box, any, model.components[b]->Extent());
  }
  for (const std::size_t l : finding.lines) {
    if (l >= model.connections.size()) continue;
    ConnLine& line = model.connections[l];
    line.selected = 1;
    // A point has no area, so it enters as a unit square: (40, 25) becomes {40, 25, 41, 26}.
    for (const Point& p : line.RoutePoints()) Include(box, any, {p.x, p.y, p.x + 1, p.y + 1});
  }
  if (any) panel_.EnsureVisible(box);
  panel_.viewport()->update();
  // The selected flags were set directly in the model, so the panel's listener has to be told
  // here.
  if (panel_.on_selection_changed) panel_.on_selection_changed();
  return true;
}

}  // namespace tarn
