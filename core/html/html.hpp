// core/html/html.hpp: the extraction as one standalone HTML page, and the
// type-size analysis its headings come from.
//
// Reads finished page records and changes nothing; cannot fail. Headings are
// inferred from type size in half-point steps: the size with the most
// characters is the body, every size at least 1.15 times it is a heading,
// levels 1..6 from the largest down.
//
// Text is copied as the records hold it (UTF-8), escaped for HTML; image
// bytes are inlined as base64 data: URIs unless the options leave them out.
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

// round(2 * size), halves away from zero, clamped to 0..UINT32_MAX; NaN
// gives 0. The key k stands for k * 0.5 points.
std::uint32_t size_key(double size);

// Character counts (Unicode scalar values) of every page's lines by size
// key; the key with most characters is the body (the smallest such key on a
// tie), every key whose size is at least 1.15 times the body size is a
// heading. No lines: body_size 0 and no headings.
HeadingTable heading_table(const std::vector<Page>& pages);
// (size, level) pairs, largest size first.
std::vector<std::pair<double, int>> heading_list(const HeadingTable& table);

// "rtl"/"ar" when more than half of all line characters are in
// right-to-left lines, else "ltr"/"en" (also for a document without text).
struct DocumentDirection {
    bool rtl = false;
    const char* dir() const { return rtl ? "rtl" : "ltr"; }
    const char* lang() const { return rtl ? "ar" : "en"; }
};
DocumentDirection document_direction(const std::vector<Page>& pages);

struct HtmlOptions {
    bool include_images = true;
    bool include_color = true;
    std::string title = "Extracted document";
};

// The whole page, built in one growing string.
std::string render_html(const std::vector<Page>& pages, const HtmlOptions& options);

// "&" "<" ">" '"' "'" as entities (&amp; &lt; &gt; &quot; &#39;); all else as is.
std::string html_escape(std::string_view text);
void append_html_escaped(std::string& out, std::string_view text);

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
void append_base64(std::string& out, std::string_view bytes);

// The text between <style> and </style>: a line feed, then the rules, each
// line ending with a line feed.
extern const std::string_view html_stylesheet;

}  // namespace murvo
