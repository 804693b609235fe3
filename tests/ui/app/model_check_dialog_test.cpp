#include "ui/app/model_check_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "editor/panel_drawing.h"
#include "model/model_commands.h"
#include "ui/app/command_table.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/diagram_print.h"
#include "ui/app/main_frame.h"
#include "ui/editor/mdl_panel.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string kFeedback = TARN_EXAMPLES "/feedback_delay.msm";

// The rows under each heading, as "heading: row".
Strings Rows(const QTreeWidget& tree) {
  Strings rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* heading = tree.topLevelItem(i);
    rows.push_back(heading->text(0).toStdString());
    for (int j = 0; j < heading->childCount(); ++j) {
      rows.push_back("  " + heading->child(j)->text(0).toStdString());
    }
  }
  return rows;
}

Strings Selected(const SimModel& model) {
  Strings names;
  for (const auto& block : model.components) {
    if (block->selected == 1) names.push_back(block->name());
  }
  for (const auto& line : model.connections) {
    if (line.selected == 1) names.push_back(line.outport + "→" + line.inport);
  }
  return names;
}

class ModelCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    ASSERT_TRUE(app.doc().OpenPath(kFeedback));
  }
  CMainFrame& frame() { return *app.frame(); }

  CtarnApp app{TARN_APP_DIR};
};

TEST_F(ModelCheckTest, MenuItemsAndTheirPrompts) {
  const auto menus = frame().menuBar()->actions();
  Strings simulation, view;
  for (QAction* a : menus[4]->menu()->actions()) simulation.push_back(a->text().toStdString());
  for (QAction* a : menus[2]->menu()->actions()) view.push_back(a->text().toStdString());
  EXPECT_EQ(simulation,
            (Strings{"开始运行(&R)", "设定仿真参数(&P)", "", "检查模型(&C)", "按信号流排序(&O)"}));
  EXPECT_EQ(view[view.size() - 2], "显示延迟连线(&D)");
  for (const char* id : {cmd::kCheckModel, cmd::kSortSignalFlow, cmd::kShowDelayedLines}) {
    QAction* a = frame().action(id);
    ASSERT_NE(a, nullptr) << id;
    EXPECT_FALSE(a->statusTip().isEmpty()) << id;
    EXPECT_FALSE(a->toolTip().isEmpty()) << id;
  }
  EXPECT_FALSE(frame().action(cmd::kShowDelayedLines)->isChecked());
}

// The dialog lists the findings under their headings, selects what a row names, and follows
// every command: the sort, its undo, a deletion.
TEST_F(ModelCheckTest, DialogFollowsTheCommandsAndSelectsWhatARowNames) {
  frame().action(cmd::kCheckModel)->trigger();
  CModelCheckDialog* dialog = frame().model_check();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->windowTitle(), "模型检查");
  const Strings unsorted = {
      "问题", "  模块Late(0)的输入t读取Clock.y上一步的值：Clock(1)在Late(0)之后运行", "环路和状态",
      "  模块Counter(3)的输入previous读取自身输出Counter.y上一步的值（状态）"};
  EXPECT_EQ(Rows(*dialog->tree()), unsorted);

  SimModel& model = app.model();
  QTreeWidget& tree = *dialog->tree();
  EXPECT_TRUE(dialog->ShowRow(tree.topLevelItem(0)->child(0)));
  EXPECT_EQ(Selected(model), (Strings{"Late", "Clock", "Clock.y→Late.t"}));
  EXPECT_FALSE(dialog->ShowRow(tree.topLevelItem(0)));  // a heading names nothing
  EXPECT_EQ(Selected(model), (Strings{"Late", "Clock", "Clock.y→Late.t"}));
  // Zoomed in at the top left, the counter is out of view until its row is clicked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  CMdlPanel& panel = *frame().model_panel();
  panel.ZoomAt(4.0, {0, 0});
  const Rect counter = model.components[3]->rect();
  EXPECT_GT(counter.bottom, panel.view().Visible().bottom);
  EXPECT_TRUE(dialog->ShowRow(tree.topLevelItem(1)->child(0)));
  EXPECT_EQ(Selected(model), (Strings{"Counter", "Counter.y→Counter.previous"}));
  const Rect shown = panel.view().Visible();
  EXPECT_TRUE(shown.left <= counter.left && counter.right <= shown.right &&
              shown.top <= counter.top && counter.bottom <= shown.bottom);

  QTest::mouseClick(dialog->sort_button(), Qt::LeftButton);
  EXPECT_EQ(model.components[0]->name(), "Clock");
  EXPECT_EQ(app.history().undo_count(), 1u);
  EXPECT_TRUE(app.doc().IsModified());
  EXPECT_EQ(Rows(tree),
            (Strings{"问题", "  没有发现问题。", "环路和状态",
                     "  模块Counter(3)的输入previous读取自身输出Counter.y上一步的值（状态）"}));
  EXPECT_FALSE(dialog->ShowRow(tree.topLevelItem(0)->child(0)));
  // Already in order: nothing more is recorded.
  frame().action(cmd::kSortSignalFlow)->trigger();
  EXPECT_EQ(app.history().undo_count(), 1u);

  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(Rows(tree), unsorted);
  EXPECT_FALSE(app.doc().IsModified());

  // Deleting the counter takes its rows away before any could reach it.
  Removal removal(model);
  removal.RemoveBlock(3);
  removal.Record(app.history());
  EXPECT_EQ(Rows(tree),
            (Strings{"问题", "  模块Late(0)的输入t读取Clock.y上一步的值：Clock(1)在Late(0)之后运行",
                     "  模块Timing(3)的输入counter没有连线，记录默认值0", "环路和状态"}));
  for (const Finding& finding : dialog->findings()) {
    for (const std::size_t b : finding.blocks) EXPECT_LT(b, model.components.size());
  }
}

