// A line's bounding box and dominant style.
#include "core/arabic/line_geometry.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/total_order.hpp"

namespace murvo {

namespace {

// Sizes closer than this have the same style.
constexpr double same_size_tolerance = 0.01;

// A font index past the page's keys names the empty key.
std::string_view font_key(const PageContent& content, std::uint32_t font) {
    return font < content.font_keys.size() ? std::string_view(content.font_keys[font])
                                           : std::string_view();
}

struct StyleEntry {
    // Exact part of the style: colour kind, components, font class, render mode.
    std::array<std::uint32_t, 7> key{};
    std::int64_t size_key = 0;
    double size = 0;
    std::uint32_t position = 0;  // in the group
};

bool same_exact_style(const Glyph& a, const Glyph& b) {
    return a.font == b.font && a.render_mode == b.render_mode && a.colour.kind == b.colour.kind &&
           std::bit_cast<std::uint64_t>(a.size) == std::bit_cast<std::uint64_t>(b.size) &&
           std::memcmp(a.colour.c.data(), b.colour.c.data(), sizeof a.colour.c) == 0;
}

// Whether two glyphs of comparable style (no NaN) are in the same exact
// class: colour kind and used components (-0 equals +0), font key, render
// mode.
bool same_style_class(const PageContent& content, const Glyph& a, const Glyph& b) {
    if (a.colour.kind != b.colour.kind || a.render_mode != b.render_mode) return false;
    const int used = std::clamp(colour_components(a.colour.kind), 0, 4);
    for (int c = 0; c < used; ++c)
        if (!(a.colour.c[std::size_t(c)] == b.colour.c[std::size_t(c)])) return false;
    return a.font == b.font || font_key(content, a.font) == font_key(content, b.font);
}

bool comparable_style(const Glyph& g) {
    if (std::isnan(g.size)) return false;
    const int used = std::clamp(colour_components(g.colour.kind), 0, 4);
    for (int c = 0; c < used; ++c)
        if (std::isnan(g.colour.c[std::size_t(c)])) return false;
    return true;
}

// dominant_glyph() for a line of at most a few exact styles (font, render
// mode, colour and size bit for bit), most lines: each style counts the
// glyphs of the styles of its class within the size tolerance, as the
// general count does glyph by glyph, and the first glyph of the style with
// the highest count (the earliest style among equals) is the first glyph
// with the highest count. Nothing when there are more.
constexpr std::size_t max_exact_styles = 8;

std::optional<std::size_t> dominant_of_few_styles(const PageContent& content,
                                                  const std::vector<std::uint32_t>& glyphs) {
    struct Style {
        const Glyph* glyph;
        std::uint32_t glyphs = 0;
        std::uint32_t count = 0;
        std::size_t first = 0;  // position of its first glyph
    };
    std::array<Style, max_exact_styles> styles{};
    std::size_t k = 0, last = 0;
    for (std::size_t pos = 0; pos < glyphs.size(); ++pos) {
        const Glyph& g = content.glyphs[glyphs[pos]];
        // Neighbours mostly share their style: the last one found is tried first.
        std::size_t i = last;
        if (k == 0 || !same_exact_style(*styles[i].glyph, g)) {
            i = 0;
            while (i < k && !same_exact_style(*styles[i].glyph, g)) ++i;
            if (i == k) {
                if (k == max_exact_styles) return std::nullopt;
                styles[k++] = {&g, 0, 0, pos};
            }
        }
        ++styles[i].glyphs;
        last = i;
    }
    // One style: every glyph has the same count.
    if (k <= 1) return 0;
    for (std::size_t i = 0; i < k; ++i) {
        const Glyph& a = *styles[i].glyph;
        if (!comparable_style(a)) continue;
        for (std::size_t j = 0; j < k; ++j) {
            const Glyph& b = *styles[j].glyph;
            if (comparable_style(b) && same_style_class(content, a, b) &&
                std::fabs(b.size - a.size) < same_size_tolerance)
                styles[i].count += styles[j].glyphs;
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < k; ++i)
        if (styles[i].count > styles[best].count) best = i;
    return styles[best].first;
}

}  // namespace

BBox line_bbox(const PageContent& content, const std::vector<std::uint32_t>& glyphs) {
    return line_bbox(content, glyphs.data(), glyphs.data() + glyphs.size());
}

BBox line_bbox(const PageContent& content, const std::uint32_t* first, const std::uint32_t* last) {
    LineBounds bounds;
    for (const std::uint32_t* it = first; it != last; ++it) bounds.add(content.glyphs[*it]);
    return bounds.box();
}

std::size_t dominant_glyph(const PageContent& content, const std::vector<std::uint32_t>& glyphs) {
    const std::size_t n = glyphs.size();
    if (n <= 1) return 0;
    if (auto best = dominant_of_few_styles(content, glyphs)) return *best;

    // Font keys are compared as strings: give each distinct key a class number.
    std::vector<std::uint32_t> fonts;
    fonts.reserve(n);
    for (std::uint32_t i : glyphs) fonts.push_back(content.glyphs[i].font);
    std::sort(fonts.begin(), fonts.end());
    fonts.erase(std::unique(fonts.begin(), fonts.end()), fonts.end());
    std::vector<std::uint32_t> font_class(fonts.size());
    {
        std::vector<std::uint32_t> by_key(fonts.size());
        for (std::uint32_t k = 0; k < by_key.size(); ++k) by_key[k] = k;
        auto key_of = [&](std::uint32_t k) { return font_key(content, fonts[k]); };
        std::stable_sort(by_key.begin(), by_key.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key_of(a) < key_of(b); });
        std::uint32_t cls = 0;
        for (std::size_t k = 0; k < by_key.size(); ++k) {
            if (k > 0 && key_of(by_key[k]) != key_of(by_key[k - 1])) ++cls;
            font_class[by_key[k]] = cls;
        }
    }

