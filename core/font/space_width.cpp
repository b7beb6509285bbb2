// The width of a font's word space, from the code that stands for it.
#include <algorithm>
#include <cmath>

#include "core/font/font.hpp"

namespace murvo {

namespace {

bool is_space_text(const std::optional<std::u32string>& t) { return t && *t == U" "; }

}  // namespace

double font_space_width(const FontDecoder& d) {
    // Code 32 first, then every code the map gives the text " " (a range
    // gives it to its first code only), in ascending order.
    std::vector<std::uint32_t> codes{32};
    if (!d.is_type0)
        for (std::uint32_t code = 0; code < 256; ++code) codes.push_back(code);
    for (const auto& [code, text] : d.to_unicode.single)
        if (text == U" ") codes.push_back(code);
    for (const CMapRange& r : d.to_unicode.ranges)
        if ((!r.listed && r.base == U" ") || (r.listed && !r.texts.empty() && r.texts[0] == U" "))
            codes.push_back(r.low);
    std::sort(codes.begin() + 1, codes.end());
    for (std::uint32_t code : codes) {
        if (!is_space_text(decode(d, code))) continue;
        const double w = width_of(&d, code);
        if (std::isfinite(w) && w > 0) return w;
    }
    return 0;
}

}  // namespace murvo