// The check follows the run's solver, which orders the blocks itself: the list order's delay
// is no finding under a solver.
TEST_F(ModelCheckTest, DialogChecksUnderTheRunsSolver) {
  const std::string state = "  模块Counter(3)的输入previous读取自身输出Counter.y上一步的值（状态）";
  app.settings().solver = Solver::kRk4;
  frame().action(cmd::kCheckModel)->trigger();
  CModelCheckDialog* dialog = frame().model_check();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rows(*dialog->tree()), (Strings{"问题", "  没有发现问题。", "环路和状态", state}));
  app.settings().solver = Solver::kList;
  frame().action(cmd::kCheckModel)->trigger();
  EXPECT_EQ(Rows(*dialog->tree()),
            (Strings{"问题", "  模块Late(0)的输入t读取Clock.y上一步的值：Clock(1)在Late(0)之后运行",
                     "环路和状态", state}));
}

// Off by default and remembered; on, the panel, printing and the picture export dash exactly
// the delayed lines, but where a solid line runs along one: that part stays solid.
TEST_F(ModelCheckTest, DelayedLinesDashedWhenTheToggleIsOn) {
  CMdlPanel& panel = *frame().model_panel();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  panel.ActualSize();
  const SimModel& model = app.model();
  // White pixels along a horizontal run of model units, a little inside its ends.
  const auto gaps = [&](std::int32_t y, std::int32_t from, std::int32_t to) {
    const QImage image = panel.viewport()->grab().toImage();
    const QPointF a = panel.ViewportPoint({std::min(from, to) + 3.0, y + 0.5});
    const QPointF b = panel.ViewportPoint({std::max(from, to) - 3.0, y + 0.5});
    int white = 0;
    for (int x = static_cast<int>(a.x()); x < static_cast<int>(b.x()); ++x) {
      white += image.pixelColor(x, static_cast<int>(a.y())) == Qt::white;
    }
    return white;
  };
  // Clock.y→Late.t is delayed, and Clock.y→Timing.clock runs along all of it.
  const ConnLine& late = model.connections[0];
  ASSERT_EQ(late.inport, "Late.t");
  const auto late_points = late.RoutePoints();
  const auto shared = [&] { return gaps(late_points[0].y, late_points[0].x, late_points[1].x); };
  // The counter's line to itself is delayed: its first segment runs along Counter.y→Timing.counter,
  // the one back over the block alone (seen right of the block).
  const ConnLine& own = model.connections[2];
  ASSERT_EQ(own.inport, "Counter.previous");
  const auto own_points = own.RoutePoints();
  ASSERT_EQ(own_points.size(), 6u);
  ASSERT_EQ(model.connections[6].start_point, own_points[0]);
  ASSERT_EQ(model.connections[6].RoutePoints()[1].y, own_points[0].y);
  const auto own_shared = [&] { return gaps(own_points[0].y, own_points[0].x, own_points[1].x); };
  const std::int32_t block_right = model.components[3]->rect().right;
  ASSERT_LT(own_points[3].x, block_right);
  const auto own_alone = [&] { return gaps(own_points[2].y, block_right, own_points[2].x); };
  EXPECT_EQ(shared(), 0);
  EXPECT_EQ(own_shared(), 0);
  EXPECT_EQ(own_alone(), 0);

  QAction* toggle = frame().action(cmd::kShowDelayedLines);
  toggle->trigger();
  EXPECT_TRUE(panel.dash_delayed_lines);
  EXPECT_EQ(shared(), 0);
  EXPECT_EQ(own_shared(), 0);
  EXPECT_GT(own_alone(), 3);
  {
    CtarnApp second{TARN_APP_DIR};
    second.Start();
    EXPECT_TRUE(second.frame()->action(cmd::kShowDelayedLines)->isChecked());
    EXPECT_TRUE(second.frame()->model_panel()->dash_delayed_lines);
  }

  // The picture export draws what the panel draws.
  QTemporaryDir folder;
  const QString path = folder.filePath("d.svg");
  QString reason;
  ASSERT_TRUE(WriteDiagramFile(model, path, DiagramFormat::Svg, panel.font(), "d", reason,
                               {.dash_delayed = true}));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string svg = file.readAll().toStdString();
  std::size_t dashed = 0;
  for (std::size_t at = 0; (at = svg.find("stroke-dasharray=\"4 2\"", at)) != std::string::npos;
       ++at) {
    ++dashed;
  }
  // The counter's own line; Clock.y→Late.t runs along another line from the clock all the way.
  EXPECT_EQ(dashed, 1u);
  EXPECT_EQ(DrawWholeModel(model, {}).items, DrawModel(model).items);

  toggle->trigger();
  EXPECT_FALSE(
      QSettings("应用程序向导生成的本地应用程序", "tarn").value("view/delayed-lines").toBool());
  EXPECT_EQ(own_alone(), 0);
}

}  // namespace
}  // namespace tarn::testing
