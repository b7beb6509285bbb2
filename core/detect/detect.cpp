// The page assessment: counts, reasons, verdict and confidence.
#include "core/detect/detect.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/detect/language.hpp"
#include "core/extract/format.hpp"
#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

// Thresholds, as shares of the page's glyphs or text.
constexpr double min_resolved_share = 0.5;     // below: the text layer is unusable
constexpr double invisible_share = 0.9;        // above: an OCR layer over a scan
constexpr double max_char_penalty = 0.5;       // cap on the bad-character penalty
constexpr double font_penalty = 0.2;           // per share of fonts without a Unicode source
constexpr double invisible_penalty = 0.1;

// The language check: pages with fewer Arabic-script letters are never
// judged. Real Arabic, Persian and Urdu pages cost 3.4 to 3.9 bits per
// letter pair, text through a permuted character map 5.5 to 8.5: above
// max_letter_pair_bits the page reads like shuffled letters; above
// poor_letter_pair_bits it reads poorly (some letters are wrong: a map that
// gives the contextual forms of one letter consecutive letters, or letters
// doubled).
constexpr std::size_t min_judged_letters = 300;
constexpr double max_letter_pair_bits = 5.0;
constexpr double poor_letter_pair_bits = 4.2;

bool is_presentation_form(char32_t c) {
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Bit of a grouping separator, 0 for any other character.
unsigned separator_bit(char32_t c) {
    switch (c) {
        case U',': return 1u;
        case U'.': return 2u;
        case 0x060C: return 4u;
        case 0x066B: return 8u;
        case 0x066C: return 16u;
        default: return 0u;
    }
}

// True when the page groups digits with more than one separator. A "," or
// "." between a digit and exactly three digits may as well be a decimal
// point (1.414, 2,500), so it counts as grouping only where the number
// shows it: two such groups with the same separator (1,234,567) or such a
// group followed by the other separator (1.234,5). The Arabic separators
// count wherever they stand before a group of three digits.
bool has_mixed_grouping(const std::u32string& text) {
    unsigned seen = 0;
    const std::size_t n = text.size();
    // The separators of one number and whether each stands before exactly
    // three digits.
    struct Sep {
        unsigned bit;
        bool group;
    };
    std::vector<Sep> seps;
    std::size_t i = 0;
    while (i < n) {
        i = std::size_t(std::find_if(text.begin() + std::ptrdiff_t(i), text.end(), is_ascii_digit) - text.begin());
        if (i == n) break;
        // One number: digit runs joined by single separators.
        seps.clear();
        while (i < n && is_ascii_digit(text[i])) ++i;
        while (i + 1 < n && separator_bit(text[i]) && is_ascii_digit(text[i + 1])) {
            const unsigned bit = separator_bit(text[i]);
            std::size_t j = i + 1;
            while (j < n && is_ascii_digit(text[j])) ++j;
            seps.push_back({bit, j - i - 1 == 3});
            i = j;
        }
        constexpr unsigned comma = 1u, point = 2u;
        for (std::size_t k = 0; k < seps.size(); ++k) {
            const Sep& s = seps[k];
            if (!s.group) continue;
            if (s.bit != comma && s.bit != point) {
                seen |= s.bit;
                continue;
            }
            bool shown = k + 1 < seps.size() && (seps[k + 1].bit == (s.bit ^ (comma | point)));
            for (std::size_t m = 0; m < seps.size() && !shown; ++m)
                shown = m != k && seps[m].group && seps[m].bit == s.bit;
            if (shown) seen |= s.bit;
        }
        if (seen & (seen - 1)) return true;
    }
    return false;
}

void raise(Verdict& verdict, Verdict to) {
    if (to > verdict) verdict = to;
}

}  // namespace

