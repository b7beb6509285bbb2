// Zero-width glyphs moved onto the glyph they were drawn on.
//
// A zero-width letter (or any zero-width glyph whose text is not marks-only)
// takes the position of the glyph whose advance holds it. A zero-width mark
// keeps its place along the line (its origin, or the centre of its ink when
// the font tells where that lies), which the piece placement reads, with
// these corrections for what real producers paint:
//  - it takes its letter's baseline, so that a raised or lowered vowel mark
//    neither forms a line of its own nor becomes the reference of its line
//    and pushes the line's lower glyphs out of it;
//  - a mark on a letter's origin (within 0.01 em: producers that paint each
//    mark just before its letter leave it there, less its own tiny advance)
//    belongs to that letter and is placed just after it in reading order;
//  - in right-to-left text painted in logical order (each letter, then its
//    marks, the pen moving leftwards), the mark belongs to the letter
//    painted just before it when it lies over that letter: it is placed
//    just after it;
//  - in right-to-left text painted in visual order (the pen moving
//    rightwards, each letter's marks painted just before it, as shapers
//    emit a cluster reversed), the mark belongs to the letter painted just
//    after it when the font tells where the mark's ink lies and that ink
//    overlaps the letter's ink or advance: it is placed just after that
//    letter. Ink alone cannot settle it: in stacked letter combinations a
//    letter's ink reaches far over its neighbour's advance, and a mark's
//    ink centre over the neighbour.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/arabic/glyph_frame.hpp"
#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"
#include "core/arabic/marks.hpp"

namespace murvo {

namespace {

// A mark origin this close (in ems) to a letter's origin counts as on it.
constexpr double mark_snap_em = 0.01;
// How far (in ems) before its letter's origin a logically painted mark may lie.
constexpr double mark_lead_em = 0.5;

class Attacher {
  public:
    explicit Attacher(LayoutPage& page)
        : page_(page),
          glyphs_(page.content->glyphs),
          n_(std::min({glyphs_.size(), page.glyphs.size(), page.texts.size(), page.sources.size()})) {}

    void run() {
        // Most glyphs have width: the zero-width ones are found once. (A
        // glyph whose advance or size is NaN is neither.)
        wide_.resize(n_);
        zero_width_.clear();
        narrow_.clear();
        for (std::size_t i = 0; i < n_; ++i) {
            const Glyph& g = glyphs_[i];
            wide_[i] = std::fabs(g.advance) >= zero_width_em * g.size;
            if (!wide_[i]) narrow_.push_back(i);
            if (is_zero_width(g.advance, g.size)) zero_width_.push_back(i);
        }
        // Each glyph and the next one that tells something (glyphs that an
        // /ActualText span silenced are passed over, up to three): only
        // pairs with a glyph without width share, so only glyphs up to
        // three before one are looked at, in painting order.
        std::size_t from = 0;
        for (std::size_t z : narrow_) {
            for (std::size_t i = std::max(from, z > 3 ? z - 3 : 0); i <= z && i + 1 < n_; ++i) {
                std::size_t j = i + 1;
                while (j < n_ && j < i + 4 && page_.texts[j].empty() &&
                       page_.sources[j] != TextSource::undecoded)
                    ++j;
                if (j < n_ && j < i + 4 && !(wide_[i] && wide_[j])) share_cluster_text(i, j);
            }
            from = z + 1;
        }
        kinds_.assign(n_, Kind::wide);
        for (std::size_t i : zero_width_) {
            const std::u32string_view t = text(i);
            if (is_marks_only(t))
                kinds_[i] = Kind::mark;
            else if (std::all_of(t.begin(), t.end(), is_whitespace))
                kinds_[i] = Kind::blank;  // empty text and spaces attach too, but hold no marks
            else
                kinds_[i] = Kind::letter;
        }
        // Letters first: a mark placed after a zero-width letter takes the
        // letter's final position.
        for (std::size_t i : zero_width_)
            if (kinds_[i] == Kind::letter || kinds_[i] == Kind::blank) attach_letter(i);
        for (std::size_t i : zero_width_)
            if (kinds_[i] == Kind::mark) place_mark(i);
    }

