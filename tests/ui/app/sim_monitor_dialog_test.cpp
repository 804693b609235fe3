/*
 * Runs the real application object in-process and tests its curve windows, for time curves and for
 * XY plots, from the outside. A fixture starts the application and adds the plot block; a
 * recording helper feeds samples straight into the block through Init and Step and opens its
 * window. Mouse, wheel and menu gestures then go to that window as Qt events. The results are
 * checked against the drawing and view functions called directly with the window's size and view,
 * so these tests pin down how the window uses that mapping rather than the mapping itself.
 * Pictures are compared pixel by pixel, exports by file contents.
 */
#include "ui/app/sim_monitor_dialog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>

#include "draw/monitor_csv.h"
#include "draw/svg_writer.h"
#include "model/component_type.h"
#include "support/message_box_closer.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"
#include "ui/app/ctarn_app.h"
#include "ui/app/main_frame.h"
#include "ui/app/xy_plot_dialog.h"
#include "ui/widgets/display_painter.h"

namespace tarn::testing {
namespace {

// Returns a new object on the same store at each call. QSettings objects with the same names see
// each other's changes at once within a process, so a test can read here what a window has just
// written.
QSettings Settings() {
  return QSettings("应用程序向导生成的本地应用程序", "tarn");
}

// Delivers the event synchronously, so its handler has finished when this returns. `button` is the
// one that changed and `buttons` those held afterwards: a press has both, a move has only
// `buttons`, a release has only `button`.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons,
                    modifiers);
  QApplication::sendEvent(widget, &event);
}

// A move with no button held, as opposed to the moves inside Drag. It places the read-out, or
// takes it away when the point lies outside the plot.
void Hover(QWidget* widget, QPoint at) {
  Mouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

// Press, a move half-way and one to the end, release.
void Drag(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from,
          QPoint to) {
  // The four events share one set of modifiers. With `from` and `to` equal or a pixel apart the
  // same sequence counts as a click, which the cursor tests rely on.
  Mouse(widget, QEvent::MouseButtonPress, from, button, button, modifiers);
  Mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
  Mouse(widget, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
  Mouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

// `delta` is the vertical angle in Qt's eighths of a degree: 120 is one notch, positive away from
// the user. The pixel delta stays empty, as with an ordinary mouse wheel.
void Wheel(QWidget* widget, QPoint at, int delta,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                    Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Finds an action by object name, not by its text. The check is an EXPECT because a gtest ASSERT
// cannot be used in a function that returns a value; `name` in the message tells which action is
// missing.
QAction* Action(QWidget* window, const char* name) {
  auto* action = window->findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << name;
  return action;
}

// Makes the window's export actions save to `path` with filter `filter`.
void SaveWindowTo(CSimMonitorDialog* window, const std::string& path, int filter) {
  // Answers in place of the file dialog. The lambda copies `path` and `filter`, so the answer
  // outlives this call and serves each export until another asker is set.
  window->SetSaveAsker([=](const QString&, const QStringList&) {
    return CSimMonitorDialog::SaveChoice{QString::fromStdString(path), filter};
  });
}

// One clock wired to one monitor in a started application. Tests either run the simulation with
// OnSimRun or bypass it with Record when they need chosen samples.
class MonitorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    // The clock goes in first and so has index 0 in the model, the monitor index 1; the removal
    // test depends on that order.
    AddBlock(app.model(), quiet, kTypeClock, "Clock", {}, {"t"});
    monitor = &AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, "M", {{"t"}}, {});
    Connect(app.model(), "Clock.t", "M.t");
    // A run from 0 to 1 in steps of 0.1 gives eleven samples, the 11 in the read-out test's
    // arithmetic.
    app.settings() = {0, 1, 0.1};
    // The options persist between processes, so a value left by an earlier run would change the
    // view new windows start with and break comparisons with a default CurveView.
    Settings().remove("curves/colour");
    Settings().remove("curves/grid");
  }
  void TearDown() override {
    // Tests that switch colour or grid on write the real store; removing the keys again keeps the
    // choice from reaching later tests.
    Settings().remove("curves/colour");
    Settings().remove("curves/grid");
  }

  // Asks the frame each time instead of keeping a pointer, since the window may not exist yet or
  // may have been destroyed with its block.
  CSimMonitorDialog* Window() const { return app.frame()->curve_window(*monitor); }
  // Renders the window afresh, including the read-out box if the pointer is over the plot. The
  // conversion gives both sides of a comparison the same pixel format.
  QImage Picture() const {
    return Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // The window's list for its size and view, painted on `background`.
  QImage Expected(QColor background) const {
    // Takes size, view and font from the live window, so a comparison stays valid after a resize
    // or zoom. It paints no read-out box: move the pointer out of the plot before comparing with
    // Picture.
    CSimMonitorDialog* window = Window();
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    // Text is part of the picture, so another font would make the pixels differ.
    painter.setFont(window->font());
    PaintDisplayList(
        painter, DrawMonitorCurves(*monitor, window->width(), window->height(), window->view()));
    return image;
  }
  // On screen the list lies on the window's palette colour; the PNG export is compared on white
  // through the other overload.
  QImage Expected() const { return Expected(Window()->palette().color(QPalette::Window)); }

  // Records `values` at times 0, dt, 2 dt, ... from the clock as a run would, and shows the
  // window.
  void Record(const std::vector<double>& values, double dt = 1e-3) {
    // Naming the source by hand gives the curve its label, which also becomes the column title in
    // the CSV export.
    monitor->SetInputSource(0, "Clock.t");
    // A fatal failure here leaves only this helper, not the test that called it. Each call starts
    // a new run, so calling Record twice gives two runs in sequence.
    ASSERT_EQ(monitor->Init(RunContext{quiet, ""}), 1);
    for (std::size_t k = 0; k < values.size(); ++k) {
      double v = values[k];
      // Times are computed as k * dt rather than summed, so rounding does not build up over
      // thousands of steps.
      monitor->Step(static_cast<double>(k) * dt, dt, &v, nullptr);
    }
    // Opens the window, or shows the existing one again. Waiting for exposure matters because
    // tests go on to count paints and compare pictures.
    monitor->AskProperties(app.frontend());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  }
  // 0.01 radian a step: 1000 steps cover 10 radians, about one and a half periods, so the curve
  // varies over the whole width and a wrong zoom shows in the pixels.
  void RecordSine(std::size_t steps) {
    std::vector<double> values(steps);
    for (std::size_t k = 0; k < steps; ++k) values[k] = std::sin(0.01 * static_cast<double>(k));
    Record(values);
  }
  void SaveTo(const std::string& path, int filter = 0) { SaveWindowTo(Window(), path, filter); }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
  // Points to a block the model owns.
  Tarn_output_monitor* monitor = nullptr;
};

TEST_F(MonitorWindowTest, ShownAfterARunHiddenByClosingDestroyedWithItsBlock) {
  EXPECT_EQ(Window(), nullptr);
  app.OnSimRun();
  // A QPointer turns null when its object is deleted, which lets the test tell a destroyed window
  // from a hidden one.
  QPointer<CSimMonitorDialog> window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  // A window of its own kept above the main window, with its sizing border and boxes.
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), app.frame());
  EXPECT_EQ(window->windowType(), Qt::Dialog);
  EXPECT_TRUE(window->windowFlags().testFlags(Qt::WindowMinMaxButtonsHint));
  // Equal minimum and maximum sizes would mean a window that cannot be resized.
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->windowTitle(), "仿真曲线 - M");
  // Other tests use this size in literal coordinates: with margins of 60 on the left and right the
  // plot spans x 60 to 348, 288 pixels.
  EXPECT_EQ(window->size(), QSize(408, 293));

  // The close box, Esc and Enter hide the window; opening the block shows the same one again.
  const std::vector<std::function<void()>> closings = {
      [&] { window->close(); },
      [&] { QTest::keyClick(window, Qt::Key_Escape); },
      [&] { QTest::keyClick(window, Qt::Key_Return); },
      [&] { QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier); },
  };
  for (std::size_t i = 0; i < closings.size(); ++i) {
    closings[i]();
    // Hidden, not deleted: the pointer must still be set after each way of closing, and the block
    // must bring back that very object.
    ASSERT_NE(window, nullptr) << i;
    EXPECT_FALSE(window->isVisible()) << i;
    monitor->AskProperties(app.frontend());
    EXPECT_EQ(Window(), window.data()) << i;
    EXPECT_TRUE(window->isVisible()) << i;
  }

  // A second run reuses the window.
  window->hide();
  app.OnSimRun();
  EXPECT_EQ(Window(), window.data());
  EXPECT_TRUE(window->isVisible());

  // Index 1 is the monitor. No events are processed between this call and the check, so the window
  // has to be gone by the time the removal returns.
  app.model().RemoveComponent(1);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(MonitorWindowTest, ClearingOrReplacingTheModelDestroysHiddenAndShownWindows) {
  // This second monitor has no input connected, yet the run still gives it a window.
  auto& other = AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, "N", {{"t"}}, {});
  app.OnSimRun();
  QPointer<QWidget> shown = Window();
  QPointer<QWidget> hidden = app.frame()->curve_window(other);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  // Closing only hides the window, so Clear meets one shown and one hidden window and has to
  // destroy both.
  hidden->close();
  app.model().Clear();
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(hidden, nullptr);

  // So does a model read from a file in its place.
  auto& third = AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, "M", {{"t"}}, {});
  third.AskProperties(app.frontend());
  QPointer<QWidget> replaced = app.frame()->curve_window(third);
  ASSERT_NE(replaced, nullptr);
  // Opening the file replaces the model and with it the block `third` refers to; from here on only
  // the QPointer is looked at.
  ASSERT_TRUE(app.doc().OpenPath(std::string(TARN_EXAMPLES) + "/feedback_delay.msm"));
  EXPECT_EQ(replaced, nullptr);
}

