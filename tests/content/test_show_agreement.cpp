// Showing strings: the interpreter keeps the text position in locals over a
// string and remembers a simple font's widths; these tests hold every glyph
// it records, to the bit, to the plain per-glyph reading (the text matrix
// moved after each glyph, every width asked of the font), computed here
// from the same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/content/content.hpp"
#include "core/font/font.hpp"

namespace murvo {
namespace {

// Drives interpret_page with content streams written as text and checks the glyphs it returns
// against a model worked out beside them. A test appends an operator to the stream and applies the
// same change to a Reference, whose show() adds the glyphs a string must give; expect_same then
// compares both lists in order. The two sides must be changed in step, since show() reads the
// whole state at the moment it is called. The font switching test keeps a list of expected font
// keys instead. Random streams come from fixed seeds, so a failing round comes back on the next
// run.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct Expected {
    std::uint32_t code;
    double x, y, advance, size;
    std::string font;
    Colour colour;
    std::uint8_t render_mode, rotation;
};

// Points are row vectors, so m acts first and n second; for cm the new matrix is m and the current
// one n. With m a move by 5 in x and n a scale by 2, e becomes 5 * 2 = 10; swapped, it would be 5.
// The sums must keep this order too, as the results are compared exactly.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,
            m.c * n.a + m.d * n.c,        m.c * n.b + m.d * n.d,
            m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f};
}

// Rounds a direction to the nearest quarter turn, counted 0 to 3 anticlockwise. Straight down (0,
// -1) is -90 degrees, so q is -1 and -1 & 3 gives 3. A half turn may come out as 2 or -2, and the
// mask maps both to 2. A zero vector has no direction and counts as 0.
std::uint8_t quadrant(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    const double q = std::atan2(dy, dx) * (180.0 / std::numbers::pi) / 90.0;
    // Must come before the cast: converting NaN to int is undefined behaviour.
    if (std::isnan(q)) return 0;
    return static_cast<std::uint8_t>(static_cast<int>(std::round(q)) & 3);
}

// The text state and the plain reading of what showing does to it.
struct Reference {
    // What q saves and Q brings back. The defaults are those a page starts with: no font, size 0,
    // horizontal scale 1 (Tz 100), black for filling and stroking, identity CTM.
    struct State {
        std::string font;
        const FontDecoder* decoder = nullptr;
        bool type0 = false;
        double tfs = 0, tc = 0, tw = 0, th = 1, ts = 0;
        Matrix ctm;
        Colour fill = Colour::gray(0), stroke = Colour::gray(0);
        std::uint8_t mode = 0;
    };
    State gs;
    std::vector<State> saved;
    // Kept outside State, so Q does not bring back an earlier text position. There is no line
    // matrix beside it, because the streams here use none of the operators that start a new line
    // from one.
    Matrix tm;
    std::vector<Expected> glyphs;

