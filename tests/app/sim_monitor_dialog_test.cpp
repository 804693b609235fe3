#include "app/sim_monitor_dialog.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <functional>

#include "app/ctarn_app.h"
#include "app/main_frame.h"
#include "core/component_type.h"
#include "support/model_builder.h"

namespace tarn::testing {
namespace {

class MonitorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.Start();
    AddBlock(app.model, quiet, kTypeClock, "Clock", {}, {"t"});
    monitor = &AddBlock<Tarn_output_monitor>(app.model, quiet, kTypeMonitor, "M", {{"t"}}, {});
    Connect(app.model, "Clock.t", "M.t");
    app.settings = {0, 1, 0.1};
  }
  CSimMonitorDialog* Window() const {
    return dynamic_cast<CSimMonitorDialog*>(monitor->curve_window.get());
  }
  QImage Picture() const { return Window()->grab().toImage(); }

  CtarnApp app{TARN_APP_DIR};
  RecordingFrontend quiet;
  Tarn_output_monitor* monitor = nullptr;
};

TEST_F(MonitorWindowTest, ShownAfterARunHiddenByClosingDestroyedWithItsBlock) {
  EXPECT_EQ(monitor->curve_window, nullptr);
  app.OnSimRun();
  QPointer<CSimMonitorDialog> window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parent(), nullptr);
  EXPECT_EQ(window->windowTitle(), "仿真曲线");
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
    ASSERT_NE(window, nullptr) << i;
    EXPECT_FALSE(window->isVisible()) << i;
    monitor->EditProperties(app.frontend);
    EXPECT_EQ(Window(), window.data()) << i;
    EXPECT_TRUE(window->isVisible()) << i;
  }

  // A second run reuses the window.
  window->hide();
  app.OnSimRun();
  EXPECT_EQ(Window(), window.data());
  EXPECT_TRUE(window->isVisible());

  app.model.RemoveComponent(1);
  EXPECT_EQ(window, nullptr);
}

TEST_F(MonitorWindowTest, ClearingTheModelDestroysHiddenAndShownWindows) {
  auto& other = AddBlock<Tarn_output_monitor>(app.model, quiet, kTypeMonitor, "N", {{"t"}}, {});
  app.OnSimRun();
  QPointer<QWidget> shown = Window();
  QPointer<QWidget> hidden = dynamic_cast<QWidget*>(other.curve_window.get());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  hidden->close();
  app.model.Clear();
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(hidden, nullptr);
}

TEST_F(MonitorWindowTest, PaintsTheCurvesAtEverySize) {
  monitor->EditProperties(app.frontend);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  // Before a run: no frame, only the text.
  EXPECT_NE(Picture().pixelColor(100, 100), Qt::white);

  app.OnSimRun();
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
  // Step 4 lies at 60 + 288 * 4 / 11 = 164.7, drawn at 164; its neighbours are about 26 pixels
  // away. A clock's value is its time, so both lines read 0.4.
  auto readout = window->readout();
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->step, 4u);
  EXPECT_EQ(readout->Lines(), (std::vector<std::string>{"时间 = 0.4s", "Clock.t = 0.4"}));
  // The box beside the pointer, in the read-out's pale yellow; every curve stays red.
  const QImage picture = Picture();
  EXPECT_EQ(picture.pixelColor(164 + 16, 120 + 16), QColor(255, 255, 225));

  // x 20 is left of the frame, which starts at 60. The pointer then returns so that hiding the
  // window has a read-out to drop.
  QTest::mouseMove(window->windowHandle(), QPoint(20, 120));
  EXPECT_FALSE(window->readout());
  QTest::mouseMove(window->windowHandle(), QPoint(164, 120));
  window->hide();
  EXPECT_FALSE(window->readout());
}

}  // namespace
}  // namespace tarn::testing
