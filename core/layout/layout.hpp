// core/layout/layout.hpp: a page's regions in reading order.
//
// Without a usable structure tree the page is cut recursively along the
// widest empty gap between glyph and figure boxes (an XY cut): columns,
// paragraphs and captions fall apart into leaves, taken in cut order, right
// column first on a right-to-left page. With structure groups their order is
// taken instead to order the lines the cut gives. Each leaf or group becomes
// a Region with its lines, the figures that fell into it and its box. Works
// on index lists; nothing fails.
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
// pictures that are not backgrounds; `groups` is absent for untagged pages;
// `obstacles` are areas no cut may pass through (the boxes of tables,
// whose columns are not columns of the page).
// With groups: the page is cut and its leaves grouped by baseline as
// without them, so that every line is the page's own, whole and in visual
// order however the tree names its pieces; the groups then order the
// lines. Each line goes to the earliest group that names one of its glyphs
// (glyph indices past the page are passed over), a group's lines keep the
// page's order, and each group with lines is a region, in group order,
// with no figures. Lines no group names (text outside the structure tree)
// are kept: each run of them within a leaf is a region, after the groups'
// regions, or before them when it lies wholly above the groups' lines (a
// running head). Without: one region per leaf of cut_page() that has lines
// or figures. A page with neither glyphs nor figures has no regions.
std::vector<Region> layout_page(const LayoutPage& page, const std::vector<BBox>& figures,
                                const std::optional<std::vector<StructureGroup>>& groups,
                                const std::vector<BBox>& obstacles = {});

// Leaves (ascending index lists) in reading order. A list of at most three
// boxes, or one at depth max_cut_depth + 1, is a leaf; otherwise it is cut
// at its widest acceptable gap (a column gutter of 1.5 reference sizes, 0.6
// on lists at least 8 sizes tall, or a gap between rows of one size; the
// upper part first, the right column first when `rtl`). Every index
// appears in exactly one leaf; NaN coordinates sort by the IEEE total order
// and never form a gap.
std::vector<std::vector<std::size_t>> xy_cut(const std::vector<LayoutBox>& boxes, bool rtl);

// The widest gap t - r > 0 between the intervals (sorted stably by start,
// r the running largest end) that leaves at least `min_side` on both sides;
// ties keep the earlier gap; the cut position is r. Fewer than two
// intervals: not found.
Cut widest_gap(std::vector<Interval> intervals, double min_side);

// The boxes the cut works on: one per glyph of `page` in page order (x from
// x to x + advance, y from 0.25 size below the baseline to 0.75 above; on
// rotations 1 and 3 the size runs along x and the advance along y), then
// one per figure, then one per obstacle, both sized with the page's median
// glyph size. `glyphs` selects positions in page.glyphs (all when absent).
std::vector<LayoutBox> layout_boxes(const LayoutPage& page, const std::vector<BBox>& figures,
                                    const std::vector<BBox>& obstacles = {},
                                    const std::vector<std::size_t>* glyphs = nullptr);

// True when some glyph's text (its /ActualText or decoded text; undecoded
// glyphs are passed over) holds a right-to-left character.
bool page_is_rtl(const LayoutPage& page);

// One leaf of the page's cut, split into positions in page.glyphs and
// indices into the figure list, each ascending.
struct Leaf {
    std::vector<std::size_t> glyphs;
    std::vector<std::size_t> figures;
};
// `glyphs` selects positions in page.glyphs (all when absent); obstacle
// boxes take part in the cut but belong to no leaf.
std::vector<Leaf> cut_page(const LayoutPage& page, const std::vector<BBox>& figures,
                           const std::vector<BBox>& obstacles = {},
                           const std::vector<std::size_t>* glyphs = nullptr);

}  // namespace murvo
