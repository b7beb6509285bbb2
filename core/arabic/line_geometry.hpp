// core/arabic/line_geometry.hpp: a line's box and its dominant style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

// The smallest box holding, per glyph, (x, y - 0.25 size), (x, y + 0.75 size)
// and the advance end point. NaN coordinates are passed over; a group
// without a usable point gives 0, 0, 0, 0. `glyphs` are content glyph indices.
BBox line_bbox(const PageContent& content, const std::vector<std::uint32_t>& glyphs);
// The same over the indices [first, last).
BBox line_bbox(const PageContent& content, const std::uint32_t* first, const std::uint32_t* last);

// line_bbox() a glyph at a time (inline: line building adds each glyph as
// it reads it). Bounds are (x, y) pairs, both moved by one operation a
// point. A NaN coordinate is skipped without a test of its own: like
// std::min and std::max, a bound stays when the comparison is unordered,
// and the bounds themselves are never NaN. The points are taken in the
// order listed (of equal values, -0 and +0, the first stays).
class LineBounds {
  public:
    void add(const Glyph& g) {
        double dx, dy;
        advance_vector(g.advance, g.rotation, dx, dy);
        add(Pair{g.x, g.y - descent_em * g.size});
        add(Pair{g.x, g.y + ascent_em * g.size});
        add(Pair{g.x + dx, g.y + dy});
    }
    // 0, 0, 0, 0 without a usable point.
    BBox box() const {
        double x0 = low_[0], y0 = low_[1], x1 = high_[0], y1 = high_[1];
        if (x0 > x1) x0 = x1 = 0;
        if (y0 > y1) y0 = y1 = 0;
        return BBox{x0, y0, x1, y1};
    }

  private:
    // A glyph's box relative to its baseline, in ems.
    static constexpr double descent_em = 0.25;
    static constexpr double ascent_em = 0.75;
    static constexpr double inf = std::numeric_limits<double>::infinity();
    typedef double Pair __attribute__((vector_size(16)));
    void add(Pair p) {
        low_ = p < low_ ? p : low_;
        high_ = p > high_ ? p : high_;
    }
    Pair low_ = {inf, inf}, high_ = {-inf, -inf};
};

// Position in `glyphs` of the dominant glyph: the first one with the most
// glyphs of the same style (colour kind and used components, font key,
// render mode, sizes closer than 0.01). Runs in O(n log n). 0 when empty.
std::size_t dominant_glyph(const PageContent& content, const std::vector<std::uint32_t>& glyphs);

}  // namespace murvo
