// core/blocks/blocks.hpp: a page's lines and typed blocks in reading order.
//
// assemble_page() sorts the page's pictures into backgrounds (first),
// figures (with the region the layout put them in) and pictures never seen
// drawn (last); lays the page out into regions; finds tables and takes their
// lines out of the running text; and emits TextBlock, TableBlock and
// ImageBlock records numbered 0, 1, 2, ... in reading order. Nothing fails.
#pragma once

#include <optional>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/records.hpp"
#include "core/font/font.hpp"
#include "core/images/images.hpp"
#include "core/structure/structure.hpp"

namespace murvo {

struct AssembledPage {
    std::vector<Line> lines;    // every region's lines in order, table lines included
    std::vector<Block> blocks;  // reading_index = position
};

AssembledPage assemble_page(const PageContent& content, const FontDecoders& fonts,
                            const BBox& media_box, std::vector<PlacedImage> images,
                            const std::optional<std::vector<StructureGroup>>& groups);

}  // namespace murvo
