// Glyphs prepared for layout: texts decoded once, reading-frame positions,
// the median glyph size.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/total_order.hpp"
#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// Gives every glyph covered by a span its /ActualText override. The last
// span covering a glyph decides, so spans are applied from last to first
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
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        std::uint64_t end = std::min<std::uint64_t>(it->end, n);
        if (it->start >= end) continue;
        for (std::uint32_t i = find(std::uint32_t(it->start)); i < end; i = find(i)) {
            if (i == it->start)
                page.texts[i] = it->text;
            else
                page.texts[i].clear();
            page.sources[i] = TextSource::actual_text;
            next_free[i] = i + 1;
        }
    }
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
    for (std::size_t f = 0; f < decoders.size(); ++f) decoders[f] = fonts.find(content.font_keys[f]);

    for (std::size_t i = 0; i < n; ++i) {
        const Glyph& g = content.glyphs[i];
        LayoutGlyph& lg = page.glyphs[i];
        lg.index = std::uint32_t(i);
        lg.u = frame_u(g.x, g.y, g.rotation);
        lg.v = frame_v(g.x, g.y, g.rotation);
        lg.rotation = g.rotation;
        lg.size = g.size;
        if (page.sources[i] == TextSource::actual_text) continue;
        const FontDecoder* d = g.font < decoders.size() ? decoders[g.font] : nullptr;
        if (d) {
            if (auto text = decode(*d, g.code)) {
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
