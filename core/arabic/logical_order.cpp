// Visual to logical order with ICU's bidirectional algorithm.
#include "core/arabic/logical_order.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "core/arabic/icu_text.hpp"
#include "core/arabic/lines.hpp"

namespace murvo {

namespace {

// One paragraph object and one line object per thread, reused for every line.
struct BidiObjects {
    UBiDi* para = nullptr;
    UBiDi* line = nullptr;
    BidiObjects() {
        para = ubidi_open();
        line = ubidi_open();
    }
    ~BidiObjects() {
        if (line) ubidi_close(line);
        if (para) ubidi_close(para);
    }
    BidiObjects(const BidiObjects&) = delete;
    BidiObjects& operator=(const BidiObjects&) = delete;
};

BidiObjects& bidi_objects() {
    thread_local BidiObjects objects;
    return objects;
}

bool is_paragraph_separator(char16_t c) {
    return bidi_class(c) == U_BLOCK_SEPARATOR;
}

// In a left-to-right line the piece placement puts a right-to-left
// letter's marks in front of it, and the algorithm gives a mark the class of
// the character before it: at the visual left edge of a right-to-left word
// that is a space or a left-to-right letter, and the mark would stay outside
// the word when it is reversed. The levels are therefore resolved on a copy
// in which each combining mark standing in front of a right-to-left
// character (other marks between them allowed) is an Arabic letter. Returns
// false when there is no such mark.
bool shadow_marks(std::u16string_view visual, std::u16string& shadow) {
    bool changed = false, before_rtl = false;
    for (std::size_t i = visual.size(); i-- > 0;) {
        const char16_t c = visual[i];
        if (is_combining_mark(c)) {
            if (before_rtl) {
                if (!changed) shadow.assign(visual);
                shadow[i] = u'\u0627';
                changed = true;
            }
            continue;
        }
        before_rtl = is_rtl_char(c);
    }
    return changed;
}

// A strong character: left-to-right, right-to-left or Arabic letter class.
bool is_strong(char16_t c) {
    const auto d = bidi_class(c);
    return d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool european_digit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'\u06F0' && c <= u'\u06F9'); }

// A section number as a heading starts with it, "2-5-" in logical order,
// seen in the visual string: "-2-5" (white space around it allowed), two
// or more runs of ASCII or extended Arabic-Indic digits, each after a "-".
bool is_section_number(std::u16string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && u_isUWhiteSpace(text[i])) ++i;
    while (n > i && u_isUWhiteSpace(text[n - 1])) --n;
    int runs = 0;
    while (i < n) {
        if (text[i] != u'-' || i + 1 >= n || !european_digit(text[i + 1])) return false;
        ++i;
        while (i < n && european_digit(text[i])) ++i;
        ++runs;
    }
    return runs >= 2;
}

// In a right-to-left line the algorithm gives ASCII and extended
// Arabic-Indic digits that follow an Arabic letter in logical order the
// class of Arabic numbers, which a "-" between them does not join, and
// otherwise that of European numbers, which a "-" joins into one
// left-to-right run. In the visual string the character before a number in
// logical order stands on its right, yet the algorithm, reading the visual
// string as if it were logical, looks to its left. A section number that
// starts a heading ("2-5- ...", drawn "-2-5" at the line's right end)
// follows nothing, and its digits read as one run: the copy on which
// levels are resolved turns the Arabic letter on its left into a
// right-to-left letter that is not Arabic, so the "-" joins the digits
// there too. Other numbers at a line's start are left to the algorithm: a
// line that continues a paragraph ("456-789" after "0123-" and Arabic text
// on the line before) was laid out as Arabic numbers, and a paragraph's
// first line cannot be told from it. Returns false when nothing changed.
bool shadow_leading_numbers(std::u16string_view visual, std::u16string& shadow) {
    // The line's last paragraph (a line holds one): most lines end in no
    // digit and are passed over at once.
    std::size_t end = visual.size();
    while (end > 0 && (is_paragraph_separator(visual[end - 1]) || u_isUWhiteSpace(visual[end - 1]))) --end;
    if (end == 0 || !european_digit(visual[end - 1])) return false;
    for (std::size_t i = end; i-- > 0;) {
        const char16_t c = visual[i];
        if (is_paragraph_separator(c)) return false;
        if (!is_strong(c)) continue;
        if (bidi_class(c) != U_RIGHT_TO_LEFT_ARABIC || !is_section_number(visual.substr(i + 1, end - i - 1)))
            return false;
        shadow.assign(visual);
        shadow[i] = u'\u05D0';
        return true;
    }
    return false;
}

