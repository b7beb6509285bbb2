// One line of glyphs to one Line: reading order, word spaces, pieces,
// logical order and normalisation, geometry and style.
#include "core/arabic/lines.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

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

// Positions in `group` in reading order: u ascending (total order), ties in
// group order, into `order`; `keyed` is working storage.
void reading_order(const std::vector<LayoutGlyph>& group, const std::vector<std::uint32_t>& members,
                   std::vector<std::uint32_t>& order,
                   std::vector<std::pair<std::int64_t, std::uint32_t>>& keyed) {
    order.assign(members.begin(), members.end());
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        std::int64_t ka = total_order_key(group[a].u), kb = total_order_key(group[b].u);
        return ka != kb ? ka < kb : a < b;
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) {
        keyed.clear();
        keyed.reserve(order.size());
        for (std::uint32_t pos : order) keyed.emplace_back(total_order_key(group[pos].u), pos);
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    }
}

// Splits at every run of whitespace, drops empty parts, joins with one space.
// Written through a pointer into working room for the longest result (4
// bytes a character); the result is then allocated at its size. `refuse`
// is asked of each position before its character is taken: when it says
// so, nothing comes back and the caller goes another way.
template <class Char, class Refuse>
std::optional<std::string> collapse_whitespace(std::basic_string_view<Char> text, std::string& room,
                                               Refuse refuse) {
    if (room.size() < text.size() * 4) room.resize(text.size() * 4);
    char* const start = room.data();
    char* p = start;
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (refuse(i)) return std::nullopt;
        const char32_t c = text[i];
        if (is_whitespace(c)) {
            pending_space = p != start;
            continue;
        }
        if (pending_space) *p++ = ' ';
        pending_space = false;
        p = write_utf8(p, c);
    }
    return std::string(start, p);
}

// A whitespace glyph drawn over a letter rather than between two: XeTeX
// gives the glyph of a zero-width non-joiner (between the parts of a
// Persian word) the text of a space and kerns the next letter back over
// it. Its whole advance lies within the advance of one right-to-left glyph
// of the line (give or take buried_space_slack_em, a rounding error), and
// the line has letters on both sides of it, where a real word space sits
// in a gap between two words, at most overlapped in part by a kerned
// neighbour (a ligature's kerning reaches into the word space beside it
// without covering it), or at a line end on top of the line's last letter.
// Such a glyph is the non-joiner it was drawn for: it stands just before
// the glyph that covers it, separates no words and does not count as a
// space glyph of the line.
constexpr double buried_space_slack_em = 0.002;
constexpr char32_t zero_width_non_joiner[] = {0x200C, 0};

// What the steps of build_line_as() ask of a glyph of the line, found once
// and kept side by side, so that the loops over the line read one record a
// glyph: its content index, reading-frame start, advance and size, its text
// (text_of()), whether that is all white space (`blank`, an empty text
// included), white space proper (`space`: blank and not empty), whether
// the glyph is zero-width, and whether it was attached to a host. `lo` and
// `hi` are the ends of its advance along the line, whichever way it runs.
struct GlyphFacts {
    double u = 0, advance = 0, size = 0, lo = 0, hi = 0;
    std::u32string_view text;
    std::uint32_t index = 0, font = 0;
    TextSource source = TextSource::decoded;
    bool blank = false, space = false, zero_width = false, attached = false;
    // The text is U+FFFD only (an empty text included), holds U+FFFD, is
    // marks-only (is_marks_only()); it is one character, whose traits
    // (CharTrait) are `traits`.
    bool only_replacement = false, has_replacement = false, marks_only = false, single = false;
    std::uint16_t traits = 0;
};

