// Glyphs prepared for layout: texts decoded once, reading-frame positions
// (a zero-width mark's at the centre of its ink), the median glyph size.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The span of a glyph whose code has the ink extent `extent` (ink_extent()).
InkSpan ink_span(const std::optional<std::pair<double, double>>& extent, const Glyph& g) {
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

// What a font says about one code: decode()'s text, the ink extent and the
// presentation form the font program gives, each worked out when first
// asked for and kept per (decoder, code) in a small direct-mapped table. A
// page draws few distinct codes many times, a document's pages share their
// fonts, and a Type0 font's codes are answered only through look-ups.
// Decoders are told apart by their serial, never reused; one without (0)
// is kept apart per page and font index.
class CodeMemo {
  public:
    struct Answer {
        std::optional<std::u32string> text;
        std::optional<std::pair<double, double>> extent;
        char32_t form = 0;
        bool text_known = false, form_known = false, extent_known = false;
    };

    // A new page: answers about decoders without a serial are forgotten.
    void next_page() { ++page_; }

    Answer& get(const FontDecoder& d, std::uint32_t font, std::uint32_t code) {
        const std::uint64_t owner =
            d.serial != 0 ? d.serial : (std::uint64_t(1) << 63) | (page_ << 24) | (font & 0xFFFFFF);
        const auto hash = std::uint32_t(owner * 0x9E3779B97F4A7C15u >> 32) ^ code;
        Slot& s = slots_[(hash * 0x9E3779B1u) >> (32 - slot_bits)];
        if (s.owner != owner || s.code != code) {
            s.answer.text_known = s.answer.form_known = s.answer.extent_known = false;
            s.owner = owner;
            s.code = code;
        }
        return s.answer;
    }
    static const std::optional<std::u32string>& text(Answer& a, const FontDecoder& d, std::uint32_t code) {
        if (!a.text_known) {
            a.text = decode(d, code);
            a.text_known = true;
        }
        return a.text;
    }
    static const std::optional<std::pair<double, double>>& extent(Answer& a, const FontDecoder& d,
                                                                  std::uint32_t code) {
        if (!a.extent_known) {
            a.extent = ink_extent(d, code);
            a.extent_known = true;
        }
        return a.extent;
    }
    // The form of a font with a program cmap: the program's character when
    // it is a presentation form, else the form the glyph's name gives, else 0.
    static char32_t form(Answer& a, const FontDecoder& d, std::uint32_t code) {
        if (!a.form_known) {
            a.form = 0;
            const char32_t u = program_character(d, code);
            if ((u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
                a.form = u;
            else if (!d.named_forms.empty())
                a.form = named_form(d, code);
            a.form_known = true;
        }
        return a.form;
    }

  private:
    static constexpr unsigned slot_bits = 10;
    struct Slot {
        std::uint64_t owner = 0;  // 0: never filled
        std::uint32_t code = 0;
        Answer answer;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(std::size_t(1) << slot_bits);
    std::uint64_t page_ = 0;
};

// The calling thread's memo. Out of line: the compiler would otherwise look
// the thread's copy up again for every glyph.
[[gnu::noinline]] CodeMemo& thread_memo() {
    thread_local CodeMemo memo;
    return memo;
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

    CodeMemo& memo = thread_memo();
    memo.next_page();
    for (std::size_t i = 0; i < n; ++i) {
        const Glyph& g = content.glyphs[i];
        LayoutGlyph& lg = page.glyphs[i];
        lg.index = std::uint32_t(i);
        lg.u = frame_u(g.x, g.y, g.rotation);
        lg.v = frame_v(g.x, g.y, g.rotation);
        lg.rotation = g.rotation;
        lg.size = g.size;
        const FontDecoder* d = g.font < decoders.size() ? decoders[g.font] : nullptr;
        CodeMemo::Answer* answer = d ? &memo.get(*d, g.font, g.code) : nullptr;
        if (d && any_program && !d->gid_to_unicode.empty())
            page.forms[i] = CodeMemo::form(*answer, *d, g.code);
        bool inked_zero_width = false;
        if (d && any_ink && !d->ink.extents.empty()) {
            page.ink[i] = ink_span(CodeMemo::extent(*answer, *d, g.code), g);
            inked_zero_width = page.ink[i].known() && is_zero_width(g.advance, g.size);
        }
        if (page.sources[i] == TextSource::actual_text) {
            if (inked_zero_width) read_from_ink(g, page.ink[i], CodeMemo::text(*answer, *d, g.code), lg);
            continue;
        }
        if (d) {
            if (const auto& text = CodeMemo::text(*answer, *d, g.code)) {
                if (inked_zero_width) read_from_ink(g, page.ink[i], text, lg);
                page.texts[i] = *text;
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
