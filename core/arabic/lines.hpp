// core/arabic/lines.hpp: glyphs to lines of text in logical order.
//
// prepare_glyphs() gives every glyph of a page its text once (its
// /ActualText override, else its decoded text, else U+FFFD when the code
// did not resolve) and its reading-frame position (u along the text
// direction, v across it). attach_zero_width_glyphs() moves stray
// zero-width letters onto the glyph they were drawn over.
// group_into_lines() groups any selection of glyphs by baseline, and
// build_line() makes one Line: word spaces from the gaps, combining marks
// placed after their letters, separately drawn hamza letters merged, digit
// runs unified, the visual string reordered into logical order with the
// bidirectional algorithm, NFKC, kashida removed, whitespace collapsed.
// The base direction (Line::rtl) is right-to-left when the line holds a
// right-to-left character, unless the line reads as left-to-right text with
// a few right-to-left words in it (both its visual ends are left-to-right
// letters, and those outnumber the right-to-left ones).
//
// Everything here is a pure function of its inputs (apart from reading
// MURVO_DBG, which writes MERGE and PIECES diagnostics to standard error)
// and never fails. Sorts are stable and work on small glyph references.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/arabic/glyph_frame.hpp"
#include "core/content/content.hpp"
#include "core/extract/records.hpp"
#include "core/font/font.hpp"

namespace murvo {

// Character classes (code points, bounds included). Defined here so that
// the per-character loops of line building inline them.

// U+0590-07BF, 0860-08FF, FB50-FDFF, FE70-FEFF
inline bool is_rtl_char(char32_t c) {
    return (c >= 0x0590 && c <= 0x07BF) || (c >= 0x0860 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// U+0300-036F, 064B-065F, 0670, 06D6-06ED, 08D3-08FF, FE70-FE7F
inline bool is_combining_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08FF) ||
           (c >= 0xFE70 && c <= 0xFE7F);
}

// The Unicode White_Space property, spelled out: it has not changed since
// Unicode 6.3.
inline bool is_whitespace(char32_t c) {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x1680) return c == 0x85 || c == 0xA0;
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

enum class TextSource : std::uint8_t {
    decoded,    // the font decoder gave the text
    actual_text,  // an /ActualText span stands for this glyph ("" for all but one of its glyphs)
    undecoded,  // unknown font or unresolved code: the text is U+FFFD
};

// One glyph prepared for layout: a reference into the page plus its
// reading-frame position. Cheap to copy.
//
// Reading frame by the glyph's rotation: 0: u = x, v = y; 1: u = y, v = x;
// 2: u = -x, v = y; 3: u = -y, v = x. A rotation outside 0..3 is read as 0.
// `rotation` and `size` are copies of the glyph's own fields, so that
// group_into_lines() can work on a selection without the page.
struct LayoutGlyph {
    std::uint32_t index = 0;  // into PageContent::glyphs (and LayoutPage::texts)
    double u = 0, v = 0;
    bool attached = false;    // moved onto a host glyph
    std::uint8_t rotation = 0;
    double size = 0;
};

// Where a glyph's ink lies along the reading direction, relative to its
// origin, in page units (the font program's outline extent times the
// glyph's size). lo > hi: not known.
struct InkSpan {
    float lo = 1, hi = 0;
    bool known() const { return lo <= hi; }
};

// A page prepared for layout. `content` must outlive it.
struct LayoutPage {
    const PageContent* content = nullptr;
    std::vector<LayoutGlyph> glyphs;    // one per content glyph, same order
    std::vector<std::u32string> texts;  // per content glyph
    std::vector<TextSource> sources;    // per content glyph
    // Per content glyph when some font of the page gives ink extents;
    // empty otherwise.
    std::vector<InkSpan> ink;
    // Per content glyph when some font of the page has a program cmap: the
    // presentation form that cmap gives the glyph drawn, else the one its
    // glyph name gives ("uni0646.fina"); 0 when none.
    std::vector<char32_t> forms;
    // Per font of the page (PageContent::font_keys): the width of its word
    // space in em (FontDecoder::space_width), 0 when it gives none.
    std::vector<double> space_em;

