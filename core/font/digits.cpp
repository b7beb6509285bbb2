// The digits a page shows where /ToUnicode names ASCII digits, and the
// Farsi yeh a Persian map names by the Arabic letter.
#include "core/font/digits.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/font/big_endian.hpp"
#include "core/font/equivalence.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

constexpr char32_t arabic_indic_zero = 0x0660, extended_zero = 0x06F0;

// One code whose /ToUnicode text is one ASCII digit.
struct DigitCode {
    std::uint32_t code = 0;
    std::uint16_t gid = 0;
    int value = 0;
};

bool ascii_digit(const std::u32string& t) { return t.size() == 1 && t[0] >= U'0' && t[0] <= U'9'; }

// Codes the map may give an ASCII digit; each is checked through lookup(),
// which knows which entry wins. A range contributes at most ten codes.
std::vector<std::uint32_t> candidate_codes(const CMap& cmap) {
    std::vector<std::uint32_t> out;
    for (const auto& [code, text] : cmap.single)
        if (ascii_digit(text)) out.push_back(code);
    for (const CMapRange& r : cmap.ranges) {
        if (r.listed) {
            for (std::size_t k = 0; k < r.texts.size() && std::uint64_t(r.low) + k <= r.high; ++k)
                if (ascii_digit(r.texts[k])) out.push_back(r.low + std::uint32_t(k));
            continue;
        }
        if (r.base.size() != 1 || r.base[0] > U'9') continue;
        const std::uint64_t skip = r.base[0] < U'0' ? U'0' - r.base[0] : 0;
        for (std::uint64_t c = std::uint64_t(r.low) + skip, v = r.base[0] + skip; c <= r.high && v <= U'9'; ++c, ++v)
            out.push_back(std::uint32_t(c));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Letters of Persian and Urdu that Arabic text does not use. Keheh, Farsi
// yeh and the heh variants are left out: Arabic maps name them too (an
// Egyptian text's dotless final yeh as U+06CC).
bool persian_or_urdu_letter(char32_t c) {
    switch (compat_single(c)) {
        case 0x067E: case 0x0686: case 0x0698: case 0x06AF:                // پ چ ژ گ
        case 0x0679: case 0x0688: case 0x0691: case 0x06BA: case 0x06D2:  // ٹ ڈ ڑ ں ے
        case 0x06D3:                                                      // ۓ
            return true;
        default:
            return false;
    }
}

bool names_persian_or_urdu(const CMap& cmap) {
    const auto any = [](const std::u32string& t) { return std::any_of(t.begin(), t.end(), persian_or_urdu_letter); };
    for (const auto& entry : cmap.single)
        if (any(entry.second)) return true;
    for (const CMapRange& r : cmap.ranges) {
        if (any(r.base)) return true;
        for (const auto& t : r.texts)
            if (any(t)) return true;
    }
    return false;
}

// The outline vote of one digit glyph: +1 Arabic-Indic shape, -1 ASCII
// shape, 0 when its header does not tell. `tallest` is the greatest height
// among the font's digit glyphs.
int outline_vote(int value, const GlyphHeader& h, std::int32_t tallest) {
    const std::int32_t height = h.y_max - h.y_min;
    switch (value) {
        case 0:  // a small dot or lozenge; ASCII: a tall ring
            if (h.contours == 1 && 2 * height < tallest) return 1;
            return h.contours >= 2 || 2 * height >= tallest ? -1 : 0;
        case 5:  // a ring; ASCII: one stroke
            return h.contours == 2 ? 1 : h.contours == 1 ? -1 : 0;
        case 6:  // one stroke; ASCII: a ring with a tail
            return h.contours == 1 ? 1 : h.contours == 2 ? -1 : 0;
        case 8:  // a caret; ASCII: two rings
            return h.contours == 1 ? 1 : h.contours >= 2 ? -1 : 0;
        default:
            return 0;
    }
}

// Whether the outlines of the font's digit glyphs show Arabic-Indic shapes.
bool outlines_show_arabic_indic(std::string_view program, const std::vector<DigitCode>& codes) {
    const BigEndian f(program);
    const SfntTables tables = read_sfnt_tables(f);
    const GlyphOutlines outlines(f, tables);
    if (!outlines.ok()) return false;
    std::array<std::optional<GlyphHeader>, 10> by_value;
    std::int32_t tallest = 0;
    for (const DigitCode& c : codes) {
        GlyphHeader h;
        if (by_value[std::size_t(c.value)] || !outlines.header(c.gid, h) || h.contours < 1) continue;
        by_value[std::size_t(c.value)] = h;
        tallest = std::max(tallest, h.y_max - h.y_min);
    }
    if (tallest <= 0) return false;
    int arabic = 0;
    for (int v = 0; v < 10; ++v) {
        if (!by_value[std::size_t(v)]) continue;
        const int vote = outline_vote(v, *by_value[std::size_t(v)], tallest);
        if (vote < 0) return false;
        arabic += vote;
    }
    return arabic >= 2;
}

}  // namespace

std::unordered_map<std::uint32_t, char32_t> shown_digits(const FontDecoder& d, std::string_view program,
                                                         const DigitGlyphs& digits) {
    std::unordered_map<std::uint32_t, char32_t> out;
    std::vector<DigitCode> codes;
    for (std::uint32_t code : candidate_codes(d.to_unicode)) {
        const auto t = lookup(d.to_unicode, code);
        DigitCode c;
        if (!t || !ascii_digit(*t) || !glyph_of(d, code, c.gid)) continue;
        c.code = code;
        c.value = int((*t)[0] - U'0');
        codes.push_back(c);
    }
    if (codes.empty()) return out;

    // Per glyph: the families the program gives it for its own value.
    bool program_speaks = false;
    std::vector<std::uint8_t> families(codes.size(), 0);  // bit 1 Arabic-Indic, bit 2 extended
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const DigitCode& c = codes[i];
        for (std::size_t f = 0; f < 3; ++f)
            for (int v = 0; v < 10; ++v) {
                if (digits.gid[f][std::size_t(v)] != c.gid) continue;
                if (v != c.value) return {};
                program_speaks = true;
                if (f > 0) families[i] |= std::uint8_t(f);
            }
        auto it = d.gid_to_unicode.find(c.gid);
        if (it == d.gid_to_unicode.end()) continue;
        program_speaks = true;
        const char32_t u = it->second;
        const int value = digit_value(u);
        if (value < 0) continue;
        if (value != c.value) return {};
        if (u >= arabic_indic_zero && u <= arabic_indic_zero + 9) families[i] |= 1;
        if (u >= extended_zero && u <= extended_zero + 9) families[i] |= 2;
    }
    if (!program_speaks) {
        if (!outlines_show_arabic_indic(program, codes)) return out;
        std::fill(families.begin(), families.end(), std::uint8_t(3));
    }
    int persian = -1;  // decided on first need
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (families[i] == 0) continue;
        bool extended = families[i] == 2;
        if (families[i] == 3) {
            if (persian < 0) persian = names_persian_or_urdu(d.to_unicode) ? 1 : 0;
            extended = persian == 1;
        }
        out.emplace(codes[i].code, (extended ? extended_zero : arabic_indic_zero) + char32_t(codes[i].value));
    }
    return out;
}

