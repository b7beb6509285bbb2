#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/arabic/line_geometry.hpp"

namespace murvo {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Glyph glyph_at(double x, double y, double size, double advance) {
    Glyph g;
    g.x = x;
    g.y = y;
    g.size = size;
    g.advance = advance;
    return g;
}

// Each glyph gives (x, y - 0.25 size), (x, y + 0.75 size) and its advance
// end; a NaN coordinate drops out of the box wherever it stands.
TEST(LineBBox, NaNCoordinatesArePassedOver) {
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        BBox want;
    };
    const Case cases[] = {
        {"plain", {glyph_at(10, 100, 8, 5), glyph_at(20, 101, 8, 4)}, {10, 98, 24, 107}},
        {"nan x first", {glyph_at(nan, 100, 8, 5), glyph_at(20, 101, 8, 4)}, {20, 98, 24, 107}},
        {"nan x last", {glyph_at(20, 101, 8, 4), glyph_at(nan, 100, 8, 5)}, {20, 98, 24, 107}},
        {"nan y first", {glyph_at(10, nan, 8, 5), glyph_at(20, 101, 8, 4)}, {10, 99, 24, 107}},
        {"nan size", {glyph_at(10, 100, nan, 5), glyph_at(20, 200, 8, 4)}, {10, 100, 24, 206}},
        {"nan advance", {glyph_at(10, 100, 8, nan)}, {10, 98, 10, 106}},
        {"all nan", {glyph_at(nan, nan, 8, 5)}, {0, 0, 0, 0}},
        {"none", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PageContent content;
        content.glyphs = c.glyphs;
        std::vector<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < c.glyphs.size(); ++i) indices.push_back(i);
        const BBox b = line_bbox(content, indices);
        EXPECT_DOUBLE_EQ(b.x0, c.want.x0) << c.name;
        EXPECT_DOUBLE_EQ(b.y0, c.want.y0) << c.name;
        EXPECT_DOUBLE_EQ(b.x1, c.want.x1) << c.name;
        EXPECT_DOUBLE_EQ(b.y1, c.want.y1) << c.name;
    }
}

// The box point by point, each bound moved by std::min and std::max in the
// order the points are listed, against random glyphs of every rotation with
// NaN and signed zero coordinates (the first of two equal bounds stays).
TEST(LineBBox, AgreesWithPointByPointBounds) {
    std::mt19937 rng(11);
    const double values[] = {0.0, -0.0, 1, -1, 2.5, 100, nan};
    const auto pick = [&] { return values[rng() % std::size(values)]; };
    const auto same = [](double a, double b) { return std::signbit(a) == std::signbit(b) && a == b; };
    for (int round = 0; round < 20000; ++round) {
        PageContent content;
        const std::size_t n = rng() % 5;
        for (std::size_t i = 0; i < n; ++i) {
            Glyph g = glyph_at(pick(), pick(), pick(), pick());
            g.rotation = std::uint8_t(rng() % 6);
            content.glyphs.push_back(g);
        }
        std::vector<std::uint32_t> indices;
        for (std::uint32_t i = 0; i < n; ++i) indices.push_back(i);
        constexpr double inf = std::numeric_limits<double>::infinity();
        double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
        const auto add = [&](double x, double y) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        };
        for (const Glyph& g : content.glyphs) {
            const unsigned q = g.rotation <= 3 ? g.rotation : 0;
            const double dx = q == 0 ? g.advance : q == 2 ? -g.advance : 0;
            const double dy = q == 1 ? g.advance : q == 3 ? -g.advance : 0;
            add(g.x, g.y - 0.25 * g.size);
            add(g.x, g.y + 0.75 * g.size);
            add(g.x + dx, g.y + dy);
        }
        if (x0 > x1) x0 = x1 = 0;
        if (y0 > y1) y0 = y1 = 0;
        const BBox b = line_bbox(content, indices);
        ASSERT_TRUE(same(b.x0, x0) && same(b.y0, y0) && same(b.x1, x1) && same(b.y1, y1))
            << "round " << round << ": " << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1 << " want "
            << x0 << " " << y0 << " " << x1 << " " << y1;
    }
}

