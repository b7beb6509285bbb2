// Markdown from the page records: headings, paragraphs, pipe tables, image
// links and one comment per page.
#include "core/markdown/markdown.hpp"

#include <algorithm>
#include <charconv>

#include "core/html/html.hpp"

namespace murvo {

namespace {

void append_uint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t'; }

// "name;" or "#digits;" as after the '&' of an HTML entity reference.
bool starts_entity(std::string_view rest) {
    std::size_t i = 0;
    if (i < rest.size() && rest[i] == '#') ++i;
    const std::size_t start = i;
    while (i < rest.size() && i - start < 32 &&
           (ascii_letter(static_cast<unsigned char>(rest[i])) ||
            ascii_digit(static_cast<unsigned char>(rest[i]))))
        ++i;
    return i > start && i < rest.size() && rest[i] == ';';
}

// The code point of the UTF-8 character ending at text[end - 1]; 0 when
// the bytes do not form one.
char32_t last_char(std::string_view text) {
    std::size_t i = text.size();
    if (i == 0) return 0;
    std::size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && i - start < 4)
        --start;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data() + start);
    const std::size_t n = i - start;
    if (n == 1) return p[0] < 0x80 ? p[0] : 0;
    if (n == 2 && (p[0] & 0xE0) == 0xC0) return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    return 0;  // Latin letters this code cares for take one or two bytes
}

char32_t first_char(std::string_view text) {
    if (text.empty()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (p[0] < 0x80) return p[0];
    if ((p[0] & 0xE0) == 0xC0 && text.size() >= 2) return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    return 0;
}

// Latin letters of ASCII, Latin-1 and Latin Extended-A/B (U+00C0..U+024F
// without the two signs × and ÷).
bool latin_letter(char32_t c) {
    if (c < 0x80) return ascii_letter(static_cast<unsigned char>(c));
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

bool latin_lower(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    if (c >= 0xDF && c <= 0xFF) return c != 0xF7;
    return c >= 0x100 && c <= 0x17F && (c & 1);  // Latin Extended-A pairs, lower-case odd
}

// A line that ends with a hyphen after a Latin letter, continued by a line
// starting with a lower-case Latin letter: the word was broken at the line end.
bool hyphenated(std::string_view line, std::string_view next) {
    if (line.size() < 2 || line.back() != '-') return false;
    return latin_letter(last_char(line.substr(0, line.size() - 1))) && latin_lower(first_char(next));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Escapes what would make a line start a heading, quote, list, rule or
// setext underline, then the rest as inline text.
void append_line_start_escaped(std::string& out, std::string_view text) {
    if (!text.empty()) {
        const char c = text.front();
        if (c == '#' || c == '>' || c == '-' || c == '+' || c == '=' || c == '~') {
            out += '\\';
        } else if (ascii_digit(static_cast<unsigned char>(c))) {
            std::size_t i = 0;
            while (i < text.size() && ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
            if (i < text.size() && (text[i] == '.' || text[i] == ')')) {
                append_markdown_escaped(out, text.substr(0, i), false);
                out += '\\';
                text.remove_prefix(i);
            }
        }
    }
    append_markdown_escaped(out, text, false);
}

void render_text_block(std::string& out, const TextBlock& block, const HeadingTable& headings) {
    if (block.lines.empty()) return;
    const std::string joined = joined_lines(block.lines);
    std::string_view text = trimmed(joined);
    if (text.empty()) return;
    int level = 0;
    if (!headings.levels.empty()) {
        auto it = headings.levels.find(size_key(block.lines.front().size));
        if (it != headings.levels.end()) level = std::clamp(it->second, 1, 6);
    }
    if (level > 0) {
        out.append(std::size_t(level), '#');
        out += ' ';
        // A heading's closing run of '#' would be dropped: escape its last one.
        const bool closing = text.back() == '#';
        if (closing) text.remove_suffix(1);
        append_line_start_escaped(out, text);
        if (closing) out += "\\#";
    } else {
        append_line_start_escaped(out, text);
    }
    out += "\n\n";
}

void append_cell(std::string& out, std::string_view text) {
    out += ' ';
    append_markdown_escaped(out, trimmed(text), true);
    out += " |";
}

// Written through table_rows(), so a merged cell's text stands at its
// top-left position and the positions it covers are empty.
void render_table_block(std::string& out, const TableBlock& table) {
    const std::vector<std::vector<std::string>> rows = table_rows(table);
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    if (columns == 0) return;
    bool first = true;
    for (const auto& row : rows) {
        out += '|';
        for (std::size_t c = 0; c < columns; ++c)
            append_cell(out, c < row.size() ? std::string_view(row[c]) : std::string_view());
        out += '\n';
        if (first) {
            out += '|';
            for (std::size_t c = 0; c < columns; ++c) out += " --- |";
            out += '\n';
            first = false;
        }
    }
    out += '\n';
}

// Text inside an HTML comment: no "--" (which could close it) and no line feed.
void append_comment_text(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n' || c == '\r') c = ' ';
        if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
        if (c == '>' && !out.empty() && out.back() == '-') out += ' ';
        out += c;
    }
}

}  // namespace

std::string ImageNames::next(std::uint32_t page, std::string_view file_name) {
    std::string base = "p";
    append_uint(base, page);
    base += '-';
    for (char c : file_name) {
        const auto u = static_cast<unsigned char>(c);
        base += (ascii_letter(u) || ascii_digit(u) || c == '.' || c == '_' || c == '-') ? c : '_';
    }
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        return s;
    };
    std::string candidate = base;
    for (int n = 1; std::find(taken_.begin(), taken_.end(), lower(candidate)) != taken_.end();) {
        ++n;
        const std::size_t dot = base.rfind('.');
        candidate = dot == std::string::npos
                        ? base + "-" + std::to_string(n)
                        : base.substr(0, dot) + "-" + std::to_string(n) + base.substr(dot);
    }
    taken_.push_back(lower(candidate));
    return candidate;
}

std::string joined_lines(const std::vector<Line>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        if (i + 1 < lines.size() && hyphenated(text, lines[i + 1].text)) {
            out.append(text, 0, text.size() - 1);
            continue;
        }
        out += text;
        if (i + 1 < lines.size()) out += ' ';
    }
    return out;
}