  private:
    // Two glyphs painted one after the other (glyphs that tell nothing
    // between them passed over) that tell one cluster's text
    // twice (a producer gives a cluster's text to a glyph of it through
    // the map and again through /ActualText, or maps a mark glyph to the
    // letter and its mark): each character is kept once, with the glyph
    // that stands for it. Cluster text: a letter followed by combining
    // marks. For a zero-width glyph z and the other glyph w, on one line
    // and within one size of each other:
    //  - both tell the same cluster text: z says nothing;
    //  - z tells a cluster text and w, with width, its letter alone: z
    //    keeps the marks (and is placed on its letter as a mark);
    //  - z tells a cluster text and w, with width, is undecoded: the
    //    cluster text stands for w, which says nothing;
    //  - z tells marks only, each of them told by w too (w's marks, or
    //    w's own marks-only text over the same letter): z says nothing;
    //  - z tells one vowel (tanwin, fatha, damma, kasra, sukun) and w, in
    //    the same places, a text of more than one character holding one
    //    other vowel: w's vowel goes (a letter carries one vowel, and the
    //    glyph drawn for it tells which);
    //  - z is undecoded and lies over w, which tells a cluster text: z
    //    says nothing.
    void share_cluster_text(std::size_t a, std::size_t b) {
        const bool za = !has_width(a), zb = !has_width(b);
        if (!za && !zb) return;
        if (!near_across(a, b) || !near_across(b, a)) return;
        const double reach = std::max(glyphs_[a].size, glyphs_[b].size);
        if (!(std::fabs(page_.glyphs[a].u - page_.glyphs[b].u) <= reach)) return;
        const std::size_t z = za ? a : b, w = za ? b : a;
        // Both zero-width: try each as z.
        if (share(z, w)) return;
        if (za && zb) share(w, z);
    }

    bool share(std::size_t z, std::size_t w) {
        std::u32string& tz = page_.texts[z];
        std::u32string& tw = page_.texts[w];
        const bool z_decoded = page_.sources[z] != TextSource::undecoded;
        const bool w_decoded = page_.sources[w] != TextSource::undecoded;
        if (!z_decoded) {
            // An undecoded mark glyph over a letter whose text already
            // holds a cluster's marks: the map moved the cluster's text to
            // the letter, which stands for this one too. (Next to a mark
            // glyph's marks-only text nothing tells which marks it drew: it
            // stays undecoded.)
            if (!w_decoded || !is_cluster_text(tw) || !lies_over(z, w)) return false;
            tz.clear();
            page_.sources[z] = TextSource::decoded;
            return true;
        }
        if (tz.empty()) return false;
        if (is_cluster_text(tz)) {
            if (w_decoded && tw == tz) {
                tz.clear();
                return true;
            }
            if (!has_width(w)) return false;
            if (w_decoded && tw.size() == 1 && tw[0] == tz[0]) {
                tz.erase(0, 1);
                return true;
            }
            if (!w_decoded) {
                tw.clear();
                page_.sources[w] = TextSource::decoded;
                return true;
            }
            return false;
        }
        if (!w_decoded || !std::all_of(tz.begin(), tz.end(), is_combining_mark)) return false;
        const bool w_cluster = is_cluster_text(tw);
        const bool w_marks = !tw.empty() && std::all_of(tw.begin(), tw.end(), is_combining_mark);
        if (w_cluster ? !lies_over(z, w) : !(w_marks && !has_width(w) && same_letter(z, w)))
            return false;
        const std::u32string_view w_marks_part = w_cluster ? std::u32string_view(tw).substr(1) : tw;
        if (tz.size() == 1 && is_haraka(tz[0]) && tw.size() >= 2) {
            // One letter carries one vowel: a vowel glyph of its own over a
            // glyph whose text names another vowel besides its letter or
            // shadda (the text a map gave that glyph where it carried
            // another cluster) says which vowel the page shows.
            const auto other = std::find_if(tw.begin(), tw.end(), is_haraka);
            if (other != tw.end() && *other != tz[0] &&
                std::count_if(tw.begin(), tw.end(), is_haraka) == 1) {
                tw.erase(other);
                return true;
            }
        }
        for (char32_t c : tz)
            if (w_marks_part.find(c) == std::u32string_view::npos) return false;
        if (w_marks && tw.size() < tz.size()) return false;
        tz.clear();
        return true;
    }

    // The vowel marks of which a letter carries one: tanwin, fatha, damma,
    // kasra, sukun.
    static bool is_haraka(char32_t c) { return (c >= 0x064B && c <= 0x0650) || c == 0x0652; }

    static bool is_cluster_text(std::u32string_view t) {
        if (t.size() < 2 || is_combining_mark(t[0]) || is_whitespace(t[0])) return false;
        if (!has_alphabetic_property(t[0])) return false;
        return std::all_of(t.begin() + 1, t.end(), is_combining_mark);
    }

