// One line of glyphs to one Line: reading order, word spaces, pieces,
// logical order and normalisation, geometry and style.
#include "core/arabic/lines.hpp"

#include <algorithm>

#include "core/arabic/diagnostics.hpp"
#include "core/arabic/direction.hpp"
#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/icu_text.hpp"
#include "core/arabic/line_geometry.hpp"
#include "core/arabic/logical_order.hpp"
#include "core/arabic/marks.hpp"
#include "core/arabic/pieces.hpp"
#include "core/arabic/total_order.hpp"
#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

constexpr char32_t replacement_text[] = {replacement_char, 0};

struct GlyphText {
    std::u32string_view text;
    TextSource source;
};

// A reference past the page's texts counts as undecoded.
GlyphText text_of(const LayoutPage& page, std::uint32_t index) {
    if (index >= page.texts.size() || index >= page.sources.size())
        return {std::u32string_view(replacement_text, 1), TextSource::undecoded};
    return {page.texts[index], page.sources[index]};
}

bool all_whitespace(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return is_whitespace(c); });
}

bool only_replacement(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c == replacement_char; });
}

// Positions in `group` in reading order: u ascending (total order), ties in group order.
std::vector<std::uint32_t> reading_order(const std::vector<LayoutGlyph>& group,
                                         const std::vector<std::uint32_t>& members) {
    std::vector<std::uint32_t> order(members);
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        std::int64_t ka = total_order_key(group[a].u), kb = total_order_key(group[b].u);
        return ka != kb ? ka < kb : a < b;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
        keyed.reserve(order.size());
        for (std::uint32_t pos : order) keyed.emplace_back(total_order_key(group[pos].u), pos);
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    }
    return order;
}

// Splits at every run of whitespace, drops empty parts, joins with one space.
std::string collapse_whitespace(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    bool pending_space = false;
    for (char32_t c : text) {
        if (is_whitespace(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        append_utf8(out, c);
    }
    return out;
}

bool has_double_hamza_below(std::u32string_view text) {
    return text.find(U"\u0625\u0625") != std::u32string_view::npos;
}

}  // namespace

std::optional<Line> build_line(const LayoutPage& page, const std::vector<LayoutGlyph>& group) {
    if (!page.content) return std::nullopt;
    const PageContent& content = *page.content;
    std::vector<std::uint32_t> members;
    members.reserve(group.size());
    for (std::uint32_t pos = 0; pos < group.size(); ++pos)
        if (group[pos].index < content.glyphs.size()) members.push_back(pos);
    if (members.empty()) return std::nullopt;

    const std::vector<std::uint32_t> order = reading_order(group, members);

    DirectionTally direction;
    bool has_space_glyph = false;
    for (std::uint32_t pos : order) {
        std::u32string_view t = text_of(page, group[pos].index).text;
        direction.add(t);
        if (!has_space_glyph && !t.empty() && all_whitespace(t)) has_space_glyph = true;
    }
    const bool rtl = direction.rtl();
    const double gap_em = has_space_glyph ? word_gap_em_spaced : word_gap_em;

    PieceList pieces(direction.holds_rtl(), order.size());
    std::uint64_t unresolved = 0;
    double pen_end = 0;
    bool seen = false;
    for (std::uint32_t pos : order) {
        const LayoutGlyph& lg = group[pos];
        const Glyph& g = content.glyphs[lg.index];
        const GlyphText gt = text_of(page, lg.index);
        const bool decoded = gt.source != TextSource::undecoded;
        const double p = frame_u(g.x, g.y, g.rotation);
        const bool zero_width = is_zero_width(g.advance, g.size);
        const bool skipped = decoded && only_replacement(gt.text);  // empty text included

        if (!skipped) {
            if (!decoded) ++unresolved;
            if (!zero_width && seen && p - pen_end > g.size * gap_em) pieces.add_word_space();
        }
        const double end = p + g.advance;
        if (!seen || end > pen_end) pen_end = end;
        seen = true;

        if (skipped) continue;
        if (lg.attached && !gt.text.empty() && all_whitespace(gt.text)) continue;
        const PieceKind kind =
            gt.source == TextSource::actual_text ? PieceKind::actual_text : PieceKind::glyph_text;
        pieces.add_glyph(gt.text, kind, is_marks_only(gt.text), zero_width);
    }

    std::u32string visual;
    pieces.visual_string(visual);
    if (visual.empty()) return std::nullopt;
    visual = unify_digit_runs(visual);

    std::u16string buf, ordered, normalised;
    buf.reserve(visual.size() + 8);
    append_utf16(buf, visual);
    logical_order_utf16(buf, rtl, ordered);
    nfkc_utf16(ordered, normalised);
    std::u32string logical;
    logical.reserve(normalised.size());
    append_utf32(logical, normalised);

    std::u32string text = remove_space_before_marks(remove_tatweel(logical));
    std::string utf8 = collapse_whitespace(text);

    if (has_double_hamza_below(text) && debug_enabled()) write_diagnostic(pieces.dump());
    if (utf8.empty()) return std::nullopt;

    std::vector<std::uint32_t> indices;
    indices.reserve(members.size());
    for (std::uint32_t pos : members) indices.push_back(group[pos].index);
    const Glyph& dominant = content.glyphs[indices[dominant_glyph(content, indices)]];

    Line line;
    line.text = std::move(utf8);
    line.font = dominant.font < content.font_keys.size() ? content.font_keys[dominant.font] : "";
    line.size = dominant.size;
    line.colour = dominant.colour;
    line.baseline = content.glyphs[indices.front()].y;
    line.bbox = line_bbox(content, indices);
    line.unresolved = unresolved;
    line.glyphs = indices.size();
    line.rtl = rtl;
    return line;
}

std::vector<Line> build_lines(const LayoutPage& page,
                              const std::vector<std::vector<LayoutGlyph>>& groups) {
    std::vector<Line> lines;
    lines.reserve(groups.size());
    for (const auto& group : groups)
        if (auto line = build_line(page, group)) lines.push_back(std::move(*line));
    return lines;
}

std::string cell_text(const LayoutPage& page, double x0, double y0, double x1, double y1) {
    if (!page.content) return {};
    const auto& glyphs = page.content->glyphs;
    std::vector<LayoutGlyph> inside;
    for (const LayoutGlyph& lg : page.glyphs) {
        if (lg.index >= glyphs.size()) continue;
        const Glyph& g = glyphs[lg.index];
        const double mid = g.x + g.advance / 2;
        if (mid >= x0 && mid <= x1 && g.y >= y0 && g.y <= y1) inside.push_back(lg);
    }
    std::string out;
    for (const Line& line : build_lines(page, group_into_lines(std::move(inside)))) {
        if (!out.empty()) out.push_back(' ');
        out += line.text;
    }
    return out;
}

}  // namespace murvo
