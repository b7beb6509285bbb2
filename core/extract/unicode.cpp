/*
 * Converts text between UTF-8, UTF-16BE, UTF-32 and the byte forms of PDF strings. UTF-8 is
 * decoded one sequence at a time by a shared decoder that moves the caller's index; both the
 * conversion to UTF-32 and the clean-up of raw bytes loop on it. The PDF string readers look at
 * the first bytes for a marker and pass UTF-16 on to one routine that joins surrogates. Several
 * functions that return a new string are thin wrappers over ones that fill or extend the caller's,
 * and no state is kept between calls.
 */
#include "core/extract/unicode.hpp"

namespace murvo {

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input consumes
// the bytes of the maximal valid prefix (at least one) and gives U+FFFD.
static char32_t next_utf8(std::string_view s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The caller must ensure i < s.size(), since this byte is read without a check.
    unsigned char c0 = b(i);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    // Two bytes, as Arabic letters take: read at once.
    if (c0 >= 0xC2 && c0 <= 0xDF && i + 1 < s.size() && (b(i + 1) & 0xC0) == 0x80) {
        const unsigned char c1 = b(i + 1);
        i += 2;
        return (char32_t(c0 & 0x1F) << 6) | (c1 & 0x3F);
    }
    int n;
    char32_t cp;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the second
    // byte: E0 and F0 to refuse overlong forms, ED to refuse surrogates, F4 to refuse values above
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 1;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 2;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 3;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        // A byte that can start no sequence is consumed alone, so the callers' loops still
        // advance.
        ++i;
        return replacement_char;
    }
    ++i;
    for (int k = 0; k < n; ++k) {
        if (i >= s.size()) return replacement_char;
        unsigned char c = b(i);
        // The offending byte is not consumed, as it may start the next character: E2 82 41 gives
        // U+FFFD and then A.
        if (c < lo || c > hi) return replacement_char;
        lo = 0x80;
        hi = 0xBF;
        // Six more bits per continuation byte: for E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

std::u32string from_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    append_from_utf8(out, s);
    return out;
}

// Each byte gives at most one code point: written through a pointer into
// that much room, then cut to what was written.
void append_from_utf8(std::u32string& out, std::string_view s) {
    const std::size_t old = out.size();
    out.resize(old + s.size());
    // Taken after the resize, which may move the storage.
    char32_t* p = out.data() + old;
    for (std::size_t i = 0; i < s.size();) *p++ = next_utf8(s, i);
    out.resize(std::size_t(p - out.data()));
}

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t start = i;
        char32_t c = next_utf8(bytes, i);
        // The decoder returns U+FFFD both for damage and for a properly encoded U+FFFD; the
        // consumed bytes tell them apart.
        if (c == replacement_char && !(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
            append_utf8(out, replacement_char);
        else
            out.append(bytes.substr(start, i - start));
    }
    return out;
}

void assign_utf16be(std::u32string& out, std::string_view bytes) {
    out.clear();
    std::size_t n = bytes.size() / 2;
    out.reserve(n);
    auto unit = [&](std::size_t k) {
        return char32_t((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                        static_cast<unsigned char>(bytes[2 * k + 1]));
    };
    for (std::size_t k = 0; k < n; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < n) {
                char32_t v = unit(k + 1);
                if (v >= 0xDC00 && v <= 0xDFFF) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // U+1F600.
                    out += 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                    ++k;
                    continue;
                }
            }
            // The unit after a lone high surrogate is left for the next turn, so D83D 0041 gives
            // U+FFFD and then A.
            out += replacement_char;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out += replacement_char;
        } else {
            out += u;
        }
    }
}

std::u32string from_utf16be(std::string_view bytes) {
    std::u32string out;
    assign_utf16be(out, bytes);
    return out;
}

void assign_pdf_text_string(std::u32string& out, std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        assign_utf16be(out, bytes.substr(2));
        return;
    }
    out.clear();
    out.reserve(bytes.size());
    // Without the unsigned cast, a byte such as E9 would be sign-extended where char is signed.
    for (char c : bytes) out += char32_t(static_cast<unsigned char>(c));
}

std::u32string pdf_text_string(std::string_view bytes) {
    std::u32string out;
    assign_pdf_text_string(out, bytes);
    return out;
}

std::string pdf_document_text(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::u32string text;
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        text = from_utf16be(bytes.substr(2));
    } else if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        // Swapping each pair lets the big-endian decoder do the work; an odd last byte stays put
        // and is ignored there.
        std::string swapped(bytes.substr(2));
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        text = from_utf16be(swapped);
    } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        return sanitize_utf8(bytes.substr(3));
    } else {
        // PDFDocEncoding where it differs from Latin-1: 0x18..0x1F and 0x80..0xA0.
        static constexpr char16_t low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                            0x02DD, 0x02DB, 0x02DA, 0x02DC};
        static constexpr char16_t high[33] = {
            0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
            0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
            0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
            0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
        std::string out;
        out.reserve(bytes.size());
        for (unsigned char c : bytes) {
            // Codes outside the tables keep their Latin-1 value; 0xA0 takes high[32], U+20AC.
            char32_t u = c;
            if (c >= 0x18 && c <= 0x1F) u = low[c - 0x18];
            else if (c >= 0x80 && c <= 0xA0) u = high[c - 0x80];
            else if (c == 0x7F || c == 0xAD) u = replacement_char;
            append_utf8(out, u);
        }
        return out;
    }
    std::string out;
    out.reserve(text.size() * 2);
    // Each U+001B flips this, and neither the marks nor what lies between them is written: 1B e n
    // 1B H i gives Hi.
    bool in_escape = false;
    for (char32_t c : text) {
        if (c == 0x1B) {
            in_escape = !in_escape;
            continue;
        }
        if (!in_escape) append_utf8(out, c);
    }
    return out;
}

}  // namespace murvo
