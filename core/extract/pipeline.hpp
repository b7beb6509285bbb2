// core/extract/pipeline.hpp: the engine's one entry point.
//
// extract_document() opens the PDF, lists its pages, reads the structure
// tree once, and runs the same stages for every page in ascending order:
// fonts and decoders, content and forms, interpretation, structure order,
// images, lines and blocks, assessment. It returns one Page record per page
// or the ExtractError that ended the extraction (unreadable file, malformed
// PDF, missing page); everything smaller degrades inside its page. The
// engine is sequential and touches no interpreter state.
#pragma once

#include <string>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

Result<std::vector<Page>> extract_document(const std::string& path);

// The same over a PDF held in memory (no file system access).
Result<std::vector<Page>> extract_document_bytes(std::string bytes);

}  // namespace murvo
