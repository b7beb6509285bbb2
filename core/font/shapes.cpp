// Coarse pictures of TrueType glyph outlines, for telling which known glyph
// an unnamed one looks like.
//
// A glyph's contours (composites resolved through their offsets and
// transforms, four levels deep at most) are flattened, each quadratic curve
// into a few straight pieces, and filled by the nonzero rule into a grid
// laid over the glyph's own ink box: the same shape drawn smaller or
// stretched gives the same picture. Every read is checked; a glyph that
// cannot be read has no picture.
#include <bit>
#include <cmath>
#include <vector>

#include "core/font/big_endian.hpp"
#include "core/font/programs.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

struct Point {
    float x, y;
};
using Edge = std::pair<Point, Point>;

// A 2 x 2 transform and offset applied to a component's points.
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, dx = 0, dy = 0;
    Point apply(float x, float y) const { return {a * x + c * y + dx, b * x + d * y + dy}; }
    // The result applies this transform first and outer second. With scale 0.5 and dx 10 inside
    // scale 2 and dx 5, a becomes 1 and dx 25: x = 4 goes to 12, then to 29, the same as 4 + 25.
    Transform then(const Transform& outer) const {
        Transform t;
        t.a = outer.a * a + outer.c * b;
        t.b = outer.b * a + outer.d * b;
        t.c = outer.a * c + outer.c * d;
        t.d = outer.b * c + outer.d * d;
        const Point o = outer.apply(dx, dy);
        t.dx = o.x;
        t.dy = o.y;
        return t;
    }
};

// The requested glyph is depth 0, so components down to depth 4 are read and one at depth 5 fails
// the glyph.
constexpr int max_depth = 4;
constexpr std::size_t max_points = 4096;
// Points and components one glyph may cost, composites included, so that
// components that refer to each other many times over cannot blow up.
constexpr std::size_t max_work = 20000;
constexpr int curve_steps = 4;

// Turns a glyph into straight edges in font units. read() hands the outline to simple() or
// composite() by the sign of its contour count, and composite() calls read() again for each
// component. Edges are appended as they are found, so after a failure the list may hold part of a
// glyph and must be discarded.
class OutlineReader {
  public:
    OutlineReader(const BigEndian& f, const GlyphOutlines& outlines) : f_(f), outlines_(outlines) {}

    // A new glyph's budget.
    void reset() { work_ = 0; }

    bool read(std::uint32_t gid, const Transform& t, int depth, std::vector<Edge>& edges) const {
        std::uint64_t at = 0, end = 0;
        // The budget is charged before anything is read, so components that refer back to each
        // other also run out. The ten-byte minimum covers the header that simple() and composite()
        // step over.
        if (++work_ > max_work || depth > max_depth || !outlines_.extent(gid, at, end) || end - at < 10) return false;
        std::int32_t contours = 0;
        if (!f_.i16(at, contours)) return false;
        if (contours >= 0) return simple(at, end, std::uint32_t(contours), t, edges);
        return composite(at + 10, end, t, depth, edges);
    }

  private:
    bool simple(std::uint64_t at, std::uint64_t end, std::uint32_t contours, const Transform& t,
                std::vector<Edge>& edges) const {
        std::uint64_t p = at + 10;
        std::vector<std::uint32_t> ends(contours);
        for (auto& e : ends) {
            if (p + 2 > end || !f_.u16(p, e)) return false;
            p += 2;
        }
        // No contours is a success without edges; returning here also keeps ends.back() from being
        // called on an empty vector.
        if (contours == 0) return true;
        // Contour ends are point indices and the last one fixes the total: ends 3 and 7 mean 8
        // points. The limits are tested before arrays of that size are allocated.
        const std::size_t n = std::size_t(ends.back()) + 1;
        if (n > max_points || (work_ += n) > max_work) return false;
        std::uint32_t skip = 0;
        if (p + 2 > end || !f_.u16(p, skip)) return false;
        // Steps over the instructions. Their length may lead past the end, which the flag loop's
        // test of p catches before the next read.
        p += 2 + skip;
        std::vector<std::uint8_t> flags;
        flags.reserve(n);
        while (flags.size() < n) {
            std::uint32_t fl = 0;
            if (p >= end || !f_.u8(p++, fl)) return false;
            std::uint32_t repeat = 0;
            // The repeat byte counts extra copies, so a repeat of 3 gives four equal flags. Copies
            // beyond the point count are dropped.
            if (fl & 0x08) {
                if (p >= end || !f_.u8(p++, repeat)) return false;
            }
            for (std::uint32_t r = 0; r <= repeat && flags.size() < n; ++r) flags.push_back(std::uint8_t(fl));
        }
        std::vector<float> xs(n), ys(n);
        // All x values come before all y values. p is passed by reference, so the second call
        // starts where the first stopped.
        if (!coordinates(p, end, flags, 0x02, 0x10, xs) || !coordinates(p, end, flags, 0x04, 0x20, ys))
            return false;
        std::size_t first = 0;
        for (std::uint32_t e : ends) {
            // Ends must rise strictly: after an end of 3 the next contour starts at 4, so another
            // 3 is refused. This keeps the point count in contour() at one or more.
            if (e < first || e >= n) return false;
            contour(first, std::size_t(e), flags, xs, ys, t, edges);
            first = std::size_t(e) + 1;
        }
        return true;
    }

