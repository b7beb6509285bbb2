// The standard simple-font encodings and /Differences.
#include "core/font/encoding.hpp"

namespace murvo {

namespace {

// Windows code page 1252, codes 128..159 (0 = no text).
constexpr char16_t win_ansi_high[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// Mac OS Roman, codes 128..255 (0xDB is the euro sign, 0xF0 the Apple logo).
constexpr char16_t mac_roman_high[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

char32_t base_encoding_char(BaseEncoding base, std::uint32_t code) {
    // What passes here is 32..126 and 128..255, so the table lookups below can subtract 128 from
    // any code past 126 without wrapping.
    if (code < 32 || code == 127 || code > 255) return 0;
    switch (base) {
        case BaseEncoding::NoBase:
            return 0;
        case BaseEncoding::Standard:
            // This encoding parts from ASCII at two codes: 0x27 is the curly right quote and 0x60
            // the curly left one.
            if (code == 0x27) return 0x2019;
            if (code == 0x60) return 0x2018;
            return code < 127 ? char32_t(code) : 0;
        case BaseEncoding::WinAnsi:
            if (code < 127) return char32_t(code);
            // With 127 already refused, the index runs 0..31: 0x80 reads entry 0, the euro sign,
            // while 0x81 reads a zero entry and so has no text.
            if (code < 160) return win_ansi_high[code - 128];
            // From 160 up the code page agrees with Latin-1, whose codes equal their Unicode
            // values.
            return char32_t(code);
        case BaseEncoding::MacRoman:
            if (code < 127) return char32_t(code);
            return mac_roman_high[code - 128];
    }
    // Symbol and ZapfDingbats have no case above and end here, without text from this function.
    return 0;
}

SimpleEncoding simple_encoding(std::string_view base_name,
                               const std::vector<std::pair<std::uint8_t, std::string>>& differences) {
    SimpleEncoding enc;
    // A name that matches none of these leaves the default NoBase, under which only codes listed
    // in the differences can have text.
    if (base_name == "WinAnsiEncoding") enc.base = BaseEncoding::WinAnsi;
    else if (base_name == "MacRomanEncoding") enc.base = BaseEncoding::MacRoman;
    else if (base_name == "StandardEncoding" || base_name == "PDFDocEncoding") enc.base = BaseEncoding::Standard;
    // Assignment through operator[] overwrites, which makes the later of two entries for one code
    // win; emplace would keep the earlier one.
    for (const auto& [code, name] : differences) enc.differences[code] = name;
    return enc;
}

std::optional<std::u32string> encoding_text(const SimpleEncoding& enc, std::uint32_t code) {
    if (code > 255) return std::nullopt;
    if (!enc.differences.empty()) {
        // The key is one byte wide, so the range check above must come first: 256 would otherwise
        // be cut to 0 and find the entry of code 0.
        auto it = enc.differences.find(std::uint8_t(code));
        if (it != enc.differences.end()) return glyph_text(it->second);
    }
    char32_t c = base_encoding_char(enc.base, code);
    // The tables' 0 marker becomes an absent value here, so callers never receive a U+0000
    // character from the base table.
    if (c == 0) return std::nullopt;
    return std::u32string(1, c);
}

}  // namespace murvo