TEST_F(MonitorWindowTest, PaintsTheCurvesAtEverySize) {
  // Opened without a run, so there are no samples to draw.
  monitor->AskProperties(app.frontend());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  // Before a run: no frame, only the text.
  EXPECT_NE(Picture().pixelColor(100, 100), Qt::white);

  app.OnSimRun();
  // The second size checks that the frame follows the window while its margins stay fixed: the
  // right outline is at x = 408 - 61 = 347, then at 640 - 61 = 579.
  for (const QSize size : {QSize(408, 293), QSize(640, 420)}) {
    Window()->resize(size);
    const QImage picture = Picture();
    const int w = size.width(), h = size.height();
    // The frame's outline on its last pixels inside, white inside it.
    EXPECT_EQ(picture.pixelColor(w - 61, h / 2), Qt::black) << w;
    EXPECT_EQ(picture.pixelColor(60, h - 51), Qt::black) << w;
    EXPECT_EQ(picture.pixelColor(w - 70, 60), Qt::white) << w;
    // The clock starts at the bottom of the scale, the row under the frame's outline, in red.
    EXPECT_EQ(picture.pixelColor(60, h - 50), Qt::red) << w;
  }
}

TEST_F(MonitorWindowTest, ReadOutFollowsThePointerOverThePlot) {
  app.OnSimRun();
  CSimMonitorDialog* window = Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Steps lie at x = 60 + 288 k / 11; x 164 is nearest to k = 4 (x 164).
  QTest::mouseMove(window->windowHandle(), QPoint(164, 120));
  auto readout = window->readout();
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->step, 4u);
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 0.4s", "Clock.t = 0.4"}));
  // The box beside the pointer, in the read-out's pale yellow; every curve stays red.
  const QImage picture = Picture();
  // The box begins a little right of and below the pointer; 16 pixels each way lands inside it.
  EXPECT_EQ(picture.pixelColor(164 + 16, 120 + 16), QColor(255, 255, 225));

  // x = 20 is left of the plot, which begins at 60.
  QTest::mouseMove(window->windowHandle(), QPoint(20, 120));
  EXPECT_FALSE(window->readout());
  // Brings the read-out back first, so that the next check shows hiding the window drops it.
  QTest::mouseMove(window->windowHandle(), QPoint(164, 120));
  window->hide();
  EXPECT_FALSE(window->readout());
}

