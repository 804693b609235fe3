// The model panel as a view of the model's plane: scrolling, zooming, fitting, and the gestures
// on its viewport at any zoom.

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "editor/panel_editor.h"
#include "editor/panel_view.h"
#include "kinds/block_factory.h"
#include "model/component_type.h"
#include "model_file/model_writer.h"
#include "support/message_box_closer.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"
#include "ui/app/command_table.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/editor/mdl_panel.h"
#include "ui/palette/entry_mime.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Blocks of 100 x 120 in a grid, 200 apart across and 250 down, each but the first of a row fed
// by the one before it.
void AddGrid(SimModel& model, Frontend& frontend, int columns, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::string name = "G" + std::to_string(r) + "_" + std::to_string(c);
      AddBlock(model, frontend, kTypeSum, name, {{"a"}}, {"y"})
          .MoveBy(&model, 40 + 200 * c, 40 + 250 * r);
      if (c > 0) {
        Connect(model, "G" + std::to_string(r) + "_" + std::to_string(c - 1) + ".y", name + ".a");
      }
    }
  }
}

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
         inner.bottom <= outer.bottom;
}

void Wheel(QWidget* target, QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), repeat);
  QApplication::sendEvent(target, &press);
}

class ModelViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    frame().resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  }
  CMainFrame& frame() { return *app.frame(); }
  CMdlPanel& panel() { return *frame().model_panel(); }
  QWidget* viewport() { return panel().viewport(); }
  const PanelView& view() { return panel().view(); }
  // The viewport pixel of a model point.
  QPoint Pixel(double x, double y) { return panel().ViewportPoint({x, y}).toPoint(); }
  // At 100 % from the origin, with the plane taking in what the test added to the model.
  void AtActualSizeFromOrigin() {
    panel().ShowWholeModel();
    panel().ZoomAt(1.0, {0, 0});
    panel().horizontalScrollBar()->setValue(0);
    panel().verticalScrollBar()->setValue(0);
    QApplication::processEvents();  // the bars show or hide
    ASSERT_EQ(view().scroll_x(), 0);
    ASSERT_EQ(view().scroll_y(), 0);
  }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
};