    // Works out size, direction and colour once per string, which is sound because shift() changes
    // only tm.e and tm.f, and none of the three depends on those. The position is read afresh for
    // each glyph.
    void show(const std::string& s) {
        const bool type0 = gs.type0;
        const double tfs = gs.tfs, tc = gs.tc, tw = gs.tw, th = gs.th, ts = gs.ts;
        // A Type0 string holds two bytes per code, high byte first. An odd last byte is dropped:
        // five bytes give two codes.
        const std::size_t count = type0 ? s.size() / 2 : s.size();
        const Matrix& m = gs.ctm;
        // Where the text x axis points on the page, and how long one unit of it is there. The
        // translations are left out, as this is a direction and not a point.
        const double dx = tm.a * m.a + tm.b * m.c, dy = tm.a * m.b + tm.b * m.d;
        const double run_length = std::hypot(dx, dy);
        const double size = std::abs(tfs) * std::hypot(tm.c * m.a + tm.d * m.c, tm.c * m.b + tm.d * m.d);
        // The sign of tfs * th belongs in the direction: upright text at size -10 with a positive
        // scale runs to the left, so its rotation is 2. If both are negative they cancel. At size
        // 0 the vector is zero and the rotation 0.
        const std::uint8_t rotation = quadrant(tfs * th * dx, tfs * th * dy);
        // Modes 1 and 5 stroke without filling, so they carry the stroke colour. Modes 2 and 6 do
        // both and are held to the fill colour.
        const Colour colour = (gs.mode == 1 || gs.mode == 5) ? gs.stroke : gs.fill;
        for (std::size_t i = 0; i < count; ++i) {
            // Read as unsigned, since a byte of 128 or more could otherwise turn into a negative
            // char and a wrong code.
            const auto* b = reinterpret_cast<const unsigned char*>(s.data());
            const std::uint32_t code = type0 ? (std::uint32_t(b[2 * i]) << 8) | b[2 * i + 1] : b[i];
            const double w = width_of(gs.decoder, code);
            // Word spacing belongs to the single-byte code 32 alone; a two-byte code 32 gets none.
            const double word = (!type0 && code == 32) ? tw : 0;
            // The limit stops the recording and nothing else: the text matrix still moves for the
            // glyphs that are left out.
            if (glyphs.size() < max_page_glyphs) {
                // The rise moves the glyph's origin along the text matrix's y axis without
                // changing the matrix, so it does not build up from glyph to glyph.
                const double ox = tm.e + ts * tm.c, oy = tm.f + ts * tm.d;
                // A negative width is recorded as advance 0, yet the unclamped w below still moves
                // the text backwards.
                const double w_pos = w > 0 ? w : 0;
                glyphs.push_back({code, ox * m.a + oy * m.c + m.e, ox * m.b + oy * m.d + m.f,
                                  std::abs(w_pos * tfs * th) * run_length, size, gs.font, colour, gs.mode,
                                  rotation});
            }
            // The horizontal scale applies to the character and word spacing as well as to the
            // width. The font size applies to the width alone.
            shift((w * tfs + tc + word) * th);
        }
    }
    // The same as multiplying a translation by tx in front of tm: with tm.a = 3, a tx of 2 adds 6
    // to e. TJ adjustments use it directly, as they move the text without a glyph and without
    // spacing.
    void shift(double tx) {
        tm.e += tx * tm.a;
        tm.f += tx * tm.b;
    }
};

// A number written with two decimals, and the value the lexer reads from it.
struct Number {
    std::string text;
    double value;
};
// Draws whole hundredths with both ends included: for -3 to 3 there are 601 values, -3.00 to 3.00.
// The value is read back from the printed text, so the reference works from the very digits the
// interpreter sees. Plain remainders are used because the output of mt19937 is fixed by the
// standard, while that of the distribution classes differs between libraries.
Number number(std::mt19937& rng, int lo, int hi) {
    const int hundredths = lo * 100 + int(rng() % unsigned((hi - lo) * 100 + 1));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
    return {buf, std::strtod(buf, nullptr)};
}

// Random bytes may be parentheses or backslashes, which a literal string would need to escape; in
// hex they need no care. An empty string becomes "<>", which is still an operand.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + ">";
}

// A failed ASSERT returns from this function only, not from the test, so a caller that loops has
// to check HasFatalFailure itself. The sizes are compared first, which keeps the index into
// page.glyphs in range.
void expect_same(const PageContent& page, const Reference& ref, const std::string& what) {
    ASSERT_EQ(page.glyphs.size(), ref.glyphs.size()) << what;
    for (std::size_t i = 0; i < ref.glyphs.size(); ++i) {
        const Glyph& g = page.glyphs[i];
        const Expected& e = ref.glyphs[i];
        ASSERT_EQ(g.code, e.code) << what << " glyph " << i;
        // Exact: the same operations in the same order give the same doubles.
        ASSERT_EQ(g.x, e.x) << what << " glyph " << i;
        ASSERT_EQ(g.y, e.y) << what << " glyph " << i;
        ASSERT_EQ(g.advance, e.advance) << what << " glyph " << i;
        ASSERT_EQ(g.size, e.size) << what << " glyph " << i;
        ASSERT_EQ(page.font_key(g), e.font) << what << " glyph " << i;
        ASSERT_EQ(int(g.colour.kind), int(e.colour.kind)) << what << " glyph " << i;
        ASSERT_TRUE(g.colour.c == e.colour.c) << what << " glyph " << i;
        ASSERT_EQ(g.render_mode, e.render_mode) << what << " glyph " << i;
        ASSERT_EQ(g.rotation, e.rotation) << what << " glyph " << i;
    }
}