// Reading order with every buried whitespace glyph moved to just before the
// glyph covering it; `joiner` marks them (empty when there are none). Only
// the few glyphs around each whitespace glyph are looked at. `host` and
// `placed` are working storage; `facts` is indexed by position in the line's
// group, as `order` is.
void place_buried_spaces(const std::vector<GlyphFacts>& facts, std::vector<std::uint32_t>& order,
                         std::vector<bool>& joiner,
                         std::vector<std::size_t>& host, std::vector<std::uint32_t>& placed) {
    joiner.clear();
    host.clear();
    const auto span = [&](std::size_t k, double& lo, double& hi) {
        const GlyphFacts& f = facts[order[k]];
        lo = f.lo;
        hi = f.hi;
    };
    constexpr std::size_t reach = 8;
    constexpr std::size_t none = std::size_t(-1);
    // A glyph other than the space at k and its host j, with text that is
    // not white space, whose middle lies before `lo`, and another whose
    // middle lies after `hi`.
    const auto letters_either_side = [&](std::size_t k, std::size_t j, double lo, double hi) {
        bool before = false, after = false;
        const std::size_t first = k > 2 * reach ? k - 2 * reach : 0;
        const std::size_t last = std::min(order.size(), k + 2 * reach + 1);
        for (std::size_t i = first; i < last && !(before && after); ++i) {
            if (i == k || i == j) continue;
            const GlyphFacts& f = facts[order[i]];
            if (f.blank || f.zero_width) continue;
            double a, b;
            span(i, a, b);
            const double mid = (a + b) / 2;
            before = before || mid < lo;
            after = after || mid > hi;
        }
        return before && after;
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        const GlyphFacts& fk = facts[order[k]];
        if (!fk.space || fk.zero_width) continue;
        double lo, hi;
        span(k, lo, hi);
        const double slack = buried_space_slack_em * fk.size;
        const std::size_t first = k > reach ? k - reach : 0;
        const std::size_t last = std::min(order.size(), k + reach + 1);
        for (std::size_t j = first; j < last; ++j) {
            if (j == k) continue;
            // The cheap test of position first: few neighbours cover the space.
            double a, b;
            span(j, a, b);
            if (!(a <= lo + slack && b >= hi - slack)) continue;
            if (facts[order[j]].zero_width) continue;
            const std::u32string_view ht = facts[order[j]].text;
            if (ht.empty() || !std::any_of(ht.begin(), ht.end(), is_rtl_char)) continue;
            if (letters_either_side(k, j, lo, hi)) {
                if (host.empty()) host.assign(order.size(), none);
                host[k] = j;
                break;
            }
        }
    }
    if (host.empty()) return;
    placed.clear();
    placed.reserve(order.size());
    joiner.assign(order.size(), false);
    for (std::size_t j = 0; j < order.size(); ++j) {
        if (host[j] != none) continue;
        for (std::size_t k = j > reach ? j - reach : 0; k < std::min(order.size(), j + reach + 1); ++k)
            if (host[k] == j) {
                joiner[placed.size()] = true;
                placed.push_back(order[k]);
            }
        placed.push_back(order[j]);
    }
    order.swap(placed);
}

// Persian writes a zero-width non-joiner inside words ("می‌کنند") and many
// producers draw no glyph for it. Where the glyphs' texts are presentation
// forms, the break shows in the shapes: a letter that joins on both sides,
// drawn final or isolated, followed in reading order (on its left) with no
// word gap by a letter that could join it (not a hamza) drawn initial or
// isolated. One of the two must show
// a join on its other side (final, or initial): a producer that names
// every glyph by its isolated form tells nothing about joins.
bool breaks_joining(JoiningForm right, JoiningForm left) {
    const bool right_ends = right == JoiningForm::final || right == JoiningForm::isolated;
    const bool left_starts = left == JoiningForm::initial || left == JoiningForm::isolated;
    return right_ends && left_starts && (right == JoiningForm::final || left == JoiningForm::initial);
}

bool has_double_hamza_below(std::u32string_view text) {
    return text.find(U"\u0625\u0625") != std::u32string_view::npos;
}

// A visual word's direction class, for ordering words as the
// bidirectional algorithm orders them.
enum class WordClass : std::uint8_t { neutral, ltr, rtl, number };

// What a character does to its word's class: makes it left-to-right, or a
// number when it is still neutral.
bool makes_word_ltr(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0xC0 && !is_combining_mark(c) && !is_whitespace(c));
}
bool makes_word_number(char32_t c) { return c >= U'0' && c <= U'9'; }

WordClass word_class(WordClass current, std::u32string_view text) {
    for (char32_t c : text) {
        if (is_rtl_char(c)) return WordClass::rtl;
        if (current == WordClass::rtl) continue;
        if (makes_word_ltr(c))
            current = WordClass::ltr;
        else if (makes_word_number(c) && current == WordClass::neutral)
            current = WordClass::number;
    }
    return current;
}

