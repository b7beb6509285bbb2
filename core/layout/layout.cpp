// A page's regions: structure groups or the leaves of the XY cut, with lines.
#include "core/layout/layout.hpp"

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <limits>

namespace murvo {

namespace {

// Below and above the baseline, in units of the type size (or advance).
constexpr double descent = 0.25;
constexpr double ascent = 0.75;

void extend(BBox& box, bool& empty, const BBox& add) {
    if (empty) {
        box = add;
        empty = false;
        return;
    }
    box.x0 = std::min(box.x0, add.x0);
    box.y0 = std::min(box.y0, add.y0);
    box.x1 = std::max(box.x1, add.x1);
    box.y1 = std::max(box.y1, add.y1);
}

Region make_region(std::vector<Line> lines, std::vector<std::size_t> figure_indices,
                   const std::vector<BBox>& figures) {
    Region region;
    bool empty = true;
    for (const Line& l : lines) extend(region.bbox, empty, l.bbox);
    for (std::size_t f : figure_indices) extend(region.bbox, empty, figures[f]);
    region.lines = std::move(lines);
    region.figures = std::move(figure_indices);
    return region;
}

std::vector<Line> lines_of(const LayoutPage& page, std::vector<LayoutGlyph> glyphs) {
    if (glyphs.empty()) return {};
    return build_lines(page, group_into_lines(std::move(glyphs)));
}

}  // namespace

std::vector<LayoutBox> layout_boxes(const LayoutPage& page, const std::vector<BBox>& figures,
                                    const std::vector<BBox>& obstacles,
                                    const std::vector<std::size_t>* glyphs) {
    const std::size_t count = glyphs ? glyphs->size() : page.glyphs.size();
    // Written into place: a list of the right length, not one box at a time.
    std::vector<LayoutBox> boxes;
    boxes.reserve(count + figures.size() + obstacles.size());
    boxes.resize(count);
    const std::size_t painted = page.content ? page.content->glyphs.size() : 0;
    // One loop for each way of finding the k-th glyph.
    const auto fill = [&](auto at_of) {
        LayoutBox* out = boxes.data();
        for (std::size_t k = 0; k < count; ++k) {
            const LayoutGlyph& lg = page.glyphs[at_of(k)];
            LayoutBox& b = out[k];
            if (lg.index >= painted) {
                // Not a glyph of the page: a box that never bounds a gap.
                const double nan = std::numeric_limits<double>::quiet_NaN();
                b = {nan, nan, nan, nan, nan};
                continue;
            }
            const Glyph& g = page.glyph(lg);
            // On rotations 1 and 3 the size runs along x and the advance along y.
            const bool turned = (g.rotation | 2) == 3;
            const double along = turned ? g.size : g.advance, across = turned ? g.advance : g.size;
            b.x0 = g.x;
            b.x1 = g.x + along;
            b.y0 = g.y - descent * across;
            b.y1 = g.y + ascent * across;
            b.size = g.size;
        }
    };
    if (glyphs)
        fill([&](std::size_t k) { return (*glyphs)[k]; });
    else
        fill([](std::size_t k) { return k; });
    if (!figures.empty() || !obstacles.empty()) {
        const double size = page.content ? median_glyph_size(*page.content) : 10.0;
        for (const BBox& f : figures) boxes.push_back({f.x0, f.x1, f.y0, f.y1, size});
        for (const BBox& o : obstacles) boxes.push_back({o.x0, o.x1, o.y0, o.y1, size});
    }
    return boxes;
}

bool page_is_rtl(const LayoutPage& page) {
    const std::size_t n = std::min(page.texts.size(), page.sources.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (page.sources[i] == TextSource::undecoded) continue;
        for (char32_t c : page.texts[i])
            if (is_rtl_char(c)) return true;
    }
    return false;
}

std::vector<Leaf> cut_page(const LayoutPage& page, const std::vector<BBox>& figures,
                           const std::vector<BBox>& obstacles,
                           const std::vector<std::size_t>* glyphs) {
    const std::vector<LayoutBox> boxes = layout_boxes(page, figures, obstacles, glyphs);
    const std::size_t n = glyphs ? glyphs->size() : page.glyphs.size();
    std::vector<Leaf> leaves;
    for (const auto& indices : xy_cut(boxes, page_is_rtl(page))) {
        // A leaf's indices ascend: its glyphs' boxes (below n) come first,
        // then its figures', then its obstacles'.
        const auto glyphs_end = std::lower_bound(indices.begin(), indices.end(), n);
        const auto figures_end = std::lower_bound(glyphs_end, indices.end(), n + figures.size());
        Leaf leaf;
        if (glyphs) {
            leaf.glyphs.resize(std::size_t(glyphs_end - indices.begin()));
            std::size_t* out = leaf.glyphs.data();
            for (auto it = indices.begin(); it != glyphs_end; ++it) *out++ = (*glyphs)[*it];
        } else {
            leaf.glyphs.assign(indices.begin(), glyphs_end);
        }
        for (auto it = glyphs_end; it != figures_end; ++it) leaf.figures.push_back(*it - n);
        if (!leaf.glyphs.empty() || !leaf.figures.empty()) leaves.push_back(std::move(leaf));
    }
    return leaves;
}

namespace {

// The lines of a tagged page are the page's own: each leaf of the cut is
// grouped by baseline as on an untagged page, so that a tree which names a
// line's glyphs piece by piece (a number, a dash, the words after them)
// cannot cut the line apart or pair a label with the wrong value. The tree
// orders these lines: each goes to the earliest group that names one of its
// glyphs, a group's lines keep the page's order, and the groups give the
// regions in tree order. Lines the tree does not name (running heads, page
// numbers, content the producer left untagged) keep their leaves: a leaf's
// run of such lines lying wholly above the named lines (a running head)
// comes before the groups, every other after them.
std::vector<Region> structure_regions(const LayoutPage& page, const std::vector<BBox>& figures,
                                      const std::vector<StructureGroup>& groups,
                                      const std::vector<BBox>& obstacles) {
    const std::size_t n = page.glyphs.size();
    constexpr std::uint32_t unnamed = UINT32_MAX;
    std::vector<std::uint32_t> group_of(n, unnamed);
    const std::size_t group_count = std::min<std::size_t>(groups.size(), unnamed);
    for (std::size_t g = group_count; g-- > 0;)
        for (const auto& [start, end] : groups[g].ranges)
            for (std::uint64_t i = start; i < end && i < n; ++i) group_of[i] = std::uint32_t(g);

    // Line groups in page order, each with its owner; runs of unnamed
    // lines are kept per leaf.
    std::vector<std::vector<std::vector<LayoutGlyph>>> owned(group_count);
    struct Loose {
        std::vector<std::vector<LayoutGlyph>> lines;
    };
    std::vector<Loose> loose;
    for (Leaf& leaf : cut_page(page, figures, obstacles)) {
        if (leaf.glyphs.empty()) continue;
        std::vector<LayoutGlyph> glyphs;
        glyphs.reserve(leaf.glyphs.size());
        for (std::size_t i : leaf.glyphs) glyphs.push_back(page.glyphs[i]);
        bool open_loose = false;
        for (std::vector<LayoutGlyph>& line : group_into_lines(std::move(glyphs))) {
            std::uint32_t owner = unnamed;
            for (const LayoutGlyph& g : line)
                if (g.index < n) owner = std::min(owner, group_of[g.index]);
            if (owner != unnamed) {
                owned[owner].push_back(std::move(line));
                open_loose = false;
                continue;
            }
            if (!open_loose) loose.emplace_back();
            open_loose = true;
            loose.back().lines.push_back(std::move(line));
        }
    }

    std::vector<Region> regions;
    for (auto& lines : owned) {
        if (lines.empty()) continue;
        std::vector<Line> built = build_lines(page, lines);
        if (built.empty()) continue;
        regions.push_back(make_region(std::move(built), {}, figures));
    }
    double top = -std::numeric_limits<double>::infinity();
    for (const Region& r : regions) top = std::max(top, r.bbox.y1);
    const bool any_named = !regions.empty();
    std::vector<Region> before;
    for (Loose& run : loose) {
        std::vector<Line> built = build_lines(page, run.lines);
        if (built.empty()) continue;
        Region region = make_region(std::move(built), {}, figures);
        const bool above = any_named && region.bbox.y0 >= top;
        (above ? before : regions).push_back(std::move(region));
    }
    regions.insert(regions.begin(), std::make_move_iterator(before.begin()),
                   std::make_move_iterator(before.end()));
    return regions;
}

}  // namespace

std::vector<Region> layout_page(const LayoutPage& page, const std::vector<BBox>& figures,
                                const std::optional<std::vector<StructureGroup>>& groups,
                                const std::vector<BBox>& obstacles) {
    std::vector<Region> regions;
    const std::size_t n = page.glyphs.size();
    if (n == 0 && figures.empty()) return regions;

    if (groups) return structure_regions(page, figures, *groups, obstacles);

    for (Leaf& leaf : cut_page(page, figures, obstacles)) {
        std::vector<LayoutGlyph> glyphs;
        glyphs.reserve(leaf.glyphs.size());
        for (std::size_t i : leaf.glyphs) glyphs.push_back(page.glyphs[i]);
        std::vector<Line> lines = lines_of(page, std::move(glyphs));
        if (lines.empty() && leaf.figures.empty()) continue;
        regions.push_back(make_region(std::move(lines), std::move(leaf.figures), figures));
    }
    return regions;
}

}  // namespace murvo
