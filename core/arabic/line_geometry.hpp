// core/arabic/line_geometry.hpp: a line's box and its dominant style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/arabic/lines.hpp"

namespace murvo {

// The smallest box holding, per glyph, (x, y - 0.25 size), (x, y + 0.75 size)
// and the advance end point. NaN coordinates are passed over; a group
// without a usable point gives 0, 0, 0, 0. `glyphs` are content glyph indices.
BBox line_bbox(const PageContent& content, const std::vector<std::uint32_t>& glyphs);
// The same over the indices [first, last).
BBox line_bbox(const PageContent& content, const std::uint32_t* first, const std::uint32_t* last);

// Position in `glyphs` of the dominant glyph: the first one with the most
// glyphs of the same style (colour kind and used components, font key,
// render mode, sizes closer than 0.01). Runs in O(n log n). 0 when empty.
std::size_t dominant_glyph(const PageContent& content, const std::vector<std::uint32_t>& glyphs);

}  // namespace murvo
