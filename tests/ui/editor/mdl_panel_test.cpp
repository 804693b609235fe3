/*
 * Drives the model panel and the block dialogs with synthetic mouse, key, wheel and drop events,
 * then checks the model, the undo count, the dialog's result or the text shown. Mouse, wheel and
 * drop events go to the panel's viewport, keys to the panel itself. The PanelTest cases run a
 * started application, while the others build the panel or dialog from parts of their own. There a
 * RecordingFrontend stands in for the user: its answers must be queued before the click that asks
 * for them, and its messages are read afterwards.
 */
#include "ui/editor/mdl_panel.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <cmath>

#include "model/component_type.h"
#include "support/message_box_closer.h"
#include "support/model_builder.h"
#include "ui/app/command_table.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/editor/com_def_dialog.h"
#include "ui/palette/com_tree.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// Gives each test a fresh application holding two unconnected blocks of 100 x 120: Sine at (20,
// 20)-(120, 140) and Scope with its left edge at x 300. The view is at 100 % and unscrolled, so
// viewport pixels equal model units, and the literal coordinates in the tests rest on these
// positions.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    AddBlock(app.model(), quiet, kTypeSine, "Sine", {}, {"y"}).MoveBy(&app.model(), 20, 20);
    AddBlock(app.model(), quiet, kTypeMonitor, "Scope", {{"a"}, {"b"}}, {})
        .MoveBy(&app.model(), 300, 20);
    panel().resize(800, 600);
    panel().update();
  }
  CMdlPanel& panel() { return *app.frame()->model_panel(); }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
};

// Both ends are deliberately a little off: the press lands 2 pixels right of the output and the
// release 3 pixels left of the input, so the test also covers the snapping distance of the ports.
// The stop at (200, 60) lets the rubber band be seen while the button is still down.
TEST_F(PanelTest, DragFromAnOutputToAnInputConnects) {
  // Sine.s output at (120, 80); Scope.s input a at (300, 50).
  QTest::mousePress(panel().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(122, 80));
  QTest::mouseMove(panel().viewport(), QPoint(200, 60));
  EXPECT_TRUE(panel().editor().RubberBand().has_value());
  QTest::mouseMove(panel().viewport(), QPoint(297, 50));
  QTest::mouseRelease(panel().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(297, 50));
  ASSERT_EQ(app.model().connections.size(), 1u);
  EXPECT_EQ(app.model().connections[0].outport, "Sine.y");
  EXPECT_EQ(app.model().connections[0].inport, "Scope.a");
  EXPECT_TRUE(app.doc().IsModified());
}

