/*
 * Drives a whole CtarnApp with its main window the way a user does: tests trigger actions, press
 * keys and run models, then read back labels, titles, enabled states and the model. Models are
 * built straight into the app with AddBlock and Connect, opened from files or pasted. Where a
 * question or an error is expected, a MessageBoxCloser is put in place before the call that raises
 * it, and its collected texts are compared afterwards. What a run did is read from the engine, the
 * monitor's record and the status bar panes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

#include "kinds/tarn_output_filer.h"
#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "model/model_commands.h"
#include "model_file/model_fragment.h"
#include "model_file/model_writer.h"
#include "sim/result_file.h"
#include "support/message_box_closer.h"
#include "support/model_builder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/app/command_table.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/editor/mdl_panel.h"
#include "ui/palette/com_tree.h"
#include "ui/widgets/help_window.h"

namespace tarn::testing {
namespace {

using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so the app, its model and its history
// start afresh. SetUp starts the app without a file, and tests that need one open it themselves.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { app.Start(); }
  CMainFrame& frame() { return *app.frame(); }
  QAction* Action(const char* id) {
    QAction* a = frame().action(id);
    // The id goes into the failure text, since the loops in the tests pass many ids through this
    // one check.
    EXPECT_NE(a, nullptr) << id;
    return a;
  }
  // Finds the label by object name, so a pane's id constant must be the name of a QLabel under the
  // status bar.
  QString Pane(const char* id) { return frame().statusBar()->findChild<QLabel*>(id)->text(); }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;  // for building models
};

// Writes a separator as "-" and leaves out hidden actions, so the unused recent-file entries do
// not appear in the expected File menu. The table in command_table_test.cpp does list them.
Strings Texts(const QList<QAction*>& actions) {
  Strings texts;
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      texts.push_back("-");
    } else if (a->isVisible()) {
      texts.push_back(a->text().toStdString());
    }
  }
  return texts;
}

// Compares a newly started window, with an empty model and no history, against the texts, keys and
// tips written out here.
TEST_F(AppTest, MenusToolbarAndStatusBar) {
  const auto menus = frame().menuBar()->actions();
  EXPECT_EQ(Texts(menus), (Strings{"文件(&F)", "编辑(&E)", "视图(&V)", "帮助(&H)", "仿真(&S)"}));
  EXPECT_EQ(Texts(menus[0]->menu()->actions()),
            (Strings{"新建(&N)", "打开...(&O)", "保存(&S)", "另存为(&A)...", "导出图片(&E)...", "-",
                     "打印...(&P)", "打印预览(&V)", "打印设置(&R)...", "-", "最近的文件", "-",
                     "退出(&X)"}));
  EXPECT_EQ(Texts(menus[1]->menu()->actions()), (Strings{"撤消(&U)", "重做(&R)", "-", "剪切(&T)",
                                                         "复制(&C)", "粘贴(&P)", "-", "全选(&L)"}));
  EXPECT_EQ(Texts(menus[4]->menu()->actions()),
            (Strings{"开始运行(&R)", "设定仿真参数(&P)", "-", "检查模型(&C)", "按信号流排序(&O)"}));
  // There is nothing to undo, redo, select or copy yet, and paste needs a clipboard without a
  // model fragment.
  for (const char* id : {cmd::kEditUndo, cmd::kEditRedo, cmd::kEditCut, cmd::kEditCopy,
                         cmd::kEditPaste, cmd::kEditSelectAll, cmd::kRecentPlaceholder}) {
    EXPECT_FALSE(Action(id)->isEnabled()) << id;
  }
  for (const char* id : {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, cmd::kFileSaveAs,
                         cmd::kExportPicture, cmd::kFilePrint, cmd::kFilePrintPreview,
                         cmd::kFilePrintSetup, cmd::kSimRun, cmd::kSimSettings}) {
    EXPECT_TRUE(Action(id)->isEnabled()) << id;
  }
  EXPECT_EQ(Action(cmd::kFileNew)->shortcut(), QKeySequence("Ctrl+N"));
  EXPECT_EQ(Action(cmd::kFilePrint)->shortcut(), QKeySequence("Ctrl+P"));
  // The first key of each list is the one the menu shows, so the order matters as well as the set.
  EXPECT_EQ(Action(cmd::kEditUndo)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}));
  EXPECT_EQ(Action(cmd::kEditRedo)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
  EXPECT_EQ(Action(cmd::kEditSelectAll)->shortcut(), QKeySequence("Ctrl+A"));
  EXPECT_EQ(Action(cmd::kEditRedo)->statusTip(), "重做上次撤消的操作");
  EXPECT_EQ(Action(cmd::kEditPaste)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}));
  EXPECT_EQ(Action(cmd::kFileNew)->statusTip(), "创建新文档");
  EXPECT_EQ(Action(cmd::kFileNew)->toolTip(), "新建");
  EXPECT_EQ(Action(cmd::kExportPicture)->statusTip(), "将模型图保存为图片文件");
  EXPECT_EQ(Action(cmd::kExportPicture)->toolTip(), "导出图片");

  Strings tools;
  // Toolbar buttons are compared by object name, which is the command id, so this checks their
  // order and grouping and not their wording.
  for (QAction* a : frame().findChild<QToolBar*>(cmd::kViewToolBar)->actions()) {
    tools.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
  }
  EXPECT_EQ(tools, (Strings{cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, "-", cmd::kEditCut,
                            cmd::kEditCopy, cmd::kEditPaste, "-", cmd::kFilePrint, cmd::kAppAbout,
                            "-", cmd::kSimRun, cmd::kSimSettings}));
  EXPECT_EQ(Pane(CMainFrame::kMessagePane), "就绪");
  EXPECT_EQ(Pane(CMainFrame::kTimePane), "Ready");
  // This is the starting width that TheTimePaneGrowsToFitItsTextAtOnce expects the pane to
  // outgrow.
  EXPECT_EQ(frame().statusBar()->findChild<QLabel*>(CMainFrame::kTimePane)->width(), 100);
  for (const char* lock :
       {CMainFrame::kCapsLockPane, CMainFrame::kNumLockPane, CMainFrame::kScrollLockPane})
    EXPECT_FALSE(Pane(lock).isEmpty());
  EXPECT_EQ(frame().palette()->width(), 200);
}

TEST_F(AppTest, TheTimePaneGrowsToFitItsTextAtOnce) {
  QLabel* pane = frame().statusBar()->findChild<QLabel*>(CMainFrame::kTimePane);
  // The starting width is read after the window is exposed, when the first layout is done.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
  EXPECT_EQ(pane->width(), 100);
  // A run writes the pane without returning to the event loop.
  frame().SetTimePaneText("time=163894.260000");
  // No events are handled between the write and these checks, so the pane must have been resized
  // within SetTimePaneText itself. contentsRect leaves out the frame and is therefore the room the
  // text really has.
  EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text()));
  EXPECT_GT(pane->width(), 100);
}

TEST_F(AppTest, ToolbarAndStatusBarCanBeHidden) {
  for (const char* id : {cmd::kViewToolBar, cmd::kViewStatusBar}) {
    // The menu action and the bar it shows or hides share one id, so the same string finds both.
    // The findChild type tells them apart.
    QAction* toggle = Action(id);
    QWidget* bar = frame().findChild<QWidget*>(id);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    // Two triggers take the bar from shown to hidden and back, and the check mark must agree with
    // the bar after each one.
    toggle->trigger();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(toggle->isChecked());
  }
}

TEST_F(AppTest, F6MovesTheFocusBetweenThePanes) {
  frame().activateWindow();
  // Qt reports a focus widget just for an active window, so without this wait the focus checks
  // below could compare with null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  frame().palette()->setFocus();
  // The key is sent to the frame itself, which owns the F6 actions. Starting from the palette, F6
  // goes to the model panel and Shift+F6 comes back.
  QTest::keyClick(&frame(), Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), frame().model_panel());
  QTest::keyClick(&frame(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), frame().palette());
}

// F1 shows the help of the one selected block: its kind's entry, or for a block of a user
// library a line naming the library and function; with none selected, every kind's entry.
TEST_F(AppTest, F1ShowsTheSelectedBlocksHelp) {
  TarnComponent& sine = AddBlock(app.model(), quiet, kTypeSine, "Sine1", {}, {});
  TarnComponent& user = AddBlock(app.model(), quiet, 7, "U1", {}, {});
  // The help line expected for this block quotes the path and function name set here, while the
  // sine block is recognised by the text of its kind's entry.
  user.dll_path = "lib/filters.so";
  user.function_name = "lowpass";
  frame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  const struct {
    TarnComponent* selected;
    const char* title;
    const char* text;
  } cases[] = {
      {&sine, "正弦信号 帮助", "(Sine)"},
      {&user, "U1 帮助", "用户库中的组件（库 lib/filters.so，函数 lowpass）"},
      {nullptr, "组件帮助", "Block reference"},
  };
  for (const auto& c : cases) {
    // Sets the flag on the blocks directly. The null case matches no block and so clears the whole
    // selection, which is how the last round comes to show the full reference.
    for (const auto& block : app.model().components) block->selected = block.get() == c.selected;
    frame().model_panel()->setFocus();
    // Sent to the widget that has the focus, as a real key press would be, so the window's
    // shortcut handling is tested too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    CHelpWindow* help = frame().help_window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), c.title);
    EXPECT_TRUE(help->text()->toPlainText().contains(c.text))
        << help->text()->toPlainText().toStdString();
    // Closing the window makes the visibility check of the next round prove that F1 opened it
    // again. The frame must then be active once more for the key to reach it.
    help->close();
    frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame()));
  }
}

TEST_F(AppTest, RunShowsTheTimeAndTheFailureMessages) {
  // A single clock is enough for a run under the default settings, which goes to time 3.
  AddBlock(app.model(), quiet, kTypeClock, "Clock", {}, {"t"});
  app.OnSimRun();
  EXPECT_EQ(Pane(CMainFrame::kTimePane), "time=3.000000");

  MessageBoxCloser closer;
  // From 0 to 3 by -0.01 can never arrive, so the run is refused with two boxes: first the reason,
  // then the general failure to initialise.
  app.settings() = {0, 3, -0.01};
  app.OnSimRun();
  EXPECT_EQ(closer.texts, (Strings{"仿真时间设定错误", "仿真初始化失败"}));
  EXPECT_EQ(closer.captions, (Strings{"tarn", "tarn"}));
}

// A model's data file is read from its folder, whatever the current folder is, and asks
// nothing there.
TEST_F(AppTest, AnOpenedModelReadsItsDataFileBesideIt) {
  ASSERT_TRUE(app.doc().OpenPath(TARN_EXAMPLES "/measured_response.msm"));
  MessageBoxCloser closer;
  app.OnSimRun();
  // The streamed text is evaluated just when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(closer.texts.empty()) << closer.texts.front();
  // A cast to a reference throws if Curves is of another kind, which fails the test here rather
  // than at a later use.
  const auto& curves =
      dynamic_cast<const Tarn_output_monitor&>(*app.model().FindComponent("Curves"));
  // The size is asserted first because the next check reads index 500, the last of 501 samples.
  ASSERT_EQ(curves.record.size(), 501u);
  EXPECT_NEAR(curves.record.Value(0, 500), 1.0027, 1e-12);  // the file's last row
}

// After a run that stepped, the status bar tells what the solver did; a run refused before its
// first step, and another model, take the figures away.
TEST_F(AppTest, RunTellsTheSolversFiguresOnTheStatusBar) {
  QLabel* pane = frame().statusBar()->findChild<QLabel*>(CMainFrame::kSolverPane);
  ASSERT_NE(pane, nullptr);
  // Asks whether the pane would show if the frame did, so the answer does not depend on the window
  // being on screen.
  EXPECT_FALSE(pane->isVisibleTo(&frame()));
  AddBlock(app.model(), quiet, kTypeClock, "Clock", {}, {"t"});
  app.OnSimRun();
  EXPECT_TRUE(pane->isVisibleTo(&frame()));
  // Compares with the formatter's own output for the same figures. The next check pins the opening
  // words, so a change of wording or of default solver is noticed as well.
  EXPECT_EQ(pane->text().toStdString(), FormatSolverStats(app.engine().stats));
  EXPECT_TRUE(pane->text().startsWith("求解器 list：")) << pane->text().toStdString();
  EXPECT_EQ(Pane(CMainFrame::kMessagePane), "就绪");
  EXPECT_EQ(Pane(CMainFrame::kTimePane), "time=3.000000");
  {
    MessageBoxCloser closer;
    // Makes the run fail before its first step. The closer lives just for this block, so the good
    // run that follows has none.
    app.settings().step_time = -0.01;
    app.OnSimRun();
  }
  // The earlier run's figures must not stay beside a run that never stepped.
  EXPECT_FALSE(pane->isVisibleTo(&frame()));
  app.settings().step_time = 0.01;
  app.OnSimRun();
  EXPECT_TRUE(pane->isVisibleTo(&frame()));
  // Starting a new model clears the figures even though the last run succeeded.
  app.doc().OnFileNew();
  EXPECT_FALSE(pane->isVisibleTo(&frame()));
}

// With no program to open a result file the run notes it on the status line, not in a box that
// stops the user, and the next run starts without it.
// Qt finds no launcher without PATH, and the offscreen platform has none at all.
TEST_F(AppTest, NoProgramToOpenTheResultFileIsNotedOnTheStatusLine) {
  // Destroyed last, as it is declared first, so PATH stays empty until everything else in the test
  // is gone.
  const ScopedEnv path("PATH", "");
  TempDir dir;
  const std::string result = dir.File("result.txt");
  AddBlock(app.model(), quiet, kTypeClock, "Clock", {}, {"t"});
  // AddBlock returns the block itself, which lets the result path be set in the same statement.
  AddBlock<Tarn_output_filer>(app.model(), quiet, kTypeFileOutput, "Out", {{"t"}}, {}).file_name =
      result;
  Connect(app.model(), "Clock.t", "Out.t");
  MessageBoxCloser yes(QMessageBox::Yes);
  app.OnSimRun();
  // The question whether to write the file, and no box after the run.
  ASSERT_EQ(yes.texts.size(), 1u);
  EXPECT_TRUE(yes.texts[0].starts_with("此模型将加载以下动态链接库或写入以下文件")) << yes.texts[0];
  // The note is built by the same function the app uses, with the full path of the result file.
  EXPECT_EQ(Pane(CMainFrame::kMessagePane).toStdString(), NoOpenerMessage(result));

  // The last connection and the last block are the ones that belong to Out. The connection goes
  // first, so none is left leading to a block that is gone.
  app.model().connections.pop_back();
  app.model().components.pop_back();
  // Without a file to write there is neither a question nor a note, and the message pane is back
  // to its resting text.
  app.OnSimRun();
  EXPECT_EQ(Pane(CMainFrame::kMessagePane), "就绪");
}

TEST_F(AppTest, CancellingALongRunFinishesItAsAComplete) {
  AddBlock(app.model(), quiet, kTypeClock, "Clock", {}, {"t"});
  // With the clock and the monitor this makes 100 blocks, so each step has real work to do.
  for (int i = 0; i < 98; ++i)
    AddBlock(app.model(), quiet, kTypeSum, "S", {{"a"}, {"b", 1}}, {"y"});
  auto& monitor = AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, "M", {{"t"}}, {});
  Connect(app.model(), "Clock.t", "M.t");
  // A million million steps cannot finish within a test, so the run ends only if cancelling works.
  app.settings() = {0, 1e12, 1};
  bool saw_progress = false;
  QTimer cancel;
  // OnSimRun does not return until the run ends, so this fires from events handled during the run.
  // The progress dialog is made inside that call, so it is looked for among the top-level windows.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
        saw_progress = true;
        progress->cancel();
      }
    }
  });
  // The timer repeats, so a tick that comes before the dialog is visible does no harm and the next
  // one tries again.
  cancel.start(200);
  MessageBoxCloser closer;
  app.OnSimRun();
  EXPECT_TRUE(saw_progress);
  // The engine remembers that it was stopped, yet no box appears and the samples taken so far are
  // kept.
  EXPECT_TRUE(app.engine().stopped);
  EXPECT_TRUE(closer.texts.empty());
  EXPECT_FALSE(monitor.record.empty());
  // The pane must show the time of the last recorded sample. Both sides have six decimals, so a
  // last sample at 5 reads time=5.000000.
  EXPECT_EQ(Pane(CMainFrame::kTimePane).toStdString(),
            "time=" + std::to_string(monitor.record.Time(monitor.record.size() - 1)));
}

TEST_F(AppTest, TitleRecentFilesAndTheCloseQuestion) {
  const std::string example = std::string(TARN_EXAMPLES) + "/feedback_delay.msm";
  ASSERT_TRUE(app.doc().OpenPath(example));
  // Qt returns the title with its [*] placeholder in place. On screen that becomes an asterisk or
  // nothing, depending on isWindowModified.
  EXPECT_EQ(frame().windowTitle(), "feedback_delay.msm[*] - tarn");
  EXPECT_FALSE(frame().isWindowModified());
  EXPECT_TRUE(Action(cmd::kRecentFile1)->isVisible());
  // Just the end of the entry is compared, because what comes before depends on where the examples
  // are kept.
  EXPECT_TRUE(Action(cmd::kRecentFile1)->text().endsWith("examples/feedback_delay.msm"));
  EXPECT_TRUE(Action(cmd::kRecentFile1)->isEnabled());
  {
    // An unchanged model makes way for another without a question.
    MessageBoxCloser none;
    ASSERT_TRUE(app.doc().OpenPath(example));
    EXPECT_TRUE(none.texts.empty());
  }

  // The change goes through the history, and that is what marks the document as modified.
  SetSimSettings(app.settings(), app.history(), {0, 7, 0.01});
  EXPECT_TRUE(frame().isWindowModified());
  {
    // Cancel refuses both the opening and the closing, so the question is asked twice and the
    // change is still there afterwards.
    MessageBoxCloser cancel(QMessageBox::Cancel);
    EXPECT_FALSE(app.doc().OpenPath(example));
    EXPECT_FALSE(frame().close());
    EXPECT_EQ(cancel.texts, (Strings{"是否保存当前模型？", "是否保存当前模型？"}));
  }
  EXPECT_TRUE(frame().isWindowModified());
  // No drops the change, so this time the window does close.
  MessageBoxCloser no(QMessageBox::No);
  EXPECT_TRUE(frame().close());
}

// Undo and redo follow the history, cut and copy the selection, paste the clipboard; undoing
// back to the file's state clears the mark and the close question.
TEST_F(AppTest, TheEditMenuFollowsTheHistoryTheSelectionAndTheClipboard) {
  ASSERT_TRUE(app.doc().OpenPath(TARN_EXAMPLES "/sine_cosine_sum.msm"));
  // The block count of the file, against which the paste, the undo and the redo are measured.
  const std::size_t blocks = app.model().components.size();
  EXPECT_FALSE(Action(cmd::kEditUndo)->isEnabled());
  EXPECT_FALSE(Action(cmd::kEditCopy)->isEnabled());
  ASSERT_TRUE(Action(cmd::kEditSelectAll)->isEnabled());
  Action(cmd::kEditSelectAll)->trigger();
  EXPECT_TRUE(Action(cmd::kEditCopy)->isEnabled() && Action(cmd::kEditCut)->isEnabled());
  Action(cmd::kEditCopy)->trigger();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // The copy is on the clipboard in the app's own format and also as plain text, so it can go
  // through a text editor.
  ASSERT_TRUE(data->hasFormat("application/x-tarn-model-fragment"));
  EXPECT_TRUE(data->text().contains("<components>"));
  ASSERT_TRUE(Action(cmd::kEditPaste)->isEnabled());
  Action(cmd::kEditPaste)->trigger();
  // The pasted blocks are added to the ones they were copied from, so the count doubles.
  EXPECT_EQ(app.model().components.size(), 2 * blocks);
  EXPECT_TRUE(frame().isWindowModified());
  EXPECT_TRUE(Action(cmd::kEditUndo)->isEnabled());
  EXPECT_FALSE(Action(cmd::kEditRedo)->isEnabled());

  // One undo must take back the whole paste, however many blocks it added, and bring the document
  // back to its saved state.
  Action(cmd::kEditUndo)->trigger();
  EXPECT_EQ(app.model().components.size(), blocks);
  EXPECT_FALSE(frame().isWindowModified());
  EXPECT_TRUE(Action(cmd::kEditRedo)->isEnabled());
  Action(cmd::kEditRedo)->trigger();
  EXPECT_TRUE(frame().isWindowModified());
  // Ends on the saved state again, so closing asks nothing even though a redo is still available.
  Action(cmd::kEditUndo)->trigger();
  MessageBoxCloser none;
  EXPECT_TRUE(frame().close());
  EXPECT_TRUE(none.texts.empty());
}

// Two windows with models of their own in one process: a copy in one pastes into the other.
TEST(AppClipboard, ACopyInOneWindowPastesIntoAnother) {
  // Both apps share the one clipboard of the process, and nothing else is handed from the first to
  // the second.
  CtarnApp first{TARN_APP_DIR};
  CtarnApp second{TARN_APP_DIR};
  first.Start(TARN_EXAMPLES "/step_response.msm");
  second.Start();
  first.frame()->action(cmd::kEditSelectAll)->trigger();
  first.frame()->action(cmd::kEditCopy)->trigger();
  second.frame()->action(cmd::kEditPaste)->trigger();
  ASSERT_EQ(second.model().components.size(), first.model().components.size());
  EXPECT_EQ(second.model().connections.size(), first.model().connections.size());
  // The target was empty, so the first pasted block is also the first of the model and keeps its
  // name.
  EXPECT_EQ(second.model().components[0]->name(), first.model().components[0]->name());
  // Pasting changes the target, while copying must leave the source unmodified.
  EXPECT_TRUE(second.doc().IsModified());
  EXPECT_FALSE(first.doc().IsModified());
  MessageBoxCloser no(QMessageBox::No);
  second.frame()->close();
}

TEST_F(AppTest, TheFirstRunOfAFileThatLoadsItsOwnLibraryAsks) {
  TempDir dir;
  SimModel other;
  auto& lib = AddBlock(other, quiet, 0, "Lib", {}, {"y"});
  lib.dll_path = "/nonexistent/libx.so";
  lib.function_name = "f";
  // The library is written to a file and opened from there, so the app meets it as part of an
  // opened model. SaveModelFile returns 1 when it succeeds.
  ASSERT_EQ(SaveModelFile(other, {}, dir.File("m.msm")), 1);
  ASSERT_TRUE(app.doc().OpenPath(dir.File("m.msm")));
  const std::string question =
      "此模型将加载以下动态链接库或写入以下文件：\n/nonexistent/libx.so\n是否继续？";
  const std::string load_failure =
      "加载模块Lib对应的动态链接库/nonexistent/libx.so出错，请检查路径设置是否正确";
  {
    MessageBoxCloser no(QMessageBox::No);
    // Answering No ends the run at the question: no load is tried, so no failure text follows.
    app.OnSimRun();
    EXPECT_EQ(no.texts, Strings{question});
  }
  {
    MessageBoxCloser yes(QMessageBox::Yes);
    app.OnSimRun();
    ASSERT_EQ(yes.texts.size(), 4u);
    EXPECT_EQ(yes.texts[0], question);
    // Searching backwards from position 0 tests for a prefix. The rest of the message comes from
    // the system's loader, so its wording is compared just up to "cannot open".
    EXPECT_EQ(yes.texts[1].rfind(load_failure + "\n/nonexistent/libx.so: cannot open", 0), 0u);
    EXPECT_EQ(yes.texts[3], "仿真初始化失败");
  }
  MessageBoxCloser again;
  app.OnSimRun();
  // The first box is now the load failure and not the question, so the Yes given before still
  // counts for this model.
  EXPECT_EQ(again.texts.front().rfind(load_failure, 0), 0u);
}

// A fragment pasted from a text editor is no answer to anything: what it names beyond the
// model's folder asks at the next run, in a new model and in one whose question was answered.
TEST_F(AppTest, APastedLibraryOrResultFileAsksAtTheNextRun) {
  TempDir dir;
  SimModel source;
  auto& lib = AddBlock(source, quiet, 0, "Pasted", {}, {"y"});
  lib.dll_path = "/nonexistent/libpasted.so";
  lib.function_name = "f";
  auto& filer = AddBlock<Tarn_output_filer>(source, quiet, kTypeFileOutput, "Out", {{"a"}}, {});
  filer.file_name = "/nonexistent/far/away.txt";  // outside any folder a test runs in
  // Turns both blocks into text without going through the clipboard, so the helper below can put
  // them there as a text editor would.
  const QString fragment = QString::fromStdString(
      ModelFragmentText(source, {source.components[0].get(), source.components[1].get()}));
  const std::string pasted_question =
      "此模型将加载以下动态链接库或写入以下文件：\n"
      "/nonexistent/libpasted.so\n"
      "/nonexistent/far/away.txt\n是否继续？";
  // Pastes as from a text editor, then runs answering 否: the questions asked.
  const auto paste_and_run = [&] {
    // Replaces the clipboard with plain text and without the app's own format, so the paste has to
    // read the fragment from the text.
    QGuiApplication::clipboard()->setText(fragment);
    Action(cmd::kEditPaste)->trigger();
    MessageBoxCloser no(QMessageBox::No);
    app.OnSimRun();
    return no.texts;
  };
  EXPECT_EQ(paste_and_run(), Strings{pasted_question});
  EXPECT_EQ(app.model().components.size(), 2u);

  // A model whose question was answered 是 for its own library A.
  SimModel own;
  auto& a = AddBlock(own, quiet, 0, "A", {}, {"y"});
  a.dll_path = "/nonexistent/liba.so";
  a.function_name = "f";
  ASSERT_EQ(SaveModelFile(own, {}, dir.File("m.msm")), 1);
  {
    // The pasted blocks left the current model modified, so opening another asks about saving, and
    // No lets it go.
    MessageBoxCloser no(QMessageBox::No);
    ASSERT_TRUE(app.doc().OpenPath(dir.File("m.msm")));
  }
  {
    MessageBoxCloser yes(QMessageBox::Yes);
    app.OnSimRun();
    ASSERT_FALSE(yes.texts.empty());
    // Checks that the Yes was given for liba.so alone, before anything is pasted into this model.
    EXPECT_EQ(yes.texts[0],
              "此模型将加载以下动态链接库或写入以下文件：\n/nonexistent/liba.so\n是否继续？");
  }
  // The question names the two pasted paths and leaves out liba.so: the earlier answer holds for
  // that library and does not stretch to new ones.
  EXPECT_EQ(paste_and_run(), Strings{pasted_question});
  // Block A and the two pasted ones; answering No stops the run but leaves the paste in place.
  EXPECT_EQ(app.model().components.size(), 3u);
  MessageBoxCloser no(QMessageBox::No);
  EXPECT_TRUE(frame().close());
}

}  // namespace
}  // namespace tarn::testing
