// Character comparisons for the /ToUnicode check, on ICU's NFKD.
#include "core/font/equivalence.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include "core/extract/unicode.hpp"

namespace murvo {

namespace {

const UNormalizer2* nfkd_instance() {
    // The static is initialised once, under the language's thread-safe rule, and a failure is
    // remembered as null for the rest of the process. ICU owns the instance, so it must not be
    // closed.
    static const UNormalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* p = unorm2_getNFKDInstance(&status);
        return U_SUCCESS(status) ? p : nullptr;
    }();
    return n;
}

void append_utf16(std::u16string& out, char32_t c) {
    // Values that are not scalars are replaced before encoding, since the surrogate macros below
    // expect a valid supplementary character.
    if (!is_scalar(c)) c = replacement_char;
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        out.push_back(char16_t(U16_LEAD(c)));
        out.push_back(char16_t(U16_TRAIL(c)));
    }
}

std::u32string from_utf16(const UChar* s, int32_t n) {
    std::u32string out;
    // The loop header has no increment because U16_NEXT moves i itself, by two units for a
    // surrogate pair and by one otherwise.
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(s, i, n, c);
        out.push_back(c < 0 ? replacement_char : char32_t(c));
    }
    return out;
}

}  // namespace

std::u32string compat_decomposition(std::u32string_view text) {
    const UNormalizer2* n = nfkd_instance();
    if (!n || text.empty()) return std::u32string(text);
    std::u16string src;
    src.reserve(text.size() + 2);
    for (char32_t c : text) append_utf16(src, c);
    // Short texts are normalised on the stack; a heap buffer is needed only when the result
    // exceeds 64 units.
    UChar buf[64];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = unorm2_normalize(n, reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()),
                                   buf, 64, &status);
    // On overflow ICU still returns the full length, which sizes the second buffer exactly. The
    // status must be reset first, as ICU calls return at once when handed a failure. A missing
    // terminator is only a warning and passes U_FAILURE.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        std::u16string big(std::size_t(len), u'\0');
        status = U_ZERO_ERROR;
        len = unorm2_normalize(n, reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()),
                               reinterpret_cast<UChar*>(big.data()), len, &status);
        if (U_FAILURE(status)) return std::u32string(text);
        return from_utf16(reinterpret_cast<const UChar*>(big.data()), len);
    }
    if (U_FAILURE(status)) return std::u32string(text);
    return from_utf16(buf, len);
}

// For example, U+FEDB, the initial form of kaf, gives U+0643, while the ligature U+FB01 gives 0
// because it yields two letters. Without a normaliser, or for a non-scalar, c comes back
// unchanged.
char32_t compat_single(char32_t c) {
    if (c < 0xA0) return c;  // no compatibility decomposition below U+00A0
    const UNormalizer2* n = nfkd_instance();
    if (!n || !is_scalar(c)) return c;
    UChar src[2];
    int32_t sl = 0;
    U16_APPEND_UNSAFE(src, sl, c);
    UChar buf[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = unorm2_normalize(n, src, sl, buf, 8, &status);
    if (U_FAILURE(status) || len < 1) return 0;  // overflow: many characters
    int32_t i = 0;
    UChar32 first;
    U16_NEXT(buf, i, len, first);
    // Reading one character must use up the whole result: for U+FB01 len is 2 but i stops at 1, so
    // the answer is 0.
    return i == len && first >= 0 ? char32_t(first) : 0;
}

LetterClass letter_class(char32_t c) {
    // Folding first lets presentation forms match the plain letters listed here. A character with
    // several parts arrives as 0 and falls to None.
    switch (compat_single(c)) {
        case 0x0643: case 0x06A9: return LetterClass::Kaf;
        case 0x0647: case 0x06BE: case 0x06C1: case 0x06D5: return LetterClass::Heh;
        case 0x0649: case 0x064A: case 0x06CC: return LetterClass::Yeh;
        default: return LetterClass::None;
    }
}

char32_t base_letter(char32_t c) {
    const char32_t s = compat_single(c);
    // The gap between the ranges leaves out U+0640, the tatweel. U+0622 lies in range yet gives 0,
    // because it decomposes into alef and a madda mark.
    if ((s >= 0x0621 && s <= 0x063A) || (s >= 0x0641 && s <= 0x064A)) return s;
    return 0;
}

namespace {

// NFKD of one character as UTF-16 in `buf` (no allocation); its length, or
// -1 when ICU cannot normalise it or it does not fit.
int32_t decompose_one(char32_t c, UChar* buf, int32_t cap) {
    const UNormalizer2* n = nfkd_instance();
    if (!n || !is_scalar(c)) return -1;
    UChar src[2];
    int32_t sl = 0;
    U16_APPEND_UNSAFE(src, sl, c);
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = unorm2_normalize(n, src, sl, buf, cap, &status);
    return U_SUCCESS(status) ? len : -1;
}

}  // namespace

bool equivalent(char32_t a, char32_t b) {
    if (a == b) return true;
    // Characters below U+00A0 decompose to themselves, so two different ones cannot match and ICU
    // is not asked.
    if (a < 0xA0 && b < 0xA0) return false;
    UChar da[32], db[32];
    const int32_t la = decompose_one(a, da, 32), lb = decompose_one(b, db, 32);
    // Lengths are compared first, which also keeps std::equal within the filled part of db.
    if (la >= 0 && lb >= 0) return la == lb && std::equal(da, da + la, db);
    // Reached when either decomposition failed; the string version has its own fallback of
    // returning the text unchanged.
    return compat_decomposition(std::u32string_view(&a, 1)) == compat_decomposition(std::u32string_view(&b, 1));
}

bool is_white_space(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return true;
    // The scalar test comes before the cast to ICU's signed type.
    return is_scalar(c) && u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

bool is_separator(char32_t c) {
    return c == 0x002C || c == 0x002E || c == 0x02D9 || c == 0x060C || c == 0x066B || c == 0x066C;
}

bool is_bracket(char32_t c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}':
        case 0x00AB: case 0x00BB: case 0x2039: case 0x203A: case 0xFD3E: case 0xFD3F:
            return true;
        default:
            return false;
    }
}

// Digits of different scripts compare by value through this: U+0665 and U+06F5 both give 5, though
// their decompositions differ.
int digit_value(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 0x0660 && c <= 0x0669) return int(c - 0x0660);
    if (c >= 0x06F0 && c <= 0x06F9) return int(c - 0x06F0);
    return -1;
}

}  // namespace murvo
