// core/driver/driver.hpp: the engine's one entry point.
//
// extract_document() opens the PDF, lists its pages, reads the structure
// tree once, and runs the same stages for every page asked for: fonts and
// decoders, content and forms, interpretation, structure order, images,
// lines and blocks, assessment. Pages read their inputs from the PDF one at
// a time in ascending order; the rest of each page runs on the shared worker
// pool (pool.hpp) when more than one thread is allowed, and the result is
// the same whatever the number of threads. It returns one Page record per
// page, ascending, or the ExtractError that ended the extraction
// (unreadable file, malformed PDF, missing page); everything smaller
// degrades inside its page. The engine touches no interpreter state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

// How a page's reading order is found: "auto" follows the structure tree of
// a page whose marked content it covers well (80% of the glyphs) and the
// page's geometry otherwise; "structure" follows the tree on every page
// where it names some text (the text it leaves out is read by geometry);
// "layout" reads every page by its geometry, as if untagged. On a page read
// by its tree the tree orders the page's lines but never cuts one, and
// tables are found as on any page.
enum class ReadingOrder { automatic, structure, layout };

struct ExtractOptions {
    ReadingOrder order = ReadingOrder::automatic;
    // Threads for the pages of one document, the calling one included; 0
    // means one per available core. Never more than the pages, nor than
    // the shared pool's helpers plus the caller.
    unsigned threads = 1;
    // 1-based page numbers to extract, ascending and unique; empty means
    // every page. Pages not listed are never interpreted.
    std::vector<std::uint32_t> pages;
    // And every page of these spans (first, last) that the document has: a
    // span is clipped to the document as a slice is. Pages listed in `pages`
    // past the end are the missing-page error, and so is a selection that
    // leaves no page.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> page_spans;
    // The user or owner password of an encrypted file.
    std::optional<std::string> password;
    // Text drawn by annotation appearances joins the page's text.
    bool annotations = true;
};

Result<std::vector<Page>> extract_document(const std::string& path,
                                           const ExtractOptions& options = {});

// The same over a PDF held in memory (no file system access).
Result<std::vector<Page>> extract_document_bytes(std::string bytes,
                                                 const ExtractOptions& options = {});

// The same, also reading what the document says about itself (its /Info
// strings and outline) into `info`.
Result<std::vector<Page>> extract_document(const std::string& path, const ExtractOptions& options,
                                           DocumentInfo& info);
Result<std::vector<Page>> extract_document_bytes(std::string bytes, const ExtractOptions& options,
                                                 DocumentInfo& info);

}  // namespace murvo
