// The standalone HTML page and the heading analysis, on hand-built records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/html/html.hpp"

using namespace murvo;

namespace {

// Each letter takes two bytes in UTF-8, so this is 10 bytes but 5 characters. The direction and
// body-size tests rest on the count of 5, so a longer or shorter word would shift their ties and
// totals.
const char* const arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // five letters

// The length of the text gives a line its weight in the tests that count characters, since glyphs
// is fixed at 1 whatever the text holds. The rtl flag is set by hand and not worked out from the
// letters, so a line of Latin text can be made to count as right-to-left.
Line line(std::string text, double size, bool rtl = false, Colour colour = Colour::gray(0)) {
    Line l;
    l.text = std::move(text);
    l.font = "F1";
    l.size = size;
    l.colour = colour;
    l.rtl = rtl;
    l.glyphs = 1;
    return l;
}

// The default confidence of 1.0 keeps data-confidence out of a paragraph's tag, so a test that
// wants the attribute passes a lower value. An empty vector gives a block with no lines.
TextBlock text_block(std::vector<Line> lines, double confidence = 1.0) {
    TextBlock b;
    b.lines = std::move(lines);
    b.confidence = confidence;
    return b;
}

// A page whose lines are those of its text blocks, as block assembly leaves it.
Page page_of(std::vector<Block> blocks, std::uint32_t number = 1) {
    Page p;
    p.number = number;
    p.width = 612;
    p.height = 792;
    p.assessment.confidence = 1.0;
    // Tables and images add nothing to the page's lines, so a page built from a table alone has
    // none until a test appends some. Heading analysis and document direction read these lines and
    // not the blocks.
    for (const Block& b : blocks)
        if (const auto* t = std::get_if<TextBlock>(&b))
            p.lines.insert(p.lines.end(), t->lines.begin(), t->lines.end());
    // The move has to come after the loop, which still reads the blocks.
    p.blocks = std::move(blocks);
    return p;
}

// What render_html writes between "<body>\n" and "</body>".
std::string body(const std::vector<Page>& pages, HtmlOptions options = {}) {
    std::string html = render_html(pages, options);
    auto start = html.find("<body>\n");
    auto end = html.rfind("</body>\n</html>\n");
    EXPECT_NE(start, std::string::npos);
    // The closing text is 16 bytes long, so this checks that nothing follows it.
    EXPECT_EQ(end + 16, html.size());
    // The EXPECT checks above do not leave the function, so a missing marker must be caught here
    // before the offsets are used.
    if (start == std::string::npos || end == std::string::npos) return {};
    return html.substr(start + 7, end - start - 7);
}

// The markup of the one block on a one-page document, without the section around it.
std::string block_markup(std::vector<Page> pages, HtmlOptions options = {}) {
    // Meant for a single page: the search below takes the first closing div and the last closing
    // section, so with several pages the result would run across all of them.
    std::string b = body(pages, options);
    // The first closing div ends the page-number line, and the block markup starts 7 bytes later,
    // after "</div>\n".
    auto start = b.find("</div>\n");
    auto end = b.rfind("</section>\n");
    // Without the markers the whole body is returned, so a failed comparison shows what was
    // rendered.
    if (start == std::string::npos || end == std::string::npos) return b;
    return b.substr(start + 7, end - start - 7);
}

// Rows may differ in length, and an empty inner vector still adds a row without cells, which the
// header-row test needs. Cell positions are taken from the indexes in the nested lists.
TableBlock table(const std::vector<std::vector<std::string>>& texts, double confidence = 1.0) {
    TableBlock t;
    t.confidence = confidence;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        t.rows.emplace_back();
        for (std::size_t c = 0; c < texts[r].size(); ++c) {
            Cell cell;
            cell.text = texts[r][c];
            cell.row = r;
            cell.column = c;
            t.rows.back().push_back(cell);
        }
    }
    return t;
}

// The data can be any bytes, since the tests compare its base64 form and do not decode it. Width 2
// and height 3 differ so that swapped attributes would show. Callers change the format or name
// afterwards where a case needs it.
ImageBlock decoded_image(std::string data, bool background = false) {
    ImageBlock im;
    im.bbox = BBox{0, 0, 10, 10};
    im.is_background = background;
    im.outcome.decoded = true;
    im.outcome.name = "Im0";
    im.outcome.data = std::move(data);
    im.outcome.width = 2;
    im.outcome.height = 3;
    im.outcome.format = ImageFormat::jpg;
    return im;
}

}  // namespace