TEST_F(ModelViewTest, TheViewMenuZoomsByStepsFitsAndGoesBackToActualSize) {
  QMenu* menu = frame().menuBar()->actions()[2]->menu();
  Strings texts;
  for (QAction* a : menu->actions())
    texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(texts, (Strings{"工具栏(&T)", "状态栏(&S)", "-", "放大(&I)", "缩小(&O)", "实际大小(&A)",
                            "适合窗口(&F)", "-", "显示延迟连线(&D)", "显示端口名称(&N)"}));
  QAction* in = frame().action(cmd::kZoomIn);
  QAction* out = frame().action(cmd::kZoomOut);
  QAction* actual = frame().action(cmd::kZoomActual);
  QAction* fit = frame().action(cmd::kZoomFit);
  EXPECT_EQ(in->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+="), QKeySequence("Ctrl++")}));
  EXPECT_EQ(out->shortcut(), QKeySequence("Ctrl+-"));
  EXPECT_EQ(actual->shortcut(), QKeySequence("Ctrl+0"));
  EXPECT_EQ(fit->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_EQ(in->statusTip(), "放大模型视图");
  EXPECT_EQ(fit->toolTip(), "适合窗口");

  AddGrid(app.model(), quiet, 30, 20);  // 6,000 x 5,000
  AtActualSizeFromOrigin();
  for (double expected : {1.25, 1.5, 2.0, 3.0, 4.0, 4.0}) {
    in->trigger();
    EXPECT_DOUBLE_EQ(view().zoom(), expected);
  }
  actual->trigger();
  EXPECT_EQ(view().zoom(), 1.0);
  for (double expected : {0.8, 0.67, 0.5, 0.25, 0.1, 0.05, 0.02, 0.01, 0.005, 0.005}) {
    out->trigger();
    EXPECT_DOUBLE_EQ(view().zoom(), expected);
  }
  fit->trigger();
  EXPECT_GT(view().zoom(), 0.1);
  EXPECT_LT(view().zoom(), 0.25);
  EXPECT_TRUE(Covers(view().Visible(), *DrawingBounds(app.model())));
  QApplication::processEvents();
  EXPECT_FALSE(panel().horizontalScrollBar()->isVisible());
  EXPECT_FALSE(panel().verticalScrollBar()->isVisible());
  // Zoom and scroll are no edits.
  EXPECT_FALSE(app.doc().IsModified());
  // The keys reach the actions from the panel.
  frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  panel().setFocus();
  QTest::keyClick(&panel(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(view().zoom(), 1.0);
  QTest::keyClick(&panel(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view().zoom(), 0.8);
}

TEST_F(ModelViewTest, TheWheelScrollsShiftSidewaysAndCtrlZoomsAboutThePointer) {
  AddGrid(app.model(), quiet, 30, 20);
  AtActualSizeFromOrigin();
  ASSERT_TRUE(panel().verticalScrollBar()->isVisible());
  ASSERT_TRUE(panel().horizontalScrollBar()->isVisible());
  const int lines = QApplication::wheelScrollLines();
  Wheel(viewport(), {100, 100}, {0, -120}, Qt::NoModifier);
  EXPECT_EQ(view().scroll_y(), 20 * lines);
  EXPECT_EQ(panel().verticalScrollBar()->value(), 20 * lines);
  Wheel(viewport(), {100, 100}, {0, -240}, Qt::ShiftModifier);
  EXPECT_EQ(view().scroll_x(), 40 * lines);
  EXPECT_EQ(view().scroll_y(), 20 * lines);
  // The bars scroll the view too.
  panel().horizontalScrollBar()->setValue(500);
  EXPECT_EQ(view().scroll_x(), 500);

  const QPointF pointer(333, 222);
  const PointF under = view().ToModelF({pointer.x(), pointer.y()});
  const auto stays = [&] {
    const PointF now = view().ToModelF({pointer.x(), pointer.y()});
    EXPECT_NEAR(now.x, under.x, 1.0);
    EXPECT_NEAR(now.y, under.y, 1.0);
  };
  Wheel(viewport(), pointer, {0, 120}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view().zoom(), 1.25);
  stays();
  // Half a notch does nothing yet; the other half makes the step.
  Wheel(viewport(), pointer, {0, 60}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view().zoom(), 1.25);
  Wheel(viewport(), pointer, {0, 60}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view().zoom(), 1.5);
  Wheel(viewport(), pointer, {0, -240}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(view().zoom(), 1.0);
  stays();
}

TEST_F(ModelViewTest, AMiddleDragPansAndADragAtTheEdgeScrollsAlong) {
  AddGrid(app.model(), quiet, 30, 20);
  AtActualSizeFromOrigin();
  QTest::mousePress(viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(400, 300));
  QTest::mouseMove(viewport(), QPoint(300, 250));
  QTest::mouseRelease(viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(300, 250));
  EXPECT_EQ(view().scroll_x(), 100);
  EXPECT_EQ(view().scroll_y(), 50);
  EXPECT_EQ(app.history().undo_count(), 0u);

  // A block dragged past the right edge: the view follows it, and so does the block.
  const TarnComponent& block = *app.model().components[1];  // G0_1 at (240, 40)
  const Rect shown = view().Visible();
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(290, 100));
  const QPoint edge(viewport()->width() - 2, 100);
  QTest::mouseMove(viewport(), edge);
  // The edge scroll runs on a timer while the button is held.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view().scroll_x() > 100 + 30; }, 20000));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  EXPECT_GT(view().scroll_x(), 100 + 30);
  EXPECT_GT(block.rect().right, shown.right);
  EXPECT_TRUE(block.rect().Contains(panel().ModelPoint(edge)));
  EXPECT_EQ(app.history().undo_count(), 1u);  // one move, however far it went
  app.history().Undo();
  EXPECT_EQ(block.rect().left, 240);

  // A selection rectangle dragged above the top edge scrolls up, as far as the plane goes.
  panel().horizontalScrollBar()->setValue(0);
  panel().verticalScrollBar()->setValue(100);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(770, 400));  // empty
  ASSERT_EQ(panel().editor().mode, PanelMode::Box);
  QTest::mouseMove(viewport(), QPoint(100, -30));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view().scroll_y() == 0; }, 20000));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, -30));
  EXPECT_EQ(app.history().undo_count(), 0u);
}

