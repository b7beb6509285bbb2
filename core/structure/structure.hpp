// core/structure/structure.hpp: reading order from the structure tree.
//
// A tagged PDF states its reading order in the structure tree under the
// catalog's /StructTreeRoot; its elements name marked-content sequences of
// the pages by MCID. read_structure_tree() flattens the tree once per
// document (pre-order, role map applied one level, depth limit 64, each
// object visited once). structure_groups_for_page() turns that list and a
// page's MCID spans into glyph ranges in reading order, one group per
// block-level element; it gives nothing (order the page by geometry) unless
// the groups cover at least 80% of the page's glyphs. Nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/document.hpp"

namespace murvo {

inline constexpr int max_structure_depth = 64;

struct StructElement {
    std::string type;                  // /S after role mapping
    std::vector<std::uint32_t> mcids;  // the element's own MCIDs, in /K order
    std::optional<std::uint32_t> page; // its /Pg, or its nearest ancestor's
};

struct StructureGroup {
    std::string type;  // type of the block-level element that opened it
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // glyph [start, end)
};

std::vector<StructElement> read_structure_tree(const pdf::Document& doc,
                                               const std::vector<PageEntry>& pages);

std::optional<std::vector<StructureGroup>> structure_groups_for_page(
    const std::vector<StructElement>& elements, std::uint32_t page_number,
    const std::vector<McidSpan>& mcid_spans, std::uint64_t glyph_count);

}  // namespace murvo
