// Pretty-printed JSON of page records: layout, key orders, optional keys,
// number and string forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/extract/format.hpp"
#include "core/json/json.hpp"

using namespace murvo;

namespace {

// Builds a line with fixed metrics, so expected texts can spell out its numbers. With 4 glyphs of
// which 1 is unresolved, the rendered line confidence is (4 - 1) / 4 = 0.75; changing either count
// changes the expected JSON below. No word boxes are set, so tests that need them add their own.
Line line(std::string text, double size, bool rtl, Colour colour = Colour::gray(0)) {
    Line l;
    l.text = std::move(text);
    l.font = "F1";
    l.size = size;
    l.colour = colour;
    l.baseline = 700;
    l.bbox = {72, 698, 172.5, 712};
    l.glyphs = 4;
    l.unresolved = 1;
    l.rtl = rtl;
    return l;
}

// The row and column are passed in rather than derived from where the cell lands in a table's
// rows, so callers must keep the two in step. All cells share one box.
Cell cell(std::string text, std::uint64_t row, std::uint64_t column) {
    Cell c;
    c.text = std::move(text);
    c.row = row;
    c.column = column;
    c.bbox = {10, 20, 30, 40};
    return c;
}

// The writer appends to its argument, so starting from an empty string leaves exactly the form of
// one number.
std::string number(double v) {
    std::string s;
    append_json_number(s, v);
    return s;
}

// Takes a view so that input with embedded NUL bytes reaches the writer at its full length. The
// result includes the surrounding quotes.
std::string string(std::string_view v) {
    std::string s;
    append_json_string(s, v);
    return s;
}

}  // namespace

// An empty list still gives both keys, with the array closed on its own line as [] and no newline
// after the last brace.
TEST(Json, DocumentWithoutPagesIsFourLines) {
    EXPECT_EQ(render_json({}), "{\n  \"page_count\": 0,\n  \"pages\": []\n}");
}

