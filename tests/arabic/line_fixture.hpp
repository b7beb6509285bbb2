// tests/arabic/line_fixture.hpp: hand-built pages for line building tests.
//
// Glyph texts are set directly, so these tests do not depend on fonts:
//
//   LineFixture f;
//   f.run(U"\u0645\u0627\u0644\u0633", 100, 700);  // one glyph per character, left to right
//   EXPECT_EQ(f.text(), "...");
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

    // The page as prepare_glyphs() makes it (no fonts), with the fixture's texts.
    LayoutPage& prepare() {
        page = prepare_glyphs(content, FontDecoders{});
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