TEST_F(MonitorWindowTest, HoverRepaintsOnlyTheReadOutOverTheKeptPicture) {
  RecordSine(1000);
  CSimMonitorDialog* window = Window();
  // Lets pending paints finish before the build count is taken; a late first paint would otherwise
  // be counted against the hovering.
  QApplication::processEvents();
  const int builds = window->picture_builds();
  const QImage whole = Picture();
  EXPECT_EQ(whole, Expected());

  // The points lie far apart or jump back, so each repaint has to cover the old box as well as the
  // new one.
  for (const int x : {100, 180, 260, 181}) {
    const QRegion before = window->last_painted();
    Hover(window, {x, 120});
    // Updates are painted later from the event loop, so wait until the painted region changes
    // before reading it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->last_painted() != before; }, 1000)) << x;
    // The two boxes, not the window, and the picture kept.
    const QRect painted = window->last_painted().boundingRect();
    EXPECT_TRUE(painted.contains(QPoint(x + 16, 136))) << x;
    // The limit is a third of the window: 408 * 293 / 3 = 39848 pixels. A repaint of the whole
    // window would exceed it.
    EXPECT_LT(painted.width() * painted.height(), window->width() * window->height() / 3) << x;
    EXPECT_EQ(window->picture_builds(), builds) << x;
    EXPECT_EQ(window->readout()->step, ReadMonitorAt(*monitor, 408, 293, {x, 120})->step) << x;
  }
  // Leaving the plot takes the box away: the picture as it was.
  Hover(window, {20, 120});
  EXPECT_FALSE(window->readout());
  EXPECT_EQ(Picture(), whole);
  EXPECT_EQ(window->picture_builds(), builds);

  // New data, a new size and a new view each draw it anew, once.
  window->Refresh();
  // Events are processed after each change because Qt merges pending updates into one paint;
  // without it three changes could end in a single build.
  QApplication::processEvents();
  EXPECT_EQ(window->picture_builds(), builds + 1);
  window->resize(500, 300);
  QApplication::processEvents();
  EXPECT_EQ(window->picture_builds(), builds + 2);
  Wheel(window, {200, 120}, 120);
  QApplication::processEvents();
  EXPECT_EQ(window->picture_builds(), builds + 3);
  EXPECT_EQ(Picture(), Expected());
}

