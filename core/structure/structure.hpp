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
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/document.hpp"

namespace murvo {

inline constexpr int max_structure_depth = 64;

// A page is ordered by its groups when they cover at least this share of
// its glyphs (overlaps and repeats counted again).
inline constexpr double structure_coverage = 0.8;

// A tree that names a page's glyphs more than this many times over, or its
// marked-content spans more than this many times over, is not used for that
// page: it gives no sensible order, and copying its ranges would take memory
// without bound.
inline constexpr std::uint64_t max_structure_repeat = 8;
// The walk visits at most this many elements over the whole tree, and reads
// no more kids of an element than it has visits left: every object the
// reader resolves stays in memory for the document's life, so a tree a
// million nodes wide must not be read to the end.
inline constexpr std::uint64_t max_structure_kids = std::uint64_t(1) << 17;

struct StructElement {
    std::string type;                  // /S after role mapping
    std::vector<std::uint32_t> mcids;  // the element's own MCIDs, in /K order
    std::optional<std::uint32_t> page; // its /Pg, or its nearest ancestor's
    // The page of each MCID, parallel to `mcids` when not empty: a
    // marked-content reference's own /Pg (a paragraph that runs on to the
    // next page names its rest that way), else the element's page. Empty
    // means every MCID is on `page`.
    std::vector<std::optional<std::uint32_t>> mcid_pages;
    // Depth in the tree (the root's kids are at 1): an element's
    // descendants are the elements after it that lie deeper.
    std::uint32_t depth = 0;
};

struct StructureGroup {
    std::string type;  // type of the block-level element that opened it
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // glyph [start, end)
};

// The tree in pre-order. Elements deeper than max_structure_depth are left
// out with everything below them, and the walk ends after
// max_structure_kids kids. Every indirect object (a kid element, a
// marked-content reference, a kids array) is followed the first time it is
// met only, so cycles and shared subtrees cost nothing. Wrong types are
// passed over; an untagged or broken document gives an empty list.
std::vector<StructElement> read_structure_tree(const pdf::Document& doc,
                                               const std::vector<PageEntry>& pages);

// The part of the tree that the given pages (1-based numbers into `pages`)
// need, found through the parent tree without reading the rest: every
// element the parent tree names for their MCIDs, with its ancestors, in
// pre-order, each as read_structure_tree() gives it, and each table read
// whole. For those pages structure_groups_for_page() and
// structure_tables_for_page() give what they give with the whole tree.
// Absent when the document lacks what that needs (a /ParentTree, a
// /StructParents on each page asked for, elements whose /P names them as
// kids up to the root): read the whole tree then.
std::optional<std::vector<StructElement>> read_structure_for_pages(const pdf::Document& doc,
                                                                   const std::vector<PageEntry>& pages,
                                                                   std::span<const std::uint32_t> wanted);

// Absent when the page has no marked content or no glyphs, when no group
// keeps a range, when the groups cover less than `min_coverage` of the
// glyphs, or when they name them more than max_structure_repeat times over.
// Ranges are copied as the spans give them. An MCID is read on the page its
// marked-content reference names (see StructElement::mcid_pages); an element
// whose page differs and none of whose MCIDs lies on this page plays no part.
std::optional<std::vector<StructureGroup>> structure_groups_for_page(
    const std::vector<StructElement>& elements, std::uint32_t page_number,
    const std::vector<McidSpan>& mcid_spans, std::uint64_t glyph_count,
    double min_coverage = structure_coverage);

// A table as the structure tree states it: a Table element (after role
// mapping) whose TR elements hold TH and TD cells. Each cell holds the
// glyph ranges of its own and its descendants' MCIDs on the page, in tree
// order; rows and cells keep the tree's (reading) order.
struct StructureCell {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};
struct StructureTable {
    std::vector<std::vector<StructureCell>> rows;
};

// The page's tagged tables with at least 2 rows and a row of 2 cells or
// more that name glyphs of the page (ranges clipped to `glyph_count`). A
// table nested in a cell belongs to that cell. Rows or cells outside a TR
// (a caption, a cell straight under the table) are passed over. Bounded like
// the groups: nothing when the tree names the page's spans more than
// max_structure_repeat times over.
std::vector<StructureTable> structure_tables_for_page(const std::vector<StructElement>& elements,
                                                     std::uint32_t page_number,
                                                     const std::vector<McidSpan>& mcid_spans,
                                                     std::uint64_t glyph_count);

}  // namespace murvo
