// Placeholder until line building lands.
#include "core/arabic/lines.hpp"

namespace murvo {

LayoutPage prepare_glyphs(const PageContent& content, const FontDecoders&) {
    LayoutPage page;
    page.content = &content;
    return page;
}

void attach_zero_width_glyphs(LayoutPage&) {}

std::vector<std::vector<LayoutGlyph>> group_into_lines(std::vector<LayoutGlyph>) { return {}; }

std::optional<Line> build_line(const LayoutPage&, const std::vector<LayoutGlyph>&) {
    return std::nullopt;
}

std::vector<Line> build_lines(const LayoutPage&, const std::vector<std::vector<LayoutGlyph>>&) {
    return {};
}

std::string cell_text(const LayoutPage&, double, double, double, double) { return {}; }

double median_glyph_size(const PageContent&) { return 10.0; }

}  // namespace murvo
