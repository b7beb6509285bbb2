// The character map of an embedded TrueType program, read for text.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/font/big_endian.hpp"
#include "core/font/programs.hpp"
#include "core/font/sfnt.hpp"

namespace murvo {

namespace {

// Codes walked over all cmap segments or groups. A real font walks at most
// the 65536 BMP codes per subtable (plus its supplementary groups); damaged
// or hostile subtables with overlapping segments could otherwise ask for
// billions of steps.
constexpr std::uint64_t max_cmap_steps = std::uint64_t(1) << 21;

constexpr char32_t tatweel = 0x0640;

// Covers the blocks Arabic Presentation Forms-A and -B. Chooser ranks these codes above all others
// when several codes share one glyph.
bool is_presentation_form(std::uint32_t c) {
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Glyph id -> the code point chosen for it so far.
class Chooser {
  public:
    // Both vectors are indexed by glyph id. The has_ flags are needed because code 0 is a valid
    // scalar, so a zero in code_ can't mean "unset". With a null digits pointer, digit glyphs are
    // not recorded.
    explicit Chooser(DigitGlyphs* digits = nullptr) : code_(65536, 0), has_(65536, 0), digits_(digits) {}
    void add(std::uint32_t code, std::uint32_t gid) {
        // Surrogates and codes past U+10FFFF are no text.
        if (gid == 0 || gid > 0xFFFF || !is_scalar(char32_t(code))) return;
        // Digits are noted before the choice below, so a glyph that ends up with another code is
        // still known as a digit glyph.
        if (digits_) note_digit(code, gid);
        if (!has_[gid]) {
            has_[gid] = 1;
            code_[gid] = code;
            ++count_;
            return;
        }
        const std::uint32_t cur = code_[gid];
        const bool np = is_presentation_form(code), cp = is_presentation_form(cur);
        // A presentation form beats any other code, and within the same kind the lower code wins,
        // so the order of the add calls does not matter. A glyph reached from U+0627 and U+FE8D
        // keeps U+FE8D; one reached from U+0020 and U+00A0 keeps U+0020.
        if ((np && !cp) || (np == cp && code < cur)) code_[gid] = code;
    }
    GidToUnicode map() const {
        GidToUnicode out;
        out.reserve(count_);
        for (std::uint32_t g = 1; g < 65536; ++g)
            if (has_[g]) out.emplace(std::uint16_t(g), char32_t(code_[g]));
        return out;
    }

  private:
    void note_digit(std::uint32_t code, std::uint32_t gid) {
        static constexpr std::uint32_t zeros[3] = {0x30, 0x0660, 0x06F0};
        for (std::size_t f = 0; f < 3; ++f) {
            if (code < zeros[f] || code > zeros[f] + 9) continue;
            // A slot of 0 means "not seen yet", which works because add() has already dropped
            // glyph 0. The first glyph found for a digit stays. Code 0x0663, for example, goes to
            // row 1, column 3.
            std::uint16_t& slot = digits_->gid[f][code - zeros[f]];
            if (slot == 0) slot = std::uint16_t(gid);
        }
    }

    std::vector<std::uint32_t> code_;
    std::vector<std::uint8_t> has_;
    std::size_t count_ = 0;
    DigitGlyphs* digits_;
};

bool read_format4(const BigEndian& f, std::uint64_t s, Chooser& out) {
    std::uint32_t seg_x2;
    if (!f.u16(s + 6, seg_x2)) return false;
    // Four parallel arrays of 16-bit values follow the header, with two padding bytes after the
    // end codes. For seg_x2 = 4 there are 2 segments, and the arrays start at s + 14, s + 20, s +
    // 24 and s + 28.
    const std::uint64_t seg = seg_x2 / 2, stride = seg * 2;
    const std::uint64_t ends = s + 14, starts = ends + stride + 2, deltas = starts + stride,
                        range_offsets = deltas + stride;
    // This one check spans all four arrays, which is why the loop below ignores the results of its
    // reads.
    if (!f.has(ends, range_offsets + stride - ends)) return false;
    std::uint64_t steps = 0;
    for (std::uint64_t i = 0; i < seg; ++i) {
        std::uint32_t end = 0, start = 0, delta = 0, ro = 0;
        f.u16(ends + 2 * i, end);
        f.u16(starts + 2 * i, start);
        f.u16(deltas + 2 * i, delta);
        f.u16(range_offsets + 2 * i, ro);
        if (start > end) continue;
        // The counter is wider than 16 bits so that a segment ending at 0xFFFF terminates instead
        // of wrapping to 0.
        for (std::uint32_t c = start; c <= end; ++c) {
            // Reaching the limit counts as success: the mappings gathered so far are kept.
            if (++steps > max_cmap_steps) return true;
            std::uint32_t gid;
            if (ro == 0) {
                // The delta works modulo 65536, so it can lower a code: 0x41 + 0xFFC2 = 0x10003,
                // which gives glyph 3.
                gid = (c + delta) & 0xFFFF;
            } else {
                std::uint32_t g;
                // The range offset is measured in bytes from its own slot in the array. The
                // address can lie beyond the span checked above, so this read is tested. A stored
                // 0 means no glyph and must not have the delta added.
                if (!f.u16(range_offsets + 2 * i + ro + 2 * std::uint64_t(c - start), g)) return false;
                gid = g == 0 ? 0 : (g + delta) & 0xFFFF;
            }
            out.add(c, gid);
        }
    }
    return true;
}

bool read_format12(const BigEndian& f, std::uint64_t s, Chooser& out) {
    std::uint32_t groups;
    if (!f.u32(s + 12, groups)) return false;
    if (!f.has(s + 16, std::uint64_t(groups) * 12)) return false;
    std::uint64_t steps = 0;
    for (std::uint64_t i = 0; i < groups; ++i) {
        std::uint32_t start = 0, end = 0, first_gid = 0;
        const std::uint64_t at = s + 16 + 12 * i;
        f.u32(at, start);
        f.u32(at + 4, end);
        f.u32(at + 8, first_gid);
        if (start > end) continue;
        // The sum is done in 64 bits, as a group from 0 to 0xFFFFFFFF would overflow 32. More than
        // 65536 steps are pointless because glyph ids end at 0xFFFF.
        const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(end) - start + 1, 65536);
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint64_t gid = std::uint64_t(first_gid) + k;
            if (gid > 0xFFFF) break;
            if (++steps > max_cmap_steps) return true;
            out.add(std::uint32_t(start + k), std::uint32_t(gid));
        }
    }
    return true;
}

bool same_but_width(const GlyphHeader& a, const GlyphHeader& b) {
    return a.contours == b.contours && a.x_min == b.x_min && a.y_min == b.y_min && a.y_max == b.y_max;
}

// Stretched tatweel glyphs differ from the tatweel only in width: every
// unmapped glyph with the tatweel's contour count, x-minimum, y-minimum and
// y-maximum is a tatweel too.
void add_tatweel_twins(const GlyphOutlines& outlines, GidToUnicode& map) {
    if (!outlines.ok()) return;
    std::uint32_t model = 0x10000;
    // Taking the lowest glyph id makes the model independent of the map's iteration order.
    for (const auto& [gid, c] : map)
        if (c == tatweel && gid < model) model = gid;
    if (model > 0xFFFF) return;
    GlyphHeader m;
    // A glyph without contours is blank and a negative count marks a composite, so neither serves
    // as a model.
    if (!outlines.header(model, m) || m.contours < 1) return;
    const std::uint32_t n = std::min<std::uint32_t>(outlines.glyph_count(), 0x10000);
    for (std::uint32_t g = 0; g < n; ++g) {
        if (map.count(std::uint16_t(g))) continue;
        GlyphHeader h;
        if (outlines.header(g, h) && same_but_width(h, m)) map.emplace(std::uint16_t(g), tatweel);
    }
}

}  // namespace

