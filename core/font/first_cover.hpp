// core/font/first_cover.hpp: "the first interval in list order that holds a
// code", answered by binary search.
//
// CMap ranges and /W width ranges are consulted in stream order, the first
// interval that contains a code deciding, overlaps included. Scanning them
// per glyph is linear in their number; instead they are flattened once into
// sorted, disjoint segments, each remembering which interval owns it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace murvo {

struct FirstCoverIndex {
    std::vector<std::uint32_t> starts;  // ascending segment starts; a segment runs to the next start
    std::vector<std::int32_t> owner;    // per segment: index of the owning interval, -1 for none

    bool empty() const { return starts.empty(); }
    // The owner of `code`, -1 when no interval holds it.
    std::int32_t find(std::uint32_t code) const;
};

// `intervals` are inclusive [low, high] pairs in list order; a pair with
// low > high holds nothing. O(n log n) time, O(n) memory. The index is
// empty only when `intervals` is.
FirstCoverIndex build_first_cover(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& intervals);

}  // namespace murvo