std::unordered_map<std::uint32_t, char32_t> persian_yeh(const FontDecoder& d) {
    constexpr char32_t arabic_yeh = 0x064A, farsi_yeh = 0x06CC;
    std::unordered_map<std::uint32_t, char32_t> out;
    if (d.gid_to_unicode.empty()) return out;
    // Codes the map gives the text U+064A, and whether it names U+06CC.
    std::vector<std::uint32_t> codes;
    bool names_farsi_yeh = false;
    const auto note = [&](std::uint32_t code, const std::u32string& t) {
        if (t.size() != 1) return;
        if (t[0] == arabic_yeh) codes.push_back(code);
        names_farsi_yeh = names_farsi_yeh || t[0] == farsi_yeh;
    };
    for (const auto& [code, text] : d.to_unicode.single) note(code, text);
    for (const CMapRange& r : d.to_unicode.ranges) {
        if (r.listed) {
            for (std::size_t k = 0; k < r.texts.size() && std::uint64_t(r.low) + k <= r.high; ++k)
                note(r.low + std::uint32_t(k), r.texts[k]);
        } else if (r.base.size() == 1) {
            for (char32_t c : {arabic_yeh, farsi_yeh})
                if (c >= r.base[0] && std::uint64_t(r.low) + (c - r.base[0]) <= r.high)
                    note(r.low + std::uint32_t(c - r.base[0]), std::u32string(1, c));
        }
    }
    if (codes.empty() || !names_farsi_yeh || !names_persian_or_urdu(d.to_unicode)) return out;
    for (std::uint32_t code : codes) {
        const auto t = lookup(d.to_unicode, code);
        std::uint16_t gid = 0;
        if (!t || *t != std::u32string(1, arabic_yeh) || !glyph_of(d, code, gid)) continue;
        auto it = d.gid_to_unicode.find(gid);
        if (it != d.gid_to_unicode.end() && it->second >= 0xFBFC && it->second <= 0xFBFF) out.emplace(code, farsi_yeh);
    }
    return out;
}

}  // namespace murvo
