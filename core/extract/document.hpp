// core/extract/document.hpp: opening a PDF and listing its pages.
//
// open_document() is the only place where the file system is touched during
// extraction. page_list() never fails: broken page geometry falls back to
// the defaults below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/reader.hpp"
#include "core/extract/records.hpp"

namespace murvo {

// A4 in points: used whenever a page has no usable /MediaBox.
inline constexpr BBox default_media_box{0, 0, 595.276, 841.89};

// At most this many dictionaries (the page and its ancestors) are examined
// by an inherited lookup, so a /Parent cycle ends.
inline constexpr int max_parent_levels = 64;

struct PageEntry {
    std::uint32_t number = 0;  // 1-based, document order
    pdf::Obj object;           // the page dictionary
    BBox media_box;            // normalised: x0 <= x1, y0 <= y1
    std::uint8_t rotation = 0; // quarter turns clockwise, 0..3
};

// Tests that the file can be opened for reading (the unreadable error,
// carrying errno, when not; a directory gives EISDIR), then has the reader
// load it (the malformed error for any reader failure, the password error
// for an encrypted file `password` does not open).
Result<pdf::Document> open_document(const std::string& path,
                                    const std::optional<std::string>& password = std::nullopt,
                                    pdf::PageMap map = pdf::PageMap::whole);

// The pages in ascending number with their media box and rotation.
std::vector<PageEntry> page_list(const pdf::Document& doc);
// The same for the listed pages only (ascending 1-based numbers; those the
// document does not have are left out): no other page is looked at.
std::vector<PageEntry> page_list(const pdf::Document& doc, const std::vector<std::uint32_t>& numbers);

// The inheritable-attribute lookup: the key on the page, else on its
// /Parent chain (at most max_parent_levels dictionaries). The value is
// resolved once; null when not found.
pdf::Obj inherited(const pdf::Obj& page, std::string_view key);

// The page dictionary of page `number`, or the missing-page error.
Result<pdf::Obj> page_object(const pdf::Document& doc, std::uint32_t number);

// Outlines are read at most this deep and this long, so a hostile outline
// (a cycle, millions of entries) ends.
inline constexpr std::uint32_t max_outline_depth = 64;
inline constexpr std::size_t max_outline_items = std::size_t(1) << 16;

// The /Info strings and the outline of the document (never fails: broken
// entries are left out). Outline titles and /Info strings are decoded as
// PDF text strings; a target is found through /Dest or a /GoTo action's
// /D, either an explicit destination or a name looked up in the catalog's
// /Dests dictionary or /Names /Dests tree.
DocumentInfo read_document_info(const pdf::Document& doc);

}  // namespace murvo
