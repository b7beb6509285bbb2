// The table directory and glyph outline headers of a TrueType program.
#include "core/font/sfnt.hpp"

#include <string_view>

namespace murvo {

// Walks the 16-byte records that follow a 12-byte header, so record 2 starts at byte 44. The count
// in the header is only an upper limit: the walk ends at the first record that does not fit, and
// tables found before it are kept.
SfntTables read_sfnt_tables(const BigEndian& f) {
    SfntTables t;
    std::uint32_t num_tables = 0;
    if (!f.u16(4, num_tables)) return t;
    for (std::uint64_t i = 0; i < num_tables && f.has(12 + 16 * i, 16); ++i) {
        const std::uint64_t rec = 12 + 16 * i;
        const std::string_view tag = f.bytes(rec, 4);
        SfntTable* table = tag == "cmap" ? &t.cmap : tag == "head" ? &t.head : tag == "loca" ? &t.loca
                         : tag == "glyf" ? &t.glyf : tag == "maxp" ? &t.maxp
                         : tag == "post" ? &t.post : nullptr;
        // A repeated tag is passed over even when the first record's extent is unusable, because
        // extents are not checked here but later by inside().
        if (!table || table->found) continue;
        f.u32(rec + 8, table->offset);
        f.u32(rec + 12, table->length);
        table->found = true;
    }
    return t;
}

// ok_ is set last, so an early return leaves header(), extent() and components() refusing every
// glyph. units_per_em_ may already be set by then. The tables are copied but f is held by
// reference and must outlive this object.
GlyphOutlines::GlyphOutlines(const BigEndian& f, const SfntTables& t) : f_(f), loca_(t.loca), glyf_(t.glyf) {
    if (!t.head.inside(f) || t.head.length <= 51) return;
    std::uint32_t upem = 0;
    std::int32_t fmt = -1;
    f.u16(t.head.offset + 18, upem);
    f.i16(t.head.offset + 50, fmt);
    units_per_em_ = upem;
    if (fmt != 0 && fmt != 1) return;
    if (!loca_.inside(f) || !glyf_.inside(f)) return;
    std::uint32_t n = 0;
    if (!t.maxp.inside(f) || t.maxp.length < 6 || !f.u16(t.maxp.offset + 4, n)) return;
    long_ = fmt == 1;
    glyphs_ = n;
    ok_ = true;
}

// Short entries store half the offset: glyph 5 reads bytes 10 and 11 of loca, and a stored 300
// means 600. The bound is the length of loca, not the glyph count.
bool GlyphOutlines::location(std::uint32_t gid, std::uint32_t& out) const {
    const std::uint64_t rel = long_ ? 4 * std::uint64_t(gid) : 2 * std::uint64_t(gid);
    const unsigned width = long_ ? 4 : 2;
    if (rel + width > loca_.length) return false;
    if (!f_.read(loca_.offset + rel, width, out)) return false;
    if (!long_) out *= 2;
    return true;
}

bool GlyphOutlines::header(std::uint32_t gid, GlyphHeader& out) const {
    if (!ok_) return false;
    std::uint32_t at, next;
    // A glyph ends where the next one starts, so the entry after it is needed too. Ruling out next
    // < at first keeps the unsigned subtraction below from wrapping.
    if (!location(gid, at) || !location(gid + 1, next) || next < at) return false;
    if (next - at <= 9 || next > glyf_.length) return false;
    const std::uint64_t g = std::uint64_t(glyf_.offset) + at;
    return f_.i16(g, out.contours) && f_.i16(g + 2, out.x_min) && f_.i16(g + 4, out.y_min) &&
           f_.i16(g + 6, out.x_max) && f_.i16(g + 8, out.y_max);
}

// Accepts even a single byte of data, unlike header(), so a caller that reads the ten header bytes
// must check the size itself.
bool GlyphOutlines::extent(std::uint32_t gid, std::uint64_t& at, std::uint64_t& end) const {
    std::uint32_t a = 0, b = 0;
    if (!ok_ || !location(gid, a) || !location(gid + 1, b) || b <= a || b > glyf_.length) return false;
    at = std::uint64_t(glyf_.offset) + a;
    end = std::uint64_t(glyf_.offset) + b;
    return true;
}

std::size_t GlyphOutlines::components(std::uint32_t gid, std::uint16_t* out, std::size_t room) const {
    GlyphHeader h;
    if (!header(gid, h) || h.contours >= 0) return 0;
    std::uint32_t at = 0, next = 0;
    // These two results need no check, since header() has just read the same entries.
    location(gid, at);
    location(gid + 1, next);
    const std::uint64_t end = std::uint64_t(glyf_.offset) + next;
    std::uint64_t rec = std::uint64_t(glyf_.offset) + at + 10;
    constexpr std::uint32_t words = 0x0001, scale = 0x0008, more = 0x0020, xy_scale = 0x0040,
                            two_by_two = 0x0080;
    std::size_t n = 0;
    for (std::uint32_t flags = more; flags & more;) {
        std::uint32_t glyph = 0;
        if (rec + 4 > end || !f_.u16(rec, flags) || !f_.u16(rec + 2, glyph)) return 0;
        // The record's size follows from its flags: 0x0029 has word arguments and one scale, so it
        // takes 4 + 4 + 2 = 10 bytes.
        rec += 4 + ((flags & words) ? 4 : 2);
        rec += (flags & two_by_two) ? 8 : (flags & xy_scale) ? 4 : (flags & scale) ? 2 : 0;
        // Room is tested before storing, so a third component with room for two gives 0, not a
        // partial list; out then still holds the first two.
        if (rec > end || n == room) return 0;
        out[n++] = std::uint16_t(glyph);
    }
    return n;
}

}  // namespace murvo
