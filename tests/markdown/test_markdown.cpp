// Markdown from hand-built records: structure, escaping, line joining,
// tables, images and the page comments.
#include <gtest/gtest.h>

#include "core/markdown/markdown.hpp"

using namespace murvo;

namespace {

const char* const arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // five letters

// The glyph count is 1 whatever the text, so a test that depends on real counts has to set it
// itself.
Line line(std::string text, double size = 10, bool rtl = false) {
    Line l;
    l.text = std::move(text);
    l.size = size;
    l.rtl = rtl;
    l.glyphs = 1;
    return l;
}

TextBlock text_block(std::vector<Line> lines) {
    TextBlock b;
    b.lines = std::move(lines);
    return b;
}

// Rows may differ in length and are stored as given, nothing is padded here; the table test relies
// on this to hand the renderer a ragged table.
TableBlock table(std::vector<std::vector<std::string>> rows) {
    TableBlock t;
    for (auto& texts : rows) {
        std::vector<Cell> row;
        for (auto& text : texts) row.push_back(Cell{std::move(text), {}, 0, 0});
        t.rows.push_back(std::move(row));
    }
    return t;
}

// With decoded false the name is dropped, and the block carries only the failure reason.
ImageBlock image(std::string name, bool decoded = true) {
    ImageBlock b;
    if (decoded) {
        b.outcome.decoded = true;
        b.outcome.name = std::move(name);
        b.outcome.format = ImageFormat::png;
    } else {
        b.outcome = ImageOutcome::undecoded("unsupported filter");
    }
    return b;
}

// Lines of text blocks are also copied into the page's own list, in block order; tables and images
// add none to it.
Page page_of(std::vector<Block> blocks, std::uint32_t number = 1) {
    Page p;
    p.number = number;
    p.assessment.confidence = 1.0;
    for (const Block& b : blocks)
        if (const auto* t = std::get_if<TextBlock>(&b))
            p.lines.insert(p.lines.end(), t->lines.begin(), t->lines.end());
    // Moved only now, because the loop above still reads the blocks.
    p.blocks = std::move(blocks);
    return p;
}

std::string md(std::vector<Page> pages, bool images = false) {
    return render_markdown(pages, MarkdownOptions{images});
}

// Sizes 20 and 14 stand above the 10 of the other lines and become heading levels one and two. A
// right-to-left and a left-to-right line in one block still join with a single space.
TEST(Markdown, HeadingsParagraphsAndPageComments) {
    std::vector<Page> pages;
    pages.push_back(page_of({text_block({line("Title", 20)}), text_block({line("Sub", 14)}),
                             text_block({line(arabic, 10, true), line("second line", 10)}),
                             text_block({line("body text that is long enough to be the body")})}));
    pages.push_back(page_of({text_block({line("more")})}, 2));
    EXPECT_EQ(md(pages),
              "<!-- page 1 -->\n\n# Title\n\n## Sub\n\n" + std::string(arabic) +
                  " second line\n\nbody text that is long enough to be the body\n\n"
                  "<!-- page 2 -->\n\nmore\n");
    EXPECT_EQ(md({}), "");
}

// Calls the joining directly, so escaping plays no part. A hyphen goes only between a Latin letter
// and a lowercase one, accented letters included; otherwise it stays and a space follows, as in
// "1990- year".
TEST(Markdown, HyphenatedLatinLineEndsAreRejoined) {
    struct Case {
        std::vector<std::string> lines;
        std::string joined;
    } cases[] = {
        {{"extrac-", "tion works"}, "extraction works"},
        {{"caf\xC3\xA9-", "\xC3\xA9tude"}, "caf\xC3\xA9\xC3\xA9tude"},
        {{"Jean-", "Paul"}, "Jean- Paul"},         // capital: a real hyphen
        {{"1990-", "year"}, "1990- year"},         // no letter before it
        {{std::string(arabic) + "-", "next"}, std::string(arabic) + "- next"},
        {{"a", "b", "c"}, "a b c"},
    };
    for (const auto& c : cases) {
        std::vector<Line> lines;
        for (const auto& t : c.lines) lines.push_back(line(t));
        EXPECT_EQ(joined_lines(lines), c.joined) << c.lines.front();
    }
}

// List, quote and heading marks matter only at the start of a line, and a number only before a dot
// or bracket, so "2024 was" stays as it is. An ampersand is escaped only where it opens an entity,
// and a pipe not at all outside tables.
TEST(Markdown, MarkupCharactersAreEscaped) {
    struct Case {
        std::string text, markdown;
    } cases[] = {
        {"# not a heading", "\\# not a heading"},
        {"- not a list", "\\- not a list"},
        {"+ no", "\\+ no"},
        {"> no quote", "\\> no quote"},
        {"===", "\\==="},
        {"12. not a list", "12\\. not a list"},
        {"3) no", "3\\) no"},
        {"2024 was", "2024 was"},
        {"a *b* _c_ `d` [e](f) <g> \\ h", "a \\*b\\* \\_c\\_ \\`d\\` \\[e\\](f) \\<g> \\\\ h"},
        {"AT&T &amp; & x", "AT&T \\&amp; & x"},
        {"a | b", "a | b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md({page_of({text_block({line(c.text)})})}),
                  "<!-- page 1 -->\n\n" + c.markdown + "\n")
            << c.text;
    }
}

// The one-cell row is filled up to two columns, and a newline in a cell becomes a break tag, since
// a pipe table row must stay on one line.
TEST(Markdown, TablesArePipeTablesWithTheFirstRowAsHeader) {
    auto t = table({{"a|b", "c"}, {"line\nbreak"}, {"", "*x*"}});
    EXPECT_EQ(md({page_of({t})}),
              "<!-- page 1 -->\n\n| a\\|b | c |\n| --- | --- |\n| line<br>break |  |\n|  | \\*x\\* |\n");
    // A table without rows leaves nothing behind, not even a blank line.
    EXPECT_EQ(md({page_of({table({})})}), "<!-- page 1 -->\n");
}

TEST(Markdown, ImagesOnlyWhenAskedAndNamedAsSaved) {
    std::vector<Page> pages{page_of({image("Im0"), image("Im0"), image("x", false), image("Fm0/Im1")}, 3)};
    EXPECT_EQ(md(pages), "<!-- page 3 -->\n");
    // The repeated name gets the suffix -2, the slash turns into an underscore, and the undecoded
    // image leaves no link.
    EXPECT_EQ(md(pages, true),
              "<!-- page 3 -->\n\n![](p3-Im0.png)\n\n![](p3-Im0-2.png)\n\n![](p3-Fm0_Im1.png)\n");
}

TEST(Markdown, PagesNeedingOcrAreOneComment) {
    Page p = page_of({text_block({line("garbage")})}, 4);
    p.assessment.verdict = Verdict::needs_ocr;
    p.assessment.reasons = {"no text layer", "bad --> reason"};
    // The page's text is left out. The arrow inside the second reason is broken up with spaces, as
    // it would otherwise end the comment early.
    EXPECT_EQ(md({p}), "<!-- page 4: needs OCR (no text layer; bad - - > reason) -->\n");
}

}  // namespace