// Each of the 400 rounds writes one stream of 16 random operators after a random cm. The whole
// stream is the failure message, so a bad round can be replayed by itself.
TEST(ShowAgreement, RandomStatesAndStrings) {
    // A simple font whose widths cover only some codes (the others take the
    // missing width), one with a width for the space, and a "Type0" font.
    std::vector<FontSummary> fonts = {{"S", "TrueType"}, {"W", "Type1"}, {"C", "Type0"}};
    FontDecoders decoders;
    {
        FontDecoder d;
        d.key = "S";
        d.first_char = 30;
        // Covers codes 30 to 99. Every seventh one, from 30 to 93, has a negative width, to reach
        // the case where a glyph moves back but records no advance. The space, at i = 2, is 226
        // wide.
        for (int i = 0; i < 70; ++i) d.widths.push_back(i % 7 == 0 ? -50 : 200 + 13 * i);
        d.missing_width = 333;
        decoders.insert(std::move(d));
    }
    {
        FontDecoder d;
        d.key = "W";
        d.first_char = 0;
        for (int i = 0; i < 256; ++i) d.widths.push_back(i == 32 ? 250 : 100 + (i * 37) % 900);
        decoders.insert(std::move(d));
    }
    {
        FontDecoder d;
        d.key = "C";
        d.is_type0 = true;
        d.default_width = 777;
        decoders.insert(std::move(d));
    }
    std::mt19937 rng(31);
    for (int round = 0; round < 400; ++round) {
        Reference ref;
        std::string content;
        // The CTM: a scale, a rotation by a quarter turn or not, a translation.
        const Number ca = number(rng, -3, 3), cb = number(rng, -1, 1), cc = number(rng, -1, 1),
                     cd = number(rng, -3, 3), ce = number(rng, -500, 500), cf = number(rng, -500, 500);
        content += ca.text + " " + cb.text + " " + cc.text + " " + cd.text + " " + ce.text + " " + cf.text + " cm BT ";
        // Assigned rather than multiplied, because this cm is the first operator and acts on the
        // identity.
        ref.gs.ctm = {ca.value, cb.value, cc.value, cd.value, ce.value, cf.value};
        for (int op = 0; op < 16; ++op) {
            // Twelve of the fifteen values change the state; 6, 7 and 8 have no case and fall to
            // the default, so about one operator in five shows text.
            switch (rng() % 15) {
                case 9: {  // a colour, for filling or stroking
                    const Number r = number(rng, 0, 1), g = number(rng, 0, 1), b = number(rng, 0, 1);
                    const bool fill = rng() % 2;
                    const unsigned how = rng() % 4;
                    if (how == 2) {
                        const Number k = number(rng, 0, 1);
                        content += r.text + " " + g.text + " " + b.text + " " + k.text + (fill ? " k " : " K ");
                        (fill ? ref.gs.fill : ref.gs.stroke) =
                            Colour::cmyk(float(r.value), float(g.value), float(b.value), float(k.value));
                    } else if (how == 3) {
                        // Naming the space and then giving components must lead to the same colour
                        // as rg or RG. Filling goes through scn and stroking through SC, so both
                        // operators are covered.
                        content += std::string(fill ? "/DeviceRGB cs " : "/DeviceRGB CS ") + r.text + " " + g.text +
                                   " " + b.text + (fill ? " scn " : " SC ");
                        (fill ? ref.gs.fill : ref.gs.stroke) = Colour::rgb(float(r.value), float(g.value), float(b.value));
                    } else if (how == 1) {
                        content += r.text + " " + g.text + " " + b.text + (fill ? " rg " : " RG ");
                        (fill ? ref.gs.fill : ref.gs.stroke) = Colour::rgb(float(r.value), float(g.value), float(b.value));
                    } else {
                        content += r.text + (fill ? " g " : " G ");
                        (fill ? ref.gs.fill : ref.gs.stroke) = Colour::gray(float(r.value));
                    }
                    break;
                }
                case 10: {
                    const int mode = int(rng() % 8);
                    content += std::to_string(mode) + " Tr ";
                    ref.gs.mode = std::uint8_t(mode);
                    break;
                }
                case 11:
                    content += "q ";
                    ref.saved.push_back(ref.gs);
                    break;
                case 12:
                    content += "Q ";
                    // Nothing balances the random q and Q, so a Q may find no saved state; the
                    // reference then leaves everything as it is. Where there is one, ref.tm stays
                    // untouched either way.
                    if (!ref.saved.empty()) {
                        ref.gs = ref.saved.back();
                        ref.saved.pop_back();
                    }
                    break;
                case 13: {  // a quarter turn and a shift
                    const Number e = number(rng, -50, 50);
                    content += "0 1 -1 0 " + e.text + " 7 cm ";
                    // The operand goes on the left, so the turn acts before the CTM already in
                    // force. It falls inside a text object and leaves the text matrix alone.
                    ref.gs.ctm = multiply(Matrix{0, 1, -1, 0, e.value, 7}, ref.gs.ctm);
                    break;
                }
                // BT resets the text matrix only; font, spacing, rise and mode carry over into the
                // new text object.
                case 14:
                    content += "ET BT ";
                    ref.tm = Matrix{};
                    break;
                case 0: {
                    const int k = int(rng() % 3);
                    const Number size = number(rng, -20, 40);
                    content += std::string("/") + "SWC"[k] + " " + size.text + " Tf ";
                    ref.gs.font = std::string(1, "SWC"[k]);
                    // Points into decoders, which must therefore get no more fonts once the rounds
                    // have begun.
                    ref.gs.decoder = decoders.find(ref.gs.font);
                    ref.gs.type0 = k == 2;
                    ref.gs.tfs = size.value;
                    break;
                }
                case 1: {
                    const Number v = number(rng, -3, 3);
                    content += v.text + " Tc ";
                    ref.gs.tc = v.value;
                    break;
                }
                case 2: {
                    const Number v = number(rng, -5, 5);
                    content += v.text + " Tw ";
                    ref.gs.tw = v.value;
                    break;
                }
                case 3: {
                    const Number v = number(rng, -10, 10);
                    content += v.text + " Ts ";
                    ref.gs.ts = v.value;
                    break;
                }
                case 4: {
                    const Number v = number(rng, -100, 200);  // a negative scale turns the direction
                    content += v.text + " Tz ";
                    // Tz is a percentage: 150 gives 1.5. Zero can be drawn too, and then neither
                    // widths nor spacing move the text.
                    ref.gs.th = v.value / 100;
                    break;
                }
                case 5: {
                    Number m[6];
                    for (int k = 0; k < 4; ++k) m[k] = number(rng, -2, 2);
                    m[4] = number(rng, -300, 300);
                    m[5] = number(rng, -300, 300);
                    for (const Number& x : m) content += x.text + " ";
                    content += "Tm ";
                    ref.tm = {m[0].value, m[1].value, m[2].value, m[3].value, m[4].value, m[5].value};
                    break;
                }
                default: {
                    // A string of random bytes (spaces often), or a TJ array of
                    // strings and adjustments.
                    auto random_bytes = [&] {
                        // Lengths run from 0 to 11, so empty strings occur, and so do odd lengths
                        // in the two-byte font.
                        std::string s(rng() % 12, ' ');
                        for (char& c : s) c = rng() % 4 == 0 ? ' ' : char(rng() % 256);
                        return s;
                    };
                    if (rng() % 2) {
                        const std::string s = random_bytes();
                        content += hex(s) + " Tj ";
                        ref.show(s);
                    } else {
                        content += "[";
                        // Counts down to 0 inclusive, so an array has one to five elements and is
                        // never empty.
                        for (int k = int(rng() % 5); k >= 0; --k) {
                            if (rng() % 2) {
                                const std::string s = random_bytes();
                                content += hex(s);
                                ref.show(s);
                            } else {
                                const Number adj = number(rng, -900, 900);
                                content += " " + adj.text + " ";
                                // The adjustment is in thousandths of the font size, and a
                                // positive one moves back: 250 at size 10 and scale 1 gives -2.5.
                                // Keep the factors in this order; another grouping could change
                                // the last bit.
                                ref.shift(-(adj.value / 1000) * ref.gs.tfs * ref.gs.th);
                            }
                        }
                        content += "] TJ ";
                    }
                }
            }
        }
        content += "ET";
        const PageContent page = interpret_page(content, fonts, {}, decoders);
        expect_same(page, ref, content);
        // Leaves at the first bad round instead of reporting every later one.
        if (HasFatalFailure()) return;
    }
}