    // Coordinates are stored as differences and summed in v. same_bit has two meanings: with
    // short_bit it makes the one-byte difference positive, without it the coordinate repeats and
    // takes no bytes. From 100, a short 30 with same_bit clear gives 70.
    bool coordinates(std::uint64_t& p, std::uint64_t end, const std::vector<std::uint8_t>& flags,
                     std::uint8_t short_bit, std::uint8_t same_bit, std::vector<float>& out) const {
        std::int32_t v = 0;
        for (std::size_t i = 0; i < flags.size(); ++i) {
            const std::uint8_t fl = flags[i];
            if (fl & short_bit) {
                std::uint32_t d = 0;
                if (p >= end || !f_.u8(p++, d)) return false;
                v += (fl & same_bit) ? std::int32_t(d) : -std::int32_t(d);
            } else if (!(fl & same_bit)) {
                std::int32_t d = 0;
                if (p + 2 > end || !f_.i16(p, d)) return false;
                p += 2;
                v += d;
            }
            out[i] = float(v);
        }
        return true;
    }

    // One closed contour of points [first, last]: on-curve points joined by
    // lines, off-curve points by quadratic curves with the implied on-curve
    // point between two off-curve ones.
    static void contour(std::size_t first, std::size_t last, const std::vector<std::uint8_t>& flags,
                        const std::vector<float>& xs, const std::vector<float>& ys, const Transform& t,
                        std::vector<Edge>& edges) {
        const std::size_t count = last - first + 1;
        // Indices wrap around the contour, so the walk below can run past its last point and
        // return to the start.
        auto pt = [&](std::size_t k) { return t.apply(xs[first + k % count], ys[first + k % count]); };
        auto on = [&](std::size_t k) { return (flags[first + k % count] & 0x01) != 0; };
        auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        // Start on an on-curve point (or the implied one before the first).
        std::size_t start = 0;
        while (start < count && !on(start)) ++start;
        Point pen = start < count ? pt(start) : mid(pt(count - 1), pt(0));
        if (start == count) start = count - 1;  // all off-curve: point 0 is the first control
        const Point origin = pen;
        for (std::size_t k = 1; k <= count; ++k) {
            const std::size_t i = start + k;
            if (on(i)) {
                edges.push_back({pen, pt(i)});
                pen = pt(i);
                continue;
            }
            const Point ctrl = pt(i);
            // A curve ends at the next point if that is on the curve, otherwise halfway to the
            // next control point.
            const Point to = on(i + 1) ? pt(i + 1) : mid(ctrl, pt(i + 1));
            Point from = pen;
            for (int s = 1; s <= curve_steps; ++s) {
                // Each step evaluates the quadratic at u. From (0, 0) through control (10, 20) to
                // (20, 0), u = 0.5 gives (10, 10).
                const float u = float(s) / curve_steps, v = 1 - u;
                const Point q{v * v * pen.x + 2 * v * u * ctrl.x + u * u * to.x,
                              v * v * pen.y + 2 * v * u * ctrl.y + u * u * to.y};
                edges.push_back({from, q});
                from = q;
            }
            pen = to;
            // The on-curve point that ended this curve is already used; visiting it again would
            // add an edge of no length.
            if (on(i + 1)) ++k;
        }
        if (pen.x != origin.x || pen.y != origin.y) edges.push_back({pen, origin});
    }

    bool composite(std::uint64_t p, std::uint64_t end, const Transform& outer, int depth,
                   std::vector<Edge>& edges) const {
        constexpr std::uint32_t words = 0x0001, xy_values = 0x0002, scale = 0x0008, more = 0x0020,
                                xy_scale = 0x0040, two_by_two = 0x0080;
        // Reads a signed 16-bit number with 14 fraction bits: 0x2000 is 8192 / 16384 = 0.5.
        auto f2dot14 = [&](std::uint64_t at, float& out) {
            std::int32_t v = 0;
            if (at + 2 > end || !f_.i16(at, v)) return false;
            out = float(v) / 16384.0f;
            return true;
        };
        for (std::uint32_t fl = more; fl & more;) {
            std::uint32_t glyph = 0;
            if (p + 4 > end || !f_.u16(p, fl) || !f_.u16(p + 2, glyph)) return false;
            p += 4;
            if (!(fl & xy_values)) return false;  // placed by point matching: not followed
            std::int32_t dx = 0, dy = 0;
            if (fl & words) {
                if (p + 4 > end || !f_.i16(p, dx) || !f_.i16(p + 2, dy)) return false;
                p += 4;
            } else {
                std::uint32_t bx = 0, by = 0;
                if (p + 2 > end || !f_.u8(p, bx) || !f_.u8(p + 1, by)) return false;
                // Byte offsets are signed, so 0xFE moves the component by -2.
                dx = std::int8_t(bx);
                dy = std::int8_t(by);
                p += 2;
            }
            // Starts as the identity, so a component without scale flags keeps its size.
            Transform t;
            if (fl & scale) {
                if (!f2dot14(p, t.a)) return false;
                t.d = t.a;
                p += 2;
            } else if (fl & xy_scale) {
                if (!f2dot14(p, t.a) || !f2dot14(p + 2, t.d)) return false;
                p += 4;
            } else if (fl & two_by_two) {
                if (!f2dot14(p, t.a) || !f2dot14(p + 2, t.b) || !f2dot14(p + 4, t.c) || !f2dot14(p + 6, t.d))
                    return false;
                p += 8;
            }
            // apply() adds the offset after the matrix, so a component's own scale does not change
            // its offset, while the scales of enclosing composites do.
            t.dx = float(dx);
            t.dy = float(dy);
            // One unreadable component fails the whole glyph, so a picture never shows only some
            // of its parts.
            if (!read(glyph, t.then(outer), depth + 1, edges)) return false;
        }
        return true;
    }

