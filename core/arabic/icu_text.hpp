// core/arabic/icu_text.hpp: the line builder's boundary to ICU.
//
// Line text is kept as UTF-32; ICU works on UTF-16. The conversions here
// never fail: a value that is not a Unicode scalar (a lone surrogate, or
// beyond U+10FFFF) becomes U+FFFD on the way in, so two lone surrogates can
// never pair up into a different character. ICU's normaliser instances are
// process-wide singletons that ICU itself caches.
#pragma once

#include <unicode/utf16.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/extract/unicode.hpp"

namespace murvo {

// Writes c at p in UTF-16 (U+FFFD for a value that is not a scalar);
// returns the end of what was written. Room for two units is the caller's.
inline char16_t* write_utf16(char16_t* p, char32_t c) {
    if (!is_scalar(c)) c = replacement_char;
    if (c < 0x10000) {
        *p++ = char16_t(c);
    } else {
        *p++ = char16_t(U16_LEAD(c));
        *p++ = char16_t(U16_TRAIL(c));
    }
    return p;
}

void append_utf16(std::u16string& out, std::u32string_view text);
void append_utf32(std::u32string& out, std::u16string_view text);

// NFKC of `in` into `out` (replaced; the two must not overlap). Leaves
// `out` equal to `in` when ICU is unavailable or fails. A text made only of
// characters that always start a normalisation segment, in the ranges line
// text is mostly made of, is mapped character by character from a table
// taken from ICU on first use; any other goes to ICU's normaliser, as
// nfkc_utf16_by_icu does. The two give the same result.
void nfkc_utf16(std::u16string_view in, std::u16string& out);
void nfkc_utf16_by_icu(std::u16string_view in, std::u16string& out);

// The canonical decomposition (full NFD mapping) of c when it is exactly two
// code points; false when c has no such decomposition.
bool canonical_pair(char32_t c, char32_t& first, char32_t& second);

// u_charDirection(c) as a UCharDirection value.
std::uint8_t bidi_class_from_icu(char32_t c);

// The same, from a table for the Basic Multilingual Plane built on first
// use (line building asks for every character of every line), from ICU
// past it. Inline, with its table, so that per-character loops inline the
// look-up.
struct BmpBidiClasses {
    BmpBidiClasses() {
        for (char32_t c = 0; c < 0x10000; ++c) classes[c] = bidi_class_from_icu(c);
    }
    std::uint8_t classes[0x10000];
};
inline std::uint8_t bidi_class(char32_t c) {
    static const BmpBidiClasses bmp;
    return c < 0x10000 ? bmp.classes[c] : bidi_class_from_icu(c);
}

// The Unicode Alphabetic property.
bool has_alphabetic_property(char32_t c);

// The shape an Arabic presentation form stands for, from its decomposition
// type, and whether the letter it stands for can join the letter after it
// (dual-joining) and the letter before it (dual- or right-joining).
enum class JoiningForm : unsigned char { none, isolated, initial, medial, final };
// `letter` receives the one letter the form stands for (0 for a ligature).
// The answers for U+FB50..U+FEFF are worked out all at once on first use
// and kept; inline, with its table, as line building asks of nearly every
// glyph.
struct PresentationForms {
    struct Entry {
        char16_t letter = 0;
        JoiningForm form = JoiningForm::none;
        bool joins_next = false, joins_previous = false;
    };
    static constexpr char32_t first = 0xFB50, end = 0xFF00;
    PresentationForms();
    Entry entries[end - first];
};
inline JoiningForm presentation_form(char32_t c, bool& joins_next, bool& joins_previous,
                                     char32_t& letter) {
    if ((c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) {
        static const PresentationForms forms;
        const PresentationForms::Entry& e = forms.entries[c - PresentationForms::first];
        joins_next = e.joins_next;
        joins_previous = e.joins_previous;
        letter = e.letter;
        return e.form;
    }
    joins_next = joins_previous = false;
    letter = 0;
    return JoiningForm::none;
}

}  // namespace murvo
