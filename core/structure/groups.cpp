// A page's structure groups: the flattened tree applied to its marked content.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/structure/structure.hpp"

namespace murvo {

namespace {

// Elements whose content belongs to the block around them.
constexpr std::array<std::string_view, 15> inline_types = {
    "Span", "Quote", "Note", "Reference", "BibEntry", "Code", "Link", "Annot",
    "Ruby", "RB",    "RT",   "RP",        "Warichu",  "WT",   "WP"};

bool is_inline(std::string_view type) {
    return std::find(inline_types.begin(), inline_types.end(), type) != inline_types.end();
}

// The page's spans grouped by MCID, each MCID's spans in list order.
class SpanIndex {
  public:
    explicit SpanIndex(const std::vector<McidSpan>& spans) : spans_(spans) {
        order_.resize(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) order_[i] = std::uint32_t(i);
        std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return spans[a].mcid < spans[b].mcid;
        });
        first_.reserve(spans.size());
        for (std::size_t i = 0; i < order_.size();) {
            std::size_t j = i;
            const std::uint32_t mcid = spans[order_[i]].mcid;
            while (j < order_.size() && spans[order_[j]].mcid == mcid) ++j;
            first_.emplace(mcid, std::make_pair(i, j));
            i = j;
        }
    }

    template <class F>
    void for_each(std::uint32_t mcid, F&& f) const {
        auto it = first_.find(mcid);
        if (it == first_.end()) return;
        for (std::size_t k = it->second.first; k < it->second.second; ++k)
            f(spans_[order_[k]], order_[k]);
    }

  private:
    const std::vector<McidSpan>& spans_;
    std::vector<std::uint32_t> order_;
    std::unordered_map<std::uint32_t, std::pair<std::size_t, std::size_t>> first_;
};

}  // namespace

std::optional<std::vector<StructureGroup>> structure_groups_for_page(
    const std::vector<StructElement>& elements, std::uint32_t page_number,
    const std::vector<McidSpan>& mcid_spans, std::uint64_t glyph_count, double min_coverage) {
    if (mcid_spans.empty() || glyph_count == 0) return std::nullopt;
    if (mcid_spans.size() > 0xFFFFFFFFu) return std::nullopt;
    const SpanIndex index(mcid_spans);

    // A tree that names the page's content many times over gives no usable
    // order, and copying its ranges would take memory without bound.
    const std::uint64_t max_covered = glyph_count * max_structure_repeat;
    const std::uint64_t max_ranges = std::uint64_t(mcid_spans.size()) * max_structure_repeat + 64;

    std::vector<StructureGroup> groups;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // A span is read once, by the first element that names it: elements
    // that repeat an MCID (often elements of other pages with no /Pg) would
    // otherwise repeat its text.
    std::vector<bool> taken(mcid_spans.size(), false);
    std::uint64_t covered = 0, range_count = 0;
    for (const StructElement& e : elements) {
        const bool own_pages = e.mcid_pages.size() == e.mcids.size() && !e.mcids.empty();
        auto on_page = [&](std::size_t k) {
            const std::optional<std::uint32_t>& p = own_pages ? e.mcid_pages[k] : e.page;
            return !p || *p == page_number;
        };
        if (e.page && *e.page != page_number) {
            // Another page's element takes part only through the MCIDs it
            // names on this one.
            bool here = false;
            for (std::size_t k = 0; own_pages && k < e.mcids.size() && !here; ++k) here = on_page(k);
            if (!here) continue;
        }
        ranges.clear();
        std::uint64_t length = 0;
        for (std::size_t k = 0; k < e.mcids.size(); ++k) {
            if (!on_page(k)) continue;
            const std::uint32_t mcid = e.mcids[k];
            index.for_each(mcid, [&](const McidSpan& s, std::uint32_t at) {
                const std::uint64_t end = std::min(s.end, glyph_count);
                if (end > s.start) length += end - s.start;
                if (taken[at]) return;
                taken[at] = true;
                ranges.emplace_back(s.start, s.end);
            });
            if (ranges.size() > max_ranges) return std::nullopt;
        }
        covered += length;
        range_count += ranges.size();
        if (covered > max_covered || range_count > max_ranges) return std::nullopt;

        if (is_inline(e.type)) {
            if (ranges.empty()) continue;
            if (!groups.empty()) {
                auto& last = groups.back().ranges;
                last.insert(last.end(), ranges.begin(), ranges.end());
                continue;
            }
        }
        groups.push_back({e.type, ranges});
    }

    std::erase_if(groups, [](const StructureGroup& g) { return g.ranges.empty(); });
    if (groups.empty()) return std::nullopt;
    if (double(covered) / double(glyph_count) < min_coverage) return std::nullopt;
    return groups;
}

std::vector<StructureTable> structure_tables_for_page(const std::vector<StructElement>& elements,
                                                     std::uint32_t page_number,
                                                     const std::vector<McidSpan>& mcid_spans,
                                                     std::uint64_t glyph_count) {
    std::vector<StructureTable> tables;
    if (mcid_spans.empty() || glyph_count == 0 || mcid_spans.size() > 0xFFFFFFFFu) return tables;
    const SpanIndex index(mcid_spans);
    const std::uint64_t max_ranges = std::uint64_t(mcid_spans.size()) * max_structure_repeat + 64;
    std::uint64_t range_count = 0;

    auto collect = [&](const StructElement& e, StructureCell& cell) {
        const bool own_pages = e.mcid_pages.size() == e.mcids.size() && !e.mcids.empty();
        for (std::size_t k = 0; k < e.mcids.size(); ++k) {
            const std::optional<std::uint32_t>& p = own_pages ? e.mcid_pages[k] : e.page;
            if (p && *p != page_number) continue;
            index.for_each(e.mcids[k], [&](const McidSpan& s, std::uint32_t) {
                const std::uint64_t end = std::min(s.end, glyph_count);
                if (end <= s.start) return;
                ++range_count;
                if (range_count <= max_ranges) cell.ranges.emplace_back(s.start, end);
            });
        }
    };

    for (std::size_t i = 0; i < elements.size();) {
        if (elements[i].type != "Table") {
            ++i;
            continue;
        }
        const std::uint32_t table_depth = elements[i].depth;
        StructureTable table;
        std::optional<std::uint32_t> row_depth, cell_depth;
        std::size_t j = i + 1;
        for (; j < elements.size() && elements[j].depth > table_depth; ++j) {
            const StructElement& e = elements[j];
            if (cell_depth && e.depth > *cell_depth) {
                collect(e, table.rows.back().back());
                continue;
            }
            cell_depth.reset();
            if (row_depth && e.depth <= *row_depth) row_depth.reset();
            if (e.type == "TR" && !row_depth) {
                row_depth = e.depth;
                table.rows.emplace_back();
            } else if ((e.type == "TD" || e.type == "TH") && row_depth) {
                cell_depth = e.depth;
                table.rows.back().emplace_back();
                collect(e, table.rows.back().back());
            }
        }
        i = j;
        if (range_count > max_ranges) return {};
        // Rows whose cells name nothing on this page are another page's.
        std::erase_if(table.rows, [](const std::vector<StructureCell>& row) {
            return std::all_of(row.begin(), row.end(),
                               [](const StructureCell& c) { return c.ranges.empty(); });
        });
        std::size_t widest = 0;
        for (const auto& row : table.rows) widest = std::max(widest, row.size());
        if (table.rows.size() >= 2 && widest >= 2) tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace murvo
