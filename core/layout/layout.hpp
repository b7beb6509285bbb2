// core/layout/layout.hpp: a page's regions in reading order.
//
// Without a usable structure tree the page is cut recursively along the
// widest empty gap between glyph and figure boxes (an XY cut): columns,
// paragraphs and captions fall apart into leaves, taken in cut order, right
// column first on a right-to-left page. With structure groups their order is
// taken instead. Each leaf or group becomes a Region with its lines, the
// figures that fell into it and its box. Works on index lists; nothing fails.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/arabic/lines.hpp"
#include "core/extract/records.hpp"
#include "core/structure/structure.hpp"

namespace murvo {

inline constexpr int max_cut_depth = 23;

struct Region {
    std::vector<Line> lines;           // top line first
    std::vector<std::size_t> figures;  // indices into the page's figure list, ascending
    BBox bbox;                         // union of line and figure boxes; zero when empty
};

struct LayoutBox {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, size = 0;
};

struct Interval {
    double start = 0, end = 0;
};

struct Cut {
    bool found = false;
    double gap = 0;
    double position = 0;
};

// `page` is prepared and attached; `figures` are the boxes of the placed
// pictures that are not backgrounds; `groups` is absent for untagged pages.
std::vector<Region> layout_page(const LayoutPage& page, const std::vector<BBox>& figures,
                                const std::optional<std::vector<StructureGroup>>& groups);

// Leaves (ascending index lists) in reading order.
std::vector<std::vector<std::size_t>> xy_cut(const std::vector<LayoutBox>& boxes, bool rtl);

Cut widest_gap(std::vector<Interval> intervals, double min_side);

}  // namespace murvo
