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
    // gives it to its first code only) and, for a simple font, every code,
    // in ascending order: the first that decodes to " " with a width.
    // The map's codes are sorted on their own and merged with 0..255,
    // which are in order already.
    double w = 0;
    auto counts = [&](std::uint32_t code) {
        if (!is_space_text(decode(d, code))) return false;
        w = width_of(&d, code);
        return std::isfinite(w) && w > 0;
    };
    if (counts(32)) return w;
    std::vector<std::uint32_t> mapped;
    for (const auto& [code, text] : d.to_unicode.single)
        if (text == U" ") mapped.push_back(code);
    for (const CMapRange& r : d.to_unicode.ranges)
        if ((!r.listed && r.base == U" ") || (r.listed && !r.texts.empty() && r.texts[0] == U" "))
            mapped.push_back(r.low);
    std::sort(mapped.begin(), mapped.end());
    auto next = mapped.begin();
    if (!d.is_type0) {
        for (std::uint32_t code = 0; code < 256; ++code) {
            for (; next != mapped.end() && *next <= code; ++next)
                if (counts(*next)) return w;
            if (counts(code)) return w;
        }
    }
    for (; next != mapped.end(); ++next)
        if (counts(*next)) return w;
    return 0;
}

}  // namespace murvo
