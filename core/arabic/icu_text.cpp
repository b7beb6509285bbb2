#include "core/arabic/icu_text.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <climits>
#include <vector>

#include "core/extract/unicode.hpp"

namespace murvo {

// Both write through a pointer into room for the longest result, then cut
// the string to what was written.
void append_utf16(std::u16string& out, std::u32string_view text) {
    const std::size_t old = out.size();
    out.resize(old + 2 * text.size());
    char16_t* p = out.data() + old;
    for (char32_t c : text) p = write_utf16(p, c);
    out.resize(std::size_t(p - out.data()));
}

void append_utf32(std::u32string& out, std::u16string_view text) {
    const std::size_t n = text.size();
    const std::size_t old = out.size();
    out.resize(old + n);
    char32_t* p = out.data() + old;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = text[i];
        if (U16_IS_LEAD(u) && i + 1 < n && U16_IS_TRAIL(text[i + 1])) {
            *p++ = char32_t(U16_GET_SUPPLEMENTARY(u, text[i + 1]));
            ++i;
        } else if (U16_IS_SURROGATE(u)) {
            *p++ = replacement_char;
        } else {
            *p++ = u;
        }
    }
    out.resize(std::size_t(p - out.data()));
}

namespace {

// NFKC of `in` appended to `out` (which never shares storage with `in`);
// `in` itself when ICU is unavailable or fails.
void append_nfkc_by_icu(std::u16string_view in, std::u16string& out) {
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&err);
    if (in.empty() || in.size() > std::size_t(INT32_MAX / 4) || U_FAILURE(err)) {
        out.append(in);
        return;
    }
    const auto len = std::int32_t(in.size());
    // Most Arabic text in base letters is already normalised.
    std::int32_t ok = unorm2_spanQuickCheckYes(nfkc, in.data(), len, &err);
    if (U_FAILURE(err) || ok == len) {
        out.append(in);
        return;
    }
    // Normalised straight into the end of `out`.
    const std::size_t old = out.size();
    std::int32_t cap = len + len / 2 + 16;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(old + std::size_t(cap));
        err = U_ZERO_ERROR;
        std::int32_t got = unorm2_normalize(nfkc, in.data(), len, out.data() + old, cap, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            cap = got;
            continue;
        }
        if (U_FAILURE(err)) break;
        out.resize(old + std::size_t(got));
        return;
    }
    out.resize(old);
    out.append(in);
}

}  // namespace

void nfkc_utf16_by_icu(std::u16string_view in, std::u16string& out) {
    out.clear();
    append_nfkc_by_icu(in, out);
}