// Reorders one line of `text` (ICU's para or line object) into `out` by the
// object's visual map: the characters of `text`, moved.
bool write_by_map(UBiDi* bidi, std::u16string_view text, char16_t* out) {
    thread_local std::vector<std::int32_t> map;
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t n = ubidi_getLength(bidi);
    if (n < 0 || std::size_t(n) != text.size()) return false;
    map.resize(std::size_t(n));
    ubidi_getVisualMap(bidi, map.data(), &err);
    if (U_FAILURE(err)) return false;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t from = map[std::size_t(k)];
        if (from < 0 || from >= n) return false;
        out[k] = text[std::size_t(from)];
    }
    return true;
}

// Bidirectional classes (bits by UCharDirection) of texts that resolve to
// one level throughout, the paragraph's, with no explicit embedding and one
// paragraph. At level 0: no right-to-left character, no Arabic number,
// so that European numbers take the left-to-right class of the start of the
// paragraph and every neutral lies between left-to-right ends. At level 1:
// no left-to-right character and no number of either kind, so that every
// neutral, mark and separator lies between right-to-left ends. Boundary
// neutrals take the level of their neighbours (or the paragraph's).
constexpr std::uint32_t class_bit(UCharDirection d) { return std::uint32_t(1) << unsigned(d); }
constexpr std::uint32_t neutral_classes =
    class_bit(U_WHITE_SPACE_NEUTRAL) | class_bit(U_OTHER_NEUTRAL) | class_bit(U_SEGMENT_SEPARATOR) |
    class_bit(U_COMMON_NUMBER_SEPARATOR) | class_bit(U_EUROPEAN_NUMBER_SEPARATOR) |
    class_bit(U_EUROPEAN_NUMBER_TERMINATOR) | class_bit(U_DIR_NON_SPACING_MARK) |
    class_bit(U_BOUNDARY_NEUTRAL);
constexpr std::uint32_t level0_classes =
    neutral_classes | class_bit(U_LEFT_TO_RIGHT) | class_bit(U_EUROPEAN_NUMBER);
constexpr std::uint32_t level1_classes =
    neutral_classes | class_bit(U_RIGHT_TO_LEFT) | class_bit(U_RIGHT_TO_LEFT_ARABIC);

// Whether every character of `text` resolves to the paragraph level (1
// when `rtl`, else 0) by its class alone. Supplementary characters are left
// to the algorithm.
bool at_paragraph_level(std::u16string_view text, bool rtl) {
    const std::uint32_t allowed = rtl ? level1_classes : level0_classes;
    for (char16_t c : text)
        if (U16_IS_SURROGATE(c) || !(allowed & (std::uint32_t(1) << bidi_class(c)))) return false;
    return true;
}

// Classes of a right-to-left text that resolves to two levels without
// explicit embeddings: right-to-left and left-to-right letters, European
// and Arabic numbers, their separators and terminators, other neutrals
// and marks; no explicit control, boundary neutral, segment or paragraph
// separator.
constexpr std::uint32_t two_level_rtl_classes =
    class_bit(U_LEFT_TO_RIGHT) | class_bit(U_RIGHT_TO_LEFT) | class_bit(U_RIGHT_TO_LEFT_ARABIC) |
    class_bit(U_EUROPEAN_NUMBER) | class_bit(U_ARABIC_NUMBER) | class_bit(U_WHITE_SPACE_NEUTRAL) |
    class_bit(U_OTHER_NEUTRAL) | class_bit(U_COMMON_NUMBER_SEPARATOR) |
    class_bit(U_EUROPEAN_NUMBER_SEPARATOR) | class_bit(U_EUROPEAN_NUMBER_TERMINATOR) |
    class_bit(U_DIR_NON_SPACING_MARK);