// Text in a form, and in the content drawn after the page's own (which
// starts from the state a page starts in), after text shown on the page.
TEST(ShowAgreement, FormsAndContentAfterThePage) {
    // The S inside Fm0 is a font of its own, known by the form's name in front of it, so the two
    // must not be mixed up.
    std::vector<FontSummary> fonts = {{"S", "TrueType"}, {"Fm0/S", "TrueType"}};
    FontDecoders decoders;
    for (const char* key : {"S", "Fm0/S"}) {
        FontDecoder d;
        d.key = key;
        d.first_char = 97;
        d.widths = {500, 600, 700};
        decoders.insert(std::move(d));
    }
    // Fm1 shows text in the state it is drawn in, without BT or Tf.
    const std::vector<FormXObject> forms = {{"Fm0", "BT /S 7 Tf 1 0 0 1 5 5 Tm (ba) Tj ET", {0, 2, -2, 0, 30, 40}},
                                            {"Fm1", "(bb) Tj", {0, -1, 1, 0, 3, 4}}};
    // Fm1 is drawn inside the text object and Fm0 after it. The glyph order is thus abc, bb, ba,
    // cab, and the reference below shows them in that order.
    const std::string page =
        "1 0 0 1 10 20 cm 0.5 g BT /S 12 Tf 3 0 0 3 100 200 Tm (abc) Tj /Fm1 Do ET /Fm0 Do BT (cab) Tj ET";
    const std::string after = "(ab) Tj";  // no BT: the state it starts in is all it has
    const PageContent out = interpret_page(page, fonts, forms, decoders, after);

    Reference ref;
    ref.gs.ctm = {1, 0, 0, 1, 10, 20};
    ref.gs.fill = Colour::gray(0.5f);
    ref.gs.font = "S";
    ref.gs.decoder = decoders.find("S");
    ref.gs.tfs = 12;
    ref.tm = {3, 0, 0, 3, 100, 200};
    ref.show("abc");
    Reference::State page_state = ref.gs;
    const Matrix page_tm = ref.tm;
    // The form's matrix acts before the page's CTM: its offset (3, 4) lands at (13, 24). The x
    // axis now points down, so these glyphs have rotation 3.
    ref.gs.ctm = multiply(Matrix{0, -1, 1, 0, 3, 4}, ref.gs.ctm);
    // A form starts with a fresh text matrix, not the one the page had reached, though font, size
    // and colour are inherited.
    ref.tm = Matrix{};
    ref.show("bb");
    ref.gs = page_state;
    ref.tm = page_tm;
    // The offset becomes (40, 60), and the form's own Tm at (5, 5) puts the first glyph at x = 5 *
    // -2 + 40 = 30 and y = 5 * 2 + 60 = 70.
    ref.gs.ctm = multiply(Matrix{0, 2, -2, 0, 30, 40}, ref.gs.ctm);
    ref.gs.font = "Fm0/S";
    ref.gs.decoder = decoders.find("Fm0/S");
    ref.gs.tfs = 7;
    ref.tm = {1, 0, 0, 1, 5, 5};
    ref.show("ba");
    // The form's Tf ends with the form: the page goes on in S at size 12, and the new BT puts cab
    // at (10, 20).
    ref.gs = page_state;
    ref.tm = Matrix{};
    ref.show("cab");
    // Nothing of the page carries over, not even its CTM. The size is 0, so both glyphs are
    // expected at the origin, and they still have to be recorded.
    ref.gs = Reference::State{};
    ref.tm = Matrix{};
    ref.show("ab");
    expect_same(out, ref, "forms and after");
}