namespace {

// NFKC of single characters of the ranges line text is mostly made of
// (Latin to Arabic, general punctuation, Arabic presentation forms), for
// the characters that always have a normalisation boundary before them:
// nothing before such a character can compose or reorder with it or with
// what follows it, so a text made only of them normalises character by
// character. Combining marks that NFKC keeps as they are and that compose
// with nothing before them (the Arabic vowel marks) pass through as well
// where they stand in canonical order: after a character whose full
// decomposition ends in a class no higher than theirs. Others (a mark out
// of order, a hamza above that composes with the alef before it) send the
// text to ICU.
struct NfkcTable {
    static constexpr char16_t ranges[][2] = {{0x0000, 0x07FF}, {0x2000, 0x206F}, {0xFB50, 0xFEFF}};
    static constexpr std::uint16_t not_listed = 0xFFFF;
    // Per character: where its mapping starts in `pool` (not_listed when
    // it has no boundary before it or lies outside the ranges), and the
    // mapping's length.
    std::vector<std::uint16_t> start = std::vector<std::uint16_t>(0x10000, not_listed);
    std::vector<std::uint8_t> length = std::vector<std::uint8_t>(0x10000, 0);
    // Per listed character: the combining class its full compatibility
    // decomposition ends in (0 for a starter). Per character not listed:
    // its combining class when it is a mark that passes through, else 0.
    std::vector<std::uint8_t> ccc = std::vector<std::uint8_t>(0x10000, 0);
    std::u16string pool;
    NfkcTable() {
        UErrorCode err = U_ZERO_ERROR;
        const UNormalizer2* nfkc = unorm2_getNFKCInstance(&err);
        const UNormalizer2* nfkd = unorm2_getNFKDInstance(&err);
        if (U_FAILURE(err) || !nfkc || !nfkd) return;
        std::u16string norm;
        UChar decomposed[64];
        for (const auto& range : ranges) {
            for (char32_t c = range[0]; c <= range[1]; ++c) {
                const char16_t one = char16_t(c);
                if (!unorm2_hasBoundaryBefore(nfkc, UChar32(c))) {
                    UErrorCode mark_err = U_ZERO_ERROR;
                    UChar mapping[32];
                    const std::uint8_t cls = u_getCombiningClass(UChar32(c));
                    if (cls > 0 && u_getIntPropertyValue(UChar32(c), UCHAR_NFKC_QUICK_CHECK) == UNORM_YES &&
                        unorm2_getDecomposition(nfkc, UChar32(c), mapping, 32, &mark_err) < 0 &&
                        U_SUCCESS(mark_err))
                        ccc[c] = cls;
                    continue;
                }
                // No mapping: the character alone is its own NFKC, and its
                // decomposition (a starter, ending in class 0).
                UChar mapping[32];
                UErrorCode map_err = U_ZERO_ERROR;
                std::uint8_t last_class = 0;
                if (unorm2_getDecomposition(nfkc, UChar32(c), mapping, 32, &map_err) < 0 &&
                    U_SUCCESS(map_err)) {
                    norm.assign(1, one);
                } else {
                    nfkc_utf16_by_icu(std::u16string_view(&one, 1), norm);
                    UErrorCode nfkd_err = U_ZERO_ERROR;
                    const std::int32_t n = unorm2_normalize(nfkd, &one, 1, decomposed, 64, &nfkd_err);
                    if (U_FAILURE(nfkd_err) || n <= 0) continue;
                    UChar32 last = 0;
                    std::int32_t end = n;
                    U16_PREV(decomposed, 0, end, last);
                    last_class = u_getCombiningClass(last);
                }
                if (norm.empty() || norm.size() > 0xFF || pool.size() + norm.size() >= not_listed) continue;
                start[c] = std::uint16_t(pool.size());
                length[c] = std::uint8_t(norm.size());
                ccc[c] = last_class;
                pool += norm;
            }
        }
    }
};

const NfkcTable& nfkc_table() {
    static const NfkcTable table;
    return table;
}

}  // namespace

void nfkc_utf16(std::u16string_view in, std::u16string& out) {
    if (in.empty() || in.size() > std::size_t(INT32_MAX / 4)) return nfkc_utf16_by_icu(in, out);
    const NfkcTable& t = nfkc_table();
    out.clear();
    out.reserve(in.size() + 16);
    const std::uint16_t* start = t.start.data();
    const std::uint8_t* length = t.length.data();
    const char16_t* pool = t.pool.data();
    const std::uint8_t* ccc = t.ccc.data();
    // The class the decomposed text so far ends in, and the one it ends in
    // before its trailing marks that passed through: those hold classes
    // from base_class up, in canonical order.
    std::uint8_t last_class = 0, base_class = 0;
    // Where in `out` the trailing marks that passed through start.
    std::size_t run_start = 0;
    // Where the current segment starts, in `in` and in `out`: at the last
    // listed character, which has a normalisation boundary before it.
    std::size_t segment_in = 0, segment_out = 0;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const char16_t c = in[i];
        const std::uint16_t at = start[c];
        if (at != NfkcTable::not_listed) {
            segment_in = i++;
            segment_out = out.size();
            if (length[c] == 1)
                out.push_back(pool[at]);
            else
                out.append(pool + at, length[c]);
            last_class = base_class = ccc[c];
            run_start = out.size();
            continue;
        }
        const std::uint8_t cls = ccc[c];
        if (cls != 0 && cls >= base_class) {
            // A mark that passes through, in canonical order.
            if (cls >= last_class) {
                out.push_back(c);
                last_class = cls;
            } else {
                // In front of the marks of the run with a higher class (a
                // shadda drawn before its fatha), never before the run:
                // what stands before it ends in a class no higher than
                // base_class.
                std::size_t at_mark = out.size();
                while (at_mark > run_start && ccc[out[at_mark - 1]] > cls) --at_mark;
                out.insert(at_mark, 1, c);
            }
            ++i;
            continue;
        }
        // Anything else: ICU normalises the segment, up to the next listed
        // character (the next boundary the table knows of).
        std::size_t end = i + 1;
        while (end < n && start[in[end]] == NfkcTable::not_listed) ++end;
        out.resize(segment_out);
        append_nfkc_by_icu(in.substr(segment_in, end - segment_in), out);
        i = end;
    }
}

