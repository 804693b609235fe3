#include "ui/widgets/display_painter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "draw/curve_drawing.h"

namespace tarn {
namespace {

// The curve window sizes its margins and label boxes by LabelTextWidth: the label font must
// never draw a label wider, or it would be cut.
TEST(LabelFont, DrawsNoAxisLabelWiderThanItsEstimate) {
  const QFontMetrics metrics(LabelFont());
  for (const char* text :
       {"0123456789", "-10000.000", "1.00e+05s", "-8.88e-300", "100000.000s", "光标1", "光标2", "Δ",
        "t", "Lag.y", "Speed.y", "14:03:27", "MWmw_ABCXYZ", "-inf nan"}) {
    EXPECT_GE(LabelTextWidth(text), metrics.horizontalAdvance(QString::fromUtf8(text))) << text;
  }
}

// A full cache drops what was used least recently, and nothing the current round used.
TEST(LruCache, DropsTheLeastRecentlyUsedButNothingOfTheCurrentRound) {
  LruCache<int> cache(3);
  cache.NewRound();
  for (const char* key : {"a", "b", "c"}) ASSERT_NE(cache.Insert(key, 1), nullptr);
  ASSERT_NE(cache.Find("a"), nullptr);
  cache.NewRound();
  ASSERT_NE(cache.Insert("d", 4), nullptr);
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  // Now a, c and d have all been used in this round: e is not kept, and they stay.
  ASSERT_NE(cache.Find("a"), nullptr);
  ASSERT_NE(cache.Find("c"), nullptr);
  EXPECT_EQ(cache.Insert("e", 5), nullptr);
  for (const char* key : {"a", "c", "d"}) EXPECT_NE(cache.Find(key), nullptr) << key;
  EXPECT_EQ(*cache.Find("d"), 4);
  // In the next round the least recently used (a) makes room.
  cache.NewRound();
  ASSERT_NE(cache.Insert("e", 5), nullptr);
  EXPECT_EQ(cache.Find("a"), nullptr);
  EXPECT_EQ(*cache.Find("e"), 5);
}

// Rounds that need more than fits, in the same order each time (a paint of many texts): each
// round after the first finds all the cache holds, where dropping in turn would find none.
TEST(LruCache, ARoundLargerThanTheCacheKeepsFindingWhatFits) {
  LruCache<int> cache(100);
  for (int round = 0; round < 4; ++round) {
    cache.NewRound();
    int found = 0;
    for (int i = 0; i < 150; ++i) {
      const std::string key = "text" + std::to_string(i);
      if (cache.Find(key) != nullptr) {
        ++found;
      } else {
        cache.Insert(key, i);
      }
    }
    EXPECT_EQ(found, round == 0 ? 0 : 100) << "round " << round;
    EXPECT_EQ(cache.size(), 100u);
  }
}

// A zoomed-out model: overlapping outlines filled white, in list order, and orthogonal lines.
DisplayList SmallScaleModel() {
  DisplayList list;
  for (int i = 0; i < 100; ++i) {
    const int x = (i % 10) * 300, y = (i / 10) * 260;
    list.Rectangle({x, y, x + 400, y + 300}, i == 42 ? kRed : kBlue, kWhite);
    list.Polyline({{x + 405, y + 150}, {x + 450, y + 150}, {x + 450, y + 410}, {x + 470, y + 410}},
                  kBlue);
  }
  return list;
}

QImage Painted(const DisplayList& list, bool one_by_one, QRect clip = {}) {
  QImage image(800, 700, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  if (!clip.isNull()) painter.setClipRect(clip);
  painter.scale(0.25, 0.25);
  if (one_by_one) {
    for (const DrawItem& item : list.items) PaintDisplayList(painter, DisplayList{{item}});
  } else {
    PaintDisplayList(painter, list);
  }
  return image;
}

// Whether every pixel of `a` that is not white has a pixel of its colour in `b` at most one
// pixel away.
bool Resembles(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb colour = a.pixel(x, y);
      if (colour == qRgb(255, 255, 255)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          near = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) == colour;
        }
      }
      if (!near) return false;
    }
  }
  return true;
}