// Working storage of reverse_by_levels(), the calling thread's. Out of
// line: the compiler would otherwise look the thread's copy up again for
// every character.
[[gnu::noinline]] std::vector<std::uint8_t>& thread_classes() {
    thread_local std::vector<std::uint8_t> classes;
    return classes;
}

// Rule N0 on the classes `cls` of a right-to-left paragraph (level 1, both
// ends right-to-left) after the weak rules: the paired brackets (BD16: an
// opening bracket of class ON matched with the nearest open one its
// closing bracket closes, at most 63 open at once) take, in order of their
// opening brackets, right-to-left when they enclose a right-to-left
// character or a number, else left-to-right when they enclose a
// left-to-right character and the first strong character before them (or
// the paragraph's start) is left-to-right, else right-to-left when they
// enclose a left-to-right character. False for what is left to the
// algorithm: a stack that overflows, more pairs than a line of text holds,
// the angle brackets U+2329 U+232A U+3008 U+3009 (which pair with their
// canonical equivalents too), a mark after a bracket so resolved.
bool resolve_brackets(std::u16string_view text, std::vector<std::uint8_t>& cls) {
    constexpr std::size_t max_open = 63, max_pairs = 32;
    struct Open {
        char16_t closer;
        std::uint32_t at;
    };
    std::array<Open, max_open> open;
    std::size_t depth = 0;
    std::array<std::pair<std::uint32_t, std::uint32_t>, max_pairs> pairs;
    std::size_t count = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (cls[i] != U_OTHER_NEUTRAL) continue;
        const UChar32 c = text[i];
        const auto type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_NONE) continue;
        if (c == 0x2329 || c == 0x232A || c == 0x3008 || c == 0x3009) return false;
        if (type == U_BPT_OPEN) {
            if (depth == max_open) return false;
            open[depth++] = {char16_t(u_getBidiPairedBracket(c)), std::uint32_t(i)};
        } else if (type == U_BPT_CLOSE) {
            for (std::size_t k = depth; k-- > 0;) {
                if (open[k].closer != c) continue;
                if (count == max_pairs) return false;
                pairs[count++] = {open[k].at, std::uint32_t(i)};
                depth = k;
                break;
            }
        }
    }
    std::sort(pairs.begin(), pairs.begin() + std::ptrdiff_t(count));
    for (std::size_t p = 0; p < count; ++p) {
        const auto [first, last] = pairs[p];
        bool rtl_inside = false, ltr_inside = false;
        for (std::size_t k = first + 1; k < last; ++k) {
            const std::uint8_t d = cls[k];
            ltr_inside = ltr_inside || d == U_LEFT_TO_RIGHT;
            rtl_inside = rtl_inside || d == U_RIGHT_TO_LEFT || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER;
        }
        if (!rtl_inside && !ltr_inside) continue;
        std::uint8_t side = U_RIGHT_TO_LEFT;
        if (!rtl_inside) {
            for (std::size_t k = first; k-- > 0;) {
                const std::uint8_t d = cls[k];
                if (d == U_LEFT_TO_RIGHT) {
                    side = U_LEFT_TO_RIGHT;
                    break;
                }
                if (d == U_RIGHT_TO_LEFT || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER) break;
            }
        }
        for (const std::uint32_t at : {first, last}) {
            if (at + 1 < n && bidi_class(text[at + 1]) == U_DIR_NON_SPACING_MARK) return false;
            cls[at] = side;
        }
    }
    return true;
}

