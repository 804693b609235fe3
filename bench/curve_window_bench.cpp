// The curve window of a 4-input monitor after 10^4 and 10^7 steps: a full repaint (picture
// drawn anew from the record and painted) and a hover (read-out looked up, its box repainted
// over the kept picture). Budgets: 5 ms and 1 ms, and the long run at most 1.5 times the short.
// Then the same repaint with the grid, both cursors and 5 kept runs of 10^7 steps under the
// current one: at most 1.5 times the plain repaint of one run; and, for the record, what a
// change of view costs there, when the kept runs are drawn anew too.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "kinds/tarn_output_monitor.h"
#include "model/component_type.h"
#include "ratio.h"
#include "support/recording_frontend.h"
#include "ui/app/sim_monitor_dialog.h"

namespace {

using namespace tarn;

constexpr int kInputs = 4;

// A monitor as a run of `steps` steps leaves it: three periods of a sine, a ramp, four of a
// square wave, and noise. The shapes follow the run's length, so that both lengths draw alike
// pictures and the figures compare the cost of the length alone.
void Record(Tarn_output_monitor& monitor, std::size_t steps, double scale);

// With `kept` runs before it, each kept, their shapes a little larger each time.
std::unique_ptr<Tarn_output_monitor> RunMonitor(std::size_t steps, int kept = 0) {
  static testing::RecordingFrontend frontend;
  auto monitor = std::make_unique<Tarn_output_monitor>();
  monitor->DefineName("M");
  for (int i = 0; i < kInputs; ++i) {
    monitor->AddInput(nullptr, frontend, "in" + std::to_string(i), kVariableDouble, 0);
    monitor->SetInputSource(static_cast<std::size_t>(i), "Source" + std::to_string(i) + ".y");
  }
  for (int run = 0; run <= kept; ++run) {
    if (run > 0) monitor->KeepCurrentRun();
    Record(*monitor, steps, 1.0 - 0.1 * (kept - run));
  }
  return monitor;
}

void Record(Tarn_output_monitor& monitor, std::size_t steps, double scale) {
  static testing::RecordingFrontend frontend;
  monitor.Init(RunContext{frontend, ""});
  const double dt = 1e-3;
  std::uint64_t noise = 88172645463325252ull;
  double values[kInputs];
  for (std::size_t k = 0; k < steps; ++k) {
    const double t = static_cast<double>(k) * dt;
    noise ^= noise << 13;
    noise ^= noise >> 7;
    noise ^= noise << 17;
    const double phase = static_cast<double>(k) / static_cast<double>(steps);
    values[0] = scale * std::sin(6 * M_PI * phase);
    values[1] = scale * phase;
    values[2] = (k * 8 / steps) % 2 == 0 ? scale : -scale;
    values[3] = scale * static_cast<double>(noise % 1000) / 1000.0;
    monitor.Step(t, dt, values, nullptr);
  }
}

// Recording 10^7 steps takes a while; every benchmark of a length shares one window.
struct Window {
  std::unique_ptr<Tarn_output_monitor> monitor;
  std::unique_ptr<CSimMonitorDialog> dialog;
};

// Keyed by steps, and by kKeptKey + steps for the window with kept runs.
std::map<std::size_t, Window>* windows = nullptr;
constexpr std::size_t kKeptKey = std::size_t{1} << 40;
constexpr int kKeptRuns = 5;

// Widgets must go before the application does.
void DropWindows() {
  delete windows;
  windows = nullptr;
}

CSimMonitorDialog& ShownWindow(std::size_t steps) {
  if (windows == nullptr) {
    windows = new std::map<std::size_t, Window>;
    qAddPostRoutine(DropWindows);
  }
  Window& window = (*windows)[steps];
  if (!window.dialog) {
    window.monitor = RunMonitor(steps);
    window.dialog = std::make_unique<CSimMonitorDialog>(*window.monitor);
    window.dialog->show();
    window.dialog->Refresh();
    QApplication::processEvents();
  }
  return *window.dialog;
}

void Click(QWidget& window, QPointF point) {
  for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, point, window.mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
  }
}

// 5 kept runs and the current one, of `steps` steps each, with the grid and both cursors.
CSimMonitorDialog& KeptWindow(std::size_t steps) {
  ShownWindow(steps);
  Window& window = (*windows)[kKeptKey + steps];
  if (!window.dialog) {
    window.monitor = RunMonitor(steps, kKeptRuns);
    window.dialog = std::make_unique<CSimMonitorDialog>(*window.monitor);
    window.dialog->show();
    window.dialog->Refresh();
    window.dialog->findChild<QAction*>("show_grid")->trigger();
    Click(*window.dialog, {150, 120});
    Click(*window.dialog, {260, 120});
    QApplication::processEvents();
  }
  return *window.dialog;
}

