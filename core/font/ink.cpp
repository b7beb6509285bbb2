// Horizontal ink extents of glyph outlines, from the glyf headers of an
// embedded TrueType program; for simple fonts, the glyph each code paints
// through the program's own cmap.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/font/big_endian.hpp"
#include "core/font/programs.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

// Outside these limits truetype_ink and truetype_simple_ink return an empty result; the limits are
// inclusive.
constexpr std::uint32_t min_units_per_em = 16, max_units_per_em = 16384;

// Yields the default extent for glyph 0, a missing header, a glyph without contours or a reversed
// box. Contours are tested only against 0, so a composite glyph, which glyf marks with -1, passes
// and uses the box in its own header.
InkExtent extent_of(const GlyphOutlines& outlines, std::uint32_t gid) {
    GlyphHeader h;
    if (gid == 0 || !outlines.header(gid, h) || h.contours == 0 || h.x_min > h.x_max) return {};
    return InkExtent{std::int16_t(h.x_min), std::int16_t(h.x_max)};
}

bool usable(const GlyphOutlines& outlines) {
    return outlines.ok() && outlines.units_per_em() >= min_units_per_em &&
           outlines.units_per_em() <= max_units_per_em;
}

// One cmap subtable: its absolute offset and the bytes the cmap table has
// left from there.
struct Subtable {
    std::uint64_t at = 0, room = 0;
    bool found = false;
};

struct Subtables {
    Subtable symbol, mac_roman, unicode, unicode_platform;
};

// Sorts the cmap records into the four kinds the lookups use. The (platform, encoding) pairs are
// (3,0), (1,0) and (3,1), and platform 0 with any encoding.
Subtables find_subtables(const BigEndian& f, const SfntTable& cmap) {
    Subtables out;
    if (!cmap.inside(f) || cmap.length < 4) return out;
    std::uint32_t records = 0;
    f.u16(cmap.offset + 2, records);
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t rec = std::uint64_t(cmap.offset) + 4 + 8 * i;
        // The record count comes from the font and may exceed the table; the walk ends at the
        // first record that does not fit.
        if (rec + 8 > std::uint64_t(cmap.offset) + cmap.length) break;
        std::uint32_t platform = 0, encoding = 0, offset = 0;
        f.u16(rec, platform);
        f.u16(rec + 2, encoding);
        f.u32(rec + 4, offset);
        // Keeps the subtraction for room below from wrapping. The slot stays free, so a later
        // record of the same kind can still fill it.
        if (offset >= cmap.length) continue;
        Subtable* s = platform == 3 && encoding == 0   ? &out.symbol
                    : platform == 1 && encoding == 0   ? &out.mac_roman
                    : platform == 3 && encoding == 1   ? &out.unicode
                    : platform == 0                    ? &out.unicode_platform
                                                       : nullptr;
        // The first usable record of a kind wins; later ones are ignored.
        if (!s || s->found) continue;
        s->at = std::uint64_t(cmap.offset) + offset;
        s->room = cmap.length - offset;
        s->found = true;
    }
    return out;
}

// Looks up `wanted` (ascending, without repeats) in one subtable; fills
// `gids` (parallel to wanted) where it is still 0. Every read is checked
// against the subtable's room in the cmap table.
class SubtableReader {
  public:
    // Both arguments are held by reference and must outlive the reader. The callers here use it as
    // a temporary within one statement.
    SubtableReader(const BigEndian& f, const Subtable& s) : f_(f), s_(s) {}

    void lookup(const std::vector<std::uint32_t>& wanted, std::vector<std::uint16_t>& gids) const {
        std::uint32_t format = 0;
        // A subtable that was not found, or has a format other than 0, 4 or 6, leaves gids
        // untouched, so callers need not test for it.
        if (!s_.found || !u16(0, format)) return;
        if (format == 0) format0(wanted, gids);
        else if (format == 4) format4(wanted, gids);
        else if (format == 6) format6(wanted, gids);
    }

  private:
    bool u16(std::uint64_t rel, std::uint32_t& out) const {
        return rel + 2 <= s_.room && f_.u16(s_.at + rel, out);
    }

    static void set(std::vector<std::uint16_t>& gids, std::size_t k, std::uint32_t gid) {
        // An id that is already set is not overwritten, and a 0 stored here still counts as not
        // found.
        if (gids[k] == 0) gids[k] = std::uint16_t(gid);
    }

    // 256 glyph id bytes from byte 6.
    void format0(const std::vector<std::uint32_t>& wanted, std::vector<std::uint16_t>& gids) const {
        // The codes ascend, so the first one of 256 or more ends the loop. The 0xF000 twins
        // therefore find nothing in this format.
        for (std::size_t k = 0; k < wanted.size() && wanted[k] < 256; ++k) {
            const std::uint64_t rel = 6 + wanted[k];
            std::uint32_t gid = 0;
            if (rel < s_.room && f_.u8(s_.at + rel, gid)) set(gids, k, gid);
        }
    }

