// core/font/sfnt.hpp: the table directory and the glyph outline headers of
// a TrueType program.
//
// Only the tables that text decoding and mark placement read are located.
// A table is usable when its whole extent lies inside the data; outline
// headers are read through head, loca and glyf with every offset checked,
// and a glyph whose header cannot be read simply has none.
#pragma once

#include <cstdint>

#include "core/font/big_endian.hpp"

namespace murvo {

struct SfntTable {
    std::uint32_t offset = 0, length = 0;
    bool found = false;
    // Found, and [offset, offset + length) lies inside the data.
    bool inside(const BigEndian& f) const { return found && f.has(offset, length); }
};

// The first directory record of each tag; only as many records as fit in
// the data are examined.
struct SfntTables {
    SfntTable cmap, head, loca, glyf, maxp, post;
};
SfntTables read_sfnt_tables(const BigEndian& f);

// The first ten bytes of a glyph's outline.
struct GlyphHeader {
    std::int32_t contours = 0, x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Outline headers through head/loca/glyf. ok() when head is longer than 51
// bytes with an index-to-location format of 0 or 1, maxp gives a glyph
// count, and loca and glyf lie inside the data.
class GlyphOutlines {
  public:
    GlyphOutlines(const BigEndian& f, const SfntTables& tables);
    bool ok() const { return ok_; }
    std::uint32_t glyph_count() const { return glyphs_; }
    // head's unitsPerEm (0 when head is unusable).
    std::uint32_t units_per_em() const { return units_per_em_; }
    // The header of glyph `gid`; false when the glyph has no outline data
    // of at least ten bytes inside glyf.
    bool header(std::uint32_t gid, GlyphHeader& out) const;
    // The absolute byte range [at, end) of a glyph's outline data; false
    // when it is empty or does not lie inside glyf.
    bool extent(std::uint32_t gid, std::uint64_t& at, std::uint64_t& end) const;
    // The component glyph ids of a composite glyph, in outline order, up to
    // `room` of them; 0 when the glyph is not composite, has more than
    // `room` components, or its component records cannot be read (none is
    // read past the data or past the glyph's end).
    std::size_t components(std::uint32_t gid, std::uint16_t* out, std::size_t room) const;

  private:
    bool location(std::uint32_t gid, std::uint32_t& out) const;

    const BigEndian& f_;
    SfntTable loca_, glyf_;
    bool long_ = false, ok_ = false;
    std::uint32_t glyphs_ = 0, units_per_em_ = 0;
};

}  // namespace murvo