PageAssessment assess_page(std::uint32_t page_number, const PageContent& content,
                           const FontDecoders& fonts, const std::vector<Line>& lines) {
    PageAssessment a;
    a.page_number = page_number;

    // Counts.
    std::u32string text;
    std::size_t bytes = 0;
    for (const Line& line : lines) bytes += line.text.size();
    text.reserve(bytes);
    for (const Line& line : lines) {
        append_from_utf8(text, line.text);
        a.unresolved += line.unresolved;
    }
    a.glyphs = content.glyphs.size();
    a.fonts = fonts.size();
    for (const FontDecoder* d : fonts.all())
        if (!has_unicode_source(*d)) ++a.fonts_without_unicode;
    for (const Glyph& g : content.glyphs)
        if ((g.render_mode | 4) == 7) ++a.invisible;  // 3 or 7
    // Presentation forms and the replacement character all lie at U+FB50
    // or above.
    for (char32_t c : text) {
        if (c < 0xFB50) continue;
        if (is_presentation_form(c)) ++a.presentation_forms;
        if (c == replacement_char) ++a.replacement_chars;
    }
    a.chars = text.size();
    a.mixed_grouping = has_mixed_grouping(text);

    // Verdict and reasons, in this order; the verdict only rises.
    if (a.glyphs == 0) {
        a.reasons.push_back("no text layer: the page paints no glyphs at all");
        a.verdict = Verdict::needs_ocr;
        a.confidence = 0.0;
        return a;
    }
    const double glyphs = double(a.glyphs);
    // Lines can hold a glyph more than once (a structure tree that names
    // the same content twice), so the unresolved sum may pass the glyph
    // count; the share never goes below nothing.
    const double resolved = std::max(0.0, 1.0 - double(a.unresolved) / glyphs);
    if (resolved < min_resolved_share) {
        a.reasons.push_back("only " + format_fixed(resolved * 100.0, 0) +
                            "% of glyph codes could be resolved");
        raise(a.verdict, Verdict::needs_ocr);
    } else if (resolved < 1.0) {
        a.reasons.push_back(std::to_string(a.unresolved) + " of " + std::to_string(a.glyphs) +
                            " glyph codes unresolved");
        raise(a.verdict, Verdict::degraded);
    }
    if (a.fonts_without_unicode > 0) {
        a.reasons.push_back(std::to_string(a.fonts_without_unicode) + " of " +
                            std::to_string(a.fonts) +
                            " fonts have neither /ToUnicode nor a usable /Encoding");
        raise(a.verdict, Verdict::degraded);
    }
    if (a.presentation_forms > 0) {
        a.reasons.push_back(std::to_string(a.presentation_forms) +
                            " presentation-form characters survived normalisation");
        raise(a.verdict, Verdict::degraded);
    }
    const bool mostly_invisible = double(a.invisible) / glyphs > invisible_share;
    if (mostly_invisible) {
        a.reasons.push_back(
            "text is painted invisibly \xE2\x80\x94 this looks like an OCR layer over a scan");
        raise(a.verdict, Verdict::degraded);
    }
    if (a.mixed_grouping) {
        a.reasons.push_back(
            "digits are grouped with both `,` and `.` \xE2\x80\x94 some numbers may have the "
            "wrong separator, and so the wrong value");
        raise(a.verdict, Verdict::degraded);
    }
    if (const LetterBigramCost cost = letter_bigram_cost(text); cost.letters >= min_judged_letters) {
        if (cost.bits > max_letter_pair_bits) {
            a.reasons.push_back(
                "the text does not read as Arabic, Persian or Urdu: the font's character map is "
                "probably wrong");
            raise(a.verdict, Verdict::needs_ocr);
        } else if (cost.bits > poor_letter_pair_bits) {
            a.reasons.push_back(
                "the text reads poorly as Arabic, Persian or Urdu: some letters are probably wrong");
            raise(a.verdict, Verdict::degraded);
        }
    }
    if (a.chars <= 1) {
        a.reasons.push_back("glyphs were painted but produced almost no text");
        a.verdict = Verdict::needs_ocr;
        a.confidence = 0.0;
        return a;
    }

    if (a.verdict == Verdict::needs_ocr) {
        a.confidence = 0.0;
        return a;
    }
    double confidence = resolved;
    confidence -= std::min(double(a.replacement_chars + a.presentation_forms) / double(a.chars),
                           max_char_penalty);
    if (a.fonts > 0) confidence -= font_penalty * double(a.fonts_without_unicode) / double(a.fonts);
    if (mostly_invisible) confidence -= invisible_penalty;
    a.confidence = std::clamp(confidence, 0.0, 1.0);
    return a;
}

}  // namespace murvo
