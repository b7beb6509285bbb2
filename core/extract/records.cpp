// Derived values of the result records and the error messages.
#include "core/extract/records.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace murvo {

// The cases name the four kinds and there is no default, so a compiler that checks enum switches
// can point out a kind added later. The return after the switch is reached only by a value that is
// none of the enumerators.
int colour_components(ColourKind kind) {
    switch (kind) {
        case ColourKind::Gray: return 1;
        case ColourKind::Rgb: return 3;
        case ColourKind::Cmyk: return 4;
        case ColourKind::Unspecified: return 0;
    }
    return 0;
}

// Clamping comes before the cast, since converting NaN or an out-of-range double to an unsigned
// integer is undefined. It also keeps the result within 0 to 255, so the shifted channels in
// colour_rgb() cannot run into one another.
static std::uint32_t channel(double v) {
    if (!(v > 0)) return 0;  // NaN and negatives
    if (v > 1) v = 1;
    return static_cast<std::uint32_t>(std::round(v * 255.0));  // halves away from zero
}

std::uint32_t colour_rgb(const Colour& colour) {
    double r = 0, g = 0, b = 0;
    const auto& c = colour.c;
    switch (colour.kind) {
        case ColourKind::Gray: r = g = b = c[0]; break;
        case ColourKind::Rgb: r = c[0]; g = c[1]; b = c[2]; break;
        case ColourKind::Cmyk:
            // Black scales what each ink leaves. For example, c=0, m=1, y=1, k=0.5 gives r = 1 *
            // 0.5 and g = b = 0, which packs to 0x800000.
            r = (1.0 - double(c[0])) * (1.0 - double(c[3]));
            g = (1.0 - double(c[1])) * (1.0 - double(c[3]));
            b = (1.0 - double(c[2])) * (1.0 - double(c[3]));
            break;
        case ColourKind::Unspecified: break;
    }
    return (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

std::string css_hex(const Colour& colour) {
    static const char digits[] = "0123456789abcdef";
    std::uint32_t v = colour_rgb(colour);
    std::string s = "#000000";
    // Fills from the right, lowest four bits first: i = 0 writes s[6] and i = 5 writes s[1], so
    // the '#' at s[0] stays.
    for (int i = 0; i < 6; ++i) s[6 - i] = digits[(v >> (4 * i)) & 0xF];
    return s;
}

const char* verdict_text(Verdict v) {
    switch (v) {
        case Verdict::ok: return "ok";
        case Verdict::degraded: return "degraded";
        case Verdict::needs_ocr: return "needs_ocr";
    }
    return "ok";
}

const char* line_direction(const Line& line) { return line.rtl ? "rtl" : "ltr"; }

double line_confidence(const Line& line) {
    // Without this guard an empty line would compute 0/0, which is NaN. Otherwise 2 unresolved
    // glyphs out of 8 give 0.75.
    if (line.glyphs == 0) return 1.0;
    return 1.0 - double(line.unresolved) / double(line.glyphs);
}

std::string block_text(const TextBlock& block) {
    std::string out;
    for (std::size_t i = 0; i < block.lines.size(); ++i) {
        if (i) out += '\n';
        out += block.lines[i].text;
    }
    return out;
}

const char* image_format_text(ImageFormat f) {
    switch (f) {
        case ImageFormat::jpg: return "jpg";
        case ImageFormat::jp2: return "jp2";
        case ImageFormat::png: return "png";
    }
    return "png";
}

std::optional<std::string> image_file_name(const ImageOutcome& outcome) {
    if (!outcome.decoded) return std::nullopt;
    return outcome.name + "." + image_format_text(outcome.format);
}

std::uint64_t table_row_count(const TableBlock& t) { return t.rows.size(); }

std::uint64_t table_column_count(const TableBlock& t) {
    if (t.rows.empty()) return 0;
    std::uint64_t n = 0;
    // A span of 0 counts as one column. A first row with spans 2 and 1 gives 3.
    for (const Cell& c : t.rows.front()) n += std::max<std::uint64_t>(c.col_span, 1);
    return n;
}

// Gives one of two shapes. With no merged cell, rows keep their own lengths, which may differ; one
// merged cell anywhere switches the whole table to a grid of equal rows.
std::vector<std::vector<std::string>> table_rows(const TableBlock& t) {
    const bool merged = std::any_of(t.rows.begin(), t.rows.end(), [](const std::vector<Cell>& row) {
        return std::any_of(row.begin(), row.end(), [](const Cell& c) { return c.row_span > 1 || c.col_span > 1; });
    });
    std::vector<std::vector<std::string>> out(t.rows.size());
    if (!merged) {
        for (std::size_t r = 0; r < t.rows.size(); ++r)
            for (const Cell& c : t.rows[r]) out[r].push_back(c.text);
        return out;
    }
    // Each cell at its own column, "" where a merged cell reaches.
    const std::uint64_t columns = table_column_count(t);
    // A first row holding "A" over two columns and "B" at column 2 becomes "A", "", "B". The row
    // comes from the position in t.rows, not from Cell::row. The width is that of the first row,
    // so a cell at a column beyond it is left out; the check keeps the write inside the row.
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        out[r].resize(columns);
        for (const Cell& c : t.rows[r])
            if (c.column < columns) out[r][c.column] = c.text;
    }
    return out;
}

std::string table_text(const TableBlock& t) {
    std::string out;
    const auto rows = table_rows(t);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c) out += '\t';
            out += rows[r][c];
        }
    }
    return out;
}

