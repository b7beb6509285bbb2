// The built-in encoding and glyph names of an embedded CFF program.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/font/big_endian.hpp"
#include "core/font/programs.hpp"

namespace murvo {

// The standard names come as one block of text, a name per line, with its size given separately.
extern const char cff_standard_strings_text[];
extern const std::size_t cff_standard_strings_text_size;

namespace {

// String ids below this are standard names; from here on they count into the font's own String
// INDEX.
constexpr std::uint32_t standard_string_count = 391;

// The 391 standard strings, as views into the embedded text; built once.
const std::vector<std::string_view>& standard_strings() {
    // The views stay valid because the text they point into lives as long as the program.
    static const std::vector<std::string_view> list = [] {
        std::vector<std::string_view> out;
        out.reserve(standard_string_count);
        std::string_view all(cff_standard_strings_text, cff_standard_strings_text_size);
        std::size_t pos = 0;
        while (pos < all.size()) {
            std::size_t end = all.find('\n', pos);
            // The last line may lack a newline; pos then passes the end and the loop stops.
            if (end == std::string_view::npos) end = all.size();
            std::string_view line = all.substr(pos, end - pos);
            pos = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
            while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            // A name's position in the list is its string id, so blank lines must not take a
            // place.
            if (!line.empty()) out.push_back(line);
        }
        return out;
    }();
    return list;
}

// A CFF INDEX: count, offset size, and where its offsets and data lie.
struct Index {
    std::uint32_t count = 0;
    unsigned off_size = 0;
    std::uint64_t offsets = 0;    // first offset entry
    std::uint64_t data_base = 0;  // offsets are counted from this byte + 1
    std::uint64_t end = 0;        // first byte after the INDEX
};

// Reads the INDEX header at `at` and checks that its offset table and data lie inside the program.
// The resulting `end` is where a following INDEX starts, which is how the caller steps from one to
// the next.
bool read_index(const BigEndian& f, std::uint64_t at, Index& out) {
    std::uint32_t count;
    if (!f.u16(at, count)) return false;
    out = Index{};
    out.count = count;
    if (count == 0) {
        // An empty INDEX is just its two count bytes, with no offset size or table.
        out.end = at + 2;
        return true;
    }
    std::uint32_t off_size;
    if (!f.u8(at + 2, off_size) || off_size < 1 || off_size > 4) return false;
    out.off_size = off_size;
    out.offsets = at + 3;
    // There is one more offset than elements, so that element i ends where element i + 1 starts.
    const std::uint64_t table = std::uint64_t(count + 1) * off_size;
    if (!f.has(out.offsets, table)) return false;
    // Stored offsets start at 1. With an INDEX at 4, count 2 and offset size 1, the table is bytes
    // 7 to 9, data_base is 9, and offset 1 means byte 10.
    out.data_base = out.offsets + table - 1;
    std::uint32_t last = 0;
    f.read(out.offsets + std::uint64_t(count) * off_size, off_size, last);
    // The last offset is one more than the size of the data, so it is at least 1 even when all
    // elements are empty.
    if (last < 1 || !f.has(out.data_base + 1, last - 1)) return false;
    out.end = out.data_base + last;
    return true;
}

// Element i of an INDEX as [begin, end) byte offsets; false when damaged.
bool index_element(const BigEndian& f, const Index& ix, std::uint32_t i, std::uint64_t& begin,
                   std::uint64_t& end) {
    if (i >= ix.count) return false;
    std::uint32_t a, b;
    if (!f.read(ix.offsets + std::uint64_t(i) * ix.off_size, ix.off_size, a) ||
        !f.read(ix.offsets + std::uint64_t(i + 1) * ix.off_size, ix.off_size, b))
        return false;
    // Equal offsets are allowed and give an empty element.
    if (a < 1 || b < a) return false;
    begin = ix.data_base + a;
    end = ix.data_base + b;
    return end <= ix.end && f.has(begin, end - begin);
}

// The zero defaults for charset and encoding stand when the Top DICT omits those operators; both
// then select predefined tables. CharStrings has no such default, hence the separate flag.
struct TopDict {
    bool cid_keyed = false;
    bool has_charstrings = false;
    std::int64_t charstrings = 0, charset = 0, encoding = 0;
};

// Walks the DICT as a stream in which operands come before their operator. Numbers are collected
// until an operator takes the last one and clears the list: 1C 01 F4 11 pushes 500, then operator
// 17 stores it as the CharStrings offset. Returns false on a truncated number or a reserved byte.
bool parse_top_dict(std::string_view d, TopDict& out) {
    std::int64_t operands[48];
    int n = 0;
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(d[k])); };
    auto push = [&](std::int64_t v) {
        // Operands beyond the array's room are dropped, not written past its end.
        if (n < 48) operands[n++] = v;
    };
    while (i < d.size()) {
        const std::uint32_t b0 = byte(i);
        if (b0 <= 21) {
            std::uint32_t op = b0;
            ++i;
            if (b0 == 12) {
                if (i >= d.size()) return false;
                // Two-byte operators are moved to 1200 and up so that they cannot collide with the
                // one-byte ones: 12 30 becomes 1230, which marks a CID-keyed font.
                op = 1200 + byte(i++);
            }
            const std::int64_t last = n > 0 ? operands[n - 1] : 0;
            if (op == 1230) out.cid_keyed = true;
            else if (op == 17 && n > 0) out.has_charstrings = true, out.charstrings = last;
            else if (op == 15 && n > 0) out.charset = last;
            else if (op == 16 && n > 0) out.encoding = last;
            n = 0;
        } else if (b0 == 28) {
            if (i + 3 > d.size()) return false;
            // The 16-bit cast restores the sign: FF FF is -1, not 65535.
            push(std::int16_t(std::uint16_t((byte(i + 1) << 8) | byte(i + 2))));
            i += 3;
        } else if (b0 == 29) {
            if (i + 5 > d.size()) return false;
            push(std::int32_t((byte(i + 1) << 24) | (byte(i + 2) << 16) | (byte(i + 3) << 8) | byte(i + 4)));
            i += 5;
        } else if (b0 == 30) {
            // A real number: nibbles up to the end nibble 0xF. Its value does
            // not matter for the operators read here.
            ++i;
            bool done = false;
            while (i < d.size() && !done) {
                const std::uint32_t b = byte(i++);
                done = (b >> 4) == 0xF || (b & 0xF) == 0xF;
            }
            if (!done) return false;
            // The placeholder keeps the operand count right.
            push(0);
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 to 107; byte 139 is 0.
            push(std::int64_t(b0) - 139);
            ++i;
        } else if (b0 >= 247 && b0 <= 250) {
            if (i + 2 > d.size()) return false;
            // Two bytes cover 108 to 1131: F7 00 is 108 and FA FF is 3 * 256 + 255 + 108.
            push((std::int64_t(b0) - 247) * 256 + byte(i + 1) + 108);
            i += 2;
        } else if (b0 >= 251 && b0 <= 254) {
            if (i + 2 > d.size()) return false;
            // The mirror image, -108 down to -1131.
            push(-(std::int64_t(b0) - 251) * 256 - byte(i + 1) - 108);
            i += 2;
        } else {
            return false;  // reserved byte
        }
    }
    return true;
}