TEST(HtmlStylesheet, ExactText) {
    // The size, the start and the end are pinned together, so an edit to the stylesheet that
    // changes its length needs a new number here. The last 10 bytes are "italic;", a newline, the
    // closing brace and a newline.
    EXPECT_EQ(html_stylesheet.size(), 1030u);
    EXPECT_EQ(html_stylesheet.substr(0, 6), "\n:root");
    EXPECT_EQ(html_stylesheet.substr(html_stylesheet.size() - 10), "italic;\n}\n");
    EXPECT_NE(html_stylesheet.find("  font-family: 'Noto Naskh Arabic', 'Amiri', 'Segoe UI', "
                                   "system-ui, sans-serif;\n"),
              std::string::npos);
    // Quotes in the stylesheet are not escaped.
    const std::string html = render_html({}, {});
    // The closing tags are part of the search text, which ties the stylesheet to the end of the
    // head as well as checking that it is copied verbatim.
    EXPECT_NE(html.find("<style>" + std::string(html_stylesheet) + "</style>\n</head>\n"),
              std::string::npos);
}

TEST(HtmlPage, EmptyDocumentInFull) {
    HtmlOptions options;
    // Holds the five characters that get escaped: ampersand, both angle brackets and both kinds of
    // quote.
    options.title = "A & B <c> \"d\" 'e'";
    const std::string expected =
        "<!DOCTYPE html>\n<html lang=\"en\" dir=\"ltr\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>A &amp; B &lt;c&gt; &quot;d&quot; &#39;e&#39;</title>\n<style>" +
        std::string(html_stylesheet) + "</style>\n</head>\n<body>\n</body>\n</html>\n";
    // With no pages the body has no content at all, and the document is left-to-right with
    // language "en".
    EXPECT_EQ(render_html({}, options), expected);
    EXPECT_NE(render_html({}, {}).find("<title>Extracted document</title>"), std::string::npos);
}

TEST(HtmlPage, SectionsAndNeedsOcrNotice) {
    Page clean = page_of({text_block({line("hello", 10)})}, 1);
    // 0.125 is exact in binary, so it lies midway between 0.12 and 0.13 and shows that the tie
    // goes to the even digit: the output is 0.12.
    clean.assessment.confidence = 0.125;
    // The text of a page needing OCR is not rendered: only the notice.
    Page scan = page_of({text_block({line("junk", 10)})}, 2);
    scan.assessment.verdict = Verdict::needs_ocr;
    scan.assessment.confidence = 0;
    // Two reasons are given but the notice quotes just the first, with its angle brackets escaped.
    scan.assessment.reasons = {"fonts <without> unicode", "second"};
    // No reasons are set here, so the notice ends after "OCR." without an empty pair of brackets.
    Page bare = page_of({}, 3);
    bare.assessment.verdict = Verdict::needs_ocr;
    bare.assessment.confidence = 0;

    EXPECT_EQ(body({clean, scan, bare}),
              "<section class=\"page\" id=\"page-1\" data-confidence=\"0.12\">\n"
              "<div class=\"page-number\">1</div>\n"
              "<p dir=\"ltr\">hello</p>\n"
              "</section>\n"
              "<section class=\"page\" id=\"page-2\" data-confidence=\"0.00\">\n"
              "<div class=\"page-number\">2</div>\n"
              "<p class=\"needs-ocr\">No text layer on this page \xE2\x80\x94 it needs OCR. "
              "(fonts &lt;without&gt; unicode)</p>\n"
              "</section>\n"
              "<section class=\"page\" id=\"page-3\" data-confidence=\"0.00\">\n"
              "<div class=\"page-number\">3</div>\n"
              "<p class=\"needs-ocr\">No text layer on this page \xE2\x80\x94 it needs OCR.</p>\n"
              "</section>\n");
}