    // Zero-width glyph z drawn over glyph w: the centre of its ink lies
    // within w's ink or advance; without ink its origin lies within w's
    // advance (a quarter size of slack before it).
    bool lies_over(std::size_t z, std::size_t w) const {
        const double start = origin_u(w), end = start + std::max(glyphs_[w].advance, 0.0);
        double lo = start, hi = end;
        if (const InkSpan own = ink(w); own.known()) {
            lo = std::min(lo, start + own.lo);
            hi = std::max(hi, start + own.hi);
        }
        const InkSpan mark = ink(z);
        const double origin = origin_u(z);
        if (mark.known()) {
            const double centre = origin + (double(mark.lo) + double(mark.hi)) / 2;
            return lo <= centre && centre <= hi;
        }
        return start - 0.25 * glyphs_[z].size <= origin && origin <= end;
    }

    // Two zero-width marks drawn over one letter: their inks overlap, or,
    // without ink, their origins lie within a quarter size of each other.
    bool same_letter(std::size_t a, std::size_t b) const {
        const InkSpan ia = ink(a), ib = ink(b);
        const double ua = origin_u(a), ub = origin_u(b);
        if (ia.known() && ib.known()) return ua + ia.lo < ub + ib.hi && ub + ib.lo < ua + ia.hi;
        return std::fabs(ua - ub) <= 0.25 * glyphs_[a].size;
    }

    // Undecoded glyphs count as empty text here.
    std::u32string_view text(std::size_t i) const {
        if (page_.sources[i] == TextSource::undecoded) return {};
        return page_.texts[i];
    }
    bool has_width(std::size_t j) const { return wide_[j]; }
    bool near_across(std::size_t j, std::size_t i) const {
        return std::fabs(page_.glyphs[j].v - page_.glyphs[i].v) <= glyphs_[i].size;
    }
    InkSpan ink(std::size_t i) const { return i < page_.ink.size() ? page_.ink[i] : InkSpan{}; }
    // A glyph's own position along the line (a zero-width letter's u may
    // have moved onto its host).
    double origin_u(std::size_t j) const { return frame_u(glyphs_[j].x, glyphs_[j].y, glyphs_[j].rotation); }
    std::size_t window_from(std::size_t i) const { return i > attach_window ? i - attach_window : 0; }
    std::size_t window_to(std::size_t i) const { return std::min(n_, i + attach_window + 1); }

    // A zero-width letter at the very end of a glyph's advance (within a
    // rounding error: 0.01 em) stands where the pen left it, at the start of
    // the next glyph's place: it is not inside that glyph.
    void attach_letter(std::size_t i) {
        LayoutGlyph& self = page_.glyphs[i];
        const double snap = mark_snap_em * glyphs_[i].size;
        for (std::size_t j = window_from(i); j < window_to(i); ++j) {
            if (!has_width(j) || !near_across(j, i)) continue;
            const LayoutGlyph& host = page_.glyphs[j];
            if (host.u < self.u && self.u < host.u + glyphs_[j].advance - snap) {
                self.u = host.u;
                self.v = host.v;
                self.attached = true;
                return;
            }
        }
    }

    // The nearest glyph with width before (step -1) or after (step +1) i in
    // painting order, within the window.
    std::optional<std::size_t> neighbour(std::size_t i, int step) const {
        for (std::size_t k = 1; k <= attach_window; ++k) {
            if (step < 0 && k > i) break;
            std::size_t j = step < 0 ? i - k : i + k;
            if (j >= n_) break;
            if (has_width(j)) return j;
        }
        return std::nullopt;
    }

    // The nearest letter before or after i in painting order, within the
    // window: a glyph with width, or a zero-width glyph with text that is
    // neither marks nor white space (stacked letter combinations give some
    // letters next to no advance, and their marks are theirs).
    std::optional<std::size_t> letter(std::size_t i, int step) const {
        for (std::size_t k = 1; k <= attach_window; ++k) {
            if (step < 0 && k > i) break;
            std::size_t j = step < 0 ? i - k : i + k;
            if (j >= n_) break;
            if (kinds_[j] == Kind::wide || kinds_[j] == Kind::letter) return j;
        }
        return std::nullopt;
    }

    // Whether mark i lies over letter j. With the mark's ink known: the ink
    // overlaps the letter's ink or advance. Otherwise (only when `lead` is
    // given): the mark's u lies from `lead` before the letter's origin to
    // the end of its advance.
    bool over_letter(std::size_t i, std::size_t j, std::optional<double> lead) const {
        // The letter's own origin: a zero-width letter may have been moved
        // onto its host.
        const double start = origin_u(j), end = start + glyphs_[j].advance;
        const InkSpan mark = ink(i);
        if (!mark.known()) {
            const double u = page_.glyphs[i].u;
            return lead && start - *lead <= u && u < end;
        }
        const double origin = origin_u(i);
        double lo = start, hi = end;
        if (const InkSpan own = ink(j); own.known()) {
            lo = std::min(lo, start + own.lo);
            hi = std::max(hi, start + own.hi);
        }
        return origin + mark.lo < hi && lo < origin + mark.hi;
    }