// A right-to-left text of those classes, one paragraph, at level 1: what
// the algorithm raises to level 2 is found by its weak and neutral rules,
// and the line is reversed with each run at level 2 kept in its order. A
// mark takes the class of the character before it (W1); a European number
// after an Arabic letter becomes an Arabic number (W2); a single
// separator between two European numbers, or a common one between two
// Arabic numbers, joins them (W4); terminators next to a European number
// join it (W5); a European number after a left-to-right letter becomes
// left-to-right (W7); neutrals between two left-to-right characters are
// left-to-right, all others right-to-left, numbers counting as
// right-to-left and the paragraph's ends too (N1, N2); left-to-right
// characters and numbers are raised (I2). In a text with left-to-right
// letters, paired brackets first resolve by what they enclose (N0, see
// resolve_brackets()). False when the text has another class, or nothing
// raised (the one-level shortcut's case).
bool reverse_by_levels(std::u16string_view text, std::u16string& out) {
    std::vector<std::uint8_t>& cls = thread_classes();
    const std::size_t n = text.size();
    cls.resize(n);
    bool raised = false, ltr = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (U16_IS_SURROGATE(c)) return false;
        std::uint8_t d = bidi_class(c);
        if (!(two_level_rtl_classes & (std::uint32_t(1) << d))) return false;
        if (d == U_DIR_NON_SPACING_MARK) d = i > 0 ? cls[i - 1] : std::uint8_t(U_RIGHT_TO_LEFT);
        raised = raised || d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER || d == U_LEFT_TO_RIGHT;
        ltr = ltr || d == U_LEFT_TO_RIGHT;
        cls[i] = d;
    }
    if (!raised) return false;
    std::uint8_t strong = U_RIGHT_TO_LEFT;
    for (std::size_t i = 0; i < n; ++i) {
        if (cls[i] == U_RIGHT_TO_LEFT || cls[i] == U_RIGHT_TO_LEFT_ARABIC) {
            strong = cls[i];
            cls[i] = U_RIGHT_TO_LEFT;
        } else if (cls[i] == U_LEFT_TO_RIGHT) {
            strong = U_LEFT_TO_RIGHT;
        } else if (cls[i] == U_EUROPEAN_NUMBER && strong == U_RIGHT_TO_LEFT_ARABIC) {
            cls[i] = U_ARABIC_NUMBER;
        }
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const std::uint8_t d = cls[i], before = cls[i - 1], after = cls[i + 1];
        if ((d == U_EUROPEAN_NUMBER_SEPARATOR || d == U_COMMON_NUMBER_SEPARATOR) &&
            before == U_EUROPEAN_NUMBER && after == U_EUROPEAN_NUMBER)
            cls[i] = U_EUROPEAN_NUMBER;
        else if (d == U_COMMON_NUMBER_SEPARATOR && before == U_ARABIC_NUMBER && after == U_ARABIC_NUMBER)
            cls[i] = U_ARABIC_NUMBER;
    }
    for (std::size_t i = 0; i < n;) {
        if (cls[i] != U_EUROPEAN_NUMBER_TERMINATOR) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && cls[end] == U_EUROPEAN_NUMBER_TERMINATOR) ++end;
        if ((i > 0 && cls[i - 1] == U_EUROPEAN_NUMBER) || (end < n && cls[end] == U_EUROPEAN_NUMBER))
            for (std::size_t k = i; k < end; ++k) cls[k] = U_EUROPEAN_NUMBER;
        i = end;
    }
    // Levels: 1 (right-to-left) or 2 (raised), by W7, N1, N2 and I2.
    const auto strong_side = [&](std::uint8_t d) {
        return d == U_LEFT_TO_RIGHT ? U_LEFT_TO_RIGHT : U_RIGHT_TO_LEFT;  // numbers count as R
    };
    const auto is_neutral = [](std::uint8_t d) {
        return d != U_LEFT_TO_RIGHT && d != U_RIGHT_TO_LEFT && d != U_EUROPEAN_NUMBER &&
               d != U_ARABIC_NUMBER;
    };
    if (ltr) {
        std::uint8_t last = U_RIGHT_TO_LEFT;
        for (std::size_t i = 0; i < n; ++i) {
            if (cls[i] == U_LEFT_TO_RIGHT || cls[i] == U_RIGHT_TO_LEFT)
                last = cls[i];
            else if (cls[i] == U_EUROPEAN_NUMBER && last == U_LEFT_TO_RIGHT)
                cls[i] = U_LEFT_TO_RIGHT;
        }
        if (!resolve_brackets(text, cls)) return false;
        for (std::size_t i = 0; i < n;) {
            if (!is_neutral(cls[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < n && is_neutral(cls[end])) ++end;
            const std::uint8_t before = i > 0 ? strong_side(cls[i - 1]) : U_RIGHT_TO_LEFT;
            const std::uint8_t after = end < n ? strong_side(cls[end]) : U_RIGHT_TO_LEFT;
            if (before == U_LEFT_TO_RIGHT && after == U_LEFT_TO_RIGHT)
                for (std::size_t k = i; k < end; ++k) cls[k] = U_LEFT_TO_RIGHT;
            i = end;
        }
    }
    const auto is_raised = [](std::uint8_t d) {
        return d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER || d == U_LEFT_TO_RIGHT;
    };
    out.resize(n);
    std::size_t to = n;
    for (std::size_t i = 0; i < n;) {
        if (!is_raised(cls[i])) {
            out[--to] = text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < n && is_raised(cls[end])) ++end;
        to -= end - i;
        std::copy(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(end),
                  out.begin() + std::ptrdiff_t(to));
        i = end;
    }
    return true;
}

bool reorder(std::u16string_view visual, bool rtl, std::u16string& out, bool shortcut) {
    BidiObjects& b = bidi_objects();
    if (!b.para || !b.line || visual.size() > std::size_t(INT32_MAX)) return false;
    const auto len = std::int32_t(visual.size());
    thread_local std::u16string shadow;
    const bool shadowed = rtl ? shadow_leading_numbers(visual, shadow) : shadow_marks(visual, shadow);
    // One level throughout: a left-to-right line stays as it is, a
    // right-to-left one is reversed.
    if (shortcut && !shadowed && at_paragraph_level(visual, rtl)) {
        if (rtl)
            out.assign(visual.rbegin(), visual.rend());
        else
            out.assign(visual);
        return true;
    }
    if (shortcut && !shadowed && rtl && reverse_by_levels(visual, out)) return true;
    const std::u16string_view levels_from = shadowed ? std::u16string_view(shadow) : visual;
    UErrorCode err = U_ZERO_ERROR;
    ubidi_setPara(b.para, levels_from.data(), len, rtl ? 1 : 0, nullptr, &err);
    if (U_FAILURE(err)) return false;
    std::int32_t paragraphs = ubidi_countParagraphs(b.para);
    out.resize(visual.size());
    if (paragraphs <= 1 && !is_paragraph_separator(visual.back())) {
        if (shadowed) return write_by_map(b.para, visual, out.data());
        std::int32_t got = ubidi_writeReordered(b.para, out.data(), len, 0, &err);
        return U_SUCCESS(err) && got == len;
    }
    // Each paragraph is reordered as one line. Its separator (CR LF counts
    // as one) stays after the paragraph's text, so the word boundary it
    // marks is not moved to the far end of a right-to-left paragraph.
    for (std::int32_t p = 0; p < paragraphs; ++p) {
        std::int32_t start = 0, limit = 0;
        ubidi_getParagraphByIndex(b.para, p, &start, &limit, nullptr, &err);
        if (U_FAILURE(err) || start < 0 || limit > len || start >= limit) return false;
        std::int32_t text_end = limit;
        for (int k = 0; k < 2 && text_end > start && is_paragraph_separator(visual[text_end - 1]); ++k)
            --text_end;
        for (std::int32_t i = text_end; i < limit; ++i) out[std::size_t(i)] = visual[std::size_t(i)];
        if (text_end == start) continue;
        ubidi_setLine(b.para, start, text_end, b.line, &err);
        if (U_FAILURE(err)) return false;
        if (shadowed) {
            if (!write_by_map(b.line, visual.substr(std::size_t(start), std::size_t(text_end - start)),
                              out.data() + start))
                return false;
            continue;
        }
        std::int32_t got =
            ubidi_writeReordered(b.line, out.data() + start, text_end - start, 0, &err);
        if (U_FAILURE(err) || got != text_end - start) return false;
    }
    return true;
}

}  // namespace