// String id of every glyph (glyph 0 is .notdef); false when unreadable.
bool read_charset(const BigEndian& f, std::int64_t offset, std::uint32_t n, std::vector<std::uint32_t>& sid) {
    // Glyph 0 keeps id 0: the formats below do not store it, so their entries start at glyph 1.
    sid.assign(n, 0);
    if (offset == 0) {
        // In the predefined charset at offset 0, the string id equals the glyph number.
        for (std::uint32_t g = 0; g < n; ++g) sid[g] = g;
        return true;
    }
    if (offset < 0 || offset <= 2) return false;  // expert charsets (1, 2)
    const std::uint64_t at = std::uint64_t(offset);
    std::uint32_t format;
    if (!f.u8(at, format)) return false;
    if (format == 0) {
        for (std::uint32_t g = 1; g < n; ++g)
            if (!f.u16(at + 1 + 2 * std::uint64_t(g - 1), sid[g])) return false;
        return true;
    }
    if (format == 1 || format == 2) {
        // The two range formats differ only in the width of the count that follows the first id.
        const unsigned left_size = format == 1 ? 1 : 2;
        std::uint64_t pos = at + 1;
        std::uint32_t g = 1;
        while (g < n) {
            std::uint32_t first, left;
            if (!f.u16(pos, first) || !f.read(pos + 2, left_size, left)) return false;
            pos += 2 + left_size;
            // `left` counts the ids after the first, so first 34 with left 2 names three glyphs,
            // 34 to 36. Each range fills at least one glyph, which ends the outer loop, and g < n
            // cuts a range that runs past the last glyph.
            for (std::uint64_t k = 0; k <= left && g < n; ++k) sid[g++] = std::uint32_t(first + k);
        }
        return true;
    }
    return false;
}


