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

}  // namespace

bool within_line(double distance, double size) {
    double tolerance = line_tolerance_em * size;
    if (!(tolerance > line_tolerance_floor)) tolerance = line_tolerance_floor;
    // A distance that cannot be measured (NaN) keeps the glyph apart.
    return std::fabs(distance) <= tolerance;
}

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
    if (!std::is_sorted(keys.begin(), keys.end(), before)) std::sort(keys.begin(), keys.end(), before);

    double ref_v = 0;
    unsigned ref_rotation = 0;
    for (const SortKey& k : keys) {
        const LayoutGlyph& g = glyphs[k.position];
        bool opens = lines.empty();
        if (!opens) opens = quadrant(g.rotation) != ref_rotation || !within_line(g.v - ref_v, g.size);
        if (opens) {
            lines.emplace_back();
            ref_v = g.v;
            ref_rotation = quadrant(g.rotation);
        }
        lines.back().push_back(g);
    }
    return lines;
}

}  // namespace murvo