// Small scales draw long runs of outlines and lines in one go: what shows is what drawing them
// one by one shows, give or take a pixel, later blocks still covering earlier ones.
TEST(PaintDisplayList, ManySmallOutlinesAndLinesLookAsDrawnOneByOne) {
  const DisplayList list = SmallScaleModel();
  const QImage together = Painted(list, false);
  const QImage apart = Painted(list, true);
  EXPECT_TRUE(Resembles(together, apart));
  EXPECT_TRUE(Resembles(apart, together));
  // Block 11 covers the right edge of block 10 (x = 399, at 99 in the image) below its top.
  EXPECT_EQ(together.pixel(99, 80), qRgb(255, 255, 255));
  // Block 11's left edge (x = 300) on its pixel, white on either side.
  EXPECT_EQ(together.pixel(75, 80), qRgb(0, 0, 255));
  EXPECT_EQ(together.pixel(74, 80), qRgb(255, 255, 255));
  EXPECT_EQ(together.pixel(76, 80), qRgb(255, 255, 255));
  // The selected block's outline is red.
  EXPECT_EQ(together.pixel(2 * 75, 4 * 65), qRgb(255, 0, 0));
  // The clip holds.
  const QImage clipped = Painted(list, false, QRect(100, 100, 200, 150));
  for (const QPoint p : {QPoint(99, 120), QPoint(150, 99), QPoint(300, 120), QPoint(150, 250)}) {
    EXPECT_EQ(clipped.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
  }
  EXPECT_EQ(clipped.pixel(150, 130), together.pixel(150, 130));
}

// A widget that paints the list at a quarter of its size.
class SmallScaleWidget : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.scale(0.25, 0.25);
    PaintDisplayList(painter, SmallScaleModel());
  }
};

// A widget away from its window's corner gets the whole drawing where it lies, as an image of
// its size would.
TEST(PaintDisplayList, SmallScalesPaintAWidgetWhereItLiesInItsWindow) {
  QWidget window;
  window.resize(700, 500);
  SmallScaleWidget panel(&window);
  panel.setGeometry(300, 150, 350, 300);
  window.show();
  const QImage shown = window.grab()
                           .toImage()
                           .copy(300, 150, 350, 300)
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage expected(350, 300, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::white);
  {
    QPainter painter(&expected);
    painter.scale(0.25, 0.25);
    PaintDisplayList(painter, SmallScaleModel());
  }
  EXPECT_TRUE(Resembles(shown, expected));
  EXPECT_TRUE(Resembles(expected, shown));
  EXPECT_EQ(shown.pixel(300, 80), expected.pixel(300, 80));  // a block's edge far right
  EXPECT_EQ(expected.pixel(300, 80), qRgb(0, 0, 255));
}

// A PDF (or a printer) keeps its vectors at small scales: no picture of the items in it.
TEST(PaintDisplayList, SmallScalesStayVectorsInAPdf) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter pdf(&buffer);
    QPainter painter(&pdf);
    painter.scale(0.25, 0.25);
    PaintDisplayList(painter, SmallScaleModel());
  }
  EXPECT_FALSE(buffer.data().contains("/Subtype /Image"));
  EXPECT_GT(buffer.data().size(), 1000);
}

// The lengths of the runs of pixels that are not white along a row or a column of `image`.
std::vector<int> Runs(const QImage& image, QPoint from, QPoint step) {
  std::vector<int> runs;
  int run = 0;
  for (QPoint p = from; image.valid(p); p += step) {
    if (image.pixel(p) != qRgb(255, 255, 255)) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

// At every zoom every line and outline is as wide as every other, a whole number of pixels that
// grows with the zoom; a pen of 1.25 or 1.5 pixels would make some one pixel wide and some two.
TEST(PaintDisplayList, LinesAreOneWidthAtEveryScale) {
  DisplayList list;
  for (int i = 0; i < 8; ++i) list.Polyline({{5, 10 + 7 * i}, {60, 10 + 7 * i}}, kBlue);
  for (int i = 0; i < 8; ++i) list.Rectangle({70 + 9 * i, 10, 76 + 9 * i, 60}, kBlue, kWhite);
  list.Polyline({{5, 70}, {60, 70}}, kBlue, true);
  const std::pair<double, int> cases[] = {{0.5, 1}, {0.67, 1}, {0.8, 1}, {1, 1}, {1.25, 1},
                                          {1.5, 2}, {2, 2},    {2.5, 3}, {3, 3}, {4, 4}};
  for (const auto& [scale, width] : cases) {
    SCOPED_TRACE(scale);
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    PaintDisplayList(painter, list);
    painter.end();
    // Down across the lines (the dashed one where a dash is), and along the outlines.
    const auto across = Runs(image, {static_cast<int>(6.5 * scale), 0}, {0, 1});
    const auto along =
        Runs(image, {static_cast<int>(65 * scale), static_cast<int>(35 * scale)}, {1, 0});
    ASSERT_EQ(across.size(), 9u);
    ASSERT_EQ(along.size(), 16u);
    for (const int run : across) EXPECT_EQ(run, width);
    for (const int run : along) EXPECT_EQ(run, width);
  }
}

}  // namespace
}  // namespace tarn
