// Derived values of the result records and the error messages.
#include "core/extract/records.hpp"

#include <cmath>
#include <cstring>

namespace murvo {

int colour_components(ColourKind kind) {
    switch (kind) {
        case ColourKind::Gray: return 1;
        case ColourKind::Rgb: return 3;
        case ColourKind::Cmyk: return 4;
        case ColourKind::Unspecified: return 0;
    }
    return 0;
}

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
    return t.rows.empty() ? 0 : t.rows.front().size();
}

std::string table_text(const TableBlock& t) {
    std::string out;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        if (r) out += '\n';
        for (std::size_t c = 0; c < t.rows[r].size(); ++c) {
            if (c) out += '\t';
            out += t.rows[r][c].text;
        }
    }
    return out;
}

const char* block_kind(const Block& b) {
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
    return std::visit([](const auto& x) { return x.reading_index; }, b);
}

bool page_needs_ocr(const Page& p) { return p.assessment.verdict == Verdict::needs_ocr; }

std::string page_text(const Page& p) {
    std::string out;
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

ExtractError ExtractError::unreadable(std::string path, int err) {
    ExtractError e;
    e.kind = Kind::unreadable;
    e.path = std::move(path);
    e.os_errno = err;
    char buf[256];
    // GNU strerror_r returns the message (possibly not in buf).
    const char* text = strerror_r(err, buf, sizeof buf);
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

ExtractError ExtractError::missing(std::uint32_t page, std::uint32_t page_count) {
    ExtractError e = missing(page);
    e.page_count = page_count;
    return e;
}

std::string ExtractError::message() const {
    switch (kind) {
        case Kind::unreadable: return "could not read `" + path + "`: " + os_text;
        case Kind::malformed: return "malformed PDF: " + reader_text;
        case Kind::missing_page: {
            std::string text = "page " + std::to_string(page) + " does not exist in this document";
            if (page_count)
                text += " (it has " + std::to_string(*page_count) + (*page_count == 1 ? " page)" : " pages)");
            return text;
        }
    }
    return {};
}

}  // namespace murvo
