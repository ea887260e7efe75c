#include "pageimg/treemap.h"

#include <stddef.h>

#include <algorithm>

namespace {

// The worst aspect ratio of a row of areas from first to end, whose sum is
// sum, laid along a side of length side.
double WorstRatio(const std::vector<double>& areas, size_t first, size_t end, double sum,
                  double side) {
  // Largest first: the row's first area is its largest, its last the smallest.
  const double side2 = side * side;
  const double sum2 = sum * sum;
  return std::max(side2 * areas[first] / sum2, sum2 / (side2 * areas[end - 1]));
}

}  // namespace

std::vector<TreemapRect> SquarifiedLayout(const std::vector<double>& weights,
                                          const TreemapRect& bounds) {
  std::vector<TreemapRect> rects(weights.size());
  double total = 0;
  for (double weight : weights)
    total += weight;
  if (total <= 0)
    return rects;
  std::vector<double> areas(weights.size());
  const double scale = bounds.width * bounds.height / total;
  for (size_t i = 0; i < weights.size(); ++i)
    areas[i] = weights[i] * scale;
  TreemapRect left = bounds;
  size_t first = 0;
  while (first < areas.size()) {
    const double side = std::min(left.width, left.height);
    size_t end = first + 1;
    double sum = areas[first];
    double worst = WorstRatio(areas, first, end, sum, side);
    while (end < areas.size()) {
      const double longer_sum = sum + areas[end];
      const double longer_worst = WorstRatio(areas, first, end + 1, longer_sum, side);
      if (longer_worst > worst)
        break;
      sum = longer_sum;
      worst = longer_worst;
      ++end;
    }
    // The row takes a strip along the shorter side; the last row takes what
    // is left, so that rounding leaves no gap.
    const bool last = end == areas.size();
    const bool across = left.width >= left.height;  // a column at the left
    const double thickness = last ? (across ? left.width : left.height) : sum / side;
    double at = across ? left.y : left.x;
    for (size_t i = first; i < end; ++i) {
      const double length = side * areas[i] / sum;
      rects[i] = across ? TreemapRect{left.x, at, thickness, length}
                        : TreemapRect{at, left.y, length, thickness};
      at += length;
    }
    if (across) {
      left.x += thickness;
      left.width -= thickness;
    } else {
      left.y += thickness;
      left.height -= thickness;
    }
    first = end;
  }
  return rects;
}