// Tf switching among more font names than the interpreter remembers, some
// written with #xx escapes, on the page, in forms that use the same names
// (which qualify them) and in the content after the page: each glyph takes
// the key of the last Tf in its own context, and the width of that font.
TEST(ShowAgreement, FontsSwitchedAmongManyNames) {
    constexpr int names = 11;
    std::vector<FontSummary> fonts;
    FontDecoders decoders;
    for (const std::string prefix : {"", "Fm0/", "Fm1/", "Fm0/Fm1/"}) {
        for (int k = 0; k < names; ++k) {
            const std::string key = prefix + "F" + std::to_string(k);
            fonts.push_back({key, "TrueType"});
            FontDecoder d;
            d.key = key;
            d.first_char = 97;
            // The prefixes are 0, 4, 4 and 8 characters long, so code 97 is 100 to 200 wide on the
            // page, 900 to 1000 in Fm0/ and Fm1/, and 1700 to 1800 in Fm0/Fm1/. A font from the
            // wrong depth shows in the advance; between Fm0/ and Fm1/ only the key tells.
            d.widths = {double(100 + 10 * k + 200 * int(prefix.size())), 50};
            decoders.insert(std::move(d));
        }
    }
    // Writes one time in three in escaped form: F10 becomes /#46#31#30, which has to find the same
    // font as /F10.
    auto written = [](int k, std::mt19937& rng) {
        const std::string digits = std::to_string(k);
        if (rng() % 3) return "/F" + digits;
        std::string out = "/#46";  // "F"
        for (char c : digits) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "#%02X", unsigned(c));
            out += buf;
        }
        return out;
    };
    std::mt19937 rng(5);
    for (int round = 0; round < 300; ++round) {
        // Each context's text: runs of (a) shown after a random Tf, with the
        // key the glyph must carry.
        std::vector<std::string> expected;
        // Each run shows exactly one glyph, so one key per run is enough. The keys must be pushed
        // in drawing order.
        auto text = [&](const std::string& prefix, int runs, std::vector<std::string>* keys) {
            std::string out = "BT ";
            for (int r = 0; r < runs; ++r) {
                const int k = rng() % 4 ? int(rng() % 3) : int(rng() % names);  // mostly a few, at times any
                out += written(k, rng) + " 10 Tf (a) Tj ";
                if (keys) keys->push_back(prefix + "F" + std::to_string(k));
            }
            return out + "ET ";
        };
        std::vector<std::string> inner_keys, outer_keys;
        const std::string inner = text("Fm0/Fm1/", 6, &inner_keys);
        std::string fm0 = text("Fm0/", 4, &outer_keys);
        std::vector<std::string> fm0_keys = outer_keys;
        std::vector<std::string> fm0_tail;
        const std::string fm0_after = text("Fm0/", 3, &fm0_tail);
        // The inner form is drawn between the two texts, so one Fm0 Do stands for 4 + 6 + 3 = 13
        // keys. The inner form is listed below as Fm0/Fm1, apart from the page's own Fm1.
        fm0 += "/Fm1 Do " + fm0_after;
        for (const std::string& k : inner_keys) fm0_keys.push_back(k);
        for (const std::string& k : fm0_tail) fm0_keys.push_back(k);
        std::vector<std::string> fm1_keys;
        const std::string fm1 = text("Fm1/", 5, &fm1_keys);
        const std::vector<FormXObject> forms = {
            {"Fm0", fm0, {1, 0, 0, 1, 0, 0}}, {"Fm0/Fm1", inner, {1, 0, 0, 1, 0, 0}}, {"Fm1", fm1, {1, 0, 0, 1, 0, 0}}};
        std::string page;
        for (int piece = 0; piece < 6; ++piece) {
            switch (rng() % 3) {
                case 0:
                    page += text("", 1 + int(rng() % 8), &expected);
                    break;
                case 1:
                    page += "/Fm0 Do ";
                    expected.insert(expected.end(), fm0_keys.begin(), fm0_keys.end());
                    break;
                default:
                    page += "/Fm1 Do ";
                    expected.insert(expected.end(), fm1_keys.begin(), fm1_keys.end());
                    break;
            }
            // Text without Tf goes on in the font the page chose last.
            if (rng() % 3 == 0 && !expected.empty()) {
                // A key with a slash was chosen inside a form and ended with it, so the search
                // goes back past those. If the page has set no font yet, no text is added.
                std::string last;
                for (auto it = expected.rbegin(); it != expected.rend(); ++it)
                    if (it->find('/') == std::string::npos) {
                        last = *it;
                        break;
                    }
                if (!last.empty()) {
                    page += "BT (a) Tj ET ";
                    expected.push_back(last);
                }
            }
        }
        const std::string after = text("", 4, &expected);
        const PageContent out = interpret_page(page, fonts, forms, decoders, after);
        ASSERT_EQ(out.glyphs.size(), expected.size()) << page;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(out.font_key(out.glyphs[i]), expected[i]) << "round " << round << " glyph " << i << "\n" << page;
            // All matrices are the identity and the size is 10, so the advance is just ten times
            // the width.
            ASSERT_EQ(out.glyphs[i].advance, width_of(decoders.find(expected[i]), 'a') * 10) << expected[i];
        }
    }
}

