// core/extract/unicode.hpp: text encodings shared by every stage.
//
// The engine keeps record text as UTF-8 and works on UTF-32 where it needs
// characters. These conversions never fail: invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace murvo {

inline constexpr char32_t replacement_char = 0xFFFD;

// A Unicode scalar value: not a surrogate, at most U+10FFFF.
inline bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Writes c as UTF-8 at `p`, which has room for 4 bytes (U+FFFD when c is
// not a scalar value); returns the end of what it wrote.
inline char* write_utf8(char* p, char32_t c) {
    if (!is_scalar(c)) c = replacement_char;
    if (c < 0x80) {
        *p++ = char(c);
    } else if (c < 0x800) {
        *p++ = char(0xC0 | (c >> 6));
        *p++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    } else {
        *p++ = char(0xF0 | (c >> 18));
        *p++ = char(0x80 | ((c >> 12) & 0x3F));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

// Appends c as UTF-8 (U+FFFD when c is not a scalar value).
inline void append_utf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, std::size_t(write_utf8(bytes, c) - bytes));
}

std::string to_utf8(std::u32string_view s);

// Decodes UTF-8; each invalid or truncated sequence gives one U+FFFD.
std::u32string from_utf8(std::string_view s);
// Appends the code points of `s` (decoded as from_utf8 does) to `out`.
void append_from_utf8(std::u32string& out, std::string_view s);

// Bytes to valid UTF-8, invalid sequences replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// UTF-16BE bytes: pairs form code units, surrogate pairs are joined, an
// unpaired surrogate becomes U+FFFD, a trailing odd byte is ignored.
std::u32string from_utf16be(std::string_view bytes);
// The same into `out`, which is emptied first (its storage is reused).
void assign_utf16be(std::u32string& out, std::string_view bytes);

// A PDF text string: bytes that start with FE FF are UTF-16BE (the marker
// dropped); any other bytes are taken one by one as U+0000..U+00FF.
std::u32string pdf_text_string(std::string_view bytes);
// The same into `out`, which is emptied first (its storage is reused).
void assign_pdf_text_string(std::u32string& out, std::string_view bytes);

// A PDF text string as a document-level value (a title, an outline entry)
// reads it, to UTF-8: FE FF starts UTF-16BE, FF FE UTF-16LE and EF BB BF
// UTF-8 (markers dropped); other bytes are PDFDocEncoding, whose undefined
// codes give U+FFFD. Language escapes (U+001B ... U+001B) in UTF-16 text
// are dropped.
std::string pdf_document_text(std::string_view bytes);

}  // namespace murvo
