/*
 * Checks the short texts and small drawings a block shows on its face: numbers cut to a few
 * characters, polynomials assembled from such numbers, and curves scaled from lookup tables. Texts
 * are compared exactly, so a change in rounding or exponent form fails here.
 */
#include "kinds/block_faces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tarn::testing {
namespace {

TEST(BlockFaces, NumbersStayShortAndReadable) {
  // In exponent form a minus sign costs a digit: 123456789 gives 1.235e8 and its negative -1.23e8,
  // seven characters each.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},
      {-3, "-3"},
      {1e-5, "1e-5"},
      {2.5e21, "2.5e21"},
      {123456789, "1.235e8"},
      {1234.5678, "1235"},
      {1.0 / 3, "0.3333"},
      {-0.000123456, "-1.23e-4"},
      {-123456789, "-1.23e8"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceNumber(c.value), c.text) << c.value;
  EXPECT_LE(FaceNumber(-std::numeric_limits<double>::max()).size(), 10u);
}

TEST(BlockFaces, PolynomialsLeaveOutZerosAndUnitCoefficients) {
  const struct {
    std::vector<double> coefficients;
    const char* variable;
    // When set, the first coefficient is the constant and each next one belongs to one power
    // lower, so {0, 1, 0.25} gives z⁻¹+0.25z⁻².
    bool falling;
    const char* text;
  } cases[] = {
      {{1, 0.5, 4}, "s", false, "s²+0.5s+4"},
      {{-1, 0, -2}, "s", false, "-s²-2"},
      {{2, -1}, "s", false, "2s-1"},
      {{0, 0}, "s", false, "0"},
      {{}, "s", false, "0"},
      {{3}, "s", false, "3"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "s", false, "s¹¹+1"},
      {{1, -0.5}, "z", true, "1-0.5z⁻¹"},
      {{0, 1, 0.25}, "z", true, "z⁻¹+0.25z⁻²"},
      {{1.0 / 3, 1}, "s", false, "0.3333s+1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FacePolynomial(c.coefficients, c.variable, c.falling), c.text);
  }
}

TEST(BlockFaces, ALookupTableDrawsItsOwnPointsOrNothing) {
  const auto picture = TablePicture({0, 1, 2}, {0, 10, 0});
  ASSERT_EQ(picture.size(), 2u);  // the axes and the curve
  const auto& curve = picture[1].points;
  ASSERT_EQ(curve.size(), 5u);  // the ends held beyond the table
  // Index 2 is the table's middle entry, because index 0 is a held end.
  EXPECT_EQ(curve[2].x, 0.5f);
  EXPECT_LT(curve[2].y, curve[1].y);  // the peak is up
  EXPECT_EQ(curve.front().y, curve[1].y);
  EXPECT_TRUE(TablePicture({0}, {1}).empty());
  EXPECT_TRUE(TablePicture({1, 1}, {0, 1}).empty());
  EXPECT_TRUE(TablePicture({0, NAN}, {0, 1}).empty());
  // A flat table has a value range of zero and must still draw.
  EXPECT_EQ(TablePicture({0, 1}, {2, 2}).size(), 2u);
}

}  // namespace
}  // namespace tarn::testing