// What the loops of build_line_as() ask of a one-character text, found
// once per character: the same answers as the functions named.
enum CharTrait : std::uint16_t {
    trait_rtl = 1 << 0,          // is_rtl_char()
    trait_strong_ltr = 1 << 1,   // DirectionTally::strong_of()
    trait_strong_rtl = 1 << 2,
    trait_whitespace = 1 << 3,   // is_whitespace()
    trait_replacement = 1 << 4,  // U+FFFD
    trait_marks_only = 1 << 5,   // is_marks_only() of the character alone
    trait_word_ltr = 1 << 6,     // makes_word_ltr()
    trait_word_number = 1 << 7,  // makes_word_number()
    // What the line's later rewrites look for: a digit of the three
    // families (unify_digit_runs_in_place(), percent_after_number()), a
    // closing bracket (mirror_reversed_brackets()), a percent sign.
    trait_digit = 1 << 8,
    trait_closing_bracket = 1 << 9,
    trait_percent = 1 << 10,
};

std::uint16_t traits_of(char32_t c) {
    const DirectionTally::Strong strong = DirectionTally::strong_of(c);
    std::uint16_t t = 0;
    if (is_rtl_char(c)) t |= trait_rtl;
    if (strong == DirectionTally::ltr) t |= trait_strong_ltr;
    if (strong == DirectionTally::rtl_strong) t |= trait_strong_rtl;
    if (is_whitespace(c)) t |= trait_whitespace;
    if (c == replacement_char) t |= trait_replacement;
    if (is_marks_only(std::u32string_view(&c, 1))) t |= trait_marks_only;
    if (makes_word_ltr(c)) t |= trait_word_ltr;
    if (makes_word_number(c)) t |= trait_word_number;
    if ((c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9))
        t |= trait_digit;
    if (c == U')' || c == U']' || c == U'}' || c == 0x00BB) t |= trait_closing_bracket;
    if (c == U'%') t |= trait_percent;
    return t;
}

// The traits of the characters of the ranges line text is mostly made of
// (Latin to Arabic, the Arabic presentation forms), each worked out the
// first time it is asked for and kept; others each time. Threads that meet
// a character at the same time both work it out and store the same value.
class CharTraits {
  public:
    std::uint16_t of(char32_t c) {
        std::atomic<std::uint16_t>* slot = c < low_end ? &low_[c]
                                           : c >= forms_start && c < forms_end ? &forms_[c - forms_start]
                                                                               : nullptr;
        if (!slot) return traits_of(c);
        std::uint16_t t = slot->load(std::memory_order_relaxed);
        if (!(t & known)) {
            t = traits_of(c) | known;
            slot->store(t, std::memory_order_relaxed);
        }
        return t;
    }

  private:
    static constexpr char32_t low_end = 0x0800, forms_start = 0xFB50, forms_end = 0xFF00;
    static constexpr std::uint16_t known = 1 << 15;
    std::atomic<std::uint16_t> low_[low_end]{};
    std::atomic<std::uint16_t> forms_[forms_end - forms_start]{};
};

constinit CharTraits char_traits;

WordClass word_class_by_traits(WordClass current, std::uint16_t t) {
    if ((t & trait_rtl) || current == WordClass::rtl) return WordClass::rtl;
    if (t & trait_word_ltr) return WordClass::ltr;
    if ((t & trait_word_number) && current == WordClass::neutral) return WordClass::number;
    return current;
}

DirectionTally::Strong strong_by_traits(std::uint16_t t) {
    if (t & trait_strong_ltr) return DirectionTally::ltr;
    if (t & trait_strong_rtl) return DirectionTally::rtl_strong;
    return DirectionTally::none;
}