// The String INDEX, Top DICT and every glyph's string id of a name-keyed
// CFF program; false when any of it cannot be read.
bool read_glyph_sids(const BigEndian& f, Index& strings, TopDict& dict, std::vector<std::uint32_t>& sid) {
    std::uint32_t major, header_size;
    if (f.size() <= 2 || !f.u8(0, major) || major != 1 || !f.u8(2, header_size)) return false;
    Index names, top;
    // The three INDEXes follow each other without gaps, so each must be read before the next can
    // be located.
    if (!read_index(f, header_size, names) || !read_index(f, names.end, top) ||
        !read_index(f, top.end, strings))
        return false;
    std::uint64_t begin, end;
    // Only the first font of the program is read.
    if (!index_element(f, top, 0, begin, end)) return false;
    if (!parse_top_dict(f.bytes(begin, end - begin), dict)) return false;
    // In a CID-keyed font the charset holds CIDs, not string ids, so no names could be taken from
    // it.
    if (dict.cid_keyed || !dict.has_charstrings || dict.charstrings <= 0) return false;
    Index charstrings;
    if (!read_index(f, std::uint64_t(dict.charstrings), charstrings)) return false;
    // The number of charstrings is the number of glyphs, which the charset does not state itself.
    return read_charset(f, dict.charset, charstrings.count, sid);
}

// The name of a string id: a standard string or one of the String INDEX;
// false when it lies outside both.
bool sid_name(const BigEndian& f, const Index& strings, std::uint32_t id, std::string_view& name) {
    const auto& standard = standard_strings();
    if (id < standard_string_count) {
        // Guards the lookup should the embedded text hold fewer names than the constant says.
        if (id >= standard.size()) return false;
        name = standard[id];
        return true;
    }
    std::uint64_t b, e;
    // Id 391 is element 0 of the font's own strings, 393 is element 2.
    if (!index_element(f, strings, id - standard_string_count, b, e)) return false;
    // The name is a view into the font program, so callers copy it into their result.
    name = f.bytes(b, e - b);
    return true;
}

}  // namespace

// The result is indexed by glyph number. Glyph 0 and glyphs whose name cannot be read stay empty
// strings, while an unreadable or CID-keyed program gives an empty vector.
std::vector<std::string> cff_glyph_names(std::string_view program) {
    const BigEndian f(program);
    Index strings;
    TopDict dict;
    std::vector<std::uint32_t> sid;
    if (!read_glyph_sids(f, strings, dict, sid)) return {};
    std::vector<std::string> out(sid.size());
    for (std::size_t g = 1; g < sid.size(); ++g) {
        std::string_view name;
        if (sid_name(f, strings, sid[g], name)) out[g] = std::string(name);
    }
    return out;
}

// Joins two tables: the encoding maps codes to glyphs, the charset maps glyphs to string ids.
// Pairs are gathered first and named at the end, so an encoding that breaks off gives no names at
// all.
BuiltinNames cff_builtin_names(std::string_view program) {
    const BigEndian f(program);
    Index strings;
    TopDict dict;
    std::vector<std::uint32_t> sid;
    if (!read_glyph_sids(f, strings, dict, sid)) return {};
    const std::uint32_t n = std::uint32_t(sid.size());

    // Only a custom encoding gives pairs; the predefined ones (0, 1) none.
    if (dict.encoding <= 1) return {};
    const std::uint64_t at = std::uint64_t(dict.encoding);
    std::uint32_t format, count;
    if (!f.u8(at, format) || !f.u8(at + 1, count)) return {};
    // The top bit only flags supplements: 0x81 is format 1.
    format &= 0x7F;  // supplements are not read
    std::vector<std::pair<std::uint8_t, std::uint32_t>> pairs;  // (code, glyph)
    if (format == 0) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t code;
            if (!f.u8(at + 2 + i, code)) return {};
            // Glyph 0 has no code, so the first code belongs to glyph 1. Codes beyond the last
            // glyph are read but dropped.
            if (i + 1 < n) pairs.emplace_back(std::uint8_t(code), i + 1);
        }
    } else if (format == 1) {
        // The glyph number runs on across ranges: (65, left 2) and (97, left 0) give codes 65 to
        // 67 to glyphs 1 to 3 and code 97 to glyph 4. It also advances for codes above 255, which
        // are skipped, so later ranges stay aligned.
        std::uint32_t g = 1;
        for (std::uint32_t r = 0; r < count; ++r) {
            std::uint32_t first, left;
            if (!f.u8(at + 2 + 2 * r, first) || !f.u8(at + 3 + 2 * r, left)) return {};
            for (std::uint32_t k = 0; k <= left; ++k, ++g)
                if (first + k < 256 && g < n) pairs.emplace_back(std::uint8_t(first + k), g);
        }
    } else {
        return {};
    }

    BuiltinNames out;
    for (auto [code, glyph] : pairs) {
        std::string_view name;
        // When a code occurs twice, the later pair with a readable name wins.
        if (sid_name(f, strings, sid[glyph], name)) out[code] = std::string(name);
    }
    return out;
}

}  // namespace murvo