// The panel hands the editor model points and its zoom: at 150 % and scrolled, grips keep their
// size in pixels (4 pixels right of an output takes it, 6 do not), and drags and drops end at the
// model point beneath.
TEST_F(ModelViewTest, GesturesOnTheViewportWorkInModelUnitsAtAnyZoom) {
  AddGrid(app.model(), quiet, 30, 20);
  AtActualSizeFromOrigin();
  panel().ZoomAt(1.5, {0, 0});
  panel().horizontalScrollBar()->setValue(150);  // model x 100 at the left edge
  ASSERT_EQ(view().scroll_x(), 150);
  ASSERT_EQ(view().scroll_y(), 0);
  // G0_0's output y at (140, 100) feeds G0_1's input a at (240, 100); draw that line again.
  const std::vector<std::size_t> places = app.model().LinesAtInport("G0_1.a");
  app.model().TakeLines(places);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(140, 100) + QPoint(6, 0));
  EXPECT_NE(panel().editor().mode, PanelMode::Connect);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(140, 100) + QPoint(6, 0));
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(140, 100) + QPoint(4, 0));
  ASSERT_EQ(panel().editor().mode, PanelMode::Connect);
  QTest::mouseMove(viewport(), Pixel(240, 100) - QPoint(4, 0));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(240, 100) - QPoint(4, 0));
  ASSERT_EQ(app.model().LinesAtInport("G0_1.a").size(), 1u);

  // A rectangle round G0_1 and G0_2 (to x 541) selects them and the line between them.
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(230, 30));
  QTest::mouseMove(viewport(), Pixel(300, 100));
  QTest::mouseMove(viewport(), Pixel(541, 170));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(541, 170));
  EXPECT_EQ(app.model().components[1]->selected, 1);
  EXPECT_EQ(app.model().components[2]->selected, 1);
  EXPECT_EQ(app.model().components[0]->selected, 0);
  EXPECT_EQ(app.model().connections[app.model().LinesAtInport("G0_2.a")[0]].selected, 1);
  EXPECT_EQ(app.model().connections[app.model().LinesAtInport("G0_1.a")[0]].selected, 0);

  // Dragging them 60 pixels moves them 40 units.
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(300, 100));
  QTest::mouseMove(viewport(), Pixel(300, 100) + QPoint(60, 0));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(300, 100) + QPoint(60, 0));
  EXPECT_EQ(app.model().components[1]->rect().left, 280);
  EXPECT_EQ(app.model().components[2]->rect().left, 480);

  // A palette entry dropped at a pixel: its block's corner is the model point beneath.
  const std::unique_ptr<QMimeData> mime = EntryMimeData(0);
  const QPoint drop = Pixel(300, 200) + QPoint(1, 1);
  QDragEnterEvent enter(drop, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop_event(drop, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport(), &drop_event);
  EXPECT_EQ(app.model().components.back()->rect().left, 300);
  EXPECT_EQ(app.model().components.back()->rect().top, 200);
}