const char* block_kind(const Block& b) {
    // The numbers follow the order of the types in the Block variant, so reordering that list
    // means changing these cases too.
    switch (b.index()) {
        case 0: return "text";
        case 1: return "image";
        default: return "table";
    }
}

std::string block_text(const Block& b) {
    if (auto* t = std::get_if<TextBlock>(&b)) return block_text(*t);
    if (auto* t = std::get_if<TableBlock>(&b)) return table_text(*t);
    return {};
}

std::uint64_t block_reading_index(const Block& b) {
    // One generic lambda serves all the alternatives, so a type added to Block needs a
    // reading_index of the same type.
    return std::visit([](const auto& x) { return x.reading_index; }, b);
}

bool page_needs_ocr(const Page& p) { return p.assessment.verdict == Verdict::needs_ocr; }

std::string page_text(const Page& p) {
    std::string out;
    // A flag rather than the loop index decides on the separator, because skipped blocks must not
    // leave blank lines behind, even at the start.
    bool first = true;
    for (const Block& b : p.blocks) {
        std::string t = block_text(b);
        if (t.empty()) continue;
        if (!first) out += '\n';
        out += t;
        first = false;
    }
    return out;
}

// The pointers refer into p.blocks: the page must outlive them, and its block list must not change
// while they are in use.
std::vector<const ImageBlock*> page_images(const Page& p) {
    std::vector<const ImageBlock*> out;
    for (const Block& b : p.blocks)
        if (auto* i = std::get_if<ImageBlock>(&b)) out.push_back(i);
    return out;
}

std::vector<const TableBlock*> page_tables(const Page& p) {
    std::vector<const TableBlock*> out;
    for (const Block& b : p.blocks)
        if (auto* t = std::get_if<TableBlock>(&b)) out.push_back(t);
    return out;
}

std::string document_text(const std::vector<Page>& pages) {
    std::string out;
    bool first = true;
    for (const Page& p : pages) {
        if (page_needs_ocr(p)) continue;
        std::string t = page_text(p);
        if (t.empty()) continue;
        if (!first) out += "\n\n";
        out += t;
        first = false;
    }
    return out;
}

// Pages needing OCR count in this mean, although document_text() leaves their text out.
double document_confidence(const std::vector<Page>& pages) {
    if (pages.empty()) return 0.0;
    double sum = 0;
    for (const Page& p : pages) sum += p.assessment.confidence;
    return sum / double(pages.size());
}

std::vector<std::uint32_t> pages_needing_ocr(const std::vector<Page>& pages) {
    std::vector<std::uint32_t> out;
    for (const Page& p : pages)
        if (page_needs_ocr(p)) out.push_back(p.number);
    return out;
}

std::vector<std::vector<std::vector<std::string>>> document_tables(const std::vector<Page>& pages) {
    std::vector<std::vector<std::vector<std::string>>> out;
    for (const Page& p : pages)
        for (const TableBlock* t : page_tables(p)) {
            auto rows = table_rows(*t);
            // A continuing table with nothing before it to join, as when the list starts partway
            // through a document, begins a table of its own.
            if (!t->continues || out.empty()) {
                out.push_back(std::move(rows));
                continue;
            }
            auto& joined = out.back();
            // Counts leading rows equal to the head of the joined table. If that starts H, a, b
            // and this part is H, c, one row is skipped and c is appended. The head stays that of
            // the first part, so a header repeated on a third page is dropped as well.
            std::size_t repeated = 0;
            while (repeated < rows.size() && repeated < joined.size() && rows[repeated] == joined[repeated])
                ++repeated;
            joined.insert(joined.end(), std::make_move_iterator(rows.begin() + std::ptrdiff_t(repeated)),
                          std::make_move_iterator(rows.end()));
        }
    return out;
}

