// core/content/content.hpp: the content stream interpreter.
//
// interpret_page() executes one page's content (and the forms it draws) and
// reports, in painting order, what the page paints: glyphs (font key and
// character code, not text: the line builder decodes them), XObject
// placements, marked-content spans, and straight horizontal and vertical
// path pieces that may be table rules. Coordinates are page space (the
// page's default user space, identity CTM at the start); the media box
// origin is not subtracted and /Rotate is not applied.
//
// It never fails: content that cannot be split into operations gives an
// empty PageContent, malformed operators are skipped, and fixed limits (64
// saved states, 64 open marked-content spans, 8 form levels, 8192 pending
// path items, and the page's record counts below) bound memory on hostile
// input.
//
// Splitting is done by core/content/lexer.hpp, which says exactly what it
// steps over (unknown operators, stray "]" or ">>", a lost "]", truncation
// at the end, inline image data) and what makes content unsplittable (a ")"
// outside a string, a lone ">", a bad byte in a hex string, nesting deeper
// than 64). A page that cannot be split gives an empty PageContent; a form
// that cannot be split is checked before it runs and contributes nothing.
//
// Forms run inside the page's state. Inside a form, resource names are
// qualified by the chain of form names that reached it ("Fm0/F1"). Since
// forms drawing forms could multiply work without end, one page runs at most
// 8 MiB of form content in total; a form past that budget is still placed
// (its ImagePlacement is recorded) but not entered.
//
// Numbers beyond double range can make coordinates non-finite: glyphs and
// placements keep them as computed, but a ruling with a non-finite end point
// is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/content/forms.hpp"
#include "core/extract/records.hpp"
#include "core/font/font.hpp"

namespace murvo {

inline constexpr int max_saved_states = 64;
inline constexpr int max_open_spans = 64;
inline constexpr std::size_t max_path_items = 8192;
// What one page records, whatever its content streams repeat: a few
// kilobytes of deflated content can show tens of millions of glyphs or
// draw an image millions of times. Past these counts the content is still
// executed (text positions and states move on) but nothing more is
// recorded: glyphs; placements, rulings, and each kind of span; and the
// characters of all /ActualText texts together (a span whose text would
// pass that is not recorded).
inline constexpr std::size_t max_page_glyphs = std::size_t(1) << 21;
inline constexpr std::size_t max_page_items = std::size_t(1) << 18;
inline constexpr std::size_t max_actual_text_chars = std::size_t(1) << 22;

// One shown character code.
struct Glyph {
    std::uint32_t font = 0;  // index into PageContent::font_keys
    std::uint32_t code = 0;  // one byte, or two bytes big-endian for a "Type0" font
    double size = 0;         // effective type size in page space, >= 0
    double x = 0, y = 0;     // origin in page space, text rise included
    double advance = 0;      // advance along the baseline in page space, >= 0
    Colour colour;           // fill colour; stroke colour in render modes 1 and 5
    std::uint8_t render_mode = 0;  // 0..7; 3 is invisible
    std::uint8_t rotation = 0;     // text direction quadrant, counter-clockwise: 0 upright .. 3
};

// One executed Do.
struct ImagePlacement {
    std::string name;                 // qualified XObject name
    std::array<double, 6> ctm{};      // a b c d e f at the moment of the Do
    std::uint64_t glyphs_before = 0;  // glyph count at that moment
};

struct ActualTextSpan {
    std::u32string text;  // the decoded /ActualText
    std::uint64_t start = 0, end = 0;  // glyph indices, start < end, end exclusive
};

struct McidSpan {
    std::uint64_t start = 0, end = 0;
    std::uint32_t mcid = 0;
};

struct RulingSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // end points in the order found
};

struct PageContent {
    // Font keys are interned: every glyph names its key by index.
    std::vector<std::string> font_keys;
    std::vector<Glyph> glyphs;
    std::vector<ImagePlacement> placements;
    std::vector<ActualTextSpan> actual_text_spans;  // inner spans first
    std::vector<McidSpan> mcid_spans;
    std::vector<RulingSegment> rulings;

    const std::string& font_key(const Glyph& g) const { return font_keys[g.font]; }
};

// `fonts` is the page's font table (a key listed with /Subtype "Type0" reads
// strings two bytes per code; when a key occurs twice the first counts);
// `forms` the form table; widths come from `decoders` (0.5 for unknown keys).
// `after` (the annotation appearances, see forms.hpp) runs once the page's
// content is done, from the state a page starts in.
PageContent interpret_page(std::string_view content, const std::vector<FontSummary>& fonts,
                           const std::vector<FormXObject>& forms, const FontDecoders& decoders,
                           std::string_view after = {});

}  // namespace murvo
