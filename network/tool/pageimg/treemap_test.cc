/*
 * Checks SquarifiedLayout by the geometry of what it returns, not by fixed coordinates. One
 * parameterized test runs over boxes and weights of several shapes and asks that the rectangles
 * have their share of the area, stay in the box and do not overlap. A separate test looks at their
 * proportions, which the first would not notice.
 */
#include "pageimg/treemap.h"

#include <gtest/gtest.h>

#include <vector>

#include "case_table.h"

namespace {

struct LayoutCase : TableCase {
  std::vector<double> weights;
  TreemapRect bounds;
};

class SquarifiedLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Neighbours share an edge, and rounding may push one a hair over it, so an overlap counts only
// when it is deeper than the slack in both directions. With a from x 10 to 30 and b starting at
// 30, 30 > 30 + 1e-9 is false: they merely touch.
bool Overlap(const TreemapRect& a, const TreemapRect& b) {
  const double kSlack = 1e-9;
  return a.x + a.width > b.x + kSlack && b.x + b.width > a.x + kSlack &&
         a.y + a.height > b.y + kSlack && b.y + b.height > a.y + kSlack;
}

TEST_P(SquarifiedLayoutTest, FillsTheBoundsInProportionWithoutOverlap) {
  const LayoutCase& layout = GetParam();
  const std::vector<TreemapRect> rects = SquarifiedLayout(layout.weights, layout.bounds);
  // The loop below indexes rects and weights together, so a wrong count has to end the test here.
  ASSERT_EQ(rects.size(), layout.weights.size());
  double total = 0;
  for (double weight : layout.weights)
    total += weight;
  const double area = layout.bounds.width * layout.bounds.height;
  // Taken as it stands for edges, but scaled by the box for areas: a box of 960 by 540 allows
  // 0.5184 either way.
  const double kSlack = 1e-6;
  double covered = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const TreemapRect& r = rects[i];
    SCOPED_TRACE(i);
    EXPECT_NEAR(r.width * r.height, area * layout.weights[i] / total, kSlack * area);
    EXPECT_GE(r.x, layout.bounds.x - kSlack);
    EXPECT_GE(r.y, layout.bounds.y - kSlack);
    EXPECT_LE(r.x + r.width, layout.bounds.x + layout.bounds.width + kSlack);
    EXPECT_LE(r.y + r.height, layout.bounds.y + layout.bounds.height + kSlack);
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(Overlap(r, rects[j])) << "with " << j;
    covered += r.width * r.height;
  }
  EXPECT_NEAR(covered, area, kSlack * area);
}

// Squares counted downwards, 9, 4, 1 for a count of 3, since SquarifiedLayout wants the largest
// weight first.
std::vector<double> Descending(size_t count) {
  std::vector<double> weights;
  for (size_t i = count; i > 0; --i)
    weights.push_back(static_cast<double>(i * i));
  return weights;
}

INSTANTIATE_TEST_SUITE_P(
    Treemap, SquarifiedLayoutTest,
    ::testing::Values(LayoutCase{{"OneWeight"}, {7}, {10, 20, 300, 100}},
                      LayoutCase{{"EqualWeights"}, {1, 1, 1, 1, 1, 1}, {0, 0, 600, 400}},
                      LayoutCase{{"OneLargeManySmall"}, {1000, 1, 1, 1, 1}, {0, 0, 960, 540}},
                      LayoutCase{{"ATallBox"}, {5, 4, 3, 2, 1}, {3, 4, 50, 700}},
                      LayoutCase{{"ManyWeights"}, Descending(200), {0, 0, 960, 540}}),
    CaseTitle<LayoutCase>);

// Squarified, the rectangles of even weights come out near squares, where
// slices of the box would be strips 600 by 4.
TEST(SquarifiedLayout, KeepsRectanglesNearSquare) {
  const std::vector<TreemapRect> rects =
      SquarifiedLayout(std::vector<double>(100, 1.0), TreemapRect{0, 0, 600, 400});
  for (const TreemapRect& r : rects) {
    // The longer side over the shorter, so never below 1 whichever way the rectangle lies; a strip
    // of 600 by 4 would give 150.
    const double ratio = r.width > r.height ? r.width / r.height : r.height / r.width;
    EXPECT_LT(ratio, 3) << r.x << "," << r.y << " " << r.width << "x" << r.height;
  }
}

}  // namespace