// The visual words (left to right) in the order their text reads: in a
// right-to-left line from the right, runs of left-to-right words (with the
// neutral words between them) read left to right; in a left-to-right line
// from the left, runs of right-to-left words (with numbers and neutral
// words between them) read from the right.
void logical_word_order(const std::vector<WordClass>& classes, bool rtl, std::vector<std::size_t>& out) {
    const std::size_t n = classes.size();
    out.clear();
    out.reserve(n);
    const WordClass embedded = rtl ? WordClass::ltr : WordClass::rtl;
    auto joins = [&](WordClass c) {
        return c == embedded || c == WordClass::neutral || (!rtl && c == WordClass::number);
    };
    auto emit_run = [&](std::size_t lo, std::size_t hi, bool reversed) {  // [lo, hi]
        if (reversed)
            for (std::size_t k = hi + 1; k-- > lo;) out.push_back(k);
        else
            for (std::size_t k = lo; k <= hi; ++k) out.push_back(k);
    };
    if (rtl) {
        for (std::size_t i = n; i-- > 0;) {
            if (classes[i] != embedded) {
                out.push_back(i);
                continue;
            }
            std::size_t lo = i;
            while (lo > 0 && joins(classes[lo - 1])) --lo;
            while (classes[lo] != embedded) ++lo;
            emit_run(lo, i, false);
            i = lo;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if (classes[i] != embedded) {
                out.push_back(i);
                continue;
            }
            std::size_t hi = i;
            while (hi + 1 < n && joins(classes[hi + 1])) ++hi;
            while (classes[hi] != embedded) --hi;
            // Numbers just before the run read with it.
            std::size_t lo = i;
            while (lo > 0 && classes[lo - 1] == WordClass::number &&
                   !out.empty() && out.back() == lo - 1) {
                out.pop_back();
                --lo;
            }
            emit_run(lo, hi, true);
            i = hi;
        }
    }
}

// The word gap (ems) before a glyph of font `font` in a line whose gaps are `gap_em`:
// in lines without space glyphs, narrower for a font whose own word space
// is narrow (a justified line shrinks its word spaces below word_gap_em).
double word_gap(const LayoutPage& page, std::uint32_t font, double gap_em) {
    if (gap_em != word_gap_em || font >= page.space_em.size()) return gap_em;
    const double space = page.space_em[font];
    if (!(space > 0)) return gap_em;
    return std::clamp(space * word_gap_space_share, word_gap_floor_em, word_gap_em);
}

// Working storage of build_line_as(), kept from line to line and page to
// page (the calling thread's) so that a line costs next to no allocation.
struct LineScratch {
    bool debug = false;  // whether diagnostics are on: asked once per page, not per line
    std::vector<std::uint32_t> members, order, placed, indices;
    std::vector<LineBounds> word_bounds;
    std::vector<std::pair<std::int64_t, std::uint32_t>> keyed;
    std::vector<bool> joiner;
    std::vector<std::size_t> host, word_order;
    std::vector<WordClass> word_classes;
    std::vector<GlyphFacts> facts;
    PieceList pieces{false};
    std::u32string logical;
    std::u16string visual, ordered, normalised;
    std::string utf8;
};

// The calling thread's, set up for a page. Out of line: the compiler would
// otherwise look the thread's copy up again at every use.
[[gnu::noinline]] LineScratch& thread_line_scratch() {
    thread_local LineScratch scratch;
    scratch.debug = debug_enabled();
    return scratch;
}

// Storage grown for an unusually long line is let go once the page is done.
void trim(LineScratch& scratch) {
    constexpr std::size_t kept_glyphs = std::size_t(1) << 14;
    if (scratch.facts.capacity() > kept_glyphs || scratch.visual.capacity() > 4 * kept_glyphs)
        scratch = LineScratch{};
}

// How build_line_as() sets the line's base direction.
enum class BaseDirection : std::uint8_t { own, rtl };

