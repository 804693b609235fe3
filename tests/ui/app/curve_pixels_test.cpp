// The curve window draws each curve from at most four points per pixel column; painted, that
// must give the very pixels of a line through every sample.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "draw/curve_drawing.h"
#include "kinds/tarn_output_monitor.h"
#include "support/recording_frontend.h"
#include "ui/widgets/display_painter.h"

namespace tarn::testing {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A monitor fed step by step, so that its scale comes out as in a run.
class FedMonitor {
 public:
  explicit FedMonitor(const std::vector<std::vector<double>>& curves) {
    for (std::size_t i = 0; i < curves.size(); ++i) {
      monitor.AddInput(nullptr, frontend, "in" + std::to_string(i), 1001, 0);
    }
    EXPECT_EQ(monitor.Init(RunContext{frontend, ""}), 1);
    double inputs[100] = {};
    double outputs[100] = {};
    for (std::size_t k = 0; k < curves[0].size(); ++k) {
      for (std::size_t i = 0; i < curves.size(); ++i) inputs[i] = curves[i][k];
      monitor.Step(0.01 * static_cast<double>(k), 0.01, inputs, outputs);
    }
  }

  RecordingFrontend frontend;
  Tarn_output_monitor monitor;
};

// Every visible sample a point, a value that is not finite breaking the line.
DisplayList EverySample(const Tarn_output_monitor& monitor, int width, int height,
                        const CurveView& view) {
  DisplayList list;
  const CurvePlot plot(monitor, width, height, view);
  if (!plot.HasRoom()) return list;
  for (std::size_t i = 0; i < monitor.record.curve_count(); ++i) {
    std::vector<Point> run;
    for (std::size_t k = plot.first(); k < plot.last(); ++k) {
      if (const auto y = plot.Y(monitor.record.Value(i, k))) {
        run.push_back({plot.X(k), *y});
      } else if (!run.empty()) {
        list.Polyline(std::move(run), kRed);
        run = {};
      }
    }
    if (!run.empty()) list.Polyline(std::move(run), kRed);
  }
  return list;
}

DisplayList CurvesOnly(const DisplayList& list) {
  DisplayList curves;
  for (const DrawItem& item : list.items) {
    if (item.kind == DrawItem::Kind::Polyline && item.pen == kRed) curves.items.push_back(item);
  }
  return curves;
}

QImage Paint(const DisplayList& list, int width, int height) {
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintDisplayList(painter, list);
  return image;
}

// Values of one curve in one of a few characters: walks, noise, plateaus that put many equal
// samples into one pixel, waves, a few levels; then stretches and single samples that are not
// finite, and now and then values too large for the scale.
std::vector<double> RandomCurve(std::mt19937_64& random, std::size_t n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto below = [&](std::size_t bound) {
    return static_cast<std::size_t>(unit(random) * static_cast<double>(bound));
  };
  const double scale = std::pow(10.0, static_cast<double>(below(7)) - 3.0);
  const double offset = unit(random) < 0.5 ? 0.0 : (unit(random) - 0.3) * 300 * scale;
  std::vector<double> v(n);
  const std::size_t shape = below(5);
  double walk = 0.0;
  double level = unit(random);
  const double frequency = unit(random) * 0.3;
  for (std::size_t k = 0; k < n; ++k) {
    switch (shape) {
      case 0:
        walk += (unit(random) - 0.5) * scale;
        v[k] = offset + walk;
        break;
      case 1:
        v[k] = offset + (unit(random) - 0.5) * scale;
        break;
      case 2:
        if (unit(random) < 0.01) level = unit(random);
        v[k] = offset + level * scale;
        break;
      case 3:
        v[k] = offset + std::sin(frequency * static_cast<double>(k)) * scale;
        break;
      default:
        v[k] = offset + static_cast<double>(below(4)) * scale;
    }
  }
  const double specials[] = {kNan, -kNan, kInf, -kInf};
  if (unit(random) < 0.5) {
    for (std::size_t s = below(6); s > 0 && n > 0; --s) {
      const std::size_t start = below(n);
      const std::size_t length = 1 + below(std::max<std::size_t>(n / 4, 1));
      const double special = specials[below(4)];
      for (std::size_t k = start; k < std::min(n, start + length); ++k) v[k] = special;
    }
  }
  if (unit(random) < 0.3) {
    const double rate = unit(random) * 0.2;
    for (double& x : v) {
      if (unit(random) < rate) x = specials[below(4)];
    }
  }
  if (unit(random) < 0.05 && n > 0) v[below(n)] = 1.5e308;
  return v;
}

TEST(CurvePixels, SummaryPaintsTheSamePixelsAsEverySample) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto below = [&](std::size_t bound) {
    return static_cast<std::size_t>(unit(random) * static_cast<double>(bound));
  };
  const std::size_t lengths[] = {1, 2, 3, 9, 60, 700, 5000, 40000};
  int compared = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    const std::size_t n = 1 + below(lengths[below(std::size(lengths))]);
    std::vector<std::vector<double>> curves(1 + below(5));
    for (auto& curve : curves) curve = RandomCurve(random, n);
    const FedMonitor fed(curves);

    // Mostly windows with a plot, some only just, some smaller than the margins.
    const bool tiny = unit(random) < 0.15;
    const int width = tiny ? static_cast<int>(below(140)) : 121 + static_cast<int>(below(700));
    const int height = tiny ? static_cast<int>(below(120)) : 101 + static_cast<int>(below(400));
    CurveView view;
    if (unit(random) < 0.6) {
      view.first = below(n);
      view.count = unit(random) < 0.1 ? 1 : 1 + below(n - view.first);
    }

    const DisplayList drawn = DrawMonitorCurves(fed.monitor, width, height, view);
    const DisplayList expected = EverySample(fed.monitor, width, height, view);
    const QImage got = Paint(CurvesOnly(drawn), width, height);
    const QImage want = Paint(expected, width, height);
    std::ostringstream what;
    what << "trial " << trial << ": " << n << " steps, " << curves.size() << " curves, " << width
         << "x" << height << ", view " << view.first << "+" << view.count;
    if (got != want) {
      for (int y = 0; y < got.height(); ++y) {
        for (int x = 0; x < got.width(); ++x) {
          ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << what.str() << " at " << x << "," << y;
        }
      }
    }
    if (!expected.items.empty()) ++compared;
    // Never more points than samples, but for a repeated first or last point of a line.
    std::size_t points = 0;
    for (const DrawItem& item : CurvesOnly(drawn).items) points += item.points.size();
    std::size_t expected_points = 0;
    for (const DrawItem& item : expected.items) expected_points += item.points.size();
    EXPECT_LE(points, expected_points + 2 * CurvesOnly(drawn).items.size()) << what.str();
  }
  // Most trials have a plot to compare.
  EXPECT_GT(compared, 1400);
}

}  // namespace
}  // namespace tarn::testing