TEST_F(ModelViewTest, ArrowKeysNudgeTheSelectionAndAHeldKeyIsOneUndo) {
  AddGrid(app.model(), quiet, 2, 1);
  AtActualSizeFromOrigin();
  TarnComponent& block = *app.model().components[0];  // at (40, 40)
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(90, 90));
  ASSERT_EQ(block.selected, 1);
  const auto after_a_pause = [] {
    QTest::qWait(static_cast<int>(PanelEditor::kNudgeRunGap.count()) + 100);
  };
  // Held: the press and its repeats.
  Key(&panel(), Qt::Key_Left, Qt::NoModifier, false);
  for (int i = 0; i < 5; ++i) Key(&panel(), Qt::Key_Left, Qt::NoModifier, true);
  EXPECT_EQ(block.rect().left, 34);
  after_a_pause();
  // Held where the repeats come as presses and releases of their own.
  for (int i = 0; i < 4; ++i) {
    Key(&panel(), Qt::Key_Right, Qt::NoModifier, false);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&panel(), &release);
  }
  EXPECT_EQ(block.rect().left, 38);
  after_a_pause();
  Key(&panel(), Qt::Key_Down, Qt::ShiftModifier, false);
  EXPECT_EQ(block.rect().top, 50);
  EXPECT_EQ(app.history().undo_count(), 3u);
  EXPECT_TRUE(app.doc().IsModified());
  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(block.rect().left, 38);
  EXPECT_EQ(block.rect().top, 40);
  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(block.rect().left, 34);
  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(block.rect(), (Rect{40, 40, 140, 160}));
  EXPECT_FALSE(app.doc().IsModified());
}

// A drag on a handle of the selected block resizes it at any zoom, one undo taking it back; the
// port names follow the View menu's toggle, on at first and remembered.
TEST_F(ModelViewTest, AHandleDragResizesAndPortNamesFollowTheirToggle) {
  AddGrid(app.model(), quiet, 2, 1);
  AtActualSizeFromOrigin();
  panel().ZoomAt(2.0, {0, 0});
  TarnComponent& block = *app.model().components[0];  // (40, 40)-(140, 160)
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(90, 90));
  ASSERT_EQ(block.selected, 1);
  const QPoint handle = Pixel(140, 160) - QPoint(2, 2);  // 6 pixels, 3 units at 200 %
  QTest::mouseMove(viewport(), handle);
  EXPECT_EQ(viewport()->cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, handle);
  EXPECT_EQ(panel().editor().mode, PanelMode::Resize);
  QTest::mouseMove(viewport(), handle + QPoint(40, 80));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, handle + QPoint(40, 80));
  EXPECT_EQ(block.rect(), (Rect{40, 40, 160, 200}));
  EXPECT_EQ(app.history().undo_count(), 1u);
  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(block.rect(), (Rect{40, 40, 140, 160}));
  EXPECT_FALSE(app.doc().IsModified());

  QAction* toggle = frame().action(cmd::kShowPortNames);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(panel().port_names);
  toggle->trigger();
  EXPECT_FALSE(panel().port_names);
  EXPECT_FALSE(panel().Look().port_names);  // what printing and export draw
  CtarnApp second{TARN_APP_DIR};
  second.Start();
  EXPECT_FALSE(second.frame()->action(cmd::kShowPortNames)->isChecked());
  EXPECT_FALSE(second.frame()->model_panel()->port_names);
}

// A paste with the pointer over the view lands at the model point beneath it.
TEST_F(ModelViewTest, APasteAtThePointerLandsAtTheModelPointBeneath) {
  AddGrid(app.model(), quiet, 3, 2);  // G0_0 at (40, 40); wider than the view at 200 %
  AtActualSizeFromOrigin();
  panel().ZoomAt(2.0, {0, 0});
  panel().horizontalScrollBar()->setValue(60);  // model x 30 at the left edge
  ASSERT_EQ(view().scroll_x(), 60);
  QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, Pixel(90, 90));
  ASSERT_TRUE(frame().action(cmd::kEditCopy)->isEnabled());
  frame().action(cmd::kEditCopy)->trigger();
  QCursor::setPos(viewport()->mapToGlobal(QPoint(401, 201)));
  ASSERT_EQ(panel().ModelPointAt(QCursor::pos()), (Point{230, 100}));
  frame().action(cmd::kEditPaste)->trigger();
  ASSERT_EQ(app.model().components.size(), 7u);
  EXPECT_EQ(app.model().components[6]->rect().left, 230);
  EXPECT_EQ(app.model().components[6]->rect().top, 100);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The window repaints the panel itself after an undo; the view it shows follows.