GidToUnicode truetype_unicode(std::string_view program) {
    DigitGlyphs digits;
    return truetype_unicode(program, digits);
}

GidToUnicode truetype_unicode(std::string_view program, DigitGlyphs& digits) {
    // Cleared first, so that each early return leaves no digits from a former call.
    digits = DigitGlyphs{};
    const BigEndian f(program);
    const SfntTables tables = read_sfnt_tables(f);
    const SfntTable& cmap = tables.cmap;
    if (!cmap.found || cmap.length < 4 || !f.has(cmap.offset, cmap.length)) return {};

    std::uint32_t records = 0;
    f.u16(cmap.offset + 2, records);
    int best = 0;
    std::uint32_t best_offset = 0;
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t rec = std::uint64_t(cmap.offset) + 4 + 8 * i;
        if (!f.has(rec, 8)) break;
        std::uint32_t platform = 0, encoding = 0, offset = 0;
        f.u16(rec, platform);
        f.u16(rec + 2, encoding);
        f.u32(rec + 4, offset);
        if (platform != 3 || offset >= cmap.length) continue;
        // The full Unicode table (encoding 10) is preferred to the BMP one (encoding 1). Others
        // get 0 and can't exceed best; on a tie the first record stays.
        const int priority = encoding == 10 ? 2 : encoding == 1 ? 1 : 0;
        if (priority > best) {
            best = priority;
            best_offset = offset;
        }
    }
    if (best == 0) return {};

    const std::uint64_t s = std::uint64_t(cmap.offset) + best_offset;
    std::uint32_t format;
    if (!f.u16(s, format)) return {};
    Chooser chooser(&digits);
    bool ok = false;
    if (format == 4) ok = read_format4(f, s, chooser);
    else if (format == 12) ok = read_format12(f, s, chooser);
    // A reader can fail after it has already noted some digits, so these are dropped along with
    // the map.
    if (!ok) {
        digits = DigitGlyphs{};
        return {};
    }

    GidToUnicode map = chooser.map();
    add_tatweel_twins(GlyphOutlines(f, tables), map);
    return map;
}

}  // namespace murvo