    const BigEndian& f_;
    const GlyphOutlines& outlines_;
    // Shared by all nested reads of one glyph and mutable because read() is const. Without reset()
    // between glyphs, earlier ones would use up the budget of later ones.
    mutable std::size_t work_ = 0;
};

GlyphPicture picture_of(const std::vector<Edge>& edges, float units_per_em) {
    GlyphPicture pic;
    if (edges.empty()) return pic;
    float x0 = edges[0].first.x, x1 = x0, y0 = edges[0].first.y, y1 = y0;
    for (const auto& [a, b] : edges)
        for (const Point& q : {a, b}) {
            x0 = std::min(x0, q.x);
            x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y);
            y1 = std::max(y1, q.y);
        }
    // An outline without width or height has no area to fill and gets no picture. The negated
    // comparisons also reject NaN.
    if (!(x1 > x0) || !(y1 > y0)) return pic;
    constexpr int n = GlyphPicture::size;
    for (int row = 0; row < n; ++row) {
        // Cells are sampled at their centres: in a box from 0 to 1600, row 0 tests y = 50 and row
        // 15 tests y = 1550.
        const float y = y0 + (float(row) + 0.5f) * (y1 - y0) / n;
        for (int col = 0; col < n; ++col) {
            const float x = x0 + (float(col) + 0.5f) * (x1 - x0) / n;
            int winding = 0;
            for (const auto& [a, b] : edges) {
                // An edge counts only when exactly one end is at or below y. A vertex shared by
                // two edges is thus not counted twice, and level edges drop out before the
                // division by their height.
                if ((a.y <= y) == (b.y <= y)) continue;
                const float cross = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                // Counts crossings to the right of the centre, +1 for rising edges and -1 for
                // falling ones. Inside a hole drawn in the opposite direction they cancel to 0 and
                // the cell stays empty.
                if (cross > x) winding += b.y > a.y ? 1 : -1;
            }
            if (winding != 0) pic.rows[std::size_t(row)] |= std::uint16_t(1u << col);
        }
    }
    pic.x_min = x0 / units_per_em;
    pic.x_max = x1 / units_per_em;
    pic.y_min = y0 / units_per_em;
    pic.y_max = y1 / units_per_em;
    pic.ok = true;
    return pic;
}

}  // namespace

std::vector<GlyphPicture> truetype_pictures(std::string_view program, const std::vector<std::uint16_t>& gids) {
    const BigEndian f(program);
    const GlyphOutlines outlines(f, read_sfnt_tables(f));
    std::vector<GlyphPicture> out(gids.size());
    if (!outlines.ok() || outlines.units_per_em() < 16 || outlines.units_per_em() > 16384) return out;
    OutlineReader reader(f, outlines);
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < gids.size(); ++i) {
        edges.clear();
        reader.reset();
        // Glyph 0 is never read. It and any glyph that fails keep a default picture that is not
        // ok, so results stay aligned with gids.
        if (gids[i] != 0 && reader.read(gids[i], Transform{}, 0, edges)) out[i] = picture_of(edges, float(outlines.units_per_em()));
    }
    return out;
}

// Compares cells only, not the boxes, so the same shape at another size or height still scores
// high. With 60 cells filled in both and 80 in either, the result is 0.75.
double likeness(const GlyphPicture& a, const GlyphPicture& b) {
    if (!a.ok || !b.ok) return 0;
    int both = 0, either = 0;
    for (std::size_t r = 0; r < a.rows.size(); ++r) {
        both += std::popcount(unsigned(a.rows[r] & b.rows[r]));
        either += std::popcount(unsigned(a.rows[r] | b.rows[r]));
    }
    // Two ok pictures can both have no filled cell, for instance when thin strokes miss every
    // centre; they score 0.
    return either == 0 ? 0 : double(both) / double(either);
}

}  // namespace murvo
