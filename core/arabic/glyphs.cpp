// Glyphs prepared for layout: texts decoded once, reading-frame positions
// (a zero-width mark's at the centre of its ink), the median glyph size.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/marks.hpp"
#include "core/arabic/total_order.hpp"
#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// Gives every glyph covered by a span its /ActualText override (the span's
// text on one glyph, "" on the others). The last span covering a glyph decides, so spans are applied from last to first
// and each glyph is set once: `next_free` skips glyphs already set (path
// halving), keeping the work linear whatever the spans overlap.
void apply_actual_text(const PageContent& content, LayoutPage& page) {
    const std::size_t n = content.glyphs.size();
    if (content.actual_text_spans.empty() || n == 0) return;
    std::vector<std::uint32_t> next_free(n + 1);
    std::iota(next_free.begin(), next_free.end(), 0u);
    auto find = [&](std::uint32_t i) {
        while (next_free[i] != i) {
            next_free[i] = next_free[next_free[i]];
            i = next_free[i];
        }
        return i;
    };
    const auto& spans = content.actual_text_spans;
    std::vector<std::uint32_t> members;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        std::uint64_t end = std::min<std::uint64_t>(it->end, n);
        if (it->start >= end) continue;
        members.clear();
        for (std::uint32_t i = find(std::uint32_t(it->start)); i < end; i = find(i)) {
            members.push_back(i);
            next_free[i] = i + 1;
        }
        if (members.empty()) continue;
        // The span's text goes to its first glyph, or, when that one has
        // no width (a mark painted before its letter), to the first glyph
        // of the span that has width: the text then stands where the
        // cluster's letter is.
        std::uint32_t carrier = members.front();
        if (carrier != it->start) {
            carrier = std::uint32_t(-1);  // a later span took the first glyph
        } else if (is_zero_width(content.glyphs[carrier].advance, content.glyphs[carrier].size)) {
            for (std::uint32_t i : members)
                if (!is_zero_width(content.glyphs[i].advance, content.glyphs[i].size)) {
                    carrier = i;
                    break;
                }
        }
        for (std::uint32_t i : members) {
            if (i == carrier)
                page.texts[i] = it->text;
            else
                page.texts[i].clear();
            page.sources[i] = TextSource::actual_text;
        }
    }
}

// A mark whose ink centre lies farther than this (in ems) from its origin
// is not believed: its origin stays its reading position.
constexpr double max_ink_offset_em = 1.0;

InkSpan ink_span(const FontDecoder& d, const Glyph& g) {
    const auto extent = ink_extent(d, g.code);
    if (!extent || !(g.size > 0)) return {};
    const double lo = extent->first * g.size, hi = extent->second * g.size;
    constexpr double limit = 1e30;  // within float range; NaN fails too
    if (!(std::fabs(lo) < limit && std::fabs(hi) < limit)) return {};
    return InkSpan{float(lo), float(hi)};
}

// A zero-width mark glyph (its font's text for it is marks-only, whatever
// /ActualText stands for it) with known ink reads from the ink's centre.
// Zero-width letters keep their origin: in stacked letter combinations
// their ink reaches over the neighbouring letter.
void read_from_ink(const Glyph& g, const InkSpan& ink, const std::optional<std::u32string>& font_text,
                   LayoutGlyph& lg) {
    if (!font_text || !is_marks_only(*font_text)) return;
    const double centre = (double(ink.lo) + double(ink.hi)) / 2;
    if (std::fabs(centre) <= max_ink_offset_em * g.size) lg.u += centre;
}

}  // namespace

LayoutPage prepare_glyphs(const PageContent& content, const FontDecoders& fonts) {
    LayoutPage page;
    page.content = &content;
    const std::size_t n = content.glyphs.size();
    page.glyphs.resize(n);
    page.texts.resize(n);
    page.sources.assign(n, TextSource::decoded);
    apply_actual_text(content, page);

    std::vector<const FontDecoder*> decoders(content.font_keys.size());
    page.space_em.assign(decoders.size(), 0.0);
    bool any_ink = false, any_program = false;
    for (std::size_t f = 0; f < decoders.size(); ++f) {
        decoders[f] = fonts.find(content.font_keys[f]);
        if (decoders[f]) page.space_em[f] = decoders[f]->space_width;
        if (decoders[f] && !decoders[f]->ink.extents.empty()) any_ink = true;
        if (decoders[f] && (!decoders[f]->gid_to_unicode.empty() || !decoders[f]->named_forms.empty()))
            any_program = true;
    }
    if (any_ink) page.ink.resize(n);
    if (any_program) page.forms.assign(n, 0);

    for (std::size_t i = 0; i < n; ++i) {
        const Glyph& g = content.glyphs[i];
        LayoutGlyph& lg = page.glyphs[i];
        lg.index = std::uint32_t(i);
        lg.u = frame_u(g.x, g.y, g.rotation);
        lg.v = frame_v(g.x, g.y, g.rotation);
        lg.rotation = g.rotation;
        lg.size = g.size;
        const FontDecoder* d = g.font < decoders.size() ? decoders[g.font] : nullptr;
        if (d && any_program && !d->gid_to_unicode.empty()) {
            const char32_t u = program_character(*d, g.code);
            if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF)) page.forms[i] = u;
            // Else the form the glyph's name gives.
            else if (!d->named_forms.empty()) page.forms[i] = named_form(*d, g.code);
        }
        bool inked_zero_width = false;
        if (d && any_ink && !d->ink.extents.empty()) {
            page.ink[i] = ink_span(*d, g);
            inked_zero_width = page.ink[i].known() && is_zero_width(g.advance, g.size);
        }
        if (page.sources[i] == TextSource::actual_text) {
            if (inked_zero_width) read_from_ink(g, page.ink[i], decode(*d, g.code), lg);
            continue;
        }
        if (d) {
            if (auto text = decode(*d, g.code)) {
                if (inked_zero_width) read_from_ink(g, page.ink[i], text, lg);
                page.texts[i] = std::move(*text);
                continue;
            }
        }
        page.texts[i].assign(1, replacement_char);
        page.sources[i] = TextSource::undecoded;
    }
    return page;
}

double median_glyph_size(const PageContent& content) {
    if (content.glyphs.empty()) return 10.0;
    std::vector<std::int64_t> keys;
    keys.reserve(content.glyphs.size());
    for (const Glyph& g : content.glyphs) keys.push_back(total_order_key(g.size));
    auto mid = keys.begin() + std::ptrdiff_t(keys.size() / 2);
    std::nth_element(keys.begin(), mid, keys.end());
    return total_order_value(*mid);
}

}  // namespace murvo
