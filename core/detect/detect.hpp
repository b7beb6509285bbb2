// core/detect/detect.hpp: can a page's text layer be trusted?
//
// assess_page() counts what went wrong on a page (unresolved codes, fonts
// without any Unicode source, surviving presentation forms, invisible text,
// mixed digit grouping, no text at all) and gives the page a verdict that
// only rises (ok, degraded, needs_ocr), a confidence and human-readable
// reasons. It never changes any text and never fails.
#pragma once

#include <cstdint>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/records.hpp"
#include "core/font/font.hpp"

namespace murvo {

PageAssessment assess_page(std::uint32_t page_number, const PageContent& content,
                           const FontDecoders& fonts, const std::vector<Line>& lines);

}  // namespace murvo