// One page holding every block kind, written out in full: key orders,
// indentation, separators, optional keys and the absence of image bytes and
// of the page's own line list.
TEST(Json, EveryBlockKindInFull) {
    Page page;
    page.number = 3;
    page.width = 612;
    // Widening the float keeps its rounding error: the float nearest 841.89 is 841.8900146484375,
    // and the expected text shows all those digits instead of a tidied 841.89.
    page.height = double(841.89f);
    // Rotation is held in quarter turns and written in degrees, so 1 appears as 90.
    page.rotation = 1;
    page.tagged = true;
    page.assessment.verdict = Verdict::degraded;
    page.assessment.confidence = 0.75;
    page.assessment.reasons = {"first reason", "second"};
    // This line belongs to the page and to no block. Its text is missing from the expected output,
    // so the exact comparison fails if page lines ever leak into the JSON.
    page.lines = {line("only on the page", 9, false)};

    TextBlock text;
    // The escaped bytes are the UTF-8 form of the Arabic word that the expected text holds
    // literally. The green part 0.5 becomes 0.5 * 255 = 127.5, rounded to 128, hence #008000.
    text.lines = {line("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 12, true, Colour::rgb(0, 0.5f, 0)),
                  line("b", 12, false)};
    text.bbox = {1, 2, 3, 4};
    text.reading_index = 0;
    text.confidence = 0.75;
    page.blocks.emplace_back(text);

    TableBlock table;
    // One row of two cells gives row_count 1 and column_count 2; neither count is set on the
    // block.
    table.rows = {{cell("x", 0, 0), cell("y", 0, 1)}};
    table.bbox = {5, 6, 7, 8};
    table.confidence = 1;
    table.reading_index = 1;
    page.blocks.emplace_back(table);

    ImageBlock decoded;
    // The box is optional for images. This block has one and gets a "bbox" key; the undecoded
    // block below leaves it unset and the key is left out altogether.
    decoded.bbox = BBox{0, 0, 612, 792};
    decoded.reading_index = 2;
    decoded.is_background = true;
    decoded.outcome.decoded = true;
    // The name carries no extension. The expected file_name "Im0.png" joins it with the ending for
    // the format set below.
    decoded.outcome.name = "Im0";
    // Marker bytes that must not turn up in the output: the JSON names the image file but never
    // carries its data.
    decoded.outcome.data = "\x89PNG-secret-bytes";
    decoded.outcome.width = 640;
    decoded.outcome.height = 480;
    decoded.outcome.format = ImageFormat::png;
    decoded.outcome.dropped_transparency = true;
    page.blocks.emplace_back(decoded);

    ImageBlock undecoded;
    undecoded.reading_index = 3;
    // An undecoded image is written with its reason in place of the width, height, format,
    // file_name and dropped_transparency keys.
    undecoded.outcome = ImageOutcome::undecoded("unsupported filter /JBIG2Decode");
    page.blocks.emplace_back(undecoded);

    // In this raw string the \n inside "text" is a backslash and an n, the JSON escape that joins
    // the two lines, while real line breaks and indentation are layout. Both count in the
    // comparison, so reformatting the literal breaks the test.
    const std::string expected = R"({
  "page_count": 1,
  "pages": [
    {
      "number": 3,
      "width": 612.0,
      "height": 841.8900146484375,
      "rotation": 90,
      "verdict": "degraded",
      "confidence": 0.75,
      "reasons": [
        "first reason",
        "second"
      ],
      "tagged": true,
      "blocks": [
        {
          "reading_index": 0,
          "bbox": [
            1.0,
            2.0,
            3.0,
            4.0
          ],
          "type": "text",
          "text": "سلام\nb",
          "confidence": 0.75,
          "lines": [
            {
              "text": "سلام",
              "bbox": [
                72.0,
                698.0,
                172.5,
                712.0
              ],
              "baseline": 700.0,
              "font": "F1",
              "size": 12.0,
              "color": "#008000",
              "direction": "rtl",
              "confidence": 0.75
            },
            {
              "text": "b",
              "bbox": [
                72.0,
                698.0,
                172.5,
                712.0
              ],
              "baseline": 700.0,
              "font": "F1",
              "size": 12.0,
              "color": "#000000",
              "direction": "ltr",
              "confidence": 0.75
            }
          ]
        },
        {
          "reading_index": 1,
          "bbox": [
            5.0,
            6.0,
            7.0,
            8.0
          ],
          "type": "table",
          "confidence": 1.0,
          "row_count": 1,
          "column_count": 2,
          "rows": [
            [
              {
                "text": "x",
                "row": 0,
                "column": 0,
                "bbox": [
                  10.0,
                  20.0,
                  30.0,
                  40.0
                ]
              },
              {
                "text": "y",
                "row": 0,
                "column": 1,
                "bbox": [
                  10.0,
                  20.0,
                  30.0,
                  40.0
                ]
              }
            ]
          ]
        },
        {
          "reading_index": 2,
          "bbox": [
            0.0,
            0.0,
            612.0,
            792.0
          ],
          "type": "image",
          "is_background": true,
          "width": 640,
          "height": 480,
          "format": "png",
          "file_name": "Im0.png",
          "dropped_transparency": true
        },
        {
          "reading_index": 3,
          "type": "image",
          "is_background": false,
          "unsupported_reason": "unsupported filter /JBIG2Decode"
        }
      ]
    }
  ]
})";
    EXPECT_EQ(render_json({page}), expected);
}