// build_line() with the base direction either the line's own or forced to
// right-to-left. `demoted` tells whether the line holds right-to-left text
// and yet reads left to right by its own evidence.
std::optional<Line> build_line_as(const LayoutPage& page, const std::vector<LayoutGlyph>& group,
                                  BaseDirection base, bool& demoted, LineScratch& s) {
    demoted = false;
    if (!page.content) return std::nullopt;
    const PageContent& content = *page.content;
    std::vector<std::uint32_t>& members = s.members;
    members.clear();
    members.reserve(group.size());
    for (std::uint32_t pos = 0; pos < group.size(); ++pos)
        if (group[pos].index < content.glyphs.size()) members.push_back(pos);
    if (members.empty()) return std::nullopt;

    std::vector<std::uint32_t>& order = s.order;
    reading_order(group, members, order, s.keyed);
    std::vector<GlyphFacts>& facts = s.facts;
    if (facts.size() < group.size()) facts.resize(group.size());
    // The traits of every character of the line's texts, together, and the
    // line's box.
    std::uint16_t line_traits = 0;
    LineBounds line_bounds;
    for (std::uint32_t pos : members) {
        const LayoutGlyph& lg = group[pos];
        const Glyph& g = content.glyphs[lg.index];
        const GlyphText gt = text_of(page, lg.index);
        GlyphFacts& f = facts[pos];
        line_bounds.add(g);
        f.u = frame_u(g.x, g.y, g.rotation);
        f.advance = g.advance;
        f.lo = std::min(f.u, f.u + f.advance);
        f.hi = std::max(f.u, f.u + f.advance);
        f.size = g.size;
        f.text = gt.text;
        f.index = lg.index;
        f.font = g.font;
        f.source = gt.source;
        f.single = gt.text.size() == 1;
        if (f.single) {
            const std::uint16_t t = f.traits = char_traits.of(gt.text[0]);
            f.blank = t & trait_whitespace;
            f.only_replacement = f.has_replacement = t & trait_replacement;
            f.marks_only = t & trait_marks_only;
            line_traits |= t;
        } else {
            f.blank = all_whitespace(gt.text);
            f.only_replacement = only_replacement(gt.text);
            f.has_replacement = gt.text.find(replacement_char) != std::u32string_view::npos;
            f.marks_only = is_marks_only(gt.text);
            for (char32_t c : gt.text) line_traits |= char_traits.of(c);
        }
        f.space = f.blank && !gt.text.empty();
        f.zero_width = is_zero_width(g.advance, g.size);
        f.attached = lg.attached;
    }
    std::vector<bool>& joiner = s.joiner;
    place_buried_spaces(facts, order, joiner, s.host, s.placed);
    const auto is_joiner = [&](std::size_t k) { return !joiner.empty() && joiner[k]; };
    // The wider word gap applies to lines whose producer draws its word
    // spaces as glyphs. A line where gaps wider than the narrow word gap,
    // with no space glyph beside them, outnumber the space glyphs spaces
    // its words by position (XeTeX draws a stray space glyph now and then)
    // and keeps the narrow gap.
    DirectionTally direction;
    std::size_t space_glyphs = 0, bare_gaps = 0;
    {
        double end = 0;
        bool seen = false, after_space = false;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const GlyphFacts& f = facts[order[k]];
            if (f.single)
                direction.add_classified(f.traits & trait_rtl, strong_by_traits(f.traits));
            else
                direction.add(f.text);
            if (is_joiner(k)) continue;
            const double p = f.u;
            const bool skipped = f.source != TextSource::undecoded && f.only_replacement;
            const bool space = f.space;
            if (!skipped) {
                if (space) {
                    ++space_glyphs;
                } else if (seen && !after_space && !f.zero_width &&
                           p - end > f.size * word_gap_em) {
                    ++bare_gaps;
                }
                after_space = space;
            }
            if (!seen || p + f.advance > end) end = p + f.advance;
            seen = true;
        }
    }
    const bool rtl = base == BaseDirection::rtl ? direction.holds_rtl() : direction.rtl();
    demoted = direction.holds_rtl() && !direction.rtl();
    const double gap_em =
        space_glyphs > 0 && space_glyphs >= bare_gaps ? word_gap_em_spaced : word_gap_em;

    PieceList& pieces = s.pieces;
    pieces.reset(direction.holds_rtl(), order.size());
    std::uint64_t unresolved = 0;
    double pen_end = 0;
    bool seen = false;
    // Visual words, left to right: each one's box (its glyphs in that order)
    // and direction class.
    std::vector<LineBounds>& word_bounds = s.word_bounds;
    std::vector<WordClass>& word_classes = s.word_classes;
    word_bounds.clear();
    word_classes.clear();
    bool word_open = false;
    // The joining form of the last letter placed, when its text is one
    // presentation form (reading order: it stands left of the next one).
    JoiningForm left_form = JoiningForm::none;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const GlyphFacts& f = facts[order[k]];
        const GlyphText gt{f.text, f.source};
        const bool decoded = gt.source != TextSource::undecoded;
        const double p = f.u;
        const bool zero_width = f.zero_width;
        if (is_joiner(k)) {
            pieces.add_glyph(zero_width_non_joiner, PieceKind::glyph_text, false, false);
            left_form = JoiningForm::none;
            continue;
        }
        const bool skipped = decoded && f.only_replacement;  // empty text included

        if (!skipped) {
            // A text that holds U+FFFD beside other characters is a map
            // text the decoder could not fully take back: the glyph counts
            // as unresolved, so that the verdict says the text is doubtful.
            if (!decoded || f.has_replacement) ++unresolved;
            if (!zero_width && seen && p - pen_end > f.size * word_gap(page, f.font, gap_em)) {
                if (pieces.add_word_space()) left_form = JoiningForm::none;
                word_open = false;
            }
        }
        const double end = p + f.advance;
        if (!seen || end > pen_end) pen_end = end;
        seen = true;

        if (skipped) continue;
        if (f.space) {
            word_open = false;
        } else {
            if (!word_open) {
                word_bounds.emplace_back();
                word_classes.push_back(WordClass::neutral);
                word_open = true;
            }
            word_bounds.back().add(content.glyphs[f.index]);
            word_classes.back() = f.single ? word_class_by_traits(word_classes.back(), f.traits)
                                           : word_class(word_classes.back(), gt.text);
        }
        if (f.attached && f.space) continue;
        const PieceKind kind =
            gt.source == TextSource::actual_text ? PieceKind::actual_text : PieceKind::glyph_text;
        const bool marks_only = f.marks_only;
        if (!marks_only && direction.holds_rtl()) {
            bool joins_next = false, joins_previous = false;
            char32_t letter = 0;
            JoiningForm form = gt.text.size() == 1
                                   ? presentation_form(gt.text[0], joins_next, joins_previous, letter)
                                   : JoiningForm::none;
            // Else the form the font program's cmap names for the glyph,
            // when it stands for the glyph's one letter.
            if (form == JoiningForm::none && gt.text.size() == 1 && f.index < page.forms.size() &&
                page.forms[f.index] != 0) {
                form = presentation_form(page.forms[f.index], joins_next, joins_previous, letter);
                if (letter != gt.text[0]) form = JoiningForm::none, joins_next = joins_previous = false;
            }
            if (joins_next && breaks_joining(form, left_form))
                pieces.add_glyph(zero_width_non_joiner, PieceKind::glyph_text, false, false);
            left_form = joins_previous ? form : JoiningForm::none;
        }
        pieces.add_glyph(gt.text, kind, marks_only, zero_width);
    }

    std::u16string &visual = s.visual, &ordered = s.ordered, &normalised = s.normalised;
    pieces.visual_string(visual);
    if (visual.empty()) return std::nullopt;
    if (line_traits & trait_digit) unify_digit_runs_in_place(visual);
    logical_order_utf16(visual, rtl, ordered);
    if (direction.holds_rtl() && (line_traits & trait_closing_bracket)) mirror_reversed_brackets(ordered);
    if (rtl && (line_traits & trait_percent) && (line_traits & trait_digit)) percent_after_number(ordered);
    nfkc_utf16(ordered, normalised);
    std::string utf8 = finish_line_text(normalised, s.logical, s.utf8);

    if (s.debug) {
        std::u32string& text = s.logical;
        text.clear();
        append_utf32(text, normalised);
        remove_tatweel_in_place(text);
        remove_space_before_marks_in_place(text);
        if (has_double_hamza_below(text)) write_diagnostic(pieces.dump());
    }
    if (utf8.empty()) return std::nullopt;

    std::vector<std::uint32_t>& indices = s.indices;
    indices.clear();
    indices.reserve(members.size());
    for (std::uint32_t pos : members) indices.push_back(group[pos].index);
    const Glyph& dominant = content.glyphs[indices[dominant_glyph(content, indices)]];

    Line line;
    line.text = std::move(utf8);
    line.font = dominant.font < content.font_keys.size() ? content.font_keys[dominant.font] : "";
    line.size = dominant.size;
    line.colour = dominant.colour;
    line.baseline = content.glyphs[indices.front()].y;
    line.bbox = line_bounds.box();
    line.unresolved = unresolved;
    line.glyphs = indices.size();
    line.rtl = rtl;
    const std::size_t words = std::size_t(std::count(line.text.begin(), line.text.end(), ' ')) + 1;
    if (word_bounds.size() == words) {
        line.word_boxes.reserve(words);
        logical_word_order(word_classes, rtl, s.word_order);
        for (std::size_t w : s.word_order) line.word_boxes.push_back(word_bounds[w].box());
    }
    return line;
}

}  // namespace

