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
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

// How a page's reading order is found: "auto" follows the structure tree of
// a tagged page and the page's geometry otherwise; "structure" and "layout"
// force one or the other.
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

}  // namespace murvo