TEST_F(ModelViewTest, ARepaintOfThePanelRepaintsTheView) {
  AddGrid(app.model(), quiet, 2, 1);
  AtActualSizeFromOrigin();
  PaintCounter counter(viewport());
  QApplication::processEvents();
  const int before = counter.paints;
  panel().update();
  QApplication::processEvents();
  EXPECT_GT(counter.paints, before);
}

// Answers each message box by the text of one of its buttons, in turn.
class ButtonClicker {
 public:
  explicit ButtonClicker(std::vector<QString> buttons) : buttons_(std::move(buttons)) {}
  Strings texts;
  std::vector<Strings> offered;

 private:
  void Answer(QMessageBox& box) {
    texts.push_back(box.text().toStdString());
    Strings labels;
    QAbstractButton* chosen = nullptr;
    for (QAbstractButton* button : box.buttons()) {
      labels.push_back(button->text().remove('&').toStdString());
      if (next_ < buttons_.size() && button->text().remove('&') == buttons_[next_]) {
        chosen = button;
      }
    }
    std::sort(labels.begin(), labels.end());
    offered.push_back(labels);
    ++next_;
    if (chosen == nullptr) chosen = box.escapeButton();
    chosen->click();
  }
  std::vector<QString> buttons_;
  std::size_t next_ = 0;
  MessageBoxWatcher watcher_{[this](QMessageBox& box) { Answer(box); }};
};

TEST_F(ModelViewTest, DeleteOfSeveralBlocksOffersToDeleteAll) {
  AddGrid(app.model(), quiet, 3, 1);
  AtActualSizeFromOrigin();
  panel().editor().SelectAll();
  panel().setFocus();
  const QString cancel = QMessageBox(QMessageBox::Question, "", "", QMessageBox::Cancel)
                             .button(QMessageBox::Cancel)
                             ->text()
                             .remove('&');
  ButtonClicker clicker({cancel, "全部删除"});
  QTest::keyClick(&panel(), Qt::Key_Delete);
  EXPECT_EQ(clicker.texts, (Strings{"确实要删除组件：G0_0？", "确实要删除组件：G0_1？"}));
  ASSERT_EQ(clicker.offered.size(), 2u);
  EXPECT_NE(std::find(clicker.offered[0].begin(), clicker.offered[0].end(), "全部删除"),
            clicker.offered[0].end());
  EXPECT_EQ(clicker.offered[0].size(), 3u);
  ASSERT_EQ(app.model().components.size(), 1u);
  EXPECT_EQ(app.model().components[0]->name(), "G0_0");
  EXPECT_TRUE(app.model().connections.empty());
  frame().action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(app.model().components.size(), 3u);
  EXPECT_EQ(app.model().connections.size(), 2u);
}

// Every example opens whole in the opening window: its drawing lies inside the view, and no
// pixel of it touches the view's edges.
TEST(ModelViewExamples, EveryExampleOpensWithNothingCutOff) {
  const QStringList files = QDir(TARN_EXAMPLES).entryList({"*.msm"}, QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    CtarnApp app{TARN_APP_DIR};
    app.Start((QString(TARN_EXAMPLES) + "/" + file).toStdString());
    CMainFrame& frame = *app.frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::processEvents();
    CMdlPanel& panel = *frame.model_panel();
    ASSERT_FALSE(app.model().components.empty()) << file.toStdString();
    EXPECT_LE(panel.view().zoom(), 1.0);
    EXPECT_TRUE(Covers(panel.view().Visible(), *DrawingBounds(app.model()))) << file.toStdString();
    const QImage image = panel.viewport()->grab().toImage();
    bool touches = false;
    for (int x = 0; x < image.width(); ++x) {
      touches |= image.pixel(x, 0) != qRgb(255, 255, 255);
      touches |= image.pixel(x, image.height() - 1) != qRgb(255, 255, 255);
    }
    for (int y = 0; y < image.height(); ++y) {
      touches |= image.pixel(0, y) != qRgb(255, 255, 255);
      touches |= image.pixel(image.width() - 1, y) != qRgb(255, 255, 255);
    }
    EXPECT_FALSE(touches) << file.toStdString();
  }
}