TEST_F(MonitorWindowTest, WheelDragsDoubleClickAndResetChangeTheViewAsTheMappingSays) {
  const std::size_t n = 1000;
  RecordSine(n);
  CSimMonitorDialog* window = Window();
  const int w = window->width();

  // The rubber band spans the range while the left drag lasts.
  auto* band = window->findChild<QRubberBand*>();
  ASSERT_NE(band, nullptr);
  // Sent step by step instead of through Drag, as the band can only be checked between the move
  // and the release.
  Mouse(window, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  Mouse(window, QEvent::MouseMove, {220, 160}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(band->geometry().left(), 100);
  // QRect's right edge is inclusive, left + width - 1, so a band from 100 to 220 is 121 pixels
  // wide.
  EXPECT_EQ(band->geometry().right(), 220);
  Mouse(window, QEvent::MouseButtonRelease, {220, 160}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(band->isVisible());
  EXPECT_EQ(window->view(), ZoomToX(CurveView{}, n, w, 100, 220));
  // Back to the whole run, the view the table of cases starts from.
  window->findChild<QAction*>("reset_view")->trigger();

  // `gesture` acts on the window and `expected` computes the view it should lead to from the view
  // before it.
  struct Case {
    const char* what;
    std::function<void()> gesture;
    std::function<CurveView(const CurveView&)> expected;
  };
  // The cases run in order on one window, each starting from the view the one before left. Moving
  // or removing a case changes the start of those after it.
  const std::vector<Case> cases = {
      {"a wheel notch up zooms in about the pointer",
       [&] {
         Wheel(window, {150, 100}, 120);
       },
       [&](const CurveView& v) { return ZoomAbout(v, n, w, 150, 0.8); }},
      {"two notches at once",
       [&] {
         // Two notches multiply: 0.8 * 0.8 = 0.64 of the range is left, the same as two single
         // notches at that point.
         Wheel(window, {300, 100}, 240);
       },
       [&](const CurveView& v) { return ZoomAbout(v, n, w, 300, 0.8 * 0.8); }},
      {"a notch down zooms out",
       [&] {
         // The inverse factor, 1 / 0.8 = 1.25, so a notch down undoes a notch up at the same point
         // unless a limit intervenes.
         Wheel(window, {200, 100}, -120);
       },
       [&](const CurveView& v) { return ZoomAbout(v, n, w, 200, 1 / 0.8); }},
      {"a left drag zooms to its range",
       [&] {
         Drag(window, Qt::LeftButton, Qt::NoModifier, {100, 100}, {250, 120});
       },
       [&](const CurveView& v) { return ZoomToX(v, n, w, 100, 250); }},
      {"a middle drag pans",
       [&] {
         // 150 - 200 = -50: the pan is the signed distance from press to release.
         Drag(window, Qt::MiddleButton, Qt::NoModifier, {200, 100}, {150, 100});
       },
       [&](const CurveView& v) { return PanByPixels(v, n, w, -50); }},
      {"a Shift+left drag pans",
       [&] {
         Drag(window, Qt::LeftButton, Qt::ShiftModifier, {150, 100}, {230, 100});
       },
       [&](const CurveView& v) { return PanByPixels(v, n, w, 80); }},
      {"a drag from right to left zooms too",
       [&] {
         // The ends are put in order, so dragging from 300 to 120 gives the range 120 to 300.
         Drag(window, Qt::LeftButton, Qt::NoModifier, {300, 200}, {120, 200});
       },
       [&](const CurveView& v) { return ZoomToX(v, n, w, 120, 300); }},
      {"a click is no drag: it places the first cursor",
       [&] {
         // One pixel of movement is too little for a drag. The cursor goes to the step at the
         // press, x = 200, not at the release.
         Drag(window, Qt::LeftButton, Qt::NoModifier, {200, 100}, {201, 100});
       },
       [&](const CurveView& v) {
         CurveView placed = v;
         placed.cursors[0] = CurvePlot(*monitor, w, 293, v).StepAt(200);
         return placed;
       }},
      {"a double-click shows the whole run, keeping the cursors",
       [&] {
         Mouse(window, QEvent::MouseButtonDblClick, {200, 100}, Qt::LeftButton, Qt::LeftButton);
       },
       [&](const CurveView& v) { return ResetView(v); }},
      {"a drag out of the frame stops at its edge",
       [&] {
         // The release at 400 lies beyond the frame's right edge, w - 60 = 348, and is held to
         // that edge.
         Drag(window, Qt::LeftButton, Qt::NoModifier, {200, 100}, {400, 100});
       },
       [&](const CurveView& v) { return ZoomToX(v, n, w, 200, w - 60); }},
      {"a drag starting outside the plot does nothing",
       [&] {
         Drag(window, Qt::LeftButton, Qt::NoModifier, {20, 100}, {200, 100});
       },
       [&](const CurveView& v) { return v; }},
      {"\"复位\" shows the whole run", [&] { Action(window, "reset_view")->trigger(); },
       [&](const CurveView& v) { return ResetView(v); }},
      {"forty notches zoom in to a few steps",
       [&] {
         // 0.8 to the 40th is about 0.00013, which of 1000 steps would leave less than one; the
         // zoom has to stop at its smallest range.
         Wheel(window, {250, 100}, 40 * 120);
       },
       [&](const CurveView& v) { return ZoomAbout(v, n, w, 250, std::pow(0.8, 40)); }},
  };
  for (const Case& c : cases) {
    // Copied before the gesture, since `expected` needs the old view after the window has moved
    // on.
    const CurveView before = window->view();
    c.gesture();
    EXPECT_EQ(window->view(), c.expected(before)) << c.what;
    // Labels, curves and the read-out follow the view.
    Hover(window, {20, 150});
    EXPECT_EQ(Picture(), Expected()) << c.what;
    Hover(window, {222, 150});
    ASSERT_TRUE(window->readout()) << c.what;
    // The window's read-out must be looked up in the new view; the same x means another step after
    // a zoom.
    EXPECT_EQ(window->readout()->step,
              ReadMonitorAt(*monitor, w, 293, {222, 150}, window->view())->step)
        << c.what;
  }
  // The last case leaves the view zoomed, so the reset checked next really has something to reset.
  EXPECT_NE(window->view(), CurveView{});

  // A new run of another length starts from the whole run.
  RecordSine(n / 2);
  EXPECT_EQ(window->view(), CurveView{});

  // A window of a few pixels takes every gesture.
  window->resize(12, 9);
  Wheel(window, {5, 5}, 120);
  Drag(window, Qt::LeftButton, Qt::NoModifier, {2, 2}, {10, 8});
  Drag(window, Qt::MiddleButton, Qt::NoModifier, {2, 2}, {10, 8});
  Hover(window, {6, 4});
  EXPECT_EQ(Picture(), Expected());
}

TEST_F(MonitorWindowTest, ColourCurvesAndTheGridAreRememberedAndApplyToEveryWindow) {
  auto& other = AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, "N", {{"t"}}, {});
  Connect(app.model(), "Clock.t", "N.t");
  app.OnSimRun();
  CSimMonitorDialog* second = app.frame()->curve_window(other);
  ASSERT_NE(second, nullptr);
  // `field` is a pointer to member, so that one loop can check both flags of the view.
  struct Option {
    const char* action;
    const char* text;
    const char* key;
    bool CurveView::*field;
  };
  const Option options[] = {{"colour_curves", "彩色曲线", "curves/colour", &CurveView::colour},
                            {"show_grid", "显示网格", "curves/grid", &CurveView::grid}};
  for (const Option& option : options) {
    QAction* action = Action(Window(), option.action);
    ASSERT_TRUE(action->isCheckable());
    EXPECT_EQ(action->text(), option.text);
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(Window()->view().*option.field);

    // On, then off: the second pass shows the action toggles back and leaves the setting off for
    // the next option's first checks.
    for (const bool on : {true, false}) {
      action->trigger();
      EXPECT_EQ(Settings().value(option.key).toBool(), on);
      // The action is triggered in the first window only, yet the view and the check mark must
      // change in both.
      for (CSimMonitorDialog* window : {Window(), second}) {
        EXPECT_EQ(window->view().*option.field, on);
        EXPECT_EQ(Action(window, option.action)->isChecked(), on);
      }
      EXPECT_EQ(Picture(), Expected()) << option.key << on;
      // A window made later starts with the setting.
      CSimMonitorDialog later(*monitor);
      EXPECT_EQ(later.view().*option.field, on);
      EXPECT_EQ(Action(&later, option.action)->isChecked(), on);
    }
  }
}

TEST_F(MonitorWindowTest, ClicksPlaceTheCursorsAndDragsMoveThem) {
  RecordSine(1000);
  CSimMonitorDialog* window = Window();
  const int w = window->width();
  // Uses the view at the time of the call, so expected steps stay right if the view changes
  // between gestures.
  const auto step_at = [&](int x) { return CurvePlot(*monitor, w, 293, window->view()).StepAt(x); };
  const auto cursors = [&] { return window->view().cursors; };
  using Cursors = std::array<std::optional<std::size_t>, 2>;

  // The first click fills the first cursor and leaves the second empty; the next click fills the
  // second.
  Drag(window, Qt::LeftButton, Qt::NoModifier, {150, 120}, {151, 120});
  EXPECT_EQ(cursors(), (Cursors{step_at(150), std::nullopt}));
  Drag(window, Qt::LeftButton, Qt::NoModifier, {260, 120}, {260, 120});
  EXPECT_EQ(cursors(), (Cursors{step_at(150), step_at(260)}));
  // With both placed, a click moves the nearer one.
  Drag(window, Qt::LeftButton, Qt::NoModifier, {170, 120}, {170, 120});
  EXPECT_EQ(cursors(), (Cursors{step_at(170), step_at(260)}));
  // A drag from a cursor's line moves it, and zooms nothing.
  const int x1 = CurvePlot(*monitor, w, 293, window->view()).X(*cursors()[1]);
  // Pressing two pixels beside the line still takes hold of it. The cursor ends at the step under
  // the pointer, 320, without keeping the two pixels as an offset.
  Drag(window, Qt::LeftButton, Qt::NoModifier, {x1 + 2, 80}, {320, 80});
  EXPECT_EQ(cursors(), (Cursors{step_at(170), step_at(320)}));
  // A count of 0 stands for the whole run, so the drag did not zoom.
  EXPECT_EQ(window->view().count, 0u);
  // The read-out of both is in the picture, over the curves.
  const auto readout = ReadCursors(*monitor, window->view());
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->cursors.size(), 2u);
  Hover(window, {20, 150});
  EXPECT_EQ(Picture(), Expected());
  // A double-click shows the whole run and takes back the cursor its first click placed.
  const Cursors before = cursors();
  // A real double-click begins with an ordinary click, which moves the nearer cursor to 100; the
  // double-click event must then restore it.
  Drag(window, Qt::LeftButton, Qt::NoModifier, {100, 120}, {100, 120});
  EXPECT_NE(cursors(), before);
  Mouse(window, QEvent::MouseButtonDblClick, {100, 120}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(cursors(), before);
  // A new run of another length starts without them.
  RecordSine(500);
  EXPECT_EQ(cursors(), Cursors{});
}

TEST_F(MonitorWindowTest, CtrlWheelAndCtrlDragZoomTheValueAxisAlone) {
  RecordSine(1000);
  CSimMonitorDialog* window = Window();
  const int w = window->width();
  Wheel(window, {200, 100}, 120, Qt::ControlModifier);
  // The pointer's y, 100, is the fixed point here; its x plays no part.
  const CurveView wheeled = ZoomValuesAbout(*monitor, w, 293, CurveView{}, 100, 0.8);
  ASSERT_TRUE(wheeled.values);
  EXPECT_EQ(window->view(), wheeled);
  // Time keeps its whole run; the value axis shows the range zoomed to.
  const CurvePlot plot(*monitor, w, 293, window->view());
  EXPECT_EQ(plot.first(), 0u);
  // `last` is one past the final step: 1000 samples are steps 0 to 999.
  EXPECT_EQ(plot.last(), 1000u);
  EXPECT_EQ(plot.bottom(), wheeled.values->bottom);

  // The drag also moves 20 pixels sideways, and the count checked below shows that this leaves
  // time alone; only y 80 to 160 sets the range.
  Drag(window, Qt::LeftButton, Qt::ControlModifier, {200, 80}, {220, 160});
  EXPECT_EQ(window->view(), ZoomValuesTo(*monitor, w, 293, wheeled, 80, 160));
  EXPECT_EQ(window->view().count, 0u);
  Hover(window, {20, 150});
  EXPECT_EQ(Picture(), Expected());
  Action(window, "reset_view")->trigger();
  EXPECT_EQ(window->view(), CurveView{});
}

TEST_F(MonitorWindowTest, KeptRunsLieUnderTheNextRunUntilCleared) {
  Record({0, 1, 2, 3, 4});
  CSimMonitorDialog* window = Window();
  QAction* keep = Action(window, "keep_run");
  QAction* clear = Action(window, "clear_kept_runs");
  EXPECT_EQ(keep->text(), "保留本次曲线");
  EXPECT_EQ(clear->text(), "清除保留曲线");
  // Only marks the run to be kept. It becomes a kept run when the next one is recorded.
  keep->trigger();
  EXPECT_TRUE(monitor->keeps_current_run());
  // The values are reversed so the last step tells the runs apart: 4 in the kept one, 0 in the
  // current one.
  Record({4, 3, 2, 1, 0});
  ASSERT_EQ(monitor->kept_runs().size(), 1u);
  EXPECT_EQ(monitor->kept_runs()[0].record->Value(0, 4), 4.0);
  EXPECT_EQ(monitor->record.Value(0, 4), 0.0);
  const DisplayList list = DrawMonitorCurves(*monitor, window->width(), window->height());
  // A kept run is drawn as a polyline in the faded form of its curve's colour.
  EXPECT_TRUE(std::any_of(list.items.begin(), list.items.end(), [](const DrawItem& item) {
    return item.kind == DrawItem::Kind::Polyline && item.pen == FadedColour(kRed);
  }));
  EXPECT_EQ(Picture(), Expected());
  // The layer under the curves is kept while only the current run changes.
  Record({4, 3, 2, 1, 1});
  EXPECT_EQ(Picture(), Expected());

  clear->trigger();
  EXPECT_TRUE(monitor->kept_runs().empty());
  EXPECT_EQ(Picture(), Expected());
}

TEST_F(MonitorWindowTest, TitledByTheirBlocksThreeWindowsOpenWithoutCoveringEachOther) {
  // With the fixture's M this makes three monitors.
  for (const char* name : {"N", "P"}) {
    AddBlock<Tarn_output_monitor>(app.model(), quiet, kTypeMonitor, name, {{"t"}}, {});
    Connect(app.model(), "Clock.t", std::string(name) + ".t");
  }
  app.OnSimRun();
  std::vector<CSimMonitorDialog*> windows;
  for (const auto& block : app.model().components) {
    // The model also holds the clock, which the cast skips.
    if (auto* m = dynamic_cast<Tarn_output_monitor*>(block.get())) {
      windows.push_back(app.frame()->curve_window(*m));
      ASSERT_NE(windows.back(), nullptr);
      EXPECT_EQ(windows.back()->windowTitle(), QString::fromStdString("仿真曲线 - " + m->name()));
      // Frame geometry includes the window manager's border and is dependable only once the window
      // is on screen.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.back()));
    }
  }
  ASSERT_EQ(windows.size(), 3u);
  const QRect area = windows[0]->screen()->availableGeometry();
  const QSize size = windows[0]->frameGeometry().size();
  // Whole windows that fit side by side, rounded down in each direction. An area of 1600 x 1000
  // and a frame of 408 x 321 give 3 * 3 = 9.
  const int cells = (area.width() / size.width()) * (area.height() / size.height());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const QRect a = windows[i]->frameGeometry();
    EXPECT_TRUE(area.contains(a)) << i;
    for (std::size_t j = 0; j < i; ++j) {
      const QRect b = windows[j]->frameGeometry();
      // Side by side while the screen has room, else cascaded with every title in sight.
      if (static_cast<int>(i) < cells) {
        EXPECT_FALSE(a.intersects(b)) << i << " " << j;
      } else {
        EXPECT_NE(a.topLeft(), b.topLeft()) << i << " " << j;
      }
    }
  }
}

TEST(WindowPlacement, TilesFromTheUpperRightThenCascades) {
  const QRect area(0, 0, 1600, 1000);
  const QSize size(408, 321);
  struct Case {
    const char* what;
    std::vector<QRect> taken;
    QPoint at;
  };
  // Columns are counted from the right edge: 1600 - 408 = 1192, then 784, then 376. A window at x
  // = 900 overlaps the first two, so the third is taken, not the gap right beside it (900 - 408 =
  // 492). The cascade goes 28 pixels left and down each time, from (1192, 0) to (1164, 28) to
  // (1136, 56).
  const Case cases[] = {
      {"the first at the upper right", {}, {1192, 0}},
      {"the next to its left", {QRect({1192, 0}, size)}, {784, 0}},
      {"around a window moved elsewhere", {QRect({900, 10}, size)}, {376, 0}},
      {"a row full: the next row", {QRect({0, 0}, QSize(1600, 321))}, {1192, 321}},
      {"no room: cascaded from the corner", {area}, {1192, 0}},
      {"cascaded past the corners taken",
       {area, QRect({1192, 0}, size), QRect({1164, 28}, size)},
       {1136, 56}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceWindow(area, size, c.taken), c.at) << c.what;
}

TEST_F(MonitorWindowTest, ExportsEverySampleOfTheViewExactly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Chosen to strain the number format: values that are not finite, a very small one, and
  // 0.30000000000000004, which needs 17 digits to read back as the same double while 0.1 must stay
  // short. Steps of 0.5 are exact in binary, so the times print without rounding noise.
  Record({0.1, -2, nan, inf, 1e-300, 3.25, -inf, 7, 0.30000000000000004, 9}, 0.5);
  const std::vector<std::string> rows = {"0,0.1\r\n",   "0.5,-2\r\n",   "1,nan\r\n",
                                         "1.5,inf\r\n", "2,1e-300\r\n", "2.5,3.25\r\n",
                                         "3,-inf\r\n",  "3.5,7\r\n",    "4,0.30000000000000004\r\n",
                                         "4.5,9\r\n"};
  CSimMonitorDialog* window = Window();
  TempDir dir;
  // Reads the window's view when called, so the same lambda serves the whole run and the zoomed
  // one. The range is half-open: `last` itself is not written.
  auto expected = [&] {
    const auto [first, last] = VisibleSteps(window->view(), rows.size());
    std::string text = "time,Clock.t\r\n";
    for (std::size_t k = first; k < last; ++k) text += rows[k];
    return text;
  };

  SaveTo(dir.File("whole.csv"));
  Action(window, "export_csv")->trigger();
  EXPECT_EQ(ReadFile(dir.File("whole.csv")), expected());

  Drag(window, Qt::LeftButton, Qt::NoModifier, {120, 100}, {260, 100});
  const auto [first, last] = VisibleSteps(window->view(), rows.size());
  // Makes sure the zoom cut steps off at both ends; otherwise the zoomed file could equal the
  // whole one and prove nothing.
  ASSERT_GT(first, 0u);
  ASSERT_LT(last, rows.size());
  SaveTo(dir.File("zoomed.csv"));
  Action(window, "export_csv")->trigger();
  EXPECT_EQ(ReadFile(dir.File("zoomed.csv")), expected());

  // Cancelling the file dialog writes nothing.
  window->SetSaveAsker([](const QString&, const QStringList&) { return std::nullopt; });
  Action(window, "export_csv")->trigger();
  // The two files written above and nothing from the cancelled export.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(MonitorWindowTest, CancelledExportLeavesTheOldFileAndNoOther) {
  RecordSine(3 * 4096 + 5);
  CSimMonitorDialog* window = Window();
  // Shows the progress dialog without its usual wait, so there is a button to press however fast
  // the export is.
  window->SetProgressDelayMs(0);
  TempDir dir;
  for (const std::string name : {"old.csv", "new.csv"}) {
    const std::string path = dir.File(name);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // export begins.
    if (name == "old.csv") std::ofstream(path) << "old";
    SaveTo(path);
    bool cancelled = false;
    // Queued before the export starts, because the trigger below does not return until the export
    // ends. The lambda runs when the export processes events.
    QTimer::singleShot(0, [&] {
      auto* progress = window->findChild<QProgressDialog*>();
      // A failure here leaves only the lambda; `cancelled` then stays false and the check after
      // the export reports it too.
      ASSERT_NE(progress, nullptr);
      EXPECT_TRUE(progress->isVisible());
      for (auto* button : progress->findChildren<QPushButton*>()) {
        if (button->text() == "取消") {
          button->click();
          cancelled = true;
        }
      }
    });
    Action(window, "export_csv")->trigger();
    EXPECT_TRUE(cancelled) << name;
    EXPECT_EQ(window->findChild<QProgressDialog*>(), nullptr) << name;
    // One entry in both passes: old.csv. In the second pass this also shows that neither new.csv
    // nor a partial file was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << name;
    EXPECT_TRUE(ReadFile(dir.File("old.csv")) == "old") << name;
  }
}

TEST_F(MonitorWindowTest, ExportFailureSaysWhyAndWritesNothing) {
  RecordSine(100);
  CSimMonitorDialog* window = Window();
  TempDir dir;
  const std::string missing = dir.File("no such folder");
  struct Case {
    const char* action;
    const char* file;
    const char* what;
  };
  for (const Case& c : {Case{"export_csv", "/a.csv", "导出数据失败\n"},
                        Case{"export_picture", "/a.svg", "导出图片失败\n"},
                        Case{"export_picture", "/a.png", "导出图片失败\n"}}) {
    // Set up before the export so that it is there when the message box opens; it collects the
    // texts checked below.
    MessageBoxCloser closer;
    SaveTo(missing + c.file);
    Action(window, c.action)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.texts.empty(); }, 2000)) << c.file;
    // The message has three parts: what failed, the full path and the system's reason.
    EXPECT_EQ(closer.texts[0], c.what + missing + c.file + "\nNo such file or directory");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));

  // A write that fails half-way (here: the file size limit, as a full disk would) leaves the
  // old file whole and no other.
  RecordSine(20000);
  const std::string old = dir.File("old.csv");
  std::ofstream(old) << "old";
  SaveTo(old);
  MessageBoxCloser closer;
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit is lowered. The hard limit stays, as a process without privileges could
  // not raise it again.
  const struct rlimit small = {64 * 1024, limit.rlim_max};
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error the export can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Action(Window(), "export_csv")->trigger();
  // The limit holds for the whole process, so it is lifted right after the export, before anything
  // else writes a file.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !closer.texts.empty(); }, 2000));
  EXPECT_EQ(closer.texts[0], "导出数据失败\n" + old + "\nFile too large");
  EXPECT_TRUE(ReadFile(old) == "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(MonitorWindowTest, ExportsThePictureOfTheViewAtTheWindowsSize) {
  RecordSine(1000);
  CSimMonitorDialog* window = Window();
  window->resize(500, 350);
  // Zoom, colour and a size of its own make the view differ from the default, so an export that
  // ignored any of them would not match.
  Wheel(window, {200, 100}, 240);
  Action(window, "colour_curves")->trigger();
  ASSERT_TRUE(window->view().colour);
  ASSERT_NE(window->view().count, 0u);
  TempDir dir;
  struct Case {
    const char* file;
    int filter;  // 0 SVG, 1 PNG
    bool png;
  };
  // The name's extension decides; a name without one takes the filter's format.
  for (const Case& c : {Case{"a.svg", 0, false}, Case{"b.png", 0, true}, Case{"c.SVG", 1, false},
                        Case{"d", 1, true}, Case{"e", 0, false}}) {
    // c.SVG with the PNG filter must give SVG, so the extension beats the filter and its case does
    // not matter. "d" and "e" are read back under the same names: no extension is added.
    SaveTo(dir.File(c.file), c.filter);
    Action(window, "export_picture")->trigger();
    const std::string data = ReadFile(dir.File(c.file));
    if (c.png) {
      QImage image;
      ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(data), "PNG")) << c.file;
      EXPECT_EQ(image.size(), QSize(500, 350)) << c.file;
      // Decoded and compared as pixels, since the file's bytes depend on the PNG encoder; the SVG
      // is text and is compared exactly.
      EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), Expected(Qt::white)) << c.file;
    } else {
      EXPECT_EQ(data,
                DisplayListToSvg(DrawMonitorCurves(*monitor, 500, 350, window->view()), 500, 350))
          << c.file;
    }
  }
}

class XYPlotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    // The two inputs are left unconnected; RecordCircle names their sources itself.
    plot = &AddBlock<Tarn_output_xyplot>(app.model(), quiet, kTypeXYPlot, "XY", {{"x"}, {"y"}}, {});
  }
  // A circle of radius 2 about (1, 0), once round in `steps` steps, through Step as in a run;
  // then the block opens as a double-click opens it.
  void RecordCircle(std::size_t steps) {
    plot->SetInputSource(0, "X.y");
    plot->SetInputSource(1, "V.y");
    ASSERT_EQ(plot->Init(RunContext{quiet, ""}), 1);
    for (std::size_t k = 0; k < steps; ++k) {
      // Dividing by steps - 1 makes the last angle a full turn and closes the circle; `steps` must
      // be at least 2. Five steps give 0, 90, 180, 270 and 360 degrees.
      const double a = 2 * M_PI * static_cast<double>(k) / static_cast<double>(steps - 1);
      double inputs[2] = {1 + 2 * std::cos(a), 2 * std::sin(a)};
      plot->Step(0.5 * static_cast<double>(k), 0.5, inputs, nullptr);
    }
    plot->AskProperties(app.frontend());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  }
  CXYPlotDialog* Window() const {
    // The frame hands out the general window type; the cast gives null if there is no window or it
    // is of another kind.
    return dynamic_cast<CXYPlotDialog*>(app.frame()->curve_window(*plot));
  }
  void SaveTo(const std::string& path, int filter = 0) { SaveWindowTo(Window(), path, filter); }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
  Tarn_output_xyplot* plot = nullptr;
};