bool canonical_pair(char32_t c, char32_t& first, char32_t& second) {
    // Nothing below U+00C0 decomposes; non-scalars have no mapping.
    if (c < 0xC0 || !is_scalar(c)) return false;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
    if (U_FAILURE(err)) return false;
    UChar buf[32];
    std::int32_t len = unorm2_getDecomposition(nfd, UChar32(c), buf, 32, &err);
    if (U_FAILURE(err) || len <= 0) return false;
    char32_t cps[2];
    int count = 0;
    for (std::int32_t i = 0; i < len;) {
        UChar32 cp;
        U16_NEXT(buf, i, len, cp);
        if (count == 2) return false;
        cps[count++] = char32_t(cp);
    }
    if (count != 2) return false;
    first = cps[0];
    second = cps[1];
    return true;
}

std::uint8_t bidi_class_from_icu(char32_t c) { return std::uint8_t(u_charDirection(UChar32(c))); }

bool has_alphabetic_property(char32_t c) {
    return c <= 0x10FFFF && u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

}  // namespace murvo

namespace murvo {

namespace {

JoiningForm look_up_form(char32_t c, bool& joins_next, bool& joins_previous, char32_t& letter);

}  // namespace

PresentationForms::PresentationForms() {
    for (char32_t u = first; u < end; ++u) {
        Entry& e = entries[u - first];
        char32_t l = 0;
        e.form = look_up_form(u, e.joins_next, e.joins_previous, l);
        e.letter = char16_t(l);
    }
}

namespace {

JoiningForm look_up_form(char32_t c, bool& joins_next, bool& joins_previous, char32_t& letter) {
    joins_next = joins_previous = false;
    letter = 0;
    JoiningForm form;
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_DECOMPOSITION_TYPE)) {
        case U_DT_ISOLATED: form = JoiningForm::isolated; break;
        case U_DT_INITIAL: form = JoiningForm::initial; break;
        case U_DT_MEDIAL: form = JoiningForm::medial; break;
        case U_DT_FINAL: form = JoiningForm::final; break;
        default: return JoiningForm::none;
    }
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&err);
    if (U_FAILURE(err) || !nfkd) return form;
    UChar buf[8];
    const std::int32_t n = unorm2_getRawDecomposition(nfkd, UChar32(c), buf, 8, &err);
    if (U_FAILURE(err) || n != 1 || U16_IS_SURROGATE(buf[0])) return form;  // one letter only
    letter = buf[0];
    const auto type = u_getIntPropertyValue(buf[0], UCHAR_JOINING_TYPE);
    joins_next = type == U_JT_DUAL_JOINING;
    joins_previous = joins_next || type == U_JT_RIGHT_JOINING;
    return form;
}

}  // namespace

}  // namespace murvo