// The press at (60, 60) is inside Sine but well away from its output at (120, 80), so it grabs the
// block rather than starting a line. The pointer travels (30, 40), which takes the corner from
// (20, 20) to (50, 60). The press also selects the block, and that selection is what Delete then
// works on.
TEST_F(PanelTest, DragMovesTheBlockAndDeleteAsks) {
  QTest::mousePress(panel().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
  QTest::mouseMove(panel().viewport(), QPoint(90, 100));
  QTest::mouseRelease(panel().viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(90, 100));
  EXPECT_EQ(app.model().components[0]->rect(), (Rect{50, 60, 150, 180}));
  EXPECT_EQ(app.model().components[0]->selected, 1);

  panel().setFocus();
  {
    // The closer has to exist before the key is pressed, because keyClick does not return until
    // the question has been answered. The braces end its life here, so it cannot answer the second
    // question below with Cancel.
    MessageBoxCloser cancel(QMessageBox::Cancel);
    QTest::keyClick(&panel(), Qt::Key_Delete);
    EXPECT_EQ(cancel.texts, Strings{"确实要删除组件：Sine？"});
  }
  EXPECT_EQ(app.model().components.size(), 2u);
  MessageBoxCloser ok(QMessageBox::Ok);
  QTest::keyClick(&panel(), Qt::Key_Delete);
  ASSERT_EQ(app.model().components.size(), 1u);
  EXPECT_EQ(app.model().components[0]->name(), "Scope");
}

// The offscreen platform ends a real drag at once, so the drop is delivered as the window
// system would deliver it.
TEST_F(PanelTest, DropFromThePaletteCreatesTheEntrysBlockAtThePoint) {
  CComTree& tree = *app.frame()->palette();
  QTreeWidgetItem* sine = nullptr;
  // The outer loop stops at the first library that holds a sine entry. The inner one runs on to
  // the end of that library, so if several match, the last one is used.
  for (int i = 0; i < tree.topLevelItemCount() && sine == nullptr; ++i) {
    QTreeWidgetItem* library = tree.topLevelItem(i);
    for (int j = 0; j < library->childCount(); ++j) {
      const auto mime = tree.EntryMime(library->child(j));
      if (EntryFromMime(tree.library(), mime.get())->type == kTypeSine) sine = library->child(j);
    }
  }
  ASSERT_NE(sine, nullptr);
  const auto mime = tree.EntryMime(sine);
  const std::string name = EntryFromMime(tree.library(), mime.get())->name;
  // Two drops of the same entry make the naming visible: the second block must get another name
  // than the first. It lands one unit lower, at (400, 301).
  for (int drop = 0; drop < 2; ++drop) {
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(panel().viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop_event(QPointF(400, 300 + drop), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(panel().viewport(), &drop_event);
  }
  // The fixture's two blocks come first, so the dropped ones are at indexes 2 and 3.
  ASSERT_EQ(app.model().components.size(), 4u);
  const TarnComponent& block = *app.model().components[2];
  EXPECT_EQ(block.type, kTypeSine);
  // Named after the entry, made unique (the fixture holds a block named Sine already).
  const std::string first = name == "Sine" ? "Sine0" : name;
  EXPECT_EQ(block.name(), first);
  // The number is appended to the entry's name and starts at 0. If the entry is called Sine, the
  // fixture's block has taken the plain name, so the drops become Sine0 and Sine1; otherwise they
  // are the name itself and the name followed by 0.
  EXPECT_EQ(app.model().components[3]->name(), name == "Sine" ? "Sine1" : name + "0");
  EXPECT_EQ(block.rect(), (Rect{400, 300, 500, 420}));
  EXPECT_EQ(block.outputs().size(), 1u);
  EXPECT_TRUE(app.doc().IsModified());

  // Data of another kind is refused.
  QMimeData text;
  text.setText("not a component");
  QDragEnterEvent other(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel().viewport(), &other);
  EXPECT_FALSE(other.isAccepted());
}

// "放大" and "缩小" stop at the ends of the steps and "实际大小" at 100 %, and the status bar's
// last pane shows the zoom after every change, from the menu, the wheel or a fit.
TEST_F(PanelTest, ZoomCommandsStopAtTheEndsAndTheStatusBarShowsTheZoom) {
  CMainFrame& frame = *app.frame();
  QLabel* pane = frame.statusBar()->findChild<QLabel*>(CMainFrame::kZoomPane);
  ASSERT_NE(pane, nullptr);
  QAction* in = frame.action(cmd::kZoomIn);
  QAction* out = frame.action(cmd::kZoomOut);
  QAction* actual = frame.action(cmd::kZoomActual);
  // The text shown, then which of in, out and actual size are enabled.
  const auto shown = [&] {
    // For example, "400% -=" means that zooming in is disabled while zooming out and actual size
    // are available. Comparing one string checks the pane and the three actions together after
    // each step.
    return pane->text().toStdString() + " " + (in->isEnabled() ? "+" : "") +
           (out->isEnabled() ? "-" : "") + (actual->isEnabled() ? "=" : "");
  };
  EXPECT_EQ(shown(), "100% +-");
  // The steps build on each other: every trigger starts from the zoom the previous one left, so
  // the order of the expected texts is the order of the zoom steps.
  for (const char* expected : {"125% +-=", "150% +-=", "200% +-=", "300% +-=", "400% -="}) {
    in->trigger();
    EXPECT_EQ(shown(), expected);
  }
  actual->trigger();
  EXPECT_EQ(shown(), "100% +-");
  for (const char* expected : {"80% +-=", "67% +-=", "50% +-=", "25% +-=", "10% +-=", "5% +-=",
                               "2% +-=", "1% +-=", "0.5% +="}) {
    out->trigger();
    EXPECT_EQ(shown(), expected);
  }
  // Ctrl+wheel about the pointer, one step a notch.
  const QPointF at(200, 150);
  // An angle of 120 is one notch in Qt's units, so a single event takes the zoom from 0.5 % up to
  // 1 %.
  QWheelEvent wheel(at, panel().viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(panel().viewport(), &wheel);
  EXPECT_EQ(shown(), "1% +-=");
  frame.action(cmd::kZoomFit)->trigger();
  // The fitted zoom depends on the viewport's size, so the expected text is computed from the view
  // instead of written out. The check against 1 shows that the fit really changed the zoom the
  // wheel had left.
  const long fitted = std::lround(panel().view().zoom() * 100);
  EXPECT_NE(fitted, 1);
  EXPECT_EQ(pane->text(), QString("%1%").arg(fitted));
  // At the right end of the bar, after the lock panes.
  QStatusBar* bar = frame.statusBar();
  // The panes get their final places from the status bar's layout, so the window has to be shown
  // before their geometry is compared.
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  for (const char* lock :
       {CMainFrame::kCapsLockPane, CMainFrame::kNumLockPane, CMainFrame::kScrollLockPane}) {
    EXPECT_LT(bar->findChild<QLabel*>(lock)->geometry().right(), pane->geometry().left());
  }
}

// What the panel works on is handed to it; it needs no application and no palette.
TEST(ModelPanel, DropsAnEntryOfTheLibraryItIsGiven) {
  RecordingFrontend frontend;
  SimModel model;
  CommandHistory history;
  ComponentLibrary library;
  library.entries.push_back({"Wave", kTypeSine, "", "", "", "y:1001"});
  // Declared last and so destroyed first, while the model, history, frontend and library it was
  // given still exist.
  CMdlPanel panel(model, history, frontend, library);
  // Entry 1 is not in the library.
  for (const std::size_t entry : {0, 1}) {
    const std::unique_ptr<QMimeData> mime = EntryMimeData(entry);
    QDragEnterEvent enter(QPoint(40, 50), Qt::CopyAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(panel.viewport(), &enter);
    EXPECT_EQ(enter.isAccepted(), entry == 0);
    QDropEvent drop(QPointF(40, 50), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The drop is sent even when the drag was refused, so the panel must check the entry again
    // here: for entry 1 it may neither add a block nor record a command.
    QApplication::sendEvent(panel.viewport(), &drop);
  }
  ASSERT_EQ(model.components.size(), 1u);
  EXPECT_EQ(model.components[0]->name(), "Wave");
  EXPECT_EQ(model.components[0]->rect(), (Rect{40, 50, 140, 170}));
  EXPECT_EQ(history.undo_count(), 1u);  // the drop is one command
}

TEST(DefinitionDialogs, NameFollowsIntoTheFunctionAndSkeletonShows) {
  RecordingFrontend frontend;
  CComDefDialog dialog(frontend, {"Gain", "tarn_blocks.so", "tarn_gain", "note"});
  auto* name = dialog.findChild<QLineEdit*>("1004");
  auto* function = dialog.findChild<QLineEdit*>("1013");
  // Opening the dialog keeps the given function name although it differs from the block's name; it
  // is overwritten once the name changes.
  EXPECT_EQ(function->text(), "tarn_gain");
  name->setText("Amplifier");
  EXPECT_EQ(function->text(), "Amplifier");
  // The first answer is a cancelled file choice, which must leave the old path in place; the
  // second one replaces it.
  frontend.path_answers = {std::nullopt, std::string("/opt/blocks/amp.so")};
  auto* browse = dialog.findChild<QPushButton*>("1010");
  browse->click();
  EXPECT_EQ(dialog.findChild<QLineEdit*>("1006")->text(), "tarn_blocks.so");
  browse->click();
  EXPECT_EQ(dialog.definition().dll_path, "/opt/blocks/amp.so");
  EXPECT_EQ(frontend.file_requests[0].filter, "动态链接库(*.so *.dll)|*.so;*.dll||");
  EXPECT_EQ(dialog.definition().comment, "note");
}

// The comment is a several-line edit without the want-return style.
TEST(DefinitionDialogs, EnterInTheCommentPressesOkAndCtrlEnterStartsALine) {
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
    RecordingFrontend frontend;
    CComDefDialog dialog(frontend, {"Gain", "", "tarn_gain", "a"});
    dialog.show();
    auto* comment = dialog.findChild<QPlainTextEdit*>("1012");
    // The typed text has to follow the existing "a"; without this move the cursor would still be
    // at the start.
    comment->moveCursor(QTextCursor::End);
    // Ctrl is added to the key's own modifiers, since Enter on the number pad carries the keypad
    // modifier in Qt.
    QTest::keyClick(comment, key, modifiers | Qt::ControlModifier);
    QTest::keyClicks(comment, "b");
    EXPECT_TRUE(dialog.isVisible()) << key;
    EXPECT_EQ(dialog.definition().comment, "a\nb") << key;
    QTest::keyClick(comment, key, modifiers);
    EXPECT_FALSE(dialog.isVisible()) << key;
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << key;
    EXPECT_EQ(dialog.definition().comment, "a\nb") << key;
  }
}

// The parameters are a table of names and values: rows are added and deleted, edits count
// when OK is pressed, and OK refuses a row without a name or a name given twice.
TEST(DefinitionDialogs, ParametersAreATableOfNamesAndValues) {
  RecordingFrontend frontend;
  CComDefDialog dialog(frontend,
                       {"MSD", "msd.so", "msd", "", {{"m", "0.5"}, {"c", "0.4"}, {"k", "2"}}});
  dialog.show();
  auto* table = dialog.findChild<QTableWidget*>("1014");
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(1, 0)->text(), "c");
  EXPECT_EQ(table->item(1, 1)->text(), "0.4");

  // Deleting row 1 leaves m and k, and adding appends an empty row at index 2, so the count is
  // back at three.
  table->selectRow(1);
  dialog.findChild<QPushButton*>("1016")->click();
  dialog.findChild<QPushButton*>("1015")->click();
  ASSERT_EQ(table->rowCount(), 3);
  // The new row's name is being edited: typed, then committed by OK.
  auto* editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // The blanks are part of the test: the message names "k", so names are trimmed before they are
  // compared, and " k " clashes with the k in row 1.
  QTest::keyClicks(editor, " k ");
  table->item(2, 1)->setText("8");
  auto* ok = dialog.findChild<QPushButton*>("1");
  ok->click();
  EXPECT_EQ(frontend.messages, Strings{"参数名“k”重复"});
  EXPECT_TRUE(dialog.isVisible());

  table->item(2, 0)->setText("F");
  table->item(0, 0)->setText("");
  ok->click();
  EXPECT_EQ(frontend.messages.back(), "参数名不能为空");
  EXPECT_TRUE(dialog.isVisible());

  // After the two refusals the dialog still holds the edits, so repairing the one bad name is
  // enough. The accepted list follows the table's rows: c is gone and F comes last.
  table->item(0, 0)->setText("m");
  ok->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.definition().parameters,
            (std::vector<BlockParameter>{{"m", "0.5"}, {"k", "2"}, {"F", "8"}}));
}

TEST(DefinitionDialogs, VariableListsFollowEveryChange) {
  RecordingFrontend frontend;
  SimModel model;
  auto& block = AddBlock(model, frontend, 7, "U", {{"a", 0.5}}, {"y"});
  CommandHistory history;
  CComInfoDialog dialog(frontend, history, &model, block);
  int changes = 0;
  dialog.on_changed = [&] { ++changes; };
  auto* inputs = dialog.findChild<QTreeWidget*>("1001");
  auto* outputs = dialog.findChild<QTreeWidget*>("1002");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("1000")->text(), "U");
  ASSERT_EQ(inputs->topLevelItemCount(), 1);
  EXPECT_EQ(inputs->topLevelItem(0)->text(2), "0.500000");
  EXPECT_EQ(outputs->topLevelItem(0)->text(2), "N/A");
  EXPECT_EQ(inputs->headerItem()->text(1), "类型");

  frontend.variable_answers = {VariableInfo{"", "b", "double", 2}};
  dialog.findChild<QPushButton*>("1003")->click();
  ASSERT_EQ(inputs->topLevelItemCount(), 2);
  EXPECT_EQ(inputs->topLevelItem(1)->text(0), "b");
  inputs->topLevelItem(0)->setSelected(true);
  inputs->topLevelItem(1)->setSelected(true);
  // One answer for each of the two selected variables, as each deletion is confirmed separately.
  frontend.ok_cancel_answers = {true, true};
  dialog.findChild<QPushButton*>("1004")->click();
  EXPECT_EQ(inputs->topLevelItemCount(), 0);
  // One call for the added variable and one for each of the two deleted ones.
  EXPECT_EQ(changes, 3);
  dialog.findChild<QPushButton*>("1008")->click();  // nothing selected
  EXPECT_EQ(frontend.messages, Strings{"错误，请首先选中一个待修改的变量"});
}

}  // namespace
}  // namespace tarn::testing
