// One standalone HTML page from the page records, and the heading analysis.
#include "core/html/html.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/extract/format.hpp"

namespace murvo {

// Turns page records into one self-contained HTML string and works out the headings and reading
// direction it needs. render_html first scans all pages for the type sizes and the share of
// right-to-left characters, then hands both results through render_page to the block renderers.
// These append to the same string, so the markup comes out in call order and is not revisited.
// Sizes are compared as integer half-point keys, so the analysis and the lookup in
// render_text_block must both go through size_key.
const std::string_view html_stylesheet = R"css(
:root { color-scheme: light dark; }
body {
  margin: 0 auto; padding: 2rem 1rem; max-width: 46rem;
  font-family: 'Noto Naskh Arabic', 'Amiri', 'Segoe UI', system-ui, sans-serif;
  font-size: 1.05rem; line-height: 1.9;
}
.page { position: relative; padding-top: 2.5rem; }
.page + .page { border-top: 1px solid rgba(128,128,128,.35); margin-top: 3rem; }
.page-number {
  position: absolute; top: .75rem; inset-inline-end: 0;
  font-size: .75rem; opacity: .5; font-family: system-ui, sans-serif;
}
h1, h2, h3, h4, h5, h6 { line-height: 1.4; margin: 1.6em 0 .6em; }
p { margin: 0 0 1em; }
table { border-collapse: collapse; margin: 1.5em 0; width: 100%; font-size: .95rem; }
th, td { border: 1px solid rgba(128,128,128,.45); padding: .4em .6em; text-align: start; }
th { font-weight: 600; background: rgba(128,128,128,.12); }
img { max-width: 100%; height: auto; margin: 1em 0; }
img.background { opacity: .55; }
.needs-ocr, .undecoded {
  font-family: system-ui, sans-serif; font-size: .85rem;
  opacity: .7; font-style: italic;
}
)css";

