// tests/arabic/line_fixture.hpp: hand-built pages for line building tests.
//
// Glyph texts are set directly, so these tests do not depend on fonts:
//
//   LineFixture f;
//   f.run(U"\u0645\u0627\u0644\u0633", 100, 700);  // one glyph per character, left to right
//   EXPECT_EQ(f.text(), "...");
//
// Fonts only matter for ink: set_ink() gives font F1 glyph extents, and a
// glyph's `code` picks its extent.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/arabic/lines.hpp"

namespace murvo::test {

struct GlyphSpec {
    std::u32string text;
    double x = 0, y = 0;
    double advance = 5;
    double size = 10;
    TextSource source = TextSource::decoded;
    std::uint8_t rotation = 0;
    std::uint32_t font = 0;
    std::uint32_t code = 0;
    Colour colour = Colour::gray(0);
    std::uint8_t render_mode = 0;
};

class LineFixture {
  public:
    LineFixture() { content.font_keys = {"F1", "F2", "F3"}; }
    LineFixture(const LineFixture&) = delete;
    LineFixture& operator=(const LineFixture&) = delete;

    // Adds one glyph; returns its index.
    std::uint32_t add(const GlyphSpec& spec) {
        Glyph g;
        g.font = spec.font;
        g.code = spec.code;
        g.size = spec.size;
        g.x = spec.x;
        g.y = spec.y;
        g.advance = spec.advance;
        g.rotation = spec.rotation;
        g.colour = spec.colour;
        g.render_mode = spec.render_mode;
        content.glyphs.push_back(g);
        texts.push_back(spec.text);
        sources.push_back(spec.source);
        return std::uint32_t(content.glyphs.size() - 1);
    }
    std::uint32_t add(std::u32string text, double x, double y = 700, double advance = 5,
                      double size = 10) {
        GlyphSpec s;
        s.text = std::move(text);
        s.x = x;
        s.y = y;
        s.advance = advance;
        s.size = size;
        return add(s);
    }
    // One glyph per character of `visual`, left to right, touching.
    double run(std::u32string_view visual, double x, double y = 700, double advance = 5) {
        for (char32_t c : visual) {
            add(std::u32string(1, c), x, y, advance);
            x += advance;
        }
        return x;
    }

    // Font F1 draws code k with the horizontal ink extent of glyphs[k] (font
    // units, 1000 to the em; lo > hi for none) and decodes it to its text
    // (what makes a glyph a mark glyph; the fixture's own texts still
    // stand for the glyphs).
    struct InkGlyph {
        int lo = 1, hi = 0;
        std::u32string text;
    };
    void set_ink(const std::vector<InkGlyph>& glyphs) { fonts = ink_font("F1", glyphs); }
    static FontDecoders ink_font(const std::string& key, const std::vector<InkGlyph>& glyphs) {
        FontDecoder d;
        d.key = key;
        d.is_type0 = true;
        d.ink.units_per_em = 1000;
        std::string cmap = "beginbfchar\n";
        char buf[16];
        for (std::size_t code = 0; code < glyphs.size(); ++code) {
            const InkGlyph& g = glyphs[code];
            d.ink.extents.push_back(InkExtent{std::int16_t(g.lo), std::int16_t(g.hi)});
            if (g.text.empty()) continue;
            std::snprintf(buf, sizeof buf, "<%04X> <", unsigned(code));
            cmap += buf;
            for (char32_t c : g.text) {  // BMP characters only
                std::snprintf(buf, sizeof buf, "%04X", unsigned(c));
                cmap += buf;
            }
            cmap += ">\n";
        }
        d.to_unicode = parse_cmap(cmap + "endbfchar\n");
        FontDecoders out;
        out.insert(std::move(d));
        return out;
    }
    // A zero-width glyph of font F1 drawing code `code`.
    std::uint32_t add_inked(std::u32string text, double x, std::uint32_t code, double y = 700) {
        GlyphSpec s;
        s.text = std::move(text);
        s.x = x;
        s.y = y;
        s.advance = 0;
        s.code = code;
        return add(s);
    }

    // The page as prepare_glyphs() makes it (fonts give ink only), with the
    // fixture's texts.
    LayoutPage& prepare() {
        page = prepare_glyphs(content, fonts);
        page.texts = texts;
        page.sources = sources;
        return page;
    }
    // prepare(), attach, group, build.
    std::vector<Line> lines() {
        prepare();
        attach_zero_width_glyphs(page);
        return build_lines(page, group_into_lines(page.glyphs));
    }
    // The single line of the page (fails the test otherwise).
    Line line() {
        auto all = lines();
        if (all.size() != 1) {
            ADD_FAILURE() << "expected one line, got " << all.size();
            return Line{};
        }
        return all[0];
    }
    std::string text() { return line().text; }

    PageContent content;
    FontDecoders fonts;
    std::vector<std::u32string> texts;
    std::vector<TextSource> sources;
    LayoutPage page;
};

inline std::string utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Readable code points for failure messages: "U+0628 U+064E".
inline std::string code_points(std::u32string_view s) {
    std::string out;
    char buf[16];
    for (char32_t c : s) {
        std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", unsigned(c));
        out += buf;
    }
    return out;
}

}  // namespace murvo::test