// The dominant glyph by its definition: per glyph, the glyphs of its style
// class (colour kind and used components, -0 equal to +0; font key; render
// mode) whose sizes lie within 0.01 of its own, none when a size or a used
// component is NaN; the first glyph with the most.
std::size_t dominant_by_definition(const PageContent& content, const std::vector<std::uint32_t>& glyphs) {
    const auto comparable = [](const Glyph& g) {
        if (std::isnan(g.size)) return false;
        for (int c = 0; c < colour_components(g.colour.kind); ++c)
            if (std::isnan(g.colour.c[std::size_t(c)])) return false;
        return true;
    };
    const auto key = [&](const Glyph& g) {
        return g.font < content.font_keys.size() ? content.font_keys[g.font] : std::string();
    };
    const auto same_class = [&](const Glyph& a, const Glyph& b) {
        if (a.colour.kind != b.colour.kind || a.render_mode != b.render_mode || key(a) != key(b))
            return false;
        for (int c = 0; c < colour_components(a.colour.kind); ++c)
            if (!(a.colour.c[std::size_t(c)] == b.colour.c[std::size_t(c)])) return false;
        return true;
    };
    std::size_t best = 0, best_count = 0;
    for (std::size_t p = 0; p < glyphs.size(); ++p) {
        const Glyph& a = content.glyphs[glyphs[p]];
        std::size_t count = 0;
        if (comparable(a))
            for (std::uint32_t q : glyphs) {
                const Glyph& b = content.glyphs[q];
                if (comparable(b) && same_class(a, b) && std::fabs(a.size - b.size) < 0.01) ++count;
            }
        if (p == 0 || count > best_count) best = p, best_count = count;
    }
    return best;
}

// Random lines drawn from a few styles (the fast path) or many (the sorted
// count), with NaN and signed zero components, sizes at the tolerance and
// font keys shared by several font indices.
TEST(DominantGlyph, AgreesWithItsDefinition) {
    std::mt19937 rng(7);
    const auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    const double sizes[] = {10, 10.004, 10.009, 10.011, 12, nan, 0, -0.0};
    const float values[] = {0, -0.0f, 0.5f, 1, std::numeric_limits<float>::quiet_NaN()};
    const ColourKind kinds[] = {ColourKind::Gray, ColourKind::Rgb, ColourKind::Cmyk, ColourKind::Unspecified};
    for (int round = 0; round < 3000; ++round) {
        PageContent content;
        content.font_keys = {"F1", "F2", "F1", "F3"};  // font 4 names the empty key
        const std::size_t palette_size = 1 + pick(round % 3 == 0 ? 14 : 5);
        std::vector<Glyph> palette;
        for (std::size_t i = 0; i < palette_size; ++i) {
            Glyph g;
            g.font = std::uint32_t(pick(5));
            g.size = sizes[pick(std::size(sizes))];
            g.render_mode = std::uint8_t(pick(3) == 0 ? 1 : 0);
            g.colour.kind = kinds[pick(std::size(kinds))];
            for (int c = 0; c < 4; ++c)
                g.colour.c[std::size_t(c)] = pick(3) == 0 ? values[pick(std::size(values))] : 0.0f;
            palette.push_back(g);
        }
        const std::size_t n = 1 + pick(40);
        std::vector<std::uint32_t> indices;
        for (std::size_t i = 0; i < n; ++i) {
            // Runs of one style, as lines mostly are, and single glyphs between them.
            const Glyph& g = palette[pick(palette.size())];
            for (std::size_t r = 1 + pick(4); r-- > 0 && content.glyphs.size() < n;)
                content.glyphs.push_back(g);
        }
        for (std::uint32_t i = 0; i < content.glyphs.size(); ++i) indices.push_back(i);
        std::shuffle(indices.begin(), indices.end(), rng);
        if (round % 2 == 0) std::sort(indices.begin(), indices.end());
        ASSERT_EQ(dominant_glyph(content, indices), dominant_by_definition(content, indices))
            << "round " << round;
    }
}

}  // namespace
}  // namespace murvo