TEST(Json, EmptyListsAndTablesWithoutRows) {
    Page page;
    page.number = 1;
    // Left at its defaults apart from the index, which is why the checks below expect confidence
    // 0.0 and zero counts.
    TableBlock empty;
    empty.reading_index = 0;
    page.blocks.emplace_back(empty);
    TableBlock ragged;  // rows of different lengths: the first row counts
    ragged.rows = {{cell("a", 0, 0)}, {cell("b", 1, 0), cell("c", 1, 1)}};
    page.blocks.emplace_back(ragged);
    TextBlock no_lines;
    page.blocks.emplace_back(no_lines);

    const std::string json = render_json({page});
    EXPECT_NE(json.find("\"reasons\": [],\n      \"tagged\": false,"), std::string::npos) << json;
    // With no rows there is no first row to measure, so column_count must fall back to 0, and rows
    // closes as [] on the same line.
    EXPECT_NE(json.find("\"type\": \"table\",\n          \"confidence\": 0.0,\n"
                        "          \"row_count\": 0,\n          \"column_count\": 0,\n"
                        "          \"rows\": []\n        }"),
              std::string::npos)
        << json;
    // The ragged table has rows of one and two cells. The width comes from the first, so
    // column_count is 1 although the second row is longer.
    EXPECT_NE(json.find("\"row_count\": 2,\n          \"column_count\": 1,"), std::string::npos)
        << json;
    // A text block without lines joins to an empty string and reports confidence 1.0, unlike the
    // 0.0 of the untouched table.
    EXPECT_NE(json.find("\"text\": \"\",\n          \"confidence\": 1.0,\n          \"lines\": []"),
              std::string::npos)
        << json;
    EXPECT_NE(json.back(), '\n');
}

TEST(Json, PageWithoutBlocks) {
    Page page;
    page.number = 7;
    // A plain double this time, so the shortest digits that read back to the same value are
    // 595.276, with no float residue.
    page.width = 595.276;
    page.height = 842;
    page.assessment.verdict = Verdict::needs_ocr;
    EXPECT_EQ(render_json({page}), R"({
  "page_count": 1,
  "pages": [
    {
      "number": 7,
      "width": 595.276,
      "height": 842.0,
      "rotation": 0,
      "verdict": "needs_ocr",
      "confidence": 0.0,
      "reasons": [],
      "tagged": false,
      "blocks": []
    }
  ]
})");
}

