// Placeholder until the region layout lands.
#include "core/layout/layout.hpp"

namespace murvo {

std::vector<Region> layout_page(const LayoutPage&, const std::vector<BBox>&,
                                const std::optional<std::vector<StructureGroup>>&) {
    return {};
}

std::vector<std::vector<std::size_t>> xy_cut(const std::vector<LayoutBox>&, bool) { return {}; }

Cut widest_gap(std::vector<Interval>, double) { return {}; }

}  // namespace murvo
