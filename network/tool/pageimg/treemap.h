// A treemap: rectangles whose areas stand in proportion to their weights,
// laid out squarified, each row of them as near to squares as it can be, so
// that a large one and a small one are both seen for what they are.
#ifndef NETWORK_TOOL_PAGEIMG_TREEMAP_H_
#define NETWORK_TOOL_PAGEIMG_TREEMAP_H_

#include <vector>

struct TreemapRect {
  double x;
  double y;
  double width;
  double height;
};

// One rectangle for each of weights (each above 0, largest first), in their
// order, which together fill bounds.
std::vector<TreemapRect> SquarifiedLayout(const std::vector<double>& weights,
                                          const TreemapRect& bounds);

#endif  // NETWORK_TOOL_PAGEIMG_TREEMAP_H_