std::string finish_line_text(std::u16string_view text, std::u32string& scratch, std::string& room) {
    // Most lines hold no kashida, no space before a mark and nothing past
    // the Basic Multilingual Plane: their rewrites come down to the last,
    // done as they are checked for.
    constexpr char16_t tatweel = 0x0640;
    const auto rewritten = [&](std::size_t i) {
        const char16_t c = text[i];
        return c == tatweel || U16_IS_SURROGATE(c) ||
               (c == u' ' && i + 1 < text.size() && is_combining_mark(text[i + 1]));
    };
    if (std::optional<std::string> plain = collapse_whitespace(text, room, rewritten)) return std::move(*plain);
    scratch.clear();
    append_utf32(scratch, text);
    remove_tatweel_in_place(scratch);
    remove_space_before_marks_in_place(scratch);
    return *collapse_whitespace(std::u32string_view(scratch), room, [](std::size_t) { return false; });
}

std::optional<Line> build_line(const LayoutPage& page, const std::vector<LayoutGlyph>& group) {
    bool demoted = false;
    LineScratch& scratch = thread_line_scratch();
    std::optional<Line> line = build_line_as(page, group, BaseDirection::own, demoted, scratch);
    trim(scratch);
    return line;
}

std::vector<Line> build_lines(const LayoutPage& page,
                              const std::vector<std::vector<LayoutGlyph>>& groups) {
    std::vector<Line> lines;
    lines.reserve(groups.size());
    // Per built line: its group, and whether it reads left to right by its
    // own evidence only although it holds right-to-left text.
    std::vector<std::uint32_t> from;
    std::vector<bool> demoted;
    std::size_t rtl_lines = 0, ltr_lines = 0, demoted_lines = 0;
    LineScratch& scratch = thread_line_scratch();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bool d = false;
        if (auto line = build_line_as(page, groups[i], BaseDirection::own, d, scratch)) {
            (line->rtl ? rtl_lines : ltr_lines) += 1;
            demoted_lines += d;
            lines.push_back(std::move(*line));
            from.push_back(std::uint32_t(i));
            demoted.push_back(d);
        }
    }
    // A line that starts and ends with Latin words inside right-to-left
    // text (visually: a Latin word at each end) reads left to right on its
    // own. Its neighbours decide: when right-to-left lines outnumber the
    // other left-to-right lines and the line above or below it is
    // right-to-left, ends where it ends on the right (flush right, within a
    // size) and starts no further left, it is a right-to-left line. A line
    // reaching left past its neighbours is set flush left: left to right.
    if (demoted_lines == 0 || rtl_lines <= ltr_lines - demoted_lines) {
        trim(scratch);
        return lines;
    }
    const auto rtl_neighbour = [&](std::size_t i, std::size_t j) {
        const Line& a = lines[i];
        const Line& b = lines[j];
        const double tolerance = std::max(a.size, b.size);
        return b.rtl && !demoted[j] && std::abs(a.bbox.x1 - b.bbox.x1) <= tolerance &&
               a.bbox.x0 >= b.bbox.x0 - tolerance;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!demoted[i]) continue;
        if (!((i > 0 && rtl_neighbour(i, i - 1)) || (i + 1 < lines.size() && rtl_neighbour(i, i + 1))))
            continue;
        bool d = false;
        if (auto line = build_line_as(page, groups[from[i]], BaseDirection::rtl, d, scratch))
            lines[i] = std::move(*line);
    }
    trim(scratch);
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