    const Glyph& glyph(const LayoutGlyph& g) const { return content->glyphs[g.index]; }
};

// Decodes each glyph once. Font decoders are looked up once per font key; a
// key the page does not have, a font index past `font_keys`, or a code the
// decoder does not resolve makes the glyph `undecoded` (text U+FFFD). An
// /ActualText span gives its first glyph the span's text (its first glyph
// with width when the first has none: a mark painted before its letter)
// and its other glyphs "" (source `actual_text`); a later span overwrites
// an earlier one, a span reaching past the last glyph is cut there, an
// empty one ignored.
// Glyphs take their ink spans from their fonts (ink_extent), and a decoded
// zero-width marks-only glyph whose ink is known reads from the centre of
// its ink (u moves by the centre, when that lies within one size of the
// origin): shapers that paint in visual order leave a mark's origin
// wherever its offset puts it, often inside the neighbouring letter, while
// its ink sits over its own letter. Without ink nothing moves.
LayoutPage prepare_glyphs(const PageContent& content, const FontDecoders& fonts);

// A zero-width glyph (|advance| < 0.05 x size) whose text is not marks-only
// takes the u, v of the first glyph among its 8 neighbours on each side
// (painting order) whose advance it lies strictly inside (ending 0.01 x its
// size early: one at the very end stands where the pen left it), within one
// size across the line; it is then marked `attached`. A zero-width marks-only
// glyph is never marked and keeps its u, but takes the v of its letter so
// that raised and lowered vowel marks stay on their line. Its letter is,
// first match (a letter: a glyph with width, or a zero-width glyph whose
// text is neither marks nor white space; zero-width letters are attached
// before any mark is placed):
//  - in right-to-left text painted leftwards, the letter painted just
//    before it, when the mark lies over it (its ink overlaps the letter's
//    ink or advance; without ink, its u lies from half a size before the
//    letter's origin to the end of its advance);
//  - in right-to-left text painted rightwards, when the mark's ink is
//    known, the letter painted just after it, when the ink overlaps that
//    letter's ink or advance;
//  - a glyph whose origin it sits on (within 0.01 x size), else one whose
//    advance holds it, the nearest across the line.
// In the first three cases the mark's u becomes the next double after its
// letter's u.
void attach_zero_width_glyphs(LayoutPage& page);

// Groups by baseline, top line first; each group in (v descending, u ascending) order
// (IEEE total order, stable). A glyph opens a new line when its rotation differs
// from the line's first glyph or its v lies farther than max(0.3 x size, 0.5)
// from it; a glyph whose distance cannot be measured (NaN) opens one too.
std::vector<std::vector<LayoutGlyph>> group_into_lines(std::vector<LayoutGlyph> glyphs);

// True when a glyph of `size` lying `distance` across the reading direction
// from a line's first glyph belongs to that line, as group_into_lines()
// decides it: within max(0.3 x size, 0.5); a NaN distance never does.
// Inline: asked of every glyph of a page.
inline bool within_line(double distance, double size) {
    double tolerance = line_tolerance_em * size;
    if (!(tolerance > line_tolerance_floor)) tolerance = line_tolerance_floor;
    // A distance that cannot be measured (NaN) keeps the glyph apart.
    return std::fabs(distance) <= tolerance;
}

// One line, or nothing when its text comes out empty. References whose
// index lies outside the page are ignored.
std::optional<Line> build_line(const LayoutPage& page, const std::vector<LayoutGlyph>& group);
// build_line() for each group, in order, where neighbouring lines settle
// the base direction of a line that holds right-to-left text but reads left
// to right on its own evidence (a Latin word at each visual end: a
// right-to-left line that starts with a Latin word): it is right-to-left
// when the right-to-left lines outnumber the other left-to-right lines and
// the line just before or after it is right-to-left, ends where it ends
// on the right (within a size of either line) and starts no further left.
std::vector<Line> build_lines(const LayoutPage& page,
                              const std::vector<std::vector<LayoutGlyph>>& groups);

// Text of the glyphs whose mid-point x + advance/2 lies in [x0, x1] and whose
// y lies in [y0, y1]: grouped, built into lines, joined with single spaces.
// `page` is prepared and attached.
std::string cell_text(const LayoutPage& page, double x0, double y0, double x1, double y1);

// Upper median of the glyphs' sizes; 10.0 without glyphs.
double median_glyph_size(const PageContent& content);

// Text rewrites applied by build_line.
std::u32string unify_digit_runs(std::u32string_view text);
std::u32string nfkc(std::u32string_view text);
std::u32string remove_tatweel(std::u32string_view text);
std::u32string remove_space_before_marks(std::u32string_view text);
// The same rewrites on a buffer of the caller's (build_line reuses its buffers).
void unify_digit_runs_in_place(std::u32string& text);
void unify_digit_runs_in_place(std::u16string& text);
void remove_tatweel_in_place(std::u32string& text);
void remove_space_before_marks_in_place(std::u32string& text);
// The last of them on a line's NFKC text (UTF-16): kashida removed, spaces
// before marks removed, whitespace collapsed (split at every run, empty
// parts dropped, joined with one space), as UTF-8. `scratch` and `room`
// are working storage.
std::string finish_line_text(std::u16string_view text, std::u32string& scratch, std::string& room);

}  // namespace murvo