TEST(HtmlHeadings, SizeKeys) {
    // The key is the size in half points, rounded to the nearest whole number. 11.74 doubles to
    // 23.48 and gives 23, while 11.75 doubles to 23.5 and rounds up to 24. Negative sizes and NaN
    // give 0, and a value too large for the key type stops at its maximum instead of overflowing.
    const struct {
        double size;
        std::uint32_t key;
    } cases[] = {
        {11.74, 23}, {11.75, 24}, {10, 20}, {0.25, 1}, {0.2, 0}, {-3, 0},
        {std::nan(""), 0}, {1e300, std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(size_key(c.size), c.key) << c.size;
}

TEST(HtmlHeadings, BodyAndLevels) {
    // With 100 characters this line outweighs the five-letter titles added per case, at most 35
    // characters in total, so its size is the body size.
    const std::string body_text(100, 'x');
    struct Case {
        const char* name;
        std::vector<double> heading_sizes;  // one short line each
        double body_size;
        std::vector<std::pair<double, int>> expected;
    };
    // A size is a heading from 1.15 times the body upwards, the limit included: for a 10 pt body
    // 11.5 counts and 11 does not. Levels go from the largest size down, and since there are six
    // of them, the sixth and seventh sizes, 13 and 12, share level 6. Sizes are compared after
    // rounding to half points, so 11.74 is listed as 11.5 and 11.75 as 12.
    const Case cases[] = {
        {"exactly 1.15 times the body", {11.5}, 10, {{11.5, 1}}},
        {"just under 1.15 times", {11}, 10, {}},
        {"rounded to half points", {11.74, 11.75}, 10, {{12, 1}, {11.5, 2}}},
        {"seven sizes", {12, 13, 14, 15, 16, 17, 18}, 10,
         {{18, 1}, {17, 2}, {16, 3}, {15, 4}, {14, 5}, {13, 6}, {12, 6}}},
        {"smaller text is not a heading", {8, 24}, 10, {{24, 1}}},
        {"body of 20 and 23", {23, 22.5}, 20, {{23, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines = {line(body_text, c.body_size)};
        for (double s : c.heading_sizes) lines.push_back(line("Title", s));
        HeadingTable t = heading_table({page_of({text_block(lines)})});
        EXPECT_EQ(t.body_size, c.body_size) << c.name;
        EXPECT_EQ(heading_list(t), c.expected) << c.name;
    }
}

TEST(HtmlHeadings, BodyIsTheSizeWithMostCharactersNotLines) {
    // Twenty two-letter lines at 9 pt against one 60-letter line at 12 pt;
    // Arabic counts characters, not bytes (5 letters, 10 bytes each).
    std::vector<Line> lines;
    // The totals are 40 characters at 9 pt, 45 at 14 pt and 60 at 12 pt. Counting lines would pick
    // 9 pt with its 20 lines, and counting bytes would pick 14 pt with 90, so 12 comes out only if
    // characters are counted.
    for (int i = 0; i < 20; ++i) lines.push_back(line("ab", 9));
    for (int i = 0; i < 9; ++i) lines.push_back(line(arabic, 14, true));  // 45 characters
    lines.push_back(line(std::string(60, 'x'), 12));
    HeadingTable t = heading_table({page_of({text_block(lines)})});
    EXPECT_EQ(t.body_size, 12);
    // 14 pt passes the limit of 1.15 times 12, which is 13.8, and 9 pt is below the body.
    EXPECT_EQ(heading_list(t), (std::vector<std::pair<double, int>>{{14, 1}}));
}

TEST(HtmlHeadings, NoLinesMeansNoHeadings) {
    HeadingTable t = heading_table({page_of({}), page_of({})});
    EXPECT_EQ(t.body_size, 0);
    EXPECT_TRUE(heading_list(t).empty());
    // Blocks alone do not count: the analysis reads the pages' own lines.
    Page p = page_of({text_block({line("big", 30)})});
    // Leaves a 30 pt block on a page without lines, so no level exists for its size and it is
    // written as a plain paragraph.
    p.lines.clear();
    EXPECT_TRUE(heading_table({p}).levels.empty());
    const std::string html = render_html({p}, {});
    // The digit is part of the search text, so "<html" and "<head" do not match.
    for (char level = '1'; level <= '6'; ++level)
        EXPECT_EQ(html.find(std::string("<h") + level), std::string::npos) << level;
    EXPECT_NE(html.find("<p dir=\"ltr\">big</p>"), std::string::npos);
}

TEST(HtmlDirection, ByCharacterCount) {
    const struct {
        const char* name;
        std::vector<Line> lines;
        bool rtl;
    } cases[] = {
        {"empty", {}, false},
        {"mostly Arabic", {line(arabic, 10, true), line("abcd", 10)}, true},
        {"exact tie", {line(arabic, 10, true), line("abcde", 10)}, false},
        {"mostly Latin", {line(arabic, 10, true), line("abcdef", 10)}, false},
    };
    // Right-to-left needs a strict majority of characters: 5 against 4 is enough, while a tie at 5
    // and an empty page both give left-to-right. The language follows the direction, "ar" or "en".
    for (const auto& c : cases) {
        const auto d = document_direction({page_of({text_block(c.lines)})});
        EXPECT_EQ(d.rtl, c.rtl) << c.name;
        const std::string html = render_html({page_of({text_block(c.lines)})}, {});
        const std::string open = std::string("<html lang=\"") + (c.rtl ? "ar" : "en") +
                                 "\" dir=\"" + (c.rtl ? "rtl" : "ltr") + "\">";
        EXPECT_NE(html.find(open), std::string::npos) << c.name;
    }
}

TEST(HtmlTextBlock, TagAndAttributes) {
    const std::string a = arabic;
    struct Case {
        const char* name;
        TextBlock block;
        bool include_color;
        const char* expected;
    };
    // Black, near-white and unspecified colours write no style, since the first two are ordinary
    // text and a reader could not see the last on white paper. A colour that is kept becomes two
    // hex digits per channel: 4, 104 and 75 give 04, 68 and 4b. The dir attribute is absent where
    // block and document are both right-to-left, and the first line sets the block's direction
    // even if later lines are longer. Attributes come in the order style, dir, data-confidence.
    const Case cases[] = {
        {"black text", text_block({line(a, 10, true)}), true, "<p>" },
        {"white text", text_block({line(a, 10, true, Colour::gray(1))}), true, "<p>"},
        {"light grey above 0.85", text_block({line(a, 10, true, Colour::gray(0.9f))}), true, "<p>"},
        {"unspecified colour", text_block({line(a, 10, true, Colour::unspecified())}), true, "<p>"},
        {"dark green", text_block({line(a, 10, true, Colour::rgb(4 / 255.f, 104 / 255.f, 75 / 255.f))}),
         true, "<p style=\"color:#04684b\">"},
        {"cmyk red", text_block({line(a, 10, true, Colour::cmyk(0, 1, 1, 0))}), true,
         "<p style=\"color:#ff0000\">"},
        {"colour switched off", text_block({line(a, 10, true, Colour::rgb(1, 0, 0))}), false, "<p>"},
        {"left-to-right paragraph", text_block({line("abc", 10)}), true, "<p dir=\"ltr\">"},
        {"first line decides", text_block({line("abc", 10), line(a, 10, true)}), true,
         "<p dir=\"ltr\">"},
        {"confidence exactly 1", text_block({line(a, 10, true)}, 1.0), true, "<p>"},
        {"confidence one half", text_block({line(a, 10, true)}, 0.5), true,
         "<p data-confidence=\"0.50\">"},
        {"every attribute", text_block({line("abc", 10, false, Colour::rgb(1, 0, 0))}, 0.125), true,
         "<p style=\"color:#ff0000\" dir=\"ltr\" data-confidence=\"0.12\">"},
        {"heading", text_block({line(a, 16, true)}), true, "<h1>"},
        {"second heading level", text_block({line(a, 13, true, Colour::rgb(0, 0, 1))}), true,
         "<h2 style=\"color:#0000ff\">"},
    };
    for (const Case& c : cases) {
        // The body: right-to-left text at 10 pt; headings at 16 and 13 pt exist.
        Page p = page_of({c.block});
        // These lines are added to the page but belong to no block, so they steer the analysis
        // without adding markup. The 200 letters make 10 pt the body size and, through their rtl
        // flag, the document right-to-left. The other two register 16 pt as level 1 and 13 pt as
        // level 2.
        p.lines.push_back(line(std::string(200, 'x'), 10, true));
        p.lines.push_back(line("h", 16, true));
        p.lines.push_back(line("h", 13, true));
        HtmlOptions options;
        options.include_color = c.include_color;
        std::string markup = block_markup({p}, options);
        // Cuts after the first closing bracket, so just the opening tag is compared.
        EXPECT_EQ(markup.substr(0, markup.find('>') + 1), c.expected) << c.name;
    }
}

TEST(HtmlTextBlock, ContentAndEmptyBlocks) {
    // The two lines are joined by one space into a single paragraph, and the block without lines
    // writes nothing, not even an empty tag.
    Page p = page_of({text_block({line("a < b", 10), line("& \"c\" 'd'", 10)}), text_block({})});
    EXPECT_EQ(block_markup({p}),
              "<p dir=\"ltr\">a &lt; b &amp; &quot;c&quot; &#39;d&#39;</p>\n");
}

// A right-to-left paragraph in a left-to-right document states its own
// direction, so it does not inherit the page's.
TEST(HtmlTextBlock, RightToLeftParagraphInLeftToRightDocument) {
    // The 50 Latin letters outweigh the 5 Arabic ones and make the document left-to-right.
    Page p = page_of({text_block({line(arabic, 10, true)}), text_block({line(std::string(50, 'x'), 10)})});
    EXPECT_EQ(document_direction({p}).rtl, false);
    const std::string markup = block_markup({p});
    EXPECT_EQ(markup.substr(0, markup.find('\n')),
              std::string("<p dir=\"rtl\">") + arabic + "</p>");
}

TEST(HtmlImages, DecodedUndecodedAndLeftOut) {
    ImageBlock undecoded;
    undecoded.outcome = ImageOutcome::undecoded("bad <stream> & more");
    ImageBlock png = decoded_image("foobar", true);
    png.outcome.format = ImageFormat::png;
    png.outcome.name = "Fig<1>";
    ImageBlock jp2 = decoded_image("fo");
    jp2.outcome.format = ImageFormat::jp2;

    // An undecoded image shows its reason whether or not images are included. A decoded one shows
    // its name and extension as a placeholder when they are switched off, and the background class
    // is then left out. The extension and the media type both follow the format, so jpg becomes
    // image/jpeg.
    const struct {
        ImageBlock image;
        bool include_images;
        const char* expected;
    } cases[] = {
        {undecoded, true, "<p class=\"undecoded\">[image: bad &lt;stream&gt; &amp; more]</p>\n"},
        {undecoded, false, "<p class=\"undecoded\">[image: bad &lt;stream&gt; &amp; more]</p>\n"},
        {decoded_image("f"), true,
         "<img alt=\"Im0.jpg\" width=\"2\" height=\"3\" src=\"data:image/jpeg;base64,Zg==\">\n"},
        {png, true,
         "<img class=\"background\" alt=\"Fig&lt;1&gt;.png\" width=\"2\" height=\"3\" "
         "src=\"data:image/png;base64,Zm9vYmFy\">\n"},
        {jp2, true,
         "<img alt=\"Im0.jp2\" width=\"2\" height=\"3\" src=\"data:image/jp2;base64,Zm8=\">\n"},
        {png, false, "<p class=\"undecoded\">[image: Fig&lt;1&gt;.png]</p>\n"},
    };
    for (const auto& c : cases) {
        HtmlOptions options;
        options.include_images = c.include_images;
        EXPECT_EQ(block_markup({page_of({c.image})}, options), c.expected);
    }
}

TEST(HtmlImages, Base64) {
    // The inputs from one to six bytes cover both padding lengths and none. The last view needs
    // its explicit length of 6, because it holds a zero byte at which a plain literal would be cut
    // off.
    const struct {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string_view("\xff\xfe\xfd\x00\x3e\x3f", 6), "//79AD4/"},
    };
    for (const auto& c : cases) {
        // Starts non-empty to check that the function appends and keeps what is already there.
        std::string out = "x";
        append_base64(out, c.in);
        EXPECT_EQ(out, std::string("x") + c.out);
    }
}

TEST(HtmlTables, HeaderRows) {
    struct Case {
        const char* name;
        TableBlock table;
        const char* expected;
    };
    // The header runs from the top down to the first row whose cells all have text, that row
    // included. If the last row is the first full one, everything is header and no tbody is
    // written; if no row is full, everything is body. A table without rows has neither part.
    // Unlike a paragraph, a table states its confidence even at 1.00.
    const Case cases[] = {
        {"first row full", table({{"a", "b"}, {"c", ""}, {"e", "f"}}, 0.5),
         "<table dir=\"ltr\" data-confidence=\"0.50\">\n<thead>\n<tr><th>a</th><th>b</th></tr>\n"
         "</thead>\n<tbody>\n<tr><td>c</td><td></td></tr>\n<tr><td>e</td><td>f</td></tr>\n"
         "</tbody>\n</table>\n"},
        {"only the last row full", table({{"a", ""}, {"", "d"}, {"e", "f"}}),
         "<table dir=\"ltr\" data-confidence=\"1.00\">\n<thead>\n<tr><th>a</th><th></th></tr>\n"
         "<tr><th></th><th>d</th></tr>\n<tr><th>e</th><th>f</th></tr>\n</thead>\n</table>\n"},
        {"no full row", table({{"a", ""}, {"", "<d>"}}),
         "<table dir=\"ltr\" data-confidence=\"1.00\">\n<tbody>\n<tr><td>a</td><td></td></tr>\n"
         "<tr><td></td><td>&lt;d&gt;</td></tr>\n</tbody>\n</table>\n"},
        {"an empty row does not count as full", table({{}, {"a"}, {"b"}}),
         "<table dir=\"ltr\" data-confidence=\"1.00\">\n<thead>\n<tr></tr>\n<tr><th>a</th></tr>\n"
         "</thead>\n<tbody>\n<tr><td>b</td></tr>\n</tbody>\n</table>\n"},
        {"no rows", table({}), "<table dir=\"ltr\" data-confidence=\"1.00\">\n</table>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(block_markup({page_of({c.table})}), c.expected) << c.name;
}

TEST(HtmlTables, DirectionIsTheDocuments) {
    // A right-to-left document: the table says rtl whatever its own cells hold.
    Page p = page_of({table({{"a", "b"}})});
    // The table's cells are not among the page's lines, so this single line settles the direction.
    p.lines.push_back(line(arabic, 10, true));
    const std::string markup = block_markup({p});
    EXPECT_EQ(markup.substr(0, markup.find('\n')), "<table dir=\"rtl\" data-confidence=\"1.00\">");
}

TEST(HtmlEscape, Characters) {
    EXPECT_EQ(html_escape(""), "");
    EXPECT_EQ(html_escape("plain"), "plain");
    EXPECT_EQ(html_escape("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(html_escape(arabic), arabic);
    // Text that is already escaped gets escaped again, so each string must go through the function
    // once.
    EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
}

// Digit groups separated by spaces read reversed in right-to-left text
// unless the number is isolated left to right; other numbers stay as they are.
TEST(HtmlNumbers, GroupedDigitsIsolatedInRightToLeftText) {
    const std::string a = arabic;
    const std::string bdi = "<bdi dir=\"ltr\">";
    // A grouped number is one to three digits followed by groups of exactly three, split by a
    // space or a no-break space. "12 34" and "12 3456" fail on the group length, and a decimal
    // part such as ",50" stays inside the isolated number.
    struct Case {
        std::string text, markup;
    } cases[] = {
        {a + " 3 001 " + a, a + " " + bdi + "3 001</bdi> " + a},
        {a + " 1 234 567,50", a + " " + bdi + "1 234 567,50</bdi>"},
        {"\xD9\xA3\xC2\xA0\xD9\xA0\xD9\xA0\xD9\xA1 " + a,  // Arabic-Indic, no-break space
         bdi + "\xD9\xA3\xC2\xA0\xD9\xA0\xD9\xA0\xD9\xA1</bdi> " + a},
        {a + " 2024 " + a, a + " 2024 " + a},          // no groups
        {a + " 12 34 <", a + " 12 34 &lt;"},            // a group must have three digits
        {a + " 12 3456", a + " 12 3456"},
        {a + " 3,001.5", a + " 3,001.5"},               // no space: the bidi algorithm copes
    };
    for (const auto& c : cases) {
        Page p = page_of({text_block({line(c.text, 10, true)})});
        EXPECT_EQ(block_markup({p}), "<p>" + c.markup + "</p>\n") << c.text;
    }
    // Table cells of a right-to-left document; a left-to-right paragraph is left alone.
    Page p = page_of({table({{"3 001", "x"}}), text_block({line("3 001", 10)})});
    // These 15 right-to-left characters outweigh the 5 of the paragraph, so the document is
    // right-to-left and the number in the table cell is isolated.
    p.lines.push_back(line(a + a + a, 10, true));
    EXPECT_EQ(block_markup({p}),
              "<table dir=\"rtl\" data-confidence=\"1.00\">\n<thead>\n<tr><th>" + bdi +
                  "3 001</bdi></th><th>x</th></tr>\n</thead>\n</table>\n<p dir=\"ltr\">3 001</p>\n");
}
