// Placeholder until the structure tree lands: every page is untagged.
#include "core/structure/structure.hpp"

namespace murvo {

std::vector<StructElement> read_structure_tree(const pdf::Document&, const std::vector<PageEntry>&) {
    return {};
}

std::optional<std::vector<StructureGroup>> structure_groups_for_page(
    const std::vector<StructElement>&, std::uint32_t, const std::vector<McidSpan>&, std::uint64_t) {
    return std::nullopt;
}

}  // namespace murvo