// A model larger than the window opens fitted; until the view is used, a new size fits it again.
TEST(ModelViewOpening, ALargeModelOpensFittedAndRefitsUntilTheViewIsUsed) {
  TempDir dir;
  RecordingFrontend quiet;
  SimModel large;
  AddGrid(large, quiet, 12, 6);  // 2,440 x 1,410
  ASSERT_EQ(SaveModelFile(large, {}, dir.File("large.msm")), 1);
  CtarnApp app{TARN_APP_DIR};
  app.Start(dir.File("large.msm"));
  CMainFrame& frame = *app.frame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  CMdlPanel& panel = *frame.model_panel();
  const double opened = panel.view().zoom();
  EXPECT_LT(opened, 1.0);
  EXPECT_TRUE(Covers(panel.view().Visible(), *DrawingBounds(app.model())));
  EXPECT_FALSE(panel.horizontalScrollBar()->isVisible());
  frame.resize(frame.width() + 300, frame.height() + 100);
  QTest::qWait(50);
  EXPECT_GT(panel.view().zoom(), opened);
  EXPECT_TRUE(Covers(panel.view().Visible(), *DrawingBounds(app.model())));
  // Used: a size of its own no longer changes the zoom.
  Wheel(panel.viewport(), {10, 10}, {0, -120}, Qt::NoModifier);
  const double used = panel.view().zoom();
  frame.resize(frame.width() - 300, frame.height() - 100);
  QTest::qWait(50);
  EXPECT_EQ(panel.view().zoom(), used);
  // A new model starts at 100 % from the origin.
  frame.action(cmd::kFileNew)->trigger();
  EXPECT_EQ(panel.view().zoom(), 1.0);
  EXPECT_EQ(panel.view().scroll_x(), 0);
}

// 10,000 blocks, 400 to a row as bench/large_model.sh lays them out, open whole in the window.
TEST(ModelViewOpening, TenThousandBlocksOpenWhole) {
  TempDir dir;
  RecordingFrontend quiet;
  SimModel large;
  std::vector<std::unique_ptr<TarnComponent>> blocks;
  for (int i = 0; i < 10'000; ++i) {
    auto block = CreateBlock(kTypeSum);
    block->DefineName("S" + std::to_string(i));
    block->AddInput(nullptr, quiet, "u", kVariableDouble, 0);
    block->AddOutput(nullptr, quiet, "y", kVariableDouble);
    block->MoveBy(nullptr, 40 + i % 400 * 200, 40 + i / 400 * 200);
    blocks.push_back(std::move(block));
  }
  large.AddComponents(std::move(blocks));  // 80,000 x 5,000
  ASSERT_EQ(SaveModelFile(large, {}, dir.File("large.msm")), 1);
  CtarnApp app{TARN_APP_DIR};
  app.Start(dir.File("large.msm"));
  CMainFrame& frame = *app.frame();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QApplication::processEvents();
  CMdlPanel& panel = *frame.model_panel();
  EXPECT_LT(panel.view().zoom(), 0.02);
  EXPECT_TRUE(Covers(panel.view().Visible(), *DrawingBounds(app.model())));
  EXPECT_FALSE(panel.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(panel.verticalScrollBar()->isVisible());
}

}  // namespace
}  // namespace tarn::testing
