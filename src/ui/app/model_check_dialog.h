#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "model/model_check.h"
#include "model/sim_model.h"
#include "model/sim_settings.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarn {

class CMdlPanel;

// The modeless "模型检查" window: the model check's findings under two headings, problems
// (delays, errors, notes) and loops and states. Clicking a row selects the blocks and lines it
// names on the panel and scrolls them into view. The owner refreshes it after every change of
// the model or of the run's settings (whose solver the check follows), so that no row names a
// block that has gone.
class CModelCheckDialog : public QDialog {
 public:
  CModelCheckDialog(SimModel& model, const SimSettings& settings, CMdlPanel& panel,
                    QWidget* parent = nullptr);

  // Checks the model again and lists what it finds.
  void Refresh();
  // Selects what the row's finding names; false for a heading or a row naming nothing.
  bool ShowRow(QTreeWidgetItem* item);

  QTreeWidget* tree() const { return tree_; }
  QPushButton* sort_button() const { return sort_button_; }
  const std::vector<Finding>& findings() const { return findings_; }

  // The "按信号流排序" button.
  std::function<void()> on_sort;

 private:
  SimModel& model_;
  const SimSettings& settings_;
  CMdlPanel& panel_;
  QTreeWidget* tree_ = nullptr;
  QPushButton* sort_button_ = nullptr;
  std::vector<Finding> findings_;
};

}  // namespace tarn