    // The letter painted just before mark i, when the text around it is
    // right-to-left and painted leftwards.
    std::optional<std::size_t> logical_base(std::size_t i) const {
        auto p = letter(i, -1);
        if (!p || !near_across(*p, i)) return std::nullopt;
        std::u32string_view t = text(*p);
        if (std::none_of(t.begin(), t.end(), is_rtl_char)) return std::nullopt;
        if (!over_letter(i, *p, mark_lead_em * glyphs_[i].size)) return std::nullopt;
        // The direction of painting: the next glyph with width, else the one
        // before the letter, on the same line.
        const double base_u = origin_u(*p);
        if (auto next = neighbour(i, +1); next && near_across(*next, *p))
            return page_.glyphs[*next].u < base_u ? p : std::nullopt;
        if (auto before = neighbour(*p, -1); before && near_across(*before, *p))
            return page_.glyphs[*before].u > base_u ? p : std::nullopt;
        return std::nullopt;
    }

    // The letter painted just after mark i, when the text around it is
    // right-to-left and painted rightwards and the mark's ink (which must be
    // known) overlaps the letter's ink or advance.
    std::optional<std::size_t> visual_base(std::size_t i) const {
        if (!ink(i).known()) return std::nullopt;
        auto n = letter(i, +1);
        if (!n || !near_across(*n, i)) return std::nullopt;
        std::u32string_view t = text(*n);
        if (std::none_of(t.begin(), t.end(), is_rtl_char)) return std::nullopt;
        if (!over_letter(i, *n, std::nullopt)) return std::nullopt;
        // The direction of painting: the glyph with width before the mark,
        // else the one after the letter, on the same line.
        const double base_u = origin_u(*n);
        if (auto before = neighbour(i, -1); before && near_across(*before, *n))
            return page_.glyphs[*before].u < base_u ? n : std::nullopt;
        if (auto after = neighbour(*n, +1); after && near_across(*after, *n))
            return page_.glyphs[*after].u > base_u ? n : std::nullopt;
        return std::nullopt;
    }

    // Just after `u` in the reading order: a mark placed on its letter sorts
    // after the letter whatever the painting order.
    static double just_after(double u) {
        return std::nextafter(u, std::numeric_limits<double>::infinity());
    }

    void place_mark(std::size_t i) {
        LayoutGlyph& self = page_.glyphs[i];
        if (auto p = logical_base(i)) {
            self.u = just_after(page_.glyphs[*p].u);
            self.v = page_.glyphs[*p].v;
            return;
        }
        if (auto p = visual_base(i)) {
            self.u = just_after(page_.glyphs[*p].u);
            self.v = page_.glyphs[*p].v;
            return;
        }
        // Otherwise the mark's letter is the glyph whose origin it sits on
        // (within a rounding error or its own tiny advance), else the glyph
        // whose advance holds it; the one nearest across the line wins, an
        // origin before an advance, then painting order.
        const double snap = mark_snap_em * glyphs_[i].size;
        std::optional<std::size_t> best;
        bool best_on_origin = false;
        double best_dv = 0;
        for (std::size_t j = window_from(i); j < window_to(i); ++j) {
            if (!has_width(j) || !near_across(j, i)) continue;
            const LayoutGlyph& host = page_.glyphs[j];
            const bool on_origin = std::fabs(self.u - host.u) <= snap;
            if (!on_origin && !(host.u < self.u && self.u < host.u + glyphs_[j].advance)) continue;
            const double dv = std::fabs(host.v - self.v);
            if (!best || dv < best_dv || (dv == best_dv && on_origin && !best_on_origin)) {
                best = j;
                best_on_origin = on_origin;
                best_dv = dv;
            }
        }
        if (!best) return;
        const LayoutGlyph& host = page_.glyphs[*best];
        self.v = host.v;
        if (best_on_origin) self.u = just_after(host.u);
    }

    enum class Kind : std::uint8_t { wide, mark, letter, blank };

    LayoutPage& page_;
    const std::vector<Glyph>& glyphs_;
    const std::size_t n_;
    std::vector<Kind> kinds_;  // per glyph; zero-width ones by their text
    std::vector<std::uint8_t> wide_;       // per glyph: has width (has_width())
    std::vector<std::size_t> zero_width_;  // the zero-width glyphs, in painting order
    std::vector<std::size_t> narrow_;      // the glyphs without width (NaN ones too)
};

}  // namespace

void attach_zero_width_glyphs(LayoutPage& page) {
    if (!page.content) return;
    Attacher(page).run();
}

}  // namespace murvo