    // A code belongs to the first segment whose end code is at least the
    // code, and is mapped when that segment starts at or before it. Walking
    // the segments in order therefore settles the wanted codes as a prefix
    // of their ascending list: one pass over both.
    void format4(const std::vector<std::uint32_t>& wanted, std::vector<std::uint16_t>& gids) const {
        std::uint32_t seg_x2 = 0;
        if (!u16(6, seg_x2)) return;
        const std::uint64_t seg = seg_x2 / 2, stride = seg * 2;
        // Four parallel arrays of seg words each, with a two-byte pad after the end codes. For two
        // segments stride is 4, so ends lie at 14, starts at 20, deltas at 24 and range offsets at
        // 28.
        const std::uint64_t ends = 14, starts = ends + stride + 2, deltas = starts + stride,
                            range_offsets = deltas + stride;
        // The range offsets come last, so this one test covers all four arrays, and the four reads
        // at the top of the loop stay within room.
        if (range_offsets + stride > s_.room) return;
        std::size_t k = 0;
        for (std::uint64_t i = 0; i < seg && k < wanted.size(); ++i) {
            std::uint32_t end = 0, start = 0, delta = 0, ro = 0;
            u16(ends + 2 * i, end);
            u16(starts + 2 * i, start);
            u16(deltas + 2 * i, delta);
            u16(range_offsets + 2 * i, ro);
            // k carries over from segment to segment. Codes beyond the last end code are not
            // visited and keep 0.
            for (; k < wanted.size() && wanted[k] <= end; ++k) {
                const std::uint32_t c = wanted[k];
                // The code lies in the gap before this segment. It is passed over for good, as a
                // later segment may not claim it.
                if (c < start) continue;
                // Without a range offset the id is code plus delta modulo 65536, which lets a
                // delta act as negative: 0x41 + 0xFFE4 = 0x10025, which gives glyph 0x25.
                if (ro == 0) {
                    set(gids, k, (c + delta) & 0xFFFF);
                    continue;
                }
                std::uint32_t g = 0;
                // The offset counts from the position of its own word, not from the start of the
                // subtable. With two segments, i = 1, ro = 4 and a code 3 past start, the id is
                // read at 28 + 2 + 4 + 6 = 40. A 0 found there means no glyph, so the delta is not
                // added to it.
                if (u16(range_offsets + 2 * i + ro + 2 * std::uint64_t(c - start), g) && g != 0)
                    set(gids, k, (g + delta) & 0xFFFF);
            }
        }
    }

    // First code at byte 6, entry count at 8, glyph ids from 10.
    void format6(const std::vector<std::uint32_t>& wanted, std::vector<std::uint16_t>& gids) const {
        std::uint32_t first = 0, count = 0;
        if (!u16(6, first) || !u16(8, count)) return;
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            const std::uint32_t c = wanted[k];
            // Testing c < first beforehand keeps the unsigned subtraction from wrapping.
            if (c < first || c - first >= count) continue;
            std::uint32_t gid = 0;
            if (u16(10 + 2 * std::uint64_t(c - first), gid)) set(gids, k, gid);
        }
    }

    const BigEndian& f_;
    const Subtable& s_;
};

// Glyph ids for codes 0..255 through code-keyed subtables: (3,0) with the
// code and its 0xF000, 0xF100, 0xF200 twins, then (1,0) with the code.
void by_code(const BigEndian& f, const Subtables& subs, std::array<std::uint16_t, 256>& out) {
    std::vector<std::uint32_t> wanted;
    std::vector<std::uint16_t> gids;
    // Each round asks only for codes still without a glyph, so the plain code beats its twins.
    // OR-ing in the high part keeps the list ascending, as lookup needs: 0x41 is tried as 0x0041,
    // 0xF041, 0xF141 and 0xF241.
    for (std::uint32_t high : {0x0000u, 0xF000u, 0xF100u, 0xF200u}) {
        wanted.clear();
        for (std::uint32_t c = 0; c < 256; ++c)
            if (out[c] == 0) wanted.push_back(high | c);
        // With every code settled, the (1,0) subtable need not be asked either.
        if (wanted.empty()) return;
        gids.assign(wanted.size(), 0);
        SubtableReader(f, subs.symbol).lookup(wanted, gids);
        for (std::size_t k = 0; k < wanted.size(); ++k)
            if (gids[k] != 0) out[wanted[k] & 0xFF] = gids[k];
    }
    wanted.clear();
    for (std::uint32_t c = 0; c < 256; ++c)
        if (out[c] == 0) wanted.push_back(c);
    gids.assign(wanted.size(), 0);
    SubtableReader(f, subs.mac_roman).lookup(wanted, gids);
    for (std::size_t k = 0; k < wanted.size(); ++k)
        if (gids[k] != 0) out[wanted[k]] = gids[k];
}