namespace {

// A size is a heading size when it is at least this many times the body size.
// Compared exactly on half-point keys: key / 2 >= 1.15 * body_key / 2.
constexpr std::uint64_t heading_ratio_num = 23;
constexpr std::uint64_t heading_ratio_den = 20;

// Text with a luminance above this (0 to 1) is too light to keep its colour.
constexpr double max_colour_luminance = 0.85;

// Unicode scalar values in UTF-8 text: the bytes that start a sequence.
std::uint64_t char_count(std::string_view utf8) {
    std::uint64_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void append_uint(std::string& out, std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so the conversion always fits and its error code
    // need not be checked.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// " style="color:#rrggbb"" for a line colour worth showing: specified, not
// black, and dark enough to read on a light background.
void append_colour(std::string& out, const Colour& colour) {
    if (colour.kind == ColourKind::Unspecified) return;
    const std::uint32_t rgb = colour_rgb(colour);
    // Black is what plain text shows anyway; leaving it out also lets such text follow the dark
    // colour scheme.
    if (rgb == 0) return;
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // The weights add up to 1, so the result lies between 0 and 1. Pure green gives 0.7152 and
    // keeps its colour; yellow gives 0.9278 and loses it.
    const double luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
    if (luminance > max_colour_luminance) return;
    out += " style=\"color:";
    out += css_hex(colour);
    out += '"';
}

// Decimal digit (ASCII, Arabic-Indic or Extended Arabic-Indic) at text[i]:
// its length in bytes, or 0.
std::size_t digit_at(std::string_view text, std::size_t i) {
    // The cast matters where char is signed: a byte such as 0xD9 would be negative and never
    // match.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (i >= text.size()) return 0;
    if (b(i) >= '0' && b(i) <= '9') return 1;
    // U+0660 to U+0669 are D9 A0 to D9 A9 in UTF-8, and U+06F0 to U+06F9 are DB B0 to DB B9.
    if (i + 1 < text.size() && ((b(i) == 0xD9 && b(i + 1) >= 0xA0 && b(i + 1) <= 0xA9) ||
                                (b(i) == 0xDB && b(i + 1) >= 0xB0 && b(i + 1) <= 0xB9)))
        return 2;
    return 0;
}

// Steps over a run of digits and returns the position after it, with the number of digits, not
// bytes, in count. Without a digit at i it returns i itself and a count of 0.
std::size_t digits_from(std::string_view text, std::size_t i, std::size_t* count = nullptr) {
    std::size_t n = 0;
    while (std::size_t len = digit_at(text, i)) {
        i += len;
        ++n;
    }
    if (count) *count = n;
    return i;
}

// A space that breaks a number in two under the bidi algorithm (space,
// thin space) or one used for digit groups (no-break spaces): its length.
std::size_t group_space_at(std::string_view text, std::size_t i) {
    // The position may equal the text's length, where compare sees an empty piece and does not
    // match. A position beyond the length would throw.
    if (text.compare(i, 1, " ") == 0) return 1;
    if (text.compare(i, 2, "\xC2\xA0") == 0) return 2;
    if (text.compare(i, 3, "\xE2\x80\x89") == 0 || text.compare(i, 3, "\xE2\x80\xAF") == 0) return 3;
    return 0;
}

// A separator inside a number: . , / : and the Arabic decimal and thousands signs.
std::size_t number_mark_at(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    const char c = text[i];
    if (c == '.' || c == ',' || c == '/' || c == ':') return 1;
    if (text.compare(i, 2, "\xD9\xAB") == 0 || text.compare(i, 2, "\xD9\xAC") == 0) return 2;
    return 0;
}

// Text of a right-to-left paragraph or cell, escaped, with every number
// written in digit groups separated by spaces ("3 001") isolated left to
// right, since the bidi algorithm would otherwise show its groups reversed.
void append_rtl_text(std::string& out, std::string_view text) {
    std::size_t done = 0, i = 0;
    while (i < text.size()) {
        if (!digit_at(text, i)) {
            // Advancing by single bytes is fine in UTF-8: a continuation byte is neither an ASCII
            // digit nor one of the lead bytes digit_at looks for.
            ++i;
            continue;
        }
        const std::size_t start = i;
        bool spaced = false;
        i = digits_from(text, i);
        // Extends the number by digit groups and marks for as long as they fit. "3 001,5" is taken
        // whole: "3", then the group "001", then the comma with "5".
        for (;;) {
            if (std::size_t s = group_space_at(text, i)) {
                std::size_t n = 0;
                const std::size_t end = digits_from(text, i + s, &n);
                // Only a group of exactly three digits continues a number. In "12 34" the run ends
                // after "12", and "34" is then examined as a number of its own.
                if (n != 3) break;
                i = end;
                spaced = true;
            } else if (std::size_t m = number_mark_at(text, i); m && digit_at(text, i + m)) {
                i = digits_from(text, i + m);
            } else {
                break;
            }
        }
        // A number without group spaces needs no isolate. As done is not moved, it goes out with
        // the next stretch of ordinary text.
        if (!spaced) continue;
        append_html_escaped(out, text.substr(done, start - done));
        out += "<bdi dir=\"ltr\">";
        out.append(text, start, i - start);  // digits, spaces and marks: nothing to escape
        out += "</bdi>";
        done = i;
    }
    // Writes what follows the last isolated number, or the entire text when there was none.
    append_html_escaped(out, text.substr(done));
}

void render_text_block(std::string& out, const TextBlock& block, const HeadingTable& headings,
                       DocumentDirection direction, const HtmlOptions& options) {
    if (block.lines.empty()) return;
    const Line& first = block.lines.front();
    // Zero-filled so that it is a terminated string both as "p" and, once two characters are set,
    // as "h1" to "h6".
    char tag[3] = {'p', 0, 0};
    if (!headings.levels.empty()) {
        // The first line decides for the whole block: its size gives the heading level, and its
        // colour and direction are used too. The sizes of later lines are not looked at.
        auto it = headings.levels.find(size_key(first.size));
        if (it != headings.levels.end()) {
            tag[0] = 'h';
            tag[1] = char('0' + std::clamp(it->second, 1, 6));
        }
    }
    out += '<';
    out += tag;
    if (options.include_color) append_colour(out, first.colour);
    if (!first.rtl)
        out += " dir=\"ltr\"";
    else if (!direction.rtl)
        // A right-to-left paragraph must not inherit the page's ltr direction,
        // or its punctuation lands on the wrong side.
        out += " dir=\"rtl\"";
    if (block.confidence < 1.0) {
        out += " data-confidence=\"";
        out += format_fixed(block.confidence, 2);
        out += '"';
    }
    out += '>';
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        // The lines of a block flow as one paragraph, so a space takes the place of each line
        // break.
        if (i) out += ' ';
        if (first.rtl)
            append_rtl_text(out, block.lines[i].text);
        else
            append_html_escaped(out, block.lines[i].text);
    }
    out += "</";
    out += tag;
    out += ">\n";
}

const char* mime_type(ImageFormat format) {
    switch (format) {
        case ImageFormat::jpg: return "image/jpeg";
        case ImageFormat::jp2: return "image/jp2";
        case ImageFormat::png: return "image/png";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new format lacks a case.
    return "image/png";
}

void render_image_block(std::string& out, const ImageBlock& image, const HtmlOptions& options) {
    const ImageOutcome& o = image.outcome;
    if (!o.decoded || !options.include_images) {
        out += "<p class=\"undecoded\">[image: ";
        // The file name is dereferenced only when the image was decoded; an undecoded one shows
        // its reason instead. The same condition protects the alt text below.
        append_html_escaped(out, o.decoded ? *image_file_name(o) : o.reason);
        out += "]</p>\n";
        return;
    }
    out += "<img";
    if (image.is_background) out += " class=\"background\"";
    out += " alt=\"";
    append_html_escaped(out, *image_file_name(o));
    out += "\" width=\"";
    append_uint(out, o.width);
    out += "\" height=\"";
    append_uint(out, o.height);
    out += "\" src=\"data:";
    out += mime_type(o.format);
    out += ";base64,";
    // Encodes straight into the page string, which avoids a second copy of a large image.
    append_base64(out, o.data);
    out += "\">\n";
}

// 1-based position of the first row with at least one cell, all of them
// with text; 0 when no row qualifies.
std::size_t header_depth(const TableBlock& table) {
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        // all_of is true for an empty range, so a row without cells would otherwise pass as a full
        // header row.
        if (row.empty()) continue;
        bool full = std::all_of(row.begin(), row.end(), [](const Cell& c) { return !c.text.empty(); });
        if (!full) continue;
        // A header cell reaching down past the header takes those rows into it.
        std::size_t h = r + 1;
        // The bound h is read again on each turn, so rows pulled in by a span are searched for
        // spans as well. In a table of 4 rows, a span of 2 in row 0 gives h = 2, and a span of 3
        // in row 1 then gives h = 4. Spans are cut off at the last row.
        for (std::size_t k = 0; k < h && k < table.rows.size(); ++k)
            for (const Cell& c : table.rows[k])
                if (c.row_span > 1) h = std::max<std::size_t>(h, std::min<std::size_t>(k + c.row_span, table.rows.size()));
        return h;
    }
    return 0;
}

void render_table_block(std::string& out, const TableBlock& table, DocumentDirection direction) {
    out += "<table dir=\"";
    out += direction.dir();
    out += "\" data-confidence=\"";
    out += format_fixed(table.confidence, 2);
    out += "\">\n";
    const std::size_t n = table.rows.size();
    const std::size_t h = header_depth(table);
    if (h > 0) out += "<thead>\n";
    for (std::size_t r = 0; r < n; ++r) {
        // The body opens at the first row after the header. With no header h is 0, so it opens
        // before row 0 and no thead is written.
        if (r == h) {
            if (h > 0) out += "</thead>\n";
            out += "<tbody>\n";
        }
        const char* tag = r < h ? "th" : "td";
        out += "<tr>";
        for (const Cell& cell : table.rows[r]) {
            out += '<';
            out += tag;
            if (cell.row_span > 1) out += " rowspan=\"" + std::to_string(cell.row_span) + '"';
            if (cell.col_span > 1) out += " colspan=\"" + std::to_string(cell.col_span) + '"';
            out += '>';
            // Cells follow the direction of the document, since this function reads none from the
            // table or its cells.
            if (direction.rtl)
                append_rtl_text(out, cell.text);
            else
                append_html_escaped(out, cell.text);
            out += "</";
            out += tag;
            out += '>';
        }
        out += "</tr>\n";
    }
    // When the header takes in every row, the loop never reaches r == h and thead is still open,
    // so that is the element to close. A table without rows has opened neither.
    if (n > 0) out += h < n ? "</tbody>\n" : "</thead>\n";
    out += "</table>\n";
}

void render_page(std::string& out, const Page& page, const HeadingTable& headings,
                 DocumentDirection direction, const HtmlOptions& options) {
    out += "<section class=\"page\" id=\"page-";
    append_uint(out, page.number);
    out += "\" data-confidence=\"";
    out += format_fixed(page.assessment.confidence, 2);
    out += "\">\n<div class=\"page-number\">";
    append_uint(out, page.number);
    out += "</div>\n";
    if (page_needs_ocr(page)) {
        out += "<p class=\"needs-ocr\">No text layer on this page \xE2\x80\x94 it needs OCR.";
        // Only the first reason is shown, and it is escaped like other text.
        if (!page.assessment.reasons.empty()) {
            out += " (";
            append_html_escaped(out, page.assessment.reasons.front());
            out += ')';
        }
        out += "</p>\n";
    }
    // The text of a page needing OCR is what a wrong or missing character
    // map made of it: the notice stands for it (it stays in the JSON and the
    // page text); the page's images still show.
    const bool text_shown = !page_needs_ocr(page);
    for (const Block& block : page.blocks) {
        if (!text_shown && !std::holds_alternative<ImageBlock>(block)) continue;
        if (const auto* t = std::get_if<TextBlock>(&block))
            render_text_block(out, *t, headings, direction, options);
        else if (const auto* im = std::get_if<ImageBlock>(&block))
            render_image_block(out, *im, options);
        else if (const auto* tb = std::get_if<TableBlock>(&block))
            render_table_block(out, *tb, direction);
    }
    out += "</section>\n";
}

// A first guess at the output size, so that a document with large images
// is not copied over and over while the buffer grows.
std::size_t estimated_size(const std::vector<Page>& pages, const HtmlOptions& options) {
    // The fixed amounts here and below are rough allowances for markup, and escaping is not
    // counted. A wrong guess costs only a reallocation or some spare memory, never correctness.
    std::size_t n = 2048 + options.title.size();
    for (const Page& page : pages) {
        n += 192;
        for (const Block& block : page.blocks) {
            if (const auto* t = std::get_if<TextBlock>(&block)) {
                n += 64;
                for (const Line& line : t->lines) n += line.text.size() + 1;
            } else if (const auto* im = std::get_if<ImageBlock>(&block)) {
                n += 160;
                // Must follow the condition in render_image_block: only images that are inlined
                // need room for base64, which is 4 characters for each started group of 3 bytes.
                if (options.include_images && im->outcome.decoded)
                    n += (im->outcome.data.size() + 2) / 3 * 4;
            } else if (const auto* tb = std::get_if<TableBlock>(&block)) {
                n += 64;
                for (const auto& row : tb->rows) {
                    n += 16;
                    for (const Cell& cell : row) n += cell.text.size() + 10;
                }
            }
        }
    }
    return n;
}

}  // namespace

std::uint32_t size_key(double size) {
    // A size of 11.2 gives 22 and 11.25 gives 23.
    const double k = std::round(2.0 * size);  // halves away from zero
    if (!(k > 0)) return 0;                   // negatives and NaN
    // Converting a double that is out of range to an integer is undefined behaviour, so large
    // values and infinity are caught before the cast.
    if (k >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(k);
}

HeadingTable heading_table(const std::vector<Page>& pages) {
    std::map<std::uint32_t, std::uint64_t> histogram;
    for (const Page& page : pages)
        for (const Line& line : page.lines) histogram[size_key(line.size)] += char_count(line.text);
    HeadingTable table;
    if (histogram.empty()) return table;

    // Starts from the smallest key, so there is a body size even when every line is empty and no
    // count exceeds 0.
    std::uint32_t body = histogram.begin()->first;
    std::uint64_t most = 0;
    for (const auto& [key, count] : histogram) {
        // The strict comparison, with keys ascending, keeps the smaller size on a tie.
        if (count > most) {
            most = count;
            body = key;
        }
    }
    table.body_size = body * 0.5;

    // Keys ascend in the map; walk them from the largest down.
    int level = 0;
    for (auto it = histogram.rbegin(); it != histogram.rend(); ++it) {
        const std::uint64_t key = it->first;
        // Multiplying across in 64 bits avoids both rounding and overflow. For a 10-point body
        // (key 20), key 23 gives 460 against 460 and is a heading, while key 22 gives 440 and is
        // not. Keys only get smaller from here, so the first failure ends the walk.
        if (key * heading_ratio_den < std::uint64_t(body) * heading_ratio_num) break;
        // Sizes after the sixth share level 6; with eight heading sizes the last three all get it.
        level = std::min(level + 1, 6);
        table.levels.emplace(it->first, level);
    }
    return table;
}

std::vector<std::pair<double, int>> heading_list(const HeadingTable& table) {
    std::vector<std::pair<double, int>> out;
    out.reserve(table.levels.size());
    for (auto it = table.levels.rbegin(); it != table.levels.rend(); ++it)
        out.emplace_back(it->first * 0.5, it->second);
    return out;
}

DocumentDirection document_direction(const std::vector<Page>& pages) {
    std::uint64_t total = 0, rtl = 0;
    for (const Page& page : pages) {
        for (const Line& line : page.lines) {
            const std::uint64_t n = char_count(line.text);
            total += n;
            if (line.rtl) rtl += n;
        }
    }
    // Compares the two shares directly, without doubling a count. An even split, or no text at
    // all, gives left to right.
    return DocumentDirection{rtl > total - rtl};
}

void append_html_escaped(std::string& out, std::string_view text) {
    // Start of the stretch not yet copied. Plain text is appended in whole stretches: "a<b" writes
    // "a", the entity, then "b" after the loop.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&#39;"; break;
            // This continues the for loop, not the switch, so entity is always set when the code
            // below runs.
            default: continue;
        }
        out.append(text.data() + run, i - run);
        out += entity;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_html_escaped(out, text);
    return out;
}

void append_base64(std::string& out, std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Read as unsigned, because a negative char would spread its sign bits over the other bytes in
    // the shifts below.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    // The exact final length is set once and then filled through a pointer. That pointer must be
    // taken after the resize, which may move the buffer.
    out.resize(start + (n + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, which splits into 19, 22, 5
        // and 46 and gives "TWFu".
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = alphabet[(v >> 6) & 63];
        *o++ = alphabet[v & 63];
    }
    // One or two bytes may be left over. The missing ones count as zero bits and "=" fills the
    // group: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < n) {
        const bool two = i + 1 < n;
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (two ? std::uint32_t(p[i + 1]) << 8 : 0);
        *o++ = alphabet[(v >> 18) & 63];
        *o++ = alphabet[(v >> 12) & 63];
        *o++ = two ? alphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::string render_html(const std::vector<Page>& pages, const HtmlOptions& options) {
    // Both analyses must finish before any output, as the html tag already states language and
    // direction and each page needs the levels of the whole document.
    const HeadingTable headings = heading_table(pages);
    const DocumentDirection direction = document_direction(pages);
    std::string out;
    out.reserve(estimated_size(pages, options));
    out += "<!DOCTYPE html>\n<html lang=\"";
    out += direction.lang();
    out += "\" dir=\"";
    out += direction.dir();
    out += "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    append_html_escaped(out, options.title);
    out += "</title>\n<style>";
    // Copied without escaping, because HTML does not decode entities inside a style element.
    out += html_stylesheet;
    out += "</style>\n</head>\n<body>\n";
    for (const Page& page : pages) render_page(out, page, headings, direction, options);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace murvo
