// core/html/html.hpp: the extraction as one standalone HTML page, and the
// type-size analysis its headings come from.
//
// Reads finished page records and changes nothing; cannot fail. Headings are
// inferred from type size in half-point steps: the size with the most
// characters is the body, every size at least 1.15 times it is a heading,
// levels 1..6 from the largest down.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/extract/records.hpp"

namespace murvo {

struct HeadingTable {
    double body_size = 0;
    std::map<std::uint32_t, int> levels;  // size key (round(2 * size)) -> level 1..6
};

std::uint32_t size_key(double size);
HeadingTable heading_table(const std::vector<Page>& pages);
// (size, level) pairs, largest size first.
std::vector<std::pair<double, int>> heading_list(const HeadingTable& table);

struct HtmlOptions {
    bool include_images = true;
    bool include_color = true;
    std::string title = "Extracted document";
};

std::string render_html(const std::vector<Page>& pages, const HtmlOptions& options);
std::string html_escape(std::string_view text);

}  // namespace murvo