// Glyph ids for codes 0..255 through the Unicode subtable and each code's
// character.
void by_unicode(const BigEndian& f, const Subtables& subs, const std::array<char32_t, 256>& unicode,
                std::array<std::uint16_t, 256>& out) {
    // The (3,1) subtable is preferred; platform 0 serves only when there is none.
    const Subtable& sub = subs.unicode.found ? subs.unicode : subs.unicode_platform;
    if (!sub.found) return;
    // Sorting by character gives lookup its ascending order, and several codes may share one
    // character. If codes 32 and 160 both mean U+0020, it is looked up once and both codes receive
    // the glyph.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (character, code)
    for (std::uint32_t c = 0; c < 256; ++c)
        if (out[c] == 0 && unicode[c] != 0) pairs.emplace_back(std::uint32_t(unicode[c]), c);
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::uint32_t> wanted;
    for (const auto& p : pairs)
        if (wanted.empty() || wanted.back() != p.first) wanted.push_back(p.first);
    std::vector<std::uint16_t> gids(wanted.size(), 0);
    SubtableReader(f, sub).lookup(wanted, gids);
    // pairs and wanted are in the same character order and each character of pairs is in wanted,
    // so k only moves forward and the inner loop stops within bounds.
    std::size_t k = 0;
    for (const auto& [ch, code] : pairs) {
        while (wanted[k] != ch) ++k;
        if (gids[k] != 0) out[code] = gids[k];
    }
}

}  // namespace

GlyphInk truetype_ink(std::string_view program) {
    const BigEndian f(program);
    const GlyphOutlines outlines(f, read_sfnt_tables(f));
    GlyphInk ink;
    if (!usable(outlines)) return ink;
    ink.units_per_em = outlines.units_per_em();
    // Glyph ids have 16 bits, so at most 65536 glyphs are considered.
    const std::uint32_t n = std::min<std::uint32_t>(outlines.glyph_count(), 0x10000);
    ink.extents.resize(n);
    // Starts at 1; extents[0] keeps its default, in line with extent_of treating glyph 0 as having
    // no ink.
    for (std::uint32_t g = 1; g < n; ++g) ink.extents[g] = extent_of(outlines, g);
    return ink;
}

// Maps a glyph to its two parts when components() reports exactly two. Units per em play no role,
// so outlines.ok() is enough here and usable() is not asked.
GlyphPairs truetype_glyph_pairs(std::string_view program) {
    const BigEndian f(program);
    const GlyphOutlines outlines(f, read_sfnt_tables(f));
    GlyphPairs pairs;
    if (!outlines.ok()) return pairs;
    const std::uint32_t n = std::min<std::uint32_t>(outlines.glyph_count(), 0x10000);
    std::array<std::uint16_t, 2> parts{};
    for (std::uint32_t g = 1; g < n; ++g)
        if (outlines.components(g, parts.data(), parts.size()) == 2) pairs.emplace(std::uint16_t(g), parts);
    return pairs;
}

// True when a (3,1) or (1,0) subtable exists, whatever its format. The symbol subtable and
// platform 0 do not count. finish_font_record uses the answer to choose a built-in base encoding.
bool has_text_cmap(std::string_view program) {
    const BigEndian f(program);
    const Subtables subs = find_subtables(f, read_sfnt_tables(f).cmap);
    return subs.unicode.found || subs.mac_roman.found;
}

// Uses the codes alone, without an encoding. An entry of 0 means that no subtable gave the code a
// glyph.
std::array<std::uint16_t, 256> truetype_code_glyphs(std::string_view program) {
    const BigEndian f(program);
    std::array<std::uint16_t, 256> gids{};
    by_code(f, find_subtables(f, read_sfnt_tables(f).cmap), gids);
    return gids;
}

std::array<std::uint16_t, 256> truetype_simple_glyphs(std::string_view program, bool symbolic,
                                                     const std::array<char32_t, 256>& unicode) {
    const BigEndian f(program);
    const Subtables subs = find_subtables(f, read_sfnt_tables(f).cmap);
    std::array<std::uint16_t, 256> gids{};
    // The order sets the priority, since each step fills only entries still at 0. A symbolic font
    // trusts its codes first, another font the characters of its encoding first; the other route
    // then covers the remaining codes.
    if (symbolic) {
        by_code(f, subs, gids);
        by_unicode(f, subs, unicode, gids);
    } else {
        by_unicode(f, subs, unicode, gids);
        by_code(f, subs, gids);
    }
    return gids;
}

GlyphInk truetype_simple_ink(std::string_view program, bool symbolic,
                             const std::array<char32_t, 256>& unicode) {
    const BigEndian f(program);
    const GlyphOutlines outlines(f, read_sfnt_tables(f));
    GlyphInk ink;
    if (!usable(outlines)) return ink;
    const std::array<std::uint16_t, 256> gids = truetype_simple_glyphs(program, symbolic, unicode);
    ink.units_per_em = outlines.units_per_em();
    // The extents are indexed by character code here, whereas truetype_ink indexes them by glyph
    // id. Codes without a glyph hold id 0 and so get the default extent.
    ink.extents.resize(256);
    for (std::uint32_t c = 0; c < 256; ++c) ink.extents[c] = extent_of(outlines, gids[c]);
    return ink;
}

}  // namespace murvo