TEST(Json, NumberForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Whole values keep a ".0" so they still read as floating point, negative zero keeps its sign,
    // and very large or small values use an exponent. Infinities and NaN become null because JSON
    // has no number form for them.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {612, "612.0"},
        {0.5, "0.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {-3, "-3.0"},
        {double(595.276f), "595.2760009765625"},
        {595.276, "595.276"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {inf, "null"},
        {-inf, "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number(c.value), c.text) << c.text;
        // The appending and the returning function must agree, so that a number looks the same
        // whichever one a caller uses.
        EXPECT_EQ(number(c.value), format_json_number(c.value)) << c.text;
    }
}

TEST(Json, StringForms) {
    // The input is a view because one case starts with a NUL byte and needs its explicit length of
    // 3. The output can be a plain C string, since control characters below 0x20 come out as
    // escapes. DEL, the slash, HTML characters and non-ASCII UTF-8 pass through unchanged.
    const struct {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"", R"("")"},
        {"a\tb\"c", R"("a\tb\"c")"},
        {"back\\slash", R"("back\\slash")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/<>&'", "\"\x7f/<>&'\""},
        {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", "\"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\""},  // Arabic as is
        {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
    };
    for (const auto& c : cases) EXPECT_EQ(string(c.in), c.out) << c.out;
}

// Colours in line objects are css_hex of the line colour, for every kind.
TEST(Json, LineColourAndConfidence) {
    Page page;
    TextBlock block;
    // No ink in any of the four CMYK parts means white, which gives #ffffff.
    Line cmyk = line("k", 10, false, Colour::cmyk(0, 0, 0, 0));
    cmyk.glyphs = 0;  // no glyphs: confidence 1.0
    cmyk.unresolved = 0;
    block.lines = {cmyk, line("u", 10, false, Colour::unspecified())};
    page.blocks.emplace_back(block);
    const std::string json = render_json({page});
    // The match runs from the colour to the end of the line object. No comma follows the
    // confidence, so it is the last key when words are not asked for.
    EXPECT_NE(json.find("\"color\": \"#ffffff\",\n              \"direction\": \"ltr\",\n"
                        "              \"confidence\": 1.0\n"),
              std::string::npos)
        << json;
    // The CMYK line is white, so a black entry can only come from the line with the unspecified
    // colour.
    EXPECT_NE(json.find("\"color\": \"#000000\""), std::string::npos) << json;
}

// The block text is the line texts joined with line feeds, escaped like any string.
TEST(Json, BlockTextJoinsEscapedLines) {
    Page page;
    TextBlock block;
    block.lines = {line("say \"hi\"", 10, false), line("tab\there\\", 10, false),
                   line(std::string("nul\0", 4), 10, false)};
    page.blocks.emplace_back(block);
    const std::string json = render_json({page});
    EXPECT_NE(json.find(R"("text": "say \"hi\"\ntab\there\\\nnul\u0000",)"), std::string::npos)
        << json;
}

namespace {

// The "words" array of the first line of a one-block page rendered with words.
std::string words_of(const Line& l) {
    Page page;
    TextBlock block;
    block.lines = {l};
    page.blocks.emplace_back(std::move(block));
    const std::string json = render_json({page}, true);
    // Finds the first "words" key, and so the first line's array. Without one the result is empty,
    // which fails a comparison instead of cutting at a bad position.
    const std::size_t at = json.find("\"words\"");
    if (at == std::string::npos) return {};
    // The array closes at 14 spaces of indentation. The nested bbox brackets sit deeper, so they
    // cannot match this pattern. The 16 added is the pattern's own length: one line feed, 14
    // spaces and the bracket.
    return json.substr(at, json.find("\n              ]", at) + 16 - at);
}

}  // namespace

TEST(Json, WordsOnlyWhenAsked) {
    Line l = line("ab c", 10, false);
    // Two boxes for the two words "ab" and "c", so they are used as given. The gap from 92 to 102
    // is the space.
    l.word_boxes = {{72, 698, 92, 712}, {102, 698, 112, 712}};
    Page page;
    TextBlock block;
    block.lines = {l};
    page.blocks.emplace_back(block);
    EXPECT_EQ(render_json({page}).find("words"), std::string::npos);
    EXPECT_EQ(render_json({page}, false), render_json({page}));
    // Words close the line object, one {"text", "bbox"} object each.
    EXPECT_EQ(words_of(l), R"("words": [
                {
                  "text": "ab",
                  "bbox": [
                    72.0,
                    698.0,
                    92.0,
                    712.0
                  ]
                },
                {
                  "text": "c",
                  "bbox": [
                    102.0,
                    698.0,
                    112.0,
                    712.0
                  ]
                }
              ])");
}

TEST(Json, WordBoxesSharedOutWhenTheLineHasNone) {
    // Without one box per word, the line's box is shared out by characters,
    // spaces counted: from the left for a left-to-right line, from the right
    // for a right-to-left one.
    Line l = line("ab c", 10, false);
    // Four characters over a width of 40 give 10 each: "ab" takes 0 to 20, the space 20 to 30 and
    // "c" 30 to 40.
    l.bbox = {0, 0, 40, 10};
    auto words = line_words(l);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].bbox, (BBox{0, 0, 20, 10}));
    EXPECT_EQ(words[1].bbox, (BBox{30, 0, 40, 10}));
    l.rtl = true;
    // The words stay in text order and only their boxes are mirrored: "ab" now covers 40 down to
    // 20, and "c", after three characters, 10 down to 0.
    words = line_words(l);
    EXPECT_EQ(words[0].text, "ab");
    EXPECT_EQ(words[0].bbox, (BBox{20, 0, 40, 10}));
    EXPECT_EQ(words[1].bbox, (BBox{0, 0, 10, 10}));
    // A box count that does not match the words is not used.
    l.word_boxes = {{1, 1, 2, 2}};
    // One box for two words is a mismatch, so the result is the shared-out box from before, not
    // {1, 1, 2, 2}.
    EXPECT_EQ(line_words(l)[0].bbox, (BBox{20, 0, 40, 10}));
    EXPECT_TRUE(line_words(line("", 10, false)).empty());
}