void append_markdown_escaped(std::string& out, std::string_view text, bool cell) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': case '`': case '*': case '_': case '[': case ']': case '<':
                out += '\\';
                break;
            case '&':
                if (starts_entity(text.substr(i + 1))) out += '\\';
                break;
            case '|':
                if (cell) out += '\\';
                break;
            case '\r':
                if (cell) continue;
                break;
            case '\n':
                if (cell) {
                    out += "<br>";
                    continue;
                }
                break;
            default:
                break;
        }
        out += c;
    }
}

std::string render_markdown(const std::vector<Page>& pages, const MarkdownOptions& options) {
    const HeadingTable headings = heading_table(pages);
    ImageNames names;
    std::string out;
    std::size_t estimate = 64;
    for (const Page& page : pages)
        for (const Line& line : page.lines) estimate += line.text.size() + 2;
    out.reserve(estimate);
    for (const Page& page : pages) {
        out += "<!-- page ";
        append_uint(out, page.number);
        if (page_needs_ocr(page)) {
            out += ": needs OCR";
            if (!page.assessment.reasons.empty()) {
                out += " (";
                for (std::size_t i = 0; i < page.assessment.reasons.size(); ++i) {
                    if (i) out += "; ";
                    append_comment_text(out, page.assessment.reasons[i]);
                }
                out += ')';
            }
            out += " -->\n\n";
            if (options.include_images)  // keep the names the saved images get
                for (const ImageBlock* image : page_images(page))
                    if (image->outcome.decoded)
                        names.next(page.number, *image_file_name(image->outcome));
            continue;
        }
        out += " -->\n\n";
        for (const Block& block : page.blocks) {
            if (const auto* t = std::get_if<TextBlock>(&block)) {
                render_text_block(out, *t, headings);
            } else if (const auto* tb = std::get_if<TableBlock>(&block)) {
                render_table_block(out, *tb);
            } else if (const auto* im = std::get_if<ImageBlock>(&block)) {
                if (!options.include_images || !im->outcome.decoded) continue;
                out += "![](";
                out += names.next(page.number, *image_file_name(im->outcome));
                out += ")\n\n";
            }
        }
    }
    // One line feed at the end, not a blank line.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    return out;
}

}  // namespace murvo
