// Placeholder until HTML rendering lands.
#include "core/html/html.hpp"

namespace murvo {

std::uint32_t size_key(double) { return 0; }
HeadingTable heading_table(const std::vector<Page>&) { return {}; }
std::vector<std::pair<double, int>> heading_list(const HeadingTable&) { return {}; }
std::string render_html(const std::vector<Page>&, const HtmlOptions&) { return {}; }
std::string html_escape(std::string_view text) { return std::string(text); }

}  // namespace murvo
