// Glyphs grouped into lines by baseline.
#include <algorithm>
#include <cmath>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/total_order.hpp"

namespace murvo {

namespace {

struct SortKey {
    std::int64_t v_desc;
    std::int64_t u;
    std::uint32_t position;  // in the input: ties keep input order
};

// Sorts `keys` (no two equal under `before`, so the order is unique) by
// merging its runs when there are few of them: glyphs come painted line by
// line, each line mostly in order, so a page is a few hundred runs, not a
// shuffle. A run is ascending, or descending (a right-to-left line painted
// leftwards), which is reversed in place: with no two keys equal it is
// strictly descending. Many runs go to std::sort.
template <class Before>
void sort_by_runs(std::vector<SortKey>& keys, Before before) {
    const std::size_t n = keys.size();
    std::vector<std::size_t> bounds;  // run starts, then n
    for (std::size_t start = 0; start < n;) {
        bounds.push_back(start);
        if (bounds.size() > n / 8 + 1) {
            std::sort(keys.begin(), keys.end(), before);
            return;
        }
        std::size_t end = start + 1;
        if (end < n && before(keys[end], keys[start])) {
            while (end + 1 < n && before(keys[end + 1], keys[end])) ++end;
            ++end;
            std::reverse(keys.begin() + std::ptrdiff_t(start), keys.begin() + std::ptrdiff_t(end));
        } else {
            while (end < n && !before(keys[end], keys[end - 1])) ++end;
        }
        start = end;
    }
    bounds.push_back(n);
    while (bounds.size() > 2) {  // merge neighbouring runs pairwise
        std::size_t kept = 1;
        for (std::size_t r = 0; r + 2 < bounds.size(); r += 2) {
            std::inplace_merge(keys.begin() + std::ptrdiff_t(bounds[r]),
                               keys.begin() + std::ptrdiff_t(bounds[r + 1]),
                               keys.begin() + std::ptrdiff_t(bounds[r + 2]), before);
            bounds[kept++] = bounds[r + 2];
        }
        if (bounds.size() % 2 == 0) bounds[kept++] = n;  // an odd run out stays
        bounds.resize(kept);
    }
}

}  // namespace

std::vector<std::vector<LayoutGlyph>> group_into_lines(std::vector<LayoutGlyph> glyphs) {
    std::vector<std::vector<LayoutGlyph>> lines;
    if (glyphs.empty()) return lines;

    std::vector<SortKey> keys(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        keys[i] = SortKey{total_order_key_desc(glyphs[i].v), total_order_key(glyphs[i].u),
                          std::uint32_t(i)};
    auto before = [](const SortKey& a, const SortKey& b) {
        if (a.v_desc != b.v_desc) return a.v_desc < b.v_desc;
        if (a.u != b.u) return a.u < b.u;
        return a.position < b.position;
    };
    sort_by_runs(keys, before);

    // Where each line starts in the sorted keys, then each line filled at
    // its size.
    std::vector<std::size_t> starts;
    double ref_v = 0;
    unsigned ref_rotation = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const LayoutGlyph& g = glyphs[keys[i].position];
        bool opens = starts.empty();
        if (!opens) opens = quadrant(g.rotation) != ref_rotation || !within_line(g.v - ref_v, g.size);
        if (opens) {
            starts.push_back(i);
            ref_v = g.v;
            ref_rotation = quadrant(g.rotation);
        }
    }
    lines.resize(starts.size());
    for (std::size_t l = 0; l < starts.size(); ++l) {
        const std::size_t end = l + 1 < starts.size() ? starts[l + 1] : keys.size();
        std::vector<LayoutGlyph>& line = lines[l];
        line.reserve(end - starts[l]);
        for (std::size_t i = starts[l]; i < end; ++i) line.push_back(glyphs[keys[i].position]);
    }
    return lines;
}

}  // namespace murvo