std::vector<LineWord> line_words(const Line& line) {
    std::vector<LineWord> words;
    std::vector<std::size_t> starts;  // code points before each word
    std::size_t chars = 0, start = 0;
    const std::string& t = line.text;
    // UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a code point.
    auto is_lead = [&](std::size_t i) { return (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80; };
    // Runs one step past the end so that the last word is closed without a trailing space.
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == ' ') {
            // Skips the empty stretch between adjacent spaces or at a leading one.
            if (i > start) {
                words.push_back({t.substr(start, i - start), line.bbox});
                std::size_t n = 0;
                for (std::size_t j = start; j < i; ++j) n += is_lead(j);
                // At this point chars covers everything before i, this word included, so taking
                // off its n code points leaves its start. In "ab cd" the starts are 0 and 3.
                starts.push_back(chars - n);
            }
            start = i + 1;
        }
        if (i < t.size() && is_lead(i)) ++chars;
    }
    // Stored boxes are used only when their count matches the words found here; otherwise pairing
    // them by index could give a word another word's box.
    if (line.word_boxes.size() == words.size()) {
        for (std::size_t i = 0; i < words.size(); ++i) words[i].bbox = line.word_boxes[i];
        return words;
    }
    const double width = line.bbox.x1 - line.bbox.x0;
    for (std::size_t i = 0; i < words.size() && chars > 0; ++i) {
        // A word ends one code point before the next one starts, which leaves out the space. For
        // "ab cd" on a line from x 0 to 100, the words get 0 to 40 and 60 to 100.
        const std::size_t end = i + 1 < words.size() ? starts[i + 1] - 1 : chars;
        double a = double(starts[i]) / double(chars), b = double(end) / double(chars);
        // Mirrors the fractions, since the first word in text order sits at the right: "ab" in
        // that example moves to 60 to 100. The old a is saved first because b still needs it.
        if (line.rtl) {
            const double from_right = a;
            a = 1 - b;
            b = 1 - from_right;
        }
        words[i].bbox.x0 = line.bbox.x0 + width * a;
        words[i].bbox.x1 = line.bbox.x0 + width * b;
    }
    return words;
}

ExtractError ExtractError::unreadable(std::string path, int err) {
    ExtractError e;
    e.kind = Kind::unreadable;
    e.path = std::move(path);
    e.os_errno = err;
    char buf[256];
    // GNU strerror_r returns the message (possibly not in buf).
    const char* text = strerror_r(err, buf, sizeof buf);
    // The assignment copies the text, which may lie in the local buf, before the function returns.
    e.os_text = text ? text : "unknown error";
    return e;
}

ExtractError ExtractError::malformed(std::string text) {
    ExtractError e;
    e.kind = Kind::malformed;
    e.reader_text = std::move(text);
    return e;
}

ExtractError ExtractError::missing(std::uint32_t page) {
    ExtractError e;
    e.kind = Kind::missing_page;
    e.page = page;
    return e;
}

ExtractError ExtractError::password(bool given) {
    ExtractError e;
    e.kind = Kind::password;
    e.reader_text = given ? "the password is wrong" : "a password is needed";
    return e;
}

ExtractError ExtractError::missing(std::uint32_t page, std::uint32_t page_count) {
    ExtractError e = missing(page);
    e.page_count = page_count;
    return e;
}

std::string ExtractError::message() const {
    // Reads just the fields that the matching factory function fills in.
    switch (kind) {
        case Kind::unreadable: return "could not read `" + path + "`: " + os_text;
        case Kind::malformed: return "malformed PDF: " + reader_text;
        case Kind::missing_page: {
            std::string text = "page " + std::to_string(page) + " does not exist in this document";
            if (page_count)
                text += " (it has " + std::to_string(*page_count) + (*page_count == 1 ? " page)" : " pages)");
            return text;
        }
        case Kind::password: return "this PDF is encrypted: " + reader_text;
    }
    return {};
}

}  // namespace murvo