void BM_CurveWindowRepaint(benchmark::State& state) {
  CSimMonitorDialog& window = ShownWindow(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    window.Refresh();
    window.repaint();
  }
  state.counters["builds"] = window.picture_builds();
}
BENCHMARK(BM_CurveWindowRepaint)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_CurveWindowRepaintKeptRuns(benchmark::State& state) {
  CSimMonitorDialog& window = KeptWindow(static_cast<std::size_t>(state.range(0)));
  if (!window.view().grid || !window.view().cursors[1]) state.SkipWithError("no grid or cursors");
  for (auto _ : state) {
    window.Refresh();
    window.repaint();
  }
  state.counters["builds"] = window.picture_builds();
}
BENCHMARK(BM_CurveWindowRepaintKeptRuns)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// A change of view draws the kept runs anew: two views in turn.
void BM_CurveWindowNewViewKeptRuns(benchmark::State& state) {
  const auto steps = static_cast<std::size_t>(state.range(0));
  CSimMonitorDialog& window = state.range(1) != 0 ? KeptWindow(steps) : ShownWindow(steps);
  int i = 0;
  for (auto _ : state) {
    // In by a notch and out again.
    QWheelEvent wheel(QPointF(200, 120), window.mapToGlobal(QPointF(200, 120)), QPoint(),
                      QPoint(0, i++ % 2 == 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window, &wheel);
    window.repaint();
  }
}
BENCHMARK(BM_CurveWindowNewViewKeptRuns)
    ->Args({10'000'000, 0})
    ->Args({10'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// The model layer's share of a repaint: the display list alone.
void BM_CurveWindowDisplayList(benchmark::State& state) {
  CSimMonitorDialog& window = ShownWindow(static_cast<std::size_t>(state.range(0)));
  const Tarn_output_monitor& monitor =
      *(*windows)[static_cast<std::size_t>(state.range(0))].monitor;
  for (auto _ : state) {
    const DisplayList list = DrawMonitorCurves(monitor, window.width(), window.height());
    benchmark::DoNotOptimize(list.items.data());
  }
}
BENCHMARK(BM_CurveWindowDisplayList)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_CurveWindowHover(benchmark::State& state) {
  CSimMonitorDialog& window = ShownWindow(static_cast<std::size_t>(state.range(0)));
  const int builds = window.picture_builds();
  int i = 0;
  for (auto _ : state) {
    // Across the plot and back, a pixel column at a time.
    const QPointF point(61 + (i++ % 280), 120);
    QMouseEvent move(QEvent::MouseMove, point, window.mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    // Delivers the pending repaint of the read-out.
    QApplication::processEvents();
  }
  if (window.picture_builds() != builds) state.SkipWithError("a hover drew the picture anew");
}
BENCHMARK(BM_CurveWindowHover)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace

TARN_BENCH_RATIO("curve window repaint, 10^7 steps / 5 ms budget (target below 1)",
                 "BM_CurveWindowRepaint/10000000", "", 1, 1, 5e-3);
TARN_BENCH_RATIO("curve window hover, 10^7 steps / 1 ms budget (target below 1)",
                 "BM_CurveWindowHover/10000000", "", 1, 1, 1e-3);
TARN_BENCH_RATIO("curve window repaint, 10^7 / 10^4 steps (target at most 1.5)",
                 "BM_CurveWindowRepaint/10000000", "BM_CurveWindowRepaint/10000");
TARN_BENCH_RATIO(
    "curve window repaint with grid, cursors and 5 kept runs / one run, 10^7 steps "
    "(target at most 1.5)",
    "BM_CurveWindowRepaintKeptRuns/10000000", "BM_CurveWindowRepaint/10000000");
TARN_BENCH_RATIO("curve window new view with 5 kept runs / one run, 10^7 steps (no target)",
                 "BM_CurveWindowNewViewKeptRuns/10000000/1",
                 "BM_CurveWindowNewViewKeptRuns/10000000/0");
TARN_BENCH_RATIO("curve window hover, 10^7 / 10^4 steps (target at most 1.5)",
                 "BM_CurveWindowHover/10000000", "BM_CurveWindowHover/10000");
