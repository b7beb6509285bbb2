// Tests for core/content/interpret.cpp: what a page's content paints.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/extract/document.hpp"
#include "core/content/forms.hpp"
#include "core/extract/reader.hpp"
#include "core/extract/unicode.hpp"
#include "core/font/font.hpp"
#include "tests/support/pdf_writer.hpp"

namespace murvo {
namespace {

// A page's inputs: font table, form table and decoders, built by hand.
struct Inputs {
    std::vector<FontSummary> fonts;
    std::vector<FormXObject> forms;
    FontDecoders decoders;

    // A simple font: widths (glyph space) from `first`.
    Inputs& simple(const std::string& key, std::uint32_t first, std::vector<double> widths) {
        fonts.push_back({key, "TrueType"});
        FontDecoder d;
        d.key = key;
        d.first_char = first;
        d.widths = std::move(widths);
        decoders.insert(std::move(d));
        return *this;
    }
    // A "Type0" font with one default width.
    Inputs& composite(const std::string& key, double default_width) {
        fonts.push_back({key, "Type0"});
        FontDecoder d;
        d.key = key;
        d.is_type0 = true;
        d.default_width = default_width;
        decoders.insert(std::move(d));
        return *this;
    }
    Inputs& form(const std::string& name, const std::string& content,
               std::array<double, 6> matrix = {1, 0, 0, 1, 0, 0}) {
        forms.push_back({name, content, matrix});
        return *this;
    }
    PageContent run(std::string_view content) const { return interpret_page(content, fonts, forms, decoders); }
};

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out.append(s);
    return out;
}

bool same_colour(const Colour& a, const Colour& b) { return a.kind == b.kind && a.c == b.c; }

std::string describe(const Colour& c) {
    return std::to_string(int(c.kind)) + ":" + std::to_string(c.c[0]) + "," + std::to_string(c.c[1]) + "," +
           std::to_string(c.c[2]) + "," + std::to_string(c.c[3]);
}

// --- Text position, size and rotation ---------------------------------------

TEST(Glyphs, TextMatrixSizeOriginAndRotation) {
    struct Case {
        const char* content;
        double size, x, y;
        int rotation;
    };
    const Case cases[] = {
        {"BT /F1 1 Tf 12 0 0 12 100 700 Tm (a) Tj ET", 12, 100, 700, 0},
        {"BT /F1 1 Tf 0 1 -1 0 100 700 Tm (a) Tj ET", 1, 100, 700, 1},
        {"BT /F1 1 Tf 0 -1 1 0 100 700 Tm (a) Tj ET", 1, 100, 700, 3},
        {"BT /F1 1 Tf -1 0 0 -1 100 700 Tm (a) Tj ET", 1, 100, 700, 2},
        // The CTM composes with the text matrix.
        {"2 0 0 2 10 20 cm BT /F1 1 Tf 12 0 0 12 100 700 Tm (a) Tj ET", 24, 210, 1420, 0},
        {"0 1 -1 0 0 0 cm BT /F1 10 Tf 100 0 Td (a) Tj ET", 10, 0, 100, 1},
        // A negative size is reported positive, but turns the text round.
        {"BT /F1 -12 Tf 100 700 Td (a) Tj ET", 12, 100, 700, 2},
        // Text rise moves the origin along the text matrix's y axis.
        {"BT /F1 1 Tf 5 Ts 12 0 0 12 100 700 Tm (a) Tj ET", 12, 100, 760, 0},
        // A 45 degree direction rounds half away from zero: up one quadrant.
        {"BT /F1 1 Tf 1 1 -1 1 0 0 Tm (a) Tj ET", std::sqrt(2.0), 0, 0, 1},
        // Without any direction (Tfs 0) the quadrant is 0.
        {"BT 0 1 -1 0 5 5 Tm (a) Tj ET", 0, 5, 5, 0},
    };
    Inputs page;
    for (const Case& c : cases) {
        const PageContent out = page.run(c.content);
        ASSERT_EQ(out.glyphs.size(), 1u) << c.content;
        const Glyph& g = out.glyphs[0];
        EXPECT_NEAR(g.size, c.size, 1e-9) << c.content;
        EXPECT_NEAR(g.x, c.x, 1e-9) << c.content;
        EXPECT_NEAR(g.y, c.y, 1e-9) << c.content;
        EXPECT_EQ(g.rotation, c.rotation) << c.content;
        EXPECT_EQ(g.code, std::uint32_t('a'));
    }
}

TEST(Glyphs, AdvanceMovesTextMatrixWithSpacingAndScaling) {
    Inputs page;
    page.simple("F1", 'a', {500, 600});
    // Tfs 10: 'a' is 5 wide; Tc 1 and Tz 50 change the move to (5 + 1) * 0.5.
    const PageContent plain = page.run("BT /F1 10 Tf 100 700 Td (ab) Tj ET");
    ASSERT_EQ(plain.glyphs.size(), 2u);
    EXPECT_DOUBLE_EQ(plain.glyphs[0].advance, 5);
    EXPECT_DOUBLE_EQ(plain.glyphs[1].x, 105);
    EXPECT_DOUBLE_EQ(plain.glyphs[1].advance, 6);

    const PageContent spaced = page.run("BT /F1 10 Tf 1 Tc 50 Tz 100 700 Td (ab) Tj ET");
    ASSERT_EQ(spaced.glyphs.size(), 2u);
    EXPECT_DOUBLE_EQ(spaced.glyphs[0].advance, 2.5);
    EXPECT_DOUBLE_EQ(spaced.glyphs[1].x, 103);
    EXPECT_DOUBLE_EQ(spaced.glyphs[1].y, 700);

    // A second string continues where the first ended; Tlm is untouched, so
    // T* starts from the line start.
    const PageContent two = page.run("BT /F1 10 Tf 12 TL 100 700 Td (a) Tj (b) Tj T* (a) Tj ET");
    ASSERT_EQ(two.glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(two.glyphs[1].x, 105);
    EXPECT_DOUBLE_EQ(two.glyphs[2].x, 100);
    EXPECT_DOUBLE_EQ(two.glyphs[2].y, 688);
}

TEST(Glyphs, WidthsFromTheFontOrDefaults) {
    Inputs page;
    page.simple("F1", 'a', {-500, std::nan("")});
    // Unknown font: width 0.5. Negative width: no advance, but moves back.
    // NaN width: no advance.
    const PageContent out = page.run("BT /F9 10 Tf (x) Tj /F1 10 Tf 100 0 Td (ax) Tj (b) Tj ET");
    ASSERT_EQ(out.glyphs.size(), 4u);
    EXPECT_DOUBLE_EQ(out.glyphs[0].advance, 5);
    EXPECT_DOUBLE_EQ(out.glyphs[1].advance, 0);
    EXPECT_DOUBLE_EQ(out.glyphs[2].x, 95);  // 'a' moved back by 5
    EXPECT_DOUBLE_EQ(out.glyphs[3].advance, 0);
}

TEST(Glyphs, TwoByteWidthsPerFontAndCode) {
    // Two "Type0" fonts share codes; codes 0x0041 and 0x0441 differ by a
    // multiple of any small table size. Each glyph must get its own width.
    Inputs page;
    page.composite("A", 1000).composite("B", 250);
    FontDecoder ranged;
    ranged.key = "R";
    ranged.is_type0 = true;
    ranged.default_width = 100;
    ranged.width_ranges = {{0x0441, 0x0441, 700}};
    page.fonts.push_back({"R", "Type0"});
    page.decoders.insert(ranged);
    const PageContent out =
        page.run("BT /A 10 Tf <0041> Tj /B 10 Tf <0041> Tj /A 10 Tf <0041> Tj /R 10 Tf <0041 0441 0041> Tj ET");
    const double expected[] = {10, 2.5, 10, 1, 7, 1};
    ASSERT_EQ(out.glyphs.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_DOUBLE_EQ(out.glyphs[i].advance, expected[i]) << i;
}

TEST(Glyphs, TextLineOperators) {
    Inputs page;
    page.simple("F1", 'a', {1000, 1000, 1000, 1000, 1000, 1000});
    const PageContent out = page.run(
        "BT /F1 10 Tf 14 TL 100 700 Td (a) Tj T* (b) Tj 0 -20 TD (c) Tj T* (d) Tj (e) ' "
        "3 1 (f) \" 1 2 3 Td 1 2 3 4 5 Tm (a) Tj ET BT 7 Tf (a) Tj ET");
    const double expected[][2] = {{100, 700}, {100, 686}, {100, 666}, {100, 646}, {100, 626}, {100, 606}};
    ASSERT_EQ(out.glyphs.size(), 8u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(out.glyphs[i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(out.glyphs[i].y, expected[i][1]) << i;
    }
    // The " operator set Tc 1: the glyph after "f" (Td and Tm with wrong
    // counts do nothing) sits 10 + 1 further on.
    EXPECT_DOUBLE_EQ(out.glyphs[6].x, 111);
    EXPECT_DOUBLE_EQ(out.glyphs[6].y, 606);
    // BT resets the text matrix; Tf with a number only keeps the font.
    EXPECT_DOUBLE_EQ(out.glyphs[7].x, 0);
    EXPECT_DOUBLE_EQ(out.glyphs[7].size, 7);
    EXPECT_EQ(out.font_key(out.glyphs[7]), "F1");
}

TEST(Glyphs, ArrayAdjustmentsMoveTheTextMatrix) {
    Inputs page;
    page.simple("F1", 'a', {500});
    const PageContent together = page.run("BT /F1 10 Tf (aa) Tj ET");
    const PageContent apart = page.run("BT /F1 10 Tf [(a) -1000 (a) /x (a) 500] TJ ET");
    ASSERT_EQ(apart.glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(apart.glyphs[1].x, together.glyphs[1].x + 10);
    EXPECT_DOUBLE_EQ(apart.glyphs[2].x, apart.glyphs[1].x + 5);  // the name is skipped
    // With horizontal scaling the adjustment scales too.
    const PageContent scaled = page.run("BT /F1 10 Tf 200 Tz [(a) -1000 (a)] TJ ET");
    EXPECT_DOUBLE_EQ(scaled.glyphs[1].x, 10 + 20);
    // Not an array: nothing.
    EXPECT_TRUE(page.run("BT (a) TJ ET").glyphs.empty());
}

TEST(Glyphs, WordSpacingOnlyForSingleByteSpace) {
    Inputs page;
    page.simple("S", 0, std::vector<double>(256, 500)).composite("C", 500);
    const PageContent single = page.run("BT /S 10 Tf 5 Tw (a b) Tj ET");
    ASSERT_EQ(single.glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(single.glyphs[1].x - single.glyphs[0].x, 5);
    EXPECT_DOUBLE_EQ(single.glyphs[2].x - single.glyphs[1].x, 10);  // 5 wide + Tw 5

    const PageContent pair = page.run("BT /C 10 Tf 5 Tw (a b) Tj <0020 0041> Tj ET");
    ASSERT_EQ(pair.glyphs.size(), 3u);
    EXPECT_EQ(pair.glyphs[0].code, 0x6120u);  // the trailing odd byte is dropped
    EXPECT_EQ(pair.glyphs[1].code, 0x0020u);
    EXPECT_DOUBLE_EQ(pair.glyphs[2].x - pair.glyphs[1].x, 5);  // no word spacing
    EXPECT_DOUBLE_EQ(pair.glyphs[1].x - pair.glyphs[0].x, 5);
}

TEST(Glyphs, FontKeysAreInternedOnFirstGlyph) {
    Inputs page;
    page.fonts.push_back({"F1", "Type0"});
    page.fonts.push_back({"F1", "TrueType"});  // the first entry counts
    const PageContent out =
        page.run("BT (a) Tj /F#31 1 Tf <0102> Tj /F2 1 Tf /F1 1 Tf (bc) Tj /F#FF 1 Tf (d) Tj ET");
    ASSERT_EQ(out.glyphs.size(), 4u);
    EXPECT_EQ(out.font_keys, (std::vector<std::string>{"", "F1", "F\xEF\xBF\xBD"}));
    EXPECT_EQ(out.glyphs[0].font, 0u);
    EXPECT_EQ(out.glyphs[1].font, 1u);
    EXPECT_EQ(out.glyphs[1].code, 0x0102u);
    EXPECT_EQ(out.glyphs[2].font, 1u);
    EXPECT_EQ(out.glyphs[3].font, 2u);
}

// --- Render modes and colours ------------------------------------------------

TEST(Glyphs, RenderModeAndColour) {
    struct Case {
        const char* ops;
        Colour colour;
        int mode;
    };
    const Colour red = Colour::rgb(1, 0, 0), blue = Colour::rgb(0, 0, 1);
    const Case cases[] = {
        {"0 0 1 RG 1 0 0 rg", red, 0},
        {"0 0 1 RG 1 0 0 rg 3 Tr", red, 3},
        {"0 0 1 RG 1 0 0 rg 1 Tr", blue, 1},
        {"0 0 1 RG 1 0 0 rg 5 Tr", blue, 5},
        {"0 0 1 RG 1 0 0 rg 2 Tr", red, 2},
        {"7.9 Tr", Colour::gray(0), 7},
        {"9 Tr", Colour::gray(0), 0},
        {"-1 Tr", Colour::gray(0), 0},
        {"3 Tr Tr", Colour::gray(0), 0},
        {"0.5 g", Colour::gray(0.5f), 0},
        {"1 2 g", Colour::unspecified(), 0},
        {"0 0 0 1 k", Colour::cmyk(0, 0, 0, 1), 0},
        {"0 0 1 k", Colour::unspecified(), 0},
        {"1 0 rg", Colour::unspecified(), 0},
        {"/DeviceRGB cs 0 1 0 sc", Colour::rgb(0, 1, 0), 0},
        {"/Device#52GB cs 0 1 0 scn", Colour::rgb(0, 1, 0), 0},
        {"/CalGray cs 0.25 sc", Colour::gray(0.25f), 0},
        {"/Lab cs 50 0 0 sc", Colour::rgb(50, 0, 0), 0},
        {"/CMYK cs 1 scn", Colour::unspecified(), 0},
        {"/CS0 cs 0.3 sc", Colour::unspecified(), 0},
        {"/Pattern cs /P0 scn", Colour::unspecified(), 0},
        {"1 0 0 rg /DeviceGray cs", red, 0},           // cs keeps the colour
        {"1 0 0 rg 0 g", Colour::gray(0), 0},          // g sets the space too
        {"1 0 0 rg 0 0 1 RG /DeviceGray CS 1 Tr 0.5 SC", Colour::gray(0.5f), 1},
        {"1 0 0 rg 0.7 sc", Colour::unspecified(), 0},  // rg set the space: 1 number is wrong
        {"1 0 0 rg q 0 g Q", red, 0},                   // q and Q save the colour
    };
    Inputs page;
    for (const Case& c : cases) {
        const std::string content = std::string(c.ops) + " BT (a) Tj ET";
        const PageContent out = page.run(content);
        ASSERT_EQ(out.glyphs.size(), 1u) << c.ops;
        EXPECT_TRUE(same_colour(out.glyphs[0].colour, c.colour))
            << c.ops << " gave " << describe(out.glyphs[0].colour) << " want " << describe(c.colour);
        EXPECT_EQ(out.glyphs[0].render_mode, c.mode) << c.ops;
    }
}

TEST(Glyphs, HugeColourComponentsDoNotOverflow) {
    Inputs page;
    const std::string huge(60, '9');  // 1e60: beyond float range
    const PageContent out = page.run(huge + " 0 0 rg BT (a) Tj ET");
    ASSERT_EQ(out.glyphs.size(), 1u);
    EXPECT_TRUE(std::isinf(out.glyphs[0].colour.c[0]));
}

// --- Rulings -------------------------------------------------------------------

TEST(Rulings, FromPaintedPaths) {
    struct Case {
        const char* content;
        std::vector<RulingSegment> expected;
    };
    const Case cases[] = {
        {"100 100 m 300 100.4 l S", {{100, 100, 300, 100.4}}},
        {"100 100 m 300 101 l S", {}},      // slanted
        {"100 100 m 103.9 100 l S", {}},    // shorter than 4
        {"100 100 m 104 100 l S", {{100, 100, 104, 100}}},
        {"100 300 m 100 100 l f", {{100, 300, 100, 100}}},  // end points keep their order
        {"100 100 200 2 re f", {{100, 101, 300, 101}}},
        {"300 102 -200 -2 re f", {{100, 101, 300, 101}}},
        {"100 100 2 200 re f*", {{101, 100, 101, 300}}},
        {"100 100 200 50 re S", {}},        // a framed box
        {"100 100 2 2 re f", {}},           // a dot
        {"100 100 3 3.5 re B", {}},         // vertical but shorter than 4
        {"100 100 m 300 100 l W n S", {}},  // n empties the pending path
        {"100 100 m 300 100 l 300 200 l 100 200 l h b",
         {{100, 100, 300, 100}, {300, 100, 300, 200}, {300, 200, 100, 200}, {100, 200, 100, 100}}},
        {"100 100 m 300 100 l 300 200 l h s", {{100, 100, 300, 100}, {300, 100, 300, 200}}},
        {"300 100 l 400 100 l B*", {{300, 100, 400, 100}}},  // the first l has no current point
        {"0 0 m 50 50 60 60 100 0 c 200 0 l F", {{100, 0, 200, 0}}},
        {"0 0 m 100 50 v 200 50 l 300 60 y S", {{100, 50, 200, 50}}},
        {"h 10 10 m h S", {}},
        {"2 0 0 2 0 0 cm 10 10 m 110 10 l S", {{20, 20, 220, 20}}},
        {"10 10 m 2 0 0 2 0 0 cm 110 10 l S", {}},  // points are fixed when made: slanted
        {"100 100 m 300 100 l", {}},        // never painted
        {"100 100 m 300 100 l S S", {{100, 100, 300, 100}}},
        {"100 100 m 300 100 l 400 100 l S", {{100, 100, 300, 100}, {300, 100, 400, 100}}},
        {"100 100 m 300 100 l 1 2 3 m 400 100 l S", {{100, 100, 300, 100}, {300, 100, 400, 100}}},
    };
    Inputs page;
    for (const Case& c : cases) {
        const PageContent out = page.run(c.content);
        ASSERT_EQ(out.rulings.size(), c.expected.size()) << c.content;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const RulingSegment& r = out.rulings[i];
            const RulingSegment& e = c.expected[i];
            EXPECT_DOUBLE_EQ(r.x0, e.x0) << c.content << " #" << i;
            EXPECT_DOUBLE_EQ(r.y0, e.y0) << c.content << " #" << i;
            EXPECT_DOUBLE_EQ(r.x1, e.x1) << c.content << " #" << i;
            EXPECT_DOUBLE_EQ(r.y1, e.y1) << c.content << " #" << i;
        }
    }
}

TEST(Rulings, PendingPathIsBounded) {
    Inputs page;
    const std::string many = repeat("0 0 10 1 re ", max_path_items + 500);
    const PageContent out = page.run(many + "f 0 0 10 1 re f");
    EXPECT_EQ(out.rulings.size(), max_path_items + 1);  // the cap, then a fresh path
}

TEST(Rulings, NonFiniteCoordinatesAreDropped) {
    Inputs page;
    const std::string huge(400, '9');  // infinity
    const PageContent out = page.run(huge + " 100 m 0 100 l S 0 0 m 100 0 l S");
    ASSERT_EQ(out.rulings.size(), 1u);
    EXPECT_DOUBLE_EQ(out.rulings[0].x1, 100);
}

// --- XObjects and forms --------------------------------------------------------

TEST(XObjects, ImageDoRecordsOnePlacement) {
    Inputs page;
    const PageContent out = page.run("BT (ab) Tj ET q 200 0 0 100 50 60 cm /Im#30 Do Q /Im1 Do 7 Do");
    EXPECT_EQ(out.glyphs.size(), 2u);
    EXPECT_TRUE(out.rulings.empty());
    ASSERT_EQ(out.placements.size(), 2u);
    EXPECT_EQ(out.placements[0].name, "Im0");
    EXPECT_EQ(out.placements[0].ctm, (std::array<double, 6>{200, 0, 0, 100, 50, 60}));
    EXPECT_EQ(out.placements[0].glyphs_before, 2u);
    EXPECT_EQ(out.placements[1].ctm, (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
}

TEST(XObjects, FormRunsWithItsMatrixAndFreshTextMatrices) {
    Inputs page;
    page.simple("F1", 'a', {500, 500}).simple("Fm0/F1", 'a', {1000});
    page.form("Fm0", "BT /F1 10 Tf (a) Tj ET 1 0 0 rg 0 0 m 100 0 l S /Im1 Do", {1, 0, 0, 1, 10, 20});
    const PageContent out = page.run("BT /F1 20 Tf 100 700 Td (a) Tj /Fm#30 Do (b) Tj ET");

    ASSERT_EQ(out.glyphs.size(), 3u);
    EXPECT_EQ(out.font_keys, (std::vector<std::string>{"F1", "Fm0/F1"}));
    // Inside: the form's own font key, its matrix, text matrices from identity.
    EXPECT_EQ(out.font_key(out.glyphs[1]), "Fm0/F1");
    EXPECT_DOUBLE_EQ(out.glyphs[1].x, 10);
    EXPECT_DOUBLE_EQ(out.glyphs[1].y, 20);
    EXPECT_DOUBLE_EQ(out.glyphs[1].advance, 10);  // width 1000 from Fm0/F1
    // After: text matrix, font and colour as before the form.
    EXPECT_EQ(out.font_key(out.glyphs[2]), "F1");
    EXPECT_DOUBLE_EQ(out.glyphs[2].x, 110);
    EXPECT_DOUBLE_EQ(out.glyphs[2].y, 700);
    EXPECT_DOUBLE_EQ(out.glyphs[2].size, 20);
    EXPECT_TRUE(same_colour(out.glyphs[2].colour, Colour::gray(0)));

    ASSERT_EQ(out.rulings.size(), 1u);
    EXPECT_DOUBLE_EQ(out.rulings[0].x0, 10);
    EXPECT_DOUBLE_EQ(out.rulings[0].y0, 20);
    ASSERT_EQ(out.placements.size(), 2u);
    EXPECT_EQ(out.placements[0].name, "Fm0");
    EXPECT_EQ(out.placements[0].glyphs_before, 1u);
    EXPECT_EQ(out.placements[1].name, "Fm0/Im1");
    EXPECT_EQ(out.placements[1].ctm, (std::array<double, 6>{1, 0, 0, 1, 10, 20}));
    EXPECT_EQ(out.placements[1].glyphs_before, 2u);
}

TEST(XObjects, NestedFormsStopAfterEightLevels) {
    Inputs page;
    std::string name = "L";
    for (int level = 1; level <= 10; ++level) {
        page.form(name, "(x) Tj /L Do");
        name += "/L";
    }
    const PageContent out = page.run("/L Do");
    EXPECT_EQ(out.glyphs.size(), std::size_t(max_form_depth));
    ASSERT_EQ(out.placements.size(), std::size_t(max_form_depth) + 1);
    EXPECT_EQ(out.placements.back().name, "L/L/L/L/L/L/L/L/L");
    // No Tf anywhere: the empty key stays current, and is not qualified.
    EXPECT_EQ(out.font_keys, (std::vector<std::string>{""}));
}

TEST(XObjects, FormsAreFoundByExactQualifiedName) {
    Inputs page;
    page.form("Fm0", "(a) Tj /Fm1 Do").form("Fm1", "(b) Tj").form("Fm0/Fm1", "(c) Tj");
    page.form("Fm0", "(z) Tj");  // a later duplicate is never used
    const PageContent out = page.run("/Fm1 Do /Fm0 Do");
    ASSERT_EQ(out.glyphs.size(), 3u);
    EXPECT_EQ(out.glyphs[0].code, std::uint32_t('b'));
    EXPECT_EQ(out.glyphs[1].code, std::uint32_t('a'));
    EXPECT_EQ(out.glyphs[2].code, std::uint32_t('c'));
}

TEST(XObjects, FormThatCannotBeSplitContributesNothing) {
    Inputs page;
    page.form("Bad", "(a) Tj 0 0 m 100 0 l S /Im0 Do ) (b) Tj");
    const PageContent out = page.run("/Bad Do BT (c) Tj ET /Bad Do");
    ASSERT_EQ(out.glyphs.size(), 1u);
    EXPECT_EQ(out.glyphs[0].code, std::uint32_t('c'));
    EXPECT_TRUE(out.rulings.empty());
    ASSERT_EQ(out.placements.size(), 2u);  // only the page's own Do operators
}

TEST(XObjects, UnbalancedSaveInsideFormIsNotRepaired) {
    Inputs page;
    // The form saves once more than it restores: the restore at its end pops
    // the form's own state, so its matrix stays in force afterwards.
    page.form("Fm0", "q", {1, 0, 0, 1, 10, 20});
    const PageContent out = page.run("/Fm0 Do 0 0 m 100 0 l S");
    ASSERT_EQ(out.rulings.size(), 1u);
    EXPECT_DOUBLE_EQ(out.rulings[0].x0, 10);
    EXPECT_DOUBLE_EQ(out.rulings[0].y0, 20);
}

TEST(XObjects, FormFanOutIsBounded) {
    // Eight levels of a 1 KiB form drawing the next one four times would run
    // 87380 forms (85 MiB of content); the per-page budget stops well before.
    Inputs page;
    std::string padding = "%";  // a comment line of 1000 bytes
    padding.append(1000, '.');
    padding += '\n';
    std::string name = "X";
    for (int level = 1; level <= 8; ++level) {
        page.form(name, padding + repeat("/X Do ", 4) + "(x) Tj");
        name += "/X";
    }
    const auto t0 = std::chrono::steady_clock::now();
    const PageContent out = page.run("/X Do");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(out.glyphs.size(), 20000u);
    EXPECT_GT(out.glyphs.size(), 1000u);
    EXPECT_LT(secs, 30.0);
}

TEST(XObjects, LongFormNamesDoNotMultiplyMemory) {
    // Eight nested forms with 10000-byte names; the innermost places an image
    // 20000 times, and each placement copies the 80 KB chain of names: 1.6 GB
    // unchecked. The budget stops the forms after about a hundred.
    Inputs page;
    const std::string own(10000, 'N');
    const std::string draw_own = std::string("/") + own + " Do";
    std::string name = own;
    for (int level = 1; level <= 8; ++level) {
        page.form(name, level < 8 ? draw_own : repeat("/a Do ", 20000));
        name += '/';
        name += own;
    }
    const PageContent out = page.run(draw_own + " BT (a) Tj ET");
    std::size_t bytes = 0;
    for (const auto& p : out.placements) bytes += p.name.size();
    EXPECT_LT(bytes, std::size_t(32) << 20);
    EXPECT_GT(out.placements.size(), 50u);
    EXPECT_EQ(out.glyphs.size(), 1u);  // the page goes on after the forms stop
}

TEST(Splitting, ManyInlineImagesWithoutTextAfterEiStayLinear) {
    Inputs page;
    const auto t0 = std::chrono::steady_clock::now();
    const PageContent out = page.run(repeat("BI ID \x01 EI \x80\x81 ", 100000) + "(a) Tj");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 10.0);
    EXPECT_EQ(out.glyphs.size(), 1u);
}

// --- Marked content --------------------------------------------------------------

TEST(MarkedContent, SpansWithActualTextAndMcid) {
    Inputs page;
    const PageContent out = page.run(
        "/Span <</ActualText <FEFF0041>>> BDC (a) Tj EMC "
        "/P <</MCID 7>> BDC EMC "
        "/P <</MCID 0>> BDC (b) Tj /Span <</ActualText (\\351) /MCID 1>> BDC (c) Tj EMC (d) Tj EMC");
    ASSERT_EQ(out.actual_text_spans.size(), 2u);
    EXPECT_EQ(out.actual_text_spans[0].text, U"A");
    EXPECT_EQ(out.actual_text_spans[0].start, 0u);
    EXPECT_EQ(out.actual_text_spans[0].end, 1u);
    EXPECT_EQ(out.actual_text_spans[1].text, U"\u00E9");
    EXPECT_EQ(out.actual_text_spans[1].start, 2u);
    EXPECT_EQ(out.actual_text_spans[1].end, 3u);
    // Inner spans first; the empty MCID 7 span is not recorded.
    ASSERT_EQ(out.mcid_spans.size(), 2u);
    EXPECT_EQ(out.mcid_spans[0].mcid, 1u);
    EXPECT_EQ(out.mcid_spans[0].start, 2u);
    EXPECT_EQ(out.mcid_spans[0].end, 3u);
    EXPECT_EQ(out.mcid_spans[1].mcid, 0u);
    EXPECT_EQ(out.mcid_spans[1].start, 1u);
    EXPECT_EQ(out.mcid_spans[1].end, 4u);
}

// Replacement texts of every shape (UTF-16 with and without surrogates,
// paired or not, an odd last byte, no units, other encodings) give the
// characters pdf_text_string() gives for their bytes, span by span: UTF-16
// without surrogates is decoded by the interpreter itself. Spans come one
// after another, nested, and between spans without replacement text, so
// that the records of closed spans are used again for shorter, longer and
// missing texts.
TEST(MarkedContent, ActualTextDecodesAsTextStrings) {
    std::mt19937 rng(8);
    const unsigned units[] = {0x0041, 0x0627, 0x0644, 0xFEFB, 0x0000, 0x00FF, 0xFFFF, 0xFEFF, 0xD7FF,
                              0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xD83D, 0xDE00};
    const char* const digits = "0123456789ABCDEF";
    auto random_text = [&] {
        std::string bytes;
        const unsigned start = rng() % 8;
        if (start < 6) bytes += "\xFE\xFF";
        if (start == 6) bytes += "\xFF\xFE";
        const std::size_t count = rng() % 4 == 0 ? rng() % 12 : rng() % 3;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned u = rng() % 3 ? units[rng() % (sizeof units / sizeof *units)] : rng() % 0x10000;
            bytes += char(u >> 8);
            bytes += char(u & 0xFF);
        }
        if (rng() % 5 == 0) bytes += char(rng() & 0xFF);  // an odd last byte
        return bytes;
    };
    auto open_with = [&](const std::string& bytes) {
        std::string out = "/Span <</ActualText <";
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out + ">>> BDC ";
    };
    Inputs page;
    for (int round = 0; round < 2000; ++round) {
        std::string content;
        std::vector<std::string> texts;  // in the order the spans close
        const int spans = 1 + int(rng() % 6);
        for (int k = 0; k < spans; ++k) {
            switch (rng() % 4) {
                case 0:  // no replacement text
                    content += rng() % 2 ? "/P <</MCID 2>> BDC (a) Tj EMC " : "/Span BMC (a) Tj EMC ";
                    break;
                case 1: {  // nested
                    const std::string outer = random_text(), inner = random_text();
                    content += open_with(outer) + "(a) Tj " + open_with(inner) + "(b) Tj EMC (c) Tj EMC ";
                    texts.push_back(inner);
                    texts.push_back(outer);
                    break;
                }
                default: {
                    const std::string bytes = random_text();
                    content += open_with(bytes) + "(a) Tj EMC ";
                    texts.push_back(bytes);
                }
            }
        }
        const PageContent out = page.run(content);
        ASSERT_EQ(out.actual_text_spans.size(), texts.size()) << content;
        for (std::size_t k = 0; k < texts.size(); ++k)
            ASSERT_EQ(out.actual_text_spans[k].text, pdf_text_string(texts[k])) << content << " span " << k;
    }
}

TEST(MarkedContent, WhichPropertiesCount) {
    struct Case {
        const char* open;
        bool has_mcid;
        std::uint32_t mcid;
        bool has_text;
    };
    const Case cases[] = {
        {"/P <</MCID 4294967295>> BDC", true, 4294967295u, false},
        {"/P <</MCID 4294967296>> BDC", false, 0, false},
        {"/P <</MCID -1>> BDC", false, 0, false},
        {"/P <</MCID 3.0>> BDC", false, 0, false},
        {"/P <</MCID (3)>> BDC", false, 0, false},
        {"/P <</MCID 1 /MCID 2>> BDC", true, 2, false},  // the last of a repeated key
        {"/P <</MCID 5 /ActualText (y)>> BMC", true, 5, false},  // BMC: no replacement text
        {"/P /MC0 BDC", false, 0, false},                // property list by name: not looked up
        {"<</MCID 5>> BDC", false, 0, false},            // the dictionary must be the second operand
        {"/Span <</ActualText /Name>> BDC", false, 0, false},
        {"/Span <</ActualText <FEFF>>> BDC", false, 0, true},
    };
    Inputs page;
    for (const Case& c : cases) {
        const PageContent out = page.run(std::string(c.open) + " (a) Tj EMC");
        EXPECT_EQ(out.mcid_spans.size(), c.has_mcid ? 1u : 0u) << c.open;
        if (c.has_mcid && !out.mcid_spans.empty()) {
            EXPECT_EQ(out.mcid_spans[0].mcid, c.mcid) << c.open;
        }
        EXPECT_EQ(out.actual_text_spans.size(), c.has_text ? 1u : 0u) << c.open;
    }
}

TEST(MarkedContent, UnbalancedAndBeyondTheLimit) {
    Inputs page;
    // EMC without a span does nothing; spans open at the end are dropped.
    PageContent out = page.run("EMC EMC /P <</MCID 1>> BDC (a) Tj");
    EXPECT_TRUE(out.mcid_spans.empty());
    EXPECT_EQ(out.glyphs.size(), 1u);

    // 70 opens keep 64 entries; the first 64 EMC operators close them
    // (innermost first) and the rest do nothing.
    std::string content;
    for (int i = 0; i < 70; ++i) {
        content += "/P <</MCID ";
        content += std::to_string(i);
        content += ">> BDC ";
    }
    content += "(a) Tj";
    content += repeat(" EMC", 70);
    out = page.run(content);
    ASSERT_EQ(out.mcid_spans.size(), std::size_t(max_open_spans));
    EXPECT_EQ(out.mcid_spans.front().mcid, 63u);
    EXPECT_EQ(out.mcid_spans.back().mcid, 0u);
}

// --- Graphics state limits ---------------------------------------------------------

TEST(GraphicsState, SaveStackHoldsSixtyFourStates) {
    Inputs page;
    // The 65th q is ignored, so the Q after it restores the 64th save (black),
    // not the red that the ignored q would have kept.
    const std::string content = repeat("q ", max_saved_states) + "1 0 0 rg q 0 1 0 rg Q BT (a) Tj ET";
    PageContent out = page.run(content);
    ASSERT_EQ(out.glyphs.size(), 1u);
    EXPECT_TRUE(same_colour(out.glyphs[0].colour, Colour::gray(0)));
    // Q with nothing saved does nothing.
    out = page.run("1 0 0 rg Q Q BT (a) Tj ET");
    EXPECT_TRUE(same_colour(out.glyphs[0].colour, Colour::rgb(1, 0, 0)));
    // The CTM is part of the state; the text matrices are not.
    out = page.run("BT 100 0 Td q 2 0 0 2 0 0 cm Q (a) Tj ET");
    EXPECT_DOUBLE_EQ(out.glyphs[0].x, 100);
    out = page.run("BT q 100 0 Td Q (a) Tj ET");
    EXPECT_DOUBLE_EQ(out.glyphs[0].x, 100);
}

// --- Content that cannot be split, and hostile content -----------------------------

TEST(Splitting, UnsplittableContentGivesNothing) {
    Inputs page;
    page.form("Fm0", "(f) Tj");
    const char* cases[] = {
        "BT /F1 1 Tf (a) Tj /Fm0 Do 0 0 m 100 0 l S /P <</MCID 1>> BDC (b) Tj EMC ) ET",
        "(a) Tj <00 zz> Tj",
        "(a) Tj > ",
    };
    for (const char* c : cases) {
        const PageContent out = page.run(c);
        EXPECT_TRUE(out.glyphs.empty() && out.placements.empty() && out.rulings.empty() &&
                    out.mcid_spans.empty() && out.actual_text_spans.empty() && out.font_keys.empty())
            << c;
    }
}

TEST(Splitting, TruncatedContentKeepsWhatRan) {
    Inputs page;
    EXPECT_EQ(page.run("BT (a) Tj (b").glyphs.size(), 1u);
    EXPECT_EQ(page.run("BT (a) Tj [(b) (c)").glyphs.size(), 1u);
    // An inline image's data is never read as operators.
    const PageContent out = page.run("BI /W 4 /H 1 /BPC 8 /CS /G ID (x) Tj\xFF EI (a) Tj");
    ASSERT_EQ(out.glyphs.size(), 1u);
    EXPECT_EQ(out.glyphs[0].code, std::uint32_t('a'));
    // A missing "]" costs one operation only.
    EXPECT_EQ(page.run("[(a) Tj (b) Tj").glyphs.size(), 1u);
}

TEST(Hostile, MillionsOfOperatorsStayBounded) {
    Inputs page;
    const auto t0 = std::chrono::steady_clock::now();
    PageContent out = page.run(repeat("q ", 2000000) + "BT (a) Tj ET" + repeat(" Q", 2000000));
    EXPECT_EQ(out.glyphs.size(), 1u);
    out = page.run(repeat("/P BMC ", 1000000) + "(a) Tj" + repeat(" EMC", 1000000));
    EXPECT_EQ(out.glyphs.size(), 1u);
    out = page.run(repeat("0 0 m 10 0 l ", 1000000) + "S");
    EXPECT_EQ(out.rulings.size(), max_path_items);
    out = page.run(repeat("1 ", 1000000) + "cm (a) Tj");
    EXPECT_DOUBLE_EQ(out.glyphs.at(0).x, 0);  // far too many numbers: cm does nothing
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(secs, 60.0);
}

TEST(Hostile, RandomContentNeverFails) {
    Inputs page;
    page.simple("F1", 0, std::vector<double>(256, 600)).composite("F2", 1000);
    page.form("Fm0", "q 0.5 0 0 0.5 0 0 cm BT /F1 1 Tf (xy) Tj ET /Fm0 Do Q");
    std::mt19937 rng(7);
    const std::vector<std::string> words = {
        "q", "Q", "cm", "BT", "ET", "/F1", "/F2", "Tf", "Tj", "TJ", "'", "\"", "Td", "TD", "Tm", "T*",
        "Tc", "Tw", "Tz", "TL", "Ts", "Tr", "rg", "RG", "g", "k", "cs", "sc", "scn", "/DeviceRGB", "m", "l",
        "c", "re", "h", "n", "S", "f", "B", "Do", "/Fm0", "BDC", "BMC", "EMC", "<</MCID 3>>", "/P",
        "(a b)", "<0041>", "[(x) -250 (y)]", "1", "-2.5", "1000", "0", "[", "]", "<<", ">>", "BI", "ID", "EI",
        "1e999", "99999999999999999999999999", "\xff", "%c\n"};
    for (int round = 0; round < 300; ++round) {
        std::string content;
        const int n = 1 + int(rng() % 200);
        for (int i = 0; i < n; ++i) {
            content += words[rng() % words.size()];
            content += ' ';
        }
        const PageContent out = page.run(content);
        for (const auto& s : out.mcid_spans) ASSERT_LT(s.start, s.end);
        for (const auto& s : out.mcid_spans) ASSERT_LE(s.end, out.glyphs.size());
        for (const auto& g : out.glyphs) {
            ASSERT_LT(g.font, out.font_keys.size());
            ASSERT_LE(g.render_mode, 7);
            ASSERT_LE(g.rotation, 3);
            ASSERT_FALSE(g.size < 0);
            ASSERT_FALSE(g.advance < 0);
        }
        for (const auto& p : out.placements) ASSERT_LE(p.glyphs_before, out.glyphs.size());
    }
}

// --- Real documents --------------------------------------------------------------

// The page's real inputs, as the page pipeline gathers them.
struct RealPage {
    std::string content;
    std::vector<FontSummary> fonts;
    std::vector<FormXObject> forms;
    FontDecoders decoders;
    PageContent run() const { return interpret_page(content, fonts, forms, decoders); }
};

RealPage real_page(const pdf::Document& doc, std::uint32_t number) {
    RealPage page;
    auto content = page_content(doc, number);
    if (content.ok()) page.content = std::move(content.value());
    auto walk = walk_forms(doc, number);
    if (!walk.ok()) return page;
    page.forms = form_table(walk.value());
    auto records = load_page_fonts(doc, number, walk.value());
    if (records.ok()) {
        page.fonts = summaries(records.value());
        page.decoders = build_decoders(records.value());
    }
    return page;
}

void check_invariants(const PageContent& out, const std::string& where) {
    for (const Glyph& g : out.glyphs) {
        ASSERT_LT(g.font, out.font_keys.size()) << where;
        ASSERT_LE(g.render_mode, 7) << where;
        ASSERT_LE(g.rotation, 3) << where;
        ASSERT_FALSE(g.size < 0 || g.advance < 0) << where;
    }
    for (const McidSpan& s : out.mcid_spans) ASSERT_TRUE(s.start < s.end && s.end <= out.glyphs.size()) << where;
    for (const ActualTextSpan& s : out.actual_text_spans)
        ASSERT_TRUE(s.start < s.end && s.end <= out.glyphs.size()) << where;
    for (const RulingSegment& r : out.rulings)
        ASSERT_TRUE(std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1)) << where;
    for (const ImagePlacement& p : out.placements) ASSERT_LE(p.glyphs_before, out.glyphs.size()) << where;
}

TEST(Corpus, GeneratedDocumentsPaintTextInsideThePage) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& producer : fs::directory_iterator(fs::path(corpus) / "generated")) {
        for (const auto& file : fs::directory_iterator(producer.path())) {
            if (file.path().extension() != ".pdf" || file.path().stem() == "long100") continue;
            const std::string where = file.path().string();
            auto doc = open_document(where);
            ASSERT_TRUE(doc.ok()) << where;
            ++files;
            const std::vector<PageEntry> pages = page_list(doc.value());
            ASSERT_FALSE(pages.empty()) << where;
            const PageEntry& page = pages.front();
            const PageContent out = real_page(doc.value(), page.number).run();
            check_invariants(out, where);
            ASSERT_GT(out.glyphs.size(), 50u) << where;
            // Upright text, on the page, at a readable size.
            const BBox& box = page.media_box;
            for (const Glyph& g : out.glyphs) {
                EXPECT_EQ(g.rotation, 0) << where;
                EXPECT_TRUE(g.x >= box.x0 - 1 && g.x <= box.x1 + 1 && g.y >= box.y0 - 1 && g.y <= box.y1 + 1)
                    << where << " glyph at " << g.x << "," << g.y;
                EXPECT_TRUE(g.size > 4 && g.size < 40) << where << " size " << g.size;
                if (HasFailure()) return;
            }
            if (file.path().stem() == "table_ruled") {
                EXPECT_GE(out.rulings.size(), 4u) << where;
            }
        }
    }
    EXPECT_GT(files, 10);
}

TEST(Corpus, RealAndBrokenFilesNeverFail) {
    const std::string corpus = test::corpus_dir();
    if (corpus.empty()) GTEST_SKIP() << "corpus not present";
    namespace fs = std::filesystem;
    for (const char* dir : {"real", "broken"}) {
        for (const auto& file : fs::directory_iterator(fs::path(corpus) / dir)) {
            if (file.path().extension() != ".pdf") continue;
            const std::string where = file.path().string();
            auto doc = open_document(where);
            if (!doc.ok()) continue;
            const std::vector<PageEntry> pages = page_list(doc.value());
            for (std::size_t i = 0; i < pages.size() && i < 30; ++i) {
                const PageContent out = real_page(doc.value(), pages[i].number).run();
                check_invariants(out, where + " page " + std::to_string(i + 1));
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace murvo