// Past the page's glyph count, glyphs are no longer recorded, also in the
// middle of a string, shown alone or in an array; those before are as ever.
TEST(ShowAgreement, GlyphCountReachedInsideAString) {
    std::vector<FontSummary> fonts = {{"S", "TrueType"}};
    FontDecoders decoders;
    FontDecoder d;
    d.key = "S";
    d.first_char = 97;
    d.widths = {500, 600, 700};
    decoders.insert(std::move(d));
    // Leaves room for five of the nine glyphs in the second string: a, b, c, a, b are recorded and
    // the last four are not.
    std::string first(max_page_glyphs - 5, 'a'), second = "abcabcabc";
    first[100] = 'b';
    Reference ref;
    ref.gs.font = "S";
    ref.gs.decoder = decoders.find("S");
    ref.gs.tfs = 10;
    ref.gs.tc = 0.5;
    ref.show(first);
    ref.show(second);
    const PageContent page =
        interpret_page("BT /S 10 Tf 0.5 Tc (" + first + ") Tj (" + second + ") Tj ET", fonts, {}, decoders);
    // The reference stops at the same limit, so this checks the count against the constant itself
    // before the two lists are compared.
    ASSERT_EQ(page.glyphs.size(), max_page_glyphs);
    expect_same(page, ref, "glyph count");
    // The same strings in one TJ array, the second after an adjustment.
    ref.glyphs.clear();
    // Only the position and the glyphs start again; font, size and spacing still match the new
    // stream, which sets the same ones.
    ref.tm = {};
    ref.show(first);
    ref.shift(-(250.0 / 1000) * 10);
    ref.show(second);
    const PageContent array =
        interpret_page("BT /S 10 Tf 0.5 Tc [(" + first + ") 250 (" + second + ")] TJ ET", fonts, {}, decoders);
    ASSERT_EQ(array.glyphs.size(), max_page_glyphs);
    expect_same(array, ref, "glyph count in an array");
}

}  // namespace
}  // namespace murvo