void logical_order_utf16(std::u16string_view visual, bool rtl, std::u16string& out) {
    if (visual.empty()) {
        out.clear();
        return;
    }
    if (!reorder(visual, rtl, out, true)) out.assign(visual);
}

void logical_order_utf16_by_algorithm(std::u16string_view visual, bool rtl, std::u16string& out) {
    if (visual.empty()) {
        out.clear();
        return;
    }
    if (!reorder(visual, rtl, out, false)) out.assign(visual);
}

bool mirror_reversed_brackets(std::u16string& text) {
    static constexpr char16_t kinds[][2] = {{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}, {u'\u00AB', u'\u00BB'}};
    // Most lines hold no closing bracket: one pass tells.
    if (std::none_of(text.begin(), text.end(), [](char16_t c) {
            return c == u')' || c == u']' || c == u'}' || c == u'\u00BB';
        }))
        return false;
    bool changed = false;
    thread_local std::vector<std::size_t> open, stray_close, stray_open;
    for (const auto& kind : kinds) {
        const char16_t opening = kind[0], closing = kind[1];
        if (text.find(closing) == std::u16string::npos) continue;
        open.clear();
        stray_close.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == opening) {
                open.push_back(i);
            } else if (text[i] == closing) {
                if (open.empty())
                    stray_close.push_back(i);
                else
                    open.pop_back();
            }
        }
        if (stray_close.empty() || open.empty()) continue;
        stray_open.assign(open.begin(), open.end());
        std::size_t next_open = 0;
        for (std::size_t close : stray_close) {
            while (next_open < stray_open.size() && stray_open[next_open] < close) ++next_open;
            if (next_open == stray_open.size()) break;
            const std::size_t at = stray_open[next_open];
            bool rtl_between = false;
            for (std::size_t k = close + 1; k < at && !rtl_between; ++k)
                rtl_between = is_rtl_char(text[k]) && !is_combining_mark(text[k]);
            if (!rtl_between) continue;
            text[close] = opening;
            text[at] = closing;
            ++next_open;
            changed = true;
        }
    }
    return changed;
}

bool percent_after_number(std::u16string& text) {
    const auto digit = european_digit;
    bool changed = false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'%' || !digit(text[i + 1])) continue;
        if (i > 0 && (digit(text[i - 1]) || text[i - 1] == u'.' || text[i - 1] == u',' || text[i - 1] == u'%'))
            continue;
        std::size_t end = i + 1;
        while (end < text.size() &&
               (digit(text[end]) ||
                ((text[end] == u'.' || text[end] == u',') && end + 1 < text.size() && digit(text[end + 1]))))
            ++end;
        if (end < text.size() && text[end] == u'%') continue;  // "%12%": leave it
        text.erase(i, 1);
        text.insert(end - 1, 1, u'%');
        i = end - 1;
        changed = true;
    }
    return changed;
}

std::u32string logical_order(std::u32string_view visual, bool rtl) {
    std::u16string in, out;
    append_utf16(in, visual);
    logical_order_utf16(in, rtl, out);
    std::u32string result;
    result.reserve(visual.size());
    append_utf32(result, out);
    return result;
}

}  // namespace murvo
