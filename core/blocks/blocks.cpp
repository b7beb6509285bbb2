// Placeholder until block assembly lands: no lines, no blocks.
#include "core/blocks/blocks.hpp"

namespace murvo {

AssembledPage assemble_page(const PageContent&, const FontDecoders&, const BBox&,
                            std::vector<PlacedImage>,
                            const std::optional<std::vector<StructureGroup>>&) {
    return {};
}

}  // namespace murvo
