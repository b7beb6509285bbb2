// core/detect/detect.hpp: can a page's text layer be trusted?
//
// assess_page() counts what went wrong on a page (unresolved codes, fonts
// without any Unicode source, surviving presentation forms, invisible text,
// mixed digit grouping, no text at all) and gives the page a verdict that
// only rises (ok, degraded, needs_ocr), a confidence and human-readable
// reasons. It never changes any text and never fails.
//
// A "," or "." counts as digit grouping only where the number shows it (two
// groups with the same separator, or a group followed by the other one).
// Pages with at least 300 Arabic-script letters are also read against
// letter-bigram models of Arabic, Persian and Urdu (language.hpp): text that
// reads like shuffled letters (a permuted character map) needs OCR, text
// that reads poorly (some letters wrong) is degraded.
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
