// Placeholder until the assessment lands: only the empty-page verdict.
#include "core/detect/detect.hpp"

namespace murvo {

PageAssessment assess_page(std::uint32_t page_number, const PageContent& content,
                           const FontDecoders& fonts, const std::vector<Line>&) {
    PageAssessment a;
    a.page_number = page_number;
    a.glyphs = content.glyphs.size();
    a.fonts = fonts.size();
    a.reasons = {"no text layer: the page paints no glyphs at all"};
    a.verdict = Verdict::needs_ocr;
    a.confidence = 0.0;
    return a;
}

}  // namespace murvo