    // Glyphs with a NaN component or size equal nothing, themselves included:
    // they count 0 and stay out of the classes.
    std::vector<std::uint32_t> count(n, 0);
    std::vector<StyleEntry> entries;
    entries.reserve(n);
    for (std::uint32_t pos = 0; pos < n; ++pos) {
        const Glyph& g = content.glyphs[glyphs[pos]];
        if (std::isnan(g.size)) continue;
        StyleEntry e;
        e.key[0] = std::uint32_t(g.colour.kind);
        int used = std::clamp(colour_components(g.colour.kind), 0, 4);
        bool comparable = true;
        for (int c = 0; c < used; ++c) {
            float v = g.colour.c[std::size_t(c)];
            if (std::isnan(v)) comparable = false;
            if (v == 0.0f) v = 0.0f;  // -0 equals +0
            e.key[std::size_t(1 + c)] = std::bit_cast<std::uint32_t>(v);
        }
        if (!comparable) continue;
        auto f = std::lower_bound(fonts.begin(), fonts.end(), g.font);
        e.key[5] = font_class[std::size_t(f - fonts.begin())];
        e.key[6] = g.render_mode;
        e.size = g.size;
        e.size_key = total_order_key(g.size);
        e.position = pos;
        entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](const StyleEntry& a, const StyleEntry& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.size_key != b.size_key) return a.size_key < b.size_key;
        return a.position < b.position;
    });

    // Within one exact class, sorted by size, the glyphs of the same style as
    // entry k form a contiguous range around it: find both ends by bisection
    // on the very test |a - b| < tolerance.
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].key == entries[begin].key) ++end;
        auto first = entries.begin() + std::ptrdiff_t(begin);
        auto last = entries.begin() + std::ptrdiff_t(end);
        for (auto it = first; it != last; ++it) {
            if (it != first && it->size_key == (it - 1)->size_key) {
                count[it->position] = count[(it - 1)->position];
                continue;
            }
            const double s = it->size;
            auto near = [s](const StyleEntry& e) { return std::fabs(e.size - s) < same_size_tolerance; };
            auto lo = std::partition_point(first, it, [&](const StyleEntry& e) { return !near(e); });
            auto hi = std::partition_point(it, last, near);
            count[it->position] = std::uint32_t(hi - lo);
        }
        begin = end;
    }

    std::size_t best = 0;
    for (std::size_t pos = 1; pos < n; ++pos)
        if (count[pos] > count[best]) best = pos;
    return best;
}

}  // namespace murvo
