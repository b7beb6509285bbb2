// core/font/cmap.hpp: /ToUnicode CMaps, character code -> text.
//
// parse_cmap() is a tolerant scanner: it does not run the PostScript, it
// looks for bfchar and bfrange blocks and reads the hex strings in them, so
// damaged CMaps still give whatever mappings they hold. It never fails and
// never reads past its input. Built once per font; lookup() never parses or
// allocates beyond the returned text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

struct CMapRange {
    std::uint32_t low = 0, high = 0;  // inclusive
    bool listed = false;              // Listed(texts) rather than Base(text)
    std::u32string base;              // Base: the text of the first code
    std::vector<std::u32string> texts;  // Listed: one text per code from low on
};

struct CMap {
    // bfchar entries: code -> text; a later entry for a code replaces an earlier one.
    std::vector<std::pair<std::uint32_t, std::u32string>> single;  // sorted by code, unique
    std::vector<CMapRange> ranges;  // in stream order; the first containing a code decides
    // Lookup index over `ranges` built by parse_cmap (implementation detail).
    std::vector<std::uint32_t> index_starts;
    std::vector<std::int32_t> index_range;
};

CMap parse_cmap(std::string_view bytes);

// The text of a code: bfchar first, then the first range that holds it (a
// Listed range too short for the code is passed over); Base ranges step the
// last scalar value of the base text by code - low. Absent when unmapped.
std::optional<std::u32string> lookup(const CMap& cmap, std::uint32_t code);

// Number of bfchar entries plus number of ranges.
std::size_t entry_count(const CMap& cmap);

}  // namespace murvo
