// The Markdown writer over any page records, and the rows that CSV output
// writes (table_rows(): Python's csv module quotes them as they come).
//
// Input: a byte program that builds the pages. Each step reads an opcode
// byte: 0 starts a page (the next byte: 1 in 8 needs OCR), 1 adds a text
// block, 2 adds a line to the last text block (a text of the next byte's
// length, made valid UTF-8, and a type size from the byte after), 3 adds a
// table (rows and columns from the next byte, cell texts and spans from
// the bytes after), 4 adds an image (decoded or not), 5 marks the last
// table as continuing. Other opcodes are skipped.
#include <string>
#include <vector>

#include "core/extract/unicode.hpp"
#include "core/markdown/markdown.hpp"
#include "fuzz/fuzz.hpp"

namespace {

using namespace murvo;

struct Reader {
    std::string_view in;
    std::uint8_t byte() {
        if (in.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(in[0]);
        in.remove_prefix(1);
        return b;
    }
    std::string text() {
        const std::size_t n = std::min<std::size_t>(byte(), in.size());
        std::string out = sanitize_utf8(in.substr(0, n));
        in.remove_prefix(n);
        return out;
    }
};

Line make_line(Reader& r) {
    Line line;
    line.text = r.text();
    if (line.text.empty()) line.text = "x";
    line.size = 4 + r.byte() / 4.0;
    line.rtl = line.size > 30;
    line.bbox = {72, 700, 300, 700 + line.size};
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r{fuzz::as_view(data, size)};
    std::vector<Page> pages;
    auto page = [&]() -> Page& {
        if (pages.empty()) pages.push_back(Page{1});
        return pages.back();
    };
    while (!r.in.empty() && pages.size() < 64) {
        switch (r.byte() % 8) {
        case 0: {
            Page p;
            p.number = std::uint32_t(pages.size() + 1);
            if (r.byte() % 8 == 0) {
                p.assessment.verdict = Verdict::needs_ocr;
                p.assessment.reasons.push_back(r.text());
            }
            pages.push_back(std::move(p));
            break;
        }
        case 1: {
            TextBlock b;
            b.lines.push_back(make_line(r));
            page().lines.push_back(b.lines.back());
            page().blocks.emplace_back(std::move(b));
            break;
        }
        case 2:
            if (!page().blocks.empty())
                if (auto* b = std::get_if<TextBlock>(&page().blocks.back())) b->lines.push_back(make_line(r));
            break;
        case 3: {
            const std::uint8_t shape = r.byte();
            const std::size_t rows = 1 + shape % 6, cols = 1 + (shape / 6) % 6;
            TableBlock t;
            for (std::size_t i = 0; i < rows; ++i) {
                std::vector<Cell> row;
                for (std::size_t j = 0; j < cols; ++j) {
                    Cell c;
                    c.text = r.text();
                    c.row = i;
                    c.column = j;
                    const std::uint8_t span = r.byte();
                    c.row_span = 1 + (span & 3) % 2;
                    c.col_span = 1 + (span >> 2 & 3) % 2;
                    row.push_back(std::move(c));
                }
                t.rows.push_back(std::move(row));
            }
            page().blocks.emplace_back(std::move(t));
            break;
        }
        case 4: {
            ImageBlock img;
            const std::uint8_t kind = r.byte();
            if (kind & 1) {
                img.outcome.decoded = true;
                img.outcome.name = r.text();
                img.outcome.format = ImageFormat(kind / 2 % 3);
                img.outcome.data = "x";
            } else {
                img.outcome = ImageOutcome::undecoded(r.text());
            }
            page().blocks.emplace_back(std::move(img));
            break;
        }
        case 5:
            for (auto it = page().blocks.rbegin(); it != page().blocks.rend(); ++it)
                if (auto* t = std::get_if<TableBlock>(&*it)) {
                    t->continues = true;
                    break;
                }
            break;
        default:
            break;
        }
    }
    // Whatever spans the cells claim, the rows are rectangular and valid
    // UTF-8, one per grid row.
    for (const Page& p : pages)
        for (const auto& block : p.blocks)
            if (const auto* t = std::get_if<TableBlock>(&block)) {
                const auto grid = table_rows(*t);
                fuzz::check(grid.size() == table_row_count(*t));
                for (const auto& row : grid) {
                    fuzz::check(row.size() == table_column_count(*t));
                    for (const auto& cell : row) fuzz::check(fuzz::valid_utf8(cell));
                }
            }
    for (bool images : {false, true}) {
        const std::string md = render_markdown(pages, MarkdownOptions{images});
        fuzz::check(fuzz::valid_utf8(md));
        if (pages.empty()) {
            fuzz::check(md.empty());
            continue;
        }
        fuzz::check(!md.empty() && md.back() == '\n');
        // Every page opens with its comment, and only a page does.
        std::size_t comments = 0;
        for (std::size_t at = 0; at < md.size();) {
            if (md.compare(at, 10, "<!-- page ") == 0) ++comments;
            const std::size_t nl = md.find('\n', at);
            at = nl == std::string::npos ? md.size() : nl + 1;
        }
        fuzz::check(comments == pages.size());
    }
    return 0;
}