TEST_F(XYPlotWindowTest, OpensOnItsBlockAndPaintsYAgainstX) {
  app.OnSimRun();
  CXYPlotDialog* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "XY曲线 - XY");
  EXPECT_EQ(window->size(), QSize(408, 293));
  EXPECT_FALSE(Action(window, "colour_curves")->isVisible());

  RecordCircle(200);
  // Opening the block after new data reuses the window the run made.
  EXPECT_EQ(Window(), window);
  QImage expected(window->size(), QImage::Format_RGB32);
  expected.fill(window->palette().color(QPalette::Window));
  QPainter painter(&expected);
  painter.setFont(window->font());
  PaintDisplayList(painter, DrawXYPlot(*plot, window->width(), window->height()));
  // Ends painting before the image is compared. The comparison comes before the hover below, which
  // would add a read-out box.
  painter.end();
  EXPECT_EQ(window->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);

  Hover(window, {204, 146});
  ASSERT_TRUE(window->readout());
  EXPECT_EQ(window->readout()->values.size(), 2u);
  EXPECT_EQ(window->readout()->values[0].label, "X.y");
}

TEST_F(XYPlotWindowTest, WheelDragsAndDoubleClickChangeBothAxes) {
  RecordCircle(400);
  CXYPlotDialog* window = Window();
  const int w = window->width(), h = window->height();

  Wheel(window, {150, 100}, 120);
  // Both axes shrink to 0.8 about the pointer, unlike the time window, where a plain wheel leaves
  // the values alone.
  const XYView wheeled = ZoomXYAbout(*plot, w, h, {}, {150, 100}, 0.8);
  EXPECT_EQ(window->xy_view(), wheeled);

  // The rubber band is the rectangle dragged over; releasing zooms to it.
  auto* band = window->findChild<QRubberBand*>();
  ASSERT_NE(band, nullptr);
  Mouse(window, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton);
  Mouse(window, QEvent::MouseMove, {220, 160}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(band->isVisible());
  EXPECT_EQ(band->geometry(), QRect(QPoint(100, 80), QPoint(220, 160)));
  Mouse(window, QEvent::MouseButtonRelease, {220, 160}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(band->isVisible());
  const XYView boxed = ZoomXYTo(*plot, w, h, wheeled, {100, 80}, {220, 160}, 3);
  EXPECT_EQ(window->xy_view(), boxed);

  Drag(window, Qt::MiddleButton, Qt::NoModifier, {200, 100}, {230, 90});
  // From (200, 100) to (230, 90) is 30 right and 10 up, and y grows downwards, hence -10.
  EXPECT_EQ(window->xy_view(), PanXY(*plot, w, h, boxed, 30, -10));
  Drag(window, Qt::LeftButton, Qt::ShiftModifier, {200, 100}, {190, 100});
  EXPECT_EQ(window->xy_view(), PanXY(*plot, w, h, PanXY(*plot, w, h, boxed, 30, -10), -10, 0));

  Mouse(window, QEvent::MouseButtonDblClick, {200, 100}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(window->xy_view(), XYView{});
  // Zooming out from the whole plot also leaves the default view, which gives the reset action
  // something to undo.
  Wheel(window, {150, 100}, -120);
  ASSERT_FALSE(window->xy_view().whole);
  Action(window, "reset_view")->trigger();
  EXPECT_EQ(window->xy_view(), XYView{});
}

TEST_F(XYPlotWindowTest, ExportsThePointsItShowsAndItsPicture) {
  RecordCircle(5);  // (3, 0), (1, 2), (-1, 0), (1, -2), (3, 0) up to rounding
  CXYPlotDialog* window = Window();
  TempDir dir;
  // Uses the same row writer as the product code, so this comparison checks which points are
  // chosen; the literal text below checks the format. Points are tested one by one, so the steps
  // need not be consecutive: without (-1, 0), steps 0, 1, 3 and 4 remain.
  auto rows = [&](const XYView& view) {
    std::string text = "time,X.y,V.y\r\n";
    for (std::size_t k = 0; k < plot->record.size(); ++k) {
      if (!XYViewShowsStep(*plot, view, k)) continue;
      const double row[2] = {plot->record.Value(0, k), plot->record.Value(1, k)};
      AppendMonitorCsvRow(text, plot->record.Time(k), row, 2);
    }
    return text;
  };
  SaveTo(dir.File("whole.csv"));
  Action(window, "export_csv")->trigger();
  const std::string whole = ReadFile(dir.File("whole.csv"));
  EXPECT_EQ(whole, rows({}));
  // One header line and five points.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 6);
  // 14 characters of header and line end plus 7 for the first row. The first angle is 0, so that
  // point is exactly (3, 0).
  EXPECT_EQ(whole.substr(0, 21), "time,X.y,V.y\r\n0,3,0\r\n");

  // The right half of the plane: the points at x = 3 and x = 1.
  Drag(window, Qt::LeftButton, Qt::NoModifier, {190, 60}, {340, 230});
  ASSERT_FALSE(window->xy_view().whole);
  SaveTo(dir.File("zoomed.csv"));
  Action(window, "export_csv")->trigger();
  EXPECT_EQ(ReadFile(dir.File("zoomed.csv")), rows(window->xy_view()));
  // Guards against a zoom that hides no point, with which the comparison above would hold
  // trivially.
  EXPECT_LT(ReadFile(dir.File("zoomed.csv")).size(), whole.size());

  SaveTo(dir.File("view.svg"));
  Action(window, "export_picture")->trigger();
  EXPECT_EQ(
      ReadFile(dir.File("view.svg")),
      DisplayListToSvg(DrawXYPlot(*plot, window->width(), window->height(), window->xy_view()),
                       window->width(), window->height()));
}

}  // namespace
}  // namespace tarn::testing
